/*
 * Builds a Qt message box from a spec, runs it and turns the way it was closed into a platform
 * result number. The link between the two ends is a dynamic property: creation stores the result
 * on each button, and ResultOf reads it back from the clicked one. ResultOf therefore has to run
 * while the box still exists.
 */
#include "platform/dialogs/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace platform::dialogs {

namespace {

QMessageBox::Icon qtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

constexpr char kResultProperty[] = "ostrivoModalResult";

} // namespace

QMessageBox *CreateMessageBox(const TMessageBoxSpec &spec, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(spec.Caption);
    // The routines write line breaks as the platform did (CR, CR LF).
    QString text = spec.Text;
    // CR LF has to go first: replacing lone CRs before it would turn "a\r\nb" into "a\n\nb", with
    // an empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    box->setText(text);
    // Without this Qt guesses the format, and a text that looks like HTML would lose its tags on
    // screen.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(qtIcon(spec.Icon));
    box->setWindowModality(Qt::ApplicationModal);
    if (spec.TopMost)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (spec.Buttons == TMsgButtons::YesNo) {
        QPushButton *yes = box->addButton(QStringLiteral("&Si"), QMessageBox::YesRole);
        QPushButton *no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        yes->setProperty(kResultProperty, mrYes);
        no->setProperty(kResultProperty, mrNo);
        box->setDefaultButton(yes);
        // Escape and the title bar's close button act as a press of this button, so leaving a
        // question yields mrNo.
        box->setEscapeButton(no);
    } else {
        QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        ok->setProperty(kResultProperty, mrOk);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    }
    return box;
}

int ResultOf(const QMessageBox &box)
{
    if (const auto *clicked = box.clickedButton()) {
        const QVariant result = clicked->property(kResultProperty);
        if (result.isValid())
            return result.toInt();
    }
    // Closed without a button: a question counts as No, a notice as OK.
    return box.buttons().size() == 2 ? mrNo : mrOk;
}

int ExecMessageBox(const TMessageBoxSpec &spec)
{
    std::unique_ptr<QMessageBox> box(CreateMessageBox(spec, QApplication::activeWindow()));
    // The return value is not used: for buttons added with custom text it is an opaque number, not
    // one of the mr constants.
    box->exec();
    return ResultOf(*box);
}

} // namespace platform::dialogs
