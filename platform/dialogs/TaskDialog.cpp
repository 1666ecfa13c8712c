/*
 * Builds a modal dialog from a spec and reports which command link closed it. The constructor lays
 * out icon, texts, links and the optional details, and gives each link a handler that stores its
 * result before closing. Cancelling goes through reject, which stores mrCancel instead. Callers
 * read the stored result once exec has returned, not the value of exec itself.
 */
#include "platform/dialogs/TaskDialog.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace platform::dialogs {

namespace {

const QString kShowDetails = QStringLiteral("Ver detalles");
const QString kHideDetails = QStringLiteral("Ocultar detalles");

QIcon mainIcon(TTaskIcon icon, const QStyle *style)
{
    switch (icon) {
    case TTaskIcon::Warning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case TTaskIcon::Error:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case TTaskIcon::Information:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case TTaskIcon::None:
        break;
    }
    return {};
}

} // namespace

TTaskDialog::TTaskDialog(const TTaskDialogSpec &spec, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TaskDialog"));
    setWindowTitle(spec.Caption);
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(420);

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    const QIcon icon = mainIcon(spec.Icon, style());
    // TTaskIcon::None gives a null icon; no label is added then, and the texts take the full
    // width.
    if (!icon.isNull()) {
        auto *iconLabel = new QLabel(this);
        iconLabel->setPixmap(icon.pixmap(32, 32));
        iconLabel->setAlignment(Qt::AlignTop);
        head->addWidget(iconLabel);
    }
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(spec.Title, this);
    title->setObjectName(QStringLiteral("Title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // A title 1.2 times the dialog font: 10 points become 12.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *text = new QLabel(spec.Text, this);
    text->setObjectName(QStringLiteral("Text"));
    text->setWordWrap(true);
    texts->addWidget(text);
    head->addLayout(texts, 1);
    layout->addLayout(head);

    for (const TTaskButton &b : spec.Buttons) {
        auto *button = new QCommandLinkButton(b.Caption, this);
        // In a dialog, an auto-default button becomes the default as soon as it has the focus.
        // Turning that off leaves the choice to the spec's Default flag.
        button->setAutoDefault(false);
        button->setDefault(b.Default);
        // Copied because b refers to an element of the caller's spec, which may be gone by the
        // time the button is clicked.
        const int result = b.ModalResult;
        connect(button, &QCommandLinkButton::clicked, this, [this, result] {
            // Stored before done, which hides the dialog and emits finished, so that a slot
            // reading ModalResult there gets the new value.
            m_modalResult = result;
            done(result);
        });
        layout->addWidget(button);
        m_buttons.append(button);
        // If several buttons are marked as default, the last one ends up with the focus.
        if (b.Default)
            button->setFocus();
    }

    // Without details both pointers stay null. toggleExpanded uses them unchecked, which holds
    // because it is connected only inside this block.
    if (!spec.ExpandedText.isEmpty()) {
        // Expanded by default, as the dialog is configured.
        m_expandButton = new QPushButton(kHideDetails, this);
        m_expandButton->setObjectName(QStringLiteral("ExpandButton"));
        m_expandButton->setFlat(true);
        m_expandButton->setAutoDefault(false);
        connect(m_expandButton, &QPushButton::clicked, this, &TTaskDialog::toggleExpanded);
        auto *row = new QHBoxLayout;
        row->addWidget(m_expandButton);
        row->addStretch();
        layout->addLayout(row);
        m_expanded = new QLabel(spec.ExpandedText, this);
        m_expanded->setObjectName(QStringLiteral("ExpandedText"));
        m_expanded->setWordWrap(true);
        m_expanded->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_expanded);
    }
}

// Escape and closing the window both arrive here. QDialog's own code for a rejected dialog is 0,
// which equals mrNone, so mrCancel (2) is kept separately.
void TTaskDialog::reject()
{
    m_modalResult = mrCancel;
    QDialog::reject();
}

void TTaskDialog::toggleExpanded()
{
    // isVisible is also false while the dialog itself is hidden, so a toggle made before it is
    // shown leaves the details expanded.
    const bool show = !m_expanded->isVisible();
    m_expanded->setVisible(show);
    m_expandButton->setText(show ? kHideDetails : kShowDetails);
    // Fits the height to the new content; otherwise hiding the details would leave an empty area.
    adjustSize();
}

int ExecTaskDialog(const TTaskDialogSpec &spec)
{
    TTaskDialog dialog(spec, QApplication::activeWindow());
    dialog.exec();
    return dialog.ModalResult();
}

} // namespace platform::dialogs
