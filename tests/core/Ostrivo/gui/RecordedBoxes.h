#pragma once

// A presenter that records the texts of the message boxes it is asked to show and answers OK.

#include "framework/Session/KvPresenter.h"

#include <QStringList>

namespace guitest {

struct Boxes : framework::IKvPresenter
{
    QStringList texts;
    QStringList captions;
    int MessageBox(const QString &caption, const QString &text, framework::TKvMsgIcon,
                   framework::TKvMsgButtons, bool) override
    {
        captions << caption;
        texts << text;
        return framework::mrOk;
    }
    void OpenLookupReport(const QString &,
                          const std::vector<std::pair<QString, QString>> &) override
    {
    }
};

} // namespace guitest
