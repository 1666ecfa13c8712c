#pragma once

// What the framework's routines ask of the user interface: message boxes and the stored lookup
// report. The programs install their presenter at start-up; without one, questions answer No
// and notices are dropped (a console host has nobody to ask).

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace framework {

enum class TKvMsgIcon { Information, Warning, Error, Question };
enum class TKvMsgButtons { Ok, YesNo };
// Dialog results as the platform numbers them.
inline constexpr int mrOk = 1;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

class IKvPresenter
{
public:
    virtual ~IKvPresenter() = default;
    virtual int MessageBox(const QString &caption, const QString &text, TKvMsgIcon icon,
                           TKvMsgButtons buttons, bool topMost) = 0;
    // Opens a stored lookup report by UID with report variables (name, value).
    virtual void OpenLookupReport(const QString &uid,
                                  const std::vector<std::pair<QString, QString>> &variables) = 0;
};

void SetKvPresenter(std::shared_ptr<IKvPresenter> presenter);
std::shared_ptr<IKvPresenter> KvPresenter();  // may be null

}  // namespace framework
