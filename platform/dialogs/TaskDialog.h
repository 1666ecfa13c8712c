#pragma once

// The task dialog: a bold main instruction, a text, an expandable text shown expanded, and one
// command-link button per answer. A button closes the dialog with its modal result; Escape or
// closing the window answers mrCancel. Main thread only.

#include "platform/dialogs/DialogTypes.h"

#include <QDialog>

class QCommandLinkButton;
class QLabel;
class QPushButton;

namespace platform::dialogs {

class TTaskDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TTaskDialog(const TTaskDialogSpec &spec, QWidget *parent = nullptr);

    // The modal result of the button pressed; mrCancel when the dialog was cancelled.
    int ModalResult() const { return m_modalResult; }
    QCommandLinkButton *Button(int index) const { return m_buttons.value(index); }
    QLabel *ExpandedLabel() const { return m_expanded; }
    QPushButton *ExpandButton() const { return m_expandButton; }

    void reject() override;

private:
    void toggleExpanded();

    int m_modalResult = mrCancel;
    QList<QCommandLinkButton *> m_buttons;
    QLabel *m_expanded = nullptr;
    QPushButton *m_expandButton = nullptr;
};

// Shows the dialog modally over the active window and answers its modal result.
int ExecTaskDialog(const TTaskDialogSpec &spec);

} // namespace platform::dialogs
