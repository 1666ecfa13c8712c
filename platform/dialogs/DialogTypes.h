#pragma once

// What a dialog shows and what it answers, without any widget: the presenter interface of the
// framework speaks these types, and the widgets of this folder show them. Header-only.

#include <QString>

#include <vector>

namespace platform::dialogs {

enum class TMsgIcon { Information, Warning, Error, Question };
enum class TMsgButtons { Ok, YesNo };

// Dialog results as the platform numbers them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// A presenter that cannot show task dialogs answers this; the caller falls back to a box.
inline constexpr int kTaskDialogUnsupported = -1;

enum class TTaskIcon { None, Warning, Error, Information };

struct TTaskButton
{
    QString Caption;
    bool Default = false;
    int ModalResult = mrNone;
};

// A task dialog: caption, main icon, title (the main instruction), text and an expandable
// text shown expanded, and command-link buttons. Cancelling (Escape, closing) answers
// mrCancel.
struct TTaskDialogSpec
{
    QString Caption;
    TTaskIcon Icon = TTaskIcon::None;
    QString Title;
    QString Text;
    QString ExpandedText;
    std::vector<TTaskButton> Buttons;
};

} // namespace platform::dialogs
