// The base forms and frame driven with keys under the offscreen platform.

#include "framework/Forms/UFormBase.h"
#include "framework/Gui/UTagUtils.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvScriptedPresenter.h"

#include "support/QtApp.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace framework;

namespace {

OSTRIVO_QT_TEST_APP();

// A form with three edits, a memo and a panel tagged "don't move" holding an edit.
struct EnterForm
{
    // Builds and activates the form, since moving the focus with keys depends on an active window.
    // The default tab order follows the order of creation, so the memo made right after the first
    // edit is the next stop for Enter.
    EnterForm()
    {
        form = new TFormBasico;
        form->setObjectName(QStringLiteral("EnterForm"));
        auto *layout = new QVBoxLayout(form);
        first = new QLineEdit(form);
        memo = new QPlainTextEdit(form);
        auto *panel = new QWidget(form);
        // The tag sits on the panel, not on the edit inside, so the form has to look at the
        // focused control's parent to find it.
        SetControlTag(panel, 8192);
        auto *panelLayout = new QVBoxLayout(panel);
        inPanel = new QLineEdit(panel);
        panelLayout->addWidget(inPanel);
        last = new QLineEdit(form);
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(memo), panel,
                           static_cast<QWidget *>(last)})
            layout->addWidget(w);
        form->show();
        QApplication::setActiveWindow(form);
    }
    // The form owns the controls as its children, so the other pointers end with it.
    ~EnterForm() { delete form; }
    TFormBasico *form;
    QLineEdit *first;
    QPlainTextEdit *memo;
    QLineEdit *inPanel;
    QLineEdit *last;
};

} // namespace

TEST(FormBasico, EnterMovesToTheNextControlExceptInMemosAndTaggedPanels)
{
    EnterForm f;
    f.first->setFocus();
    QTest::keyClick(f.first, Qt::Key_Return);
    EXPECT_EQ(f.form->focusWidget(), f.memo);

    // The memo keeps the key for itself: the focus stays, and a line break is entered.
    QTest::keyClick(f.memo, Qt::Key_Return);
    EXPECT_EQ(f.form->focusWidget(), f.memo);
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("\n"));

    f.inPanel->setFocus();
    QTest::keyClick(f.inPanel, Qt::Key_Return);
    EXPECT_EQ(f.form->focusWidget(), f.inPanel);
}

TEST(FormBasico, ClosingFreesTheFormAndKeepsItsPlacement)
{
    QTemporaryDir dir;
    // Sends the stored settings to a temporary folder, so the test neither reads nor changes the
    // user's own.
    qputenv("OSTRIVO_REGISTRY_HKCU", dir.filePath(QStringLiteral("hkcu")).toUtf8());
    // This pointer turns null when the form is destroyed, which makes the deletion observable.
    QPointer<TFormBasico> form = new TFormBasico;
    form->setObjectName(QStringLiteral("PlacedForm"));
    form->show();
    form->setGeometry(40, 50, 300, 200);
    form->close();
    // Closing just schedules the deletion, and no event loop runs here, so the pending delete
    // events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    TFormBasico again;
    // The placement is found again by object name, so the second form must carry the same name
    // before it is shown.
    again.setObjectName(QStringLiteral("PlacedForm"));
    again.show();
    EXPECT_EQ(again.geometry().size(), QSize(300, 200));
    EXPECT_EQ(again.geometry().topLeft(), QPoint(40, 50));
}

TEST(FormFilho, OpenerIsDisabledWhileTheFormIsShown)
{
    QPushButton opener;
    auto *form = new TFormFilho;
    form->SetComponenteChamada(&opener);
    form->show();
    EXPECT_FALSE(opener.isEnabled());
    form->close(); // frees itself
    // The opener is usable again as soon as close returns, without waiting for the form's
    // deletion.
    EXPECT_TRUE(opener.isEnabled());
}

TEST(FrameComponente, TaggedChildrenFollowTheEnabledState)
{
    QWidget window;
    auto *frame = new TFrameComponente(&window);
    auto *layout = new QVBoxLayout(frame);
    QLineEdit *children[3];
    for (int i = 0; i < 3; ++i) {
        children[i] = new QLineEdit(frame);
        // The frame looks at the lowest bit of the tag: 1 and 3 have it and follow the frame, 2
        // does not.
        SetControlTag(children[i], i + 1); // tags 1, 2, 3
        layout->addWidget(children[i]);
    }
    // Each child's own state (the frame's disabling reaches all of them on screen anyway).
    frame->SetEnabled(false);
    // This attribute is set when a widget itself is disabled, not when its parent is, so it tells
    // the frame's action on a child apart from inherited disabling.
    EXPECT_TRUE(children[0]->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_FALSE(children[1]->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(children[2]->testAttribute(Qt::WA_ForceDisabled));
    frame->SetEnabled(true);
    EXPECT_TRUE(children[0]->isEnabled());
    EXPECT_TRUE(children[2]->isEnabled());
    // A child without the tag keeps a state of its own.
    children[1]->setEnabled(false);
    frame->SetEnabled(false);
    frame->SetEnabled(true);
    EXPECT_FALSE(children[1]->isEnabled());
}

// The first call puts the focus on the edit inside; the second, with the focus already there,
// moves on to the control after the frame.
TEST(FrameComponente, FocusingTwiceEntersThenLeaves)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *frame = new TFrameComponente(&window);
    auto *frameLayout = new QVBoxLayout(frame);
    auto *inside = new QLineEdit(frame);
    frameLayout->addWidget(inside);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(frame);
    layout->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);

    int entered = 0;
    frame->OnFrameEnter = [&](QObject *) {
        ++entered;
    };
    frame->SetFocus();
    EXPECT_TRUE(frame->EditRecebeuFoco());
    EXPECT_EQ(window.focusWidget(), inside);
    frame->SetFocus();
    EXPECT_FALSE(frame->EditRecebeuFoco());
    EXPECT_EQ(window.focusWidget(), after);
    // At least one enter event is required, not an exact number.
    EXPECT_GE(entered, 1);
}

// Compares the generated texts exactly. Schema and user number are written into the statement,
// while the form's position and class remain parameters.
TEST(FormSimples, ProfileStatementsAndTheirFailure)
{
    const QStringList pin
        = MontaSqlPerfil(TRotinaPerfil::SaveAutoOpen, QStringLiteral("ERP"), QStringLiteral("5"));
    ASSERT_EQ(pin.size(), 2);
    EXPECT_EQ(pin[0],
              QStringLiteral("UPDATE ERP.CFGDIUS\rSET CFSDKDIUS = 'S',\rNFOTPDIUS = :TOP,\r"
                             "NFOLFDIUS = :LEFT\r WHERE NCODIUSUA = 5\r"
                             "AND CCLASDIUS = :CCLASDIUS"));
    EXPECT_EQ(pin[1],
              QStringLiteral("UPDATE ERP.CFGUSUA SET\rCCAFLUSUA = 'S'\r WHERE NCODIUSUA = 5"));
    EXPECT_EQ(
        MontaSqlPerfil(TRotinaPerfil::RemoveCustom, QStringLiteral("ERP"), QStringLiteral("5")),
        QStringList {QStringLiteral("DELETE ERP.CFGBRCU \r WHERE NCODIUSUA = 5\r"
                                    "AND CCLASDIUS = :CCLASDIUS")});
    // The schema name becomes part of the statement text, so one that is not a plain name is
    // rejected with an exception.
    EXPECT_THROW(MontaSqlPerfil(TRotinaPerfil::RemoveCustom, QStringLiteral("x; DROP"), {}),
                 EArgumentException);

    // Without the ERP session the write fails and reaches the error display.
    auto presenter = std::make_shared<TKvScriptedPresenter>();
    // The scripted presenter records messages instead of showing them. The local pointer keeps it
    // readable after the global one is cleared.
    SetKvPresenter(presenter);
    TFormSimples form;
    form.miFixar->trigger();
    SetKvPresenter(nullptr);
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].icon, TKvMsgIcon::Error);
    // The key under which a form's settings are stored is its class name in upper case.
    EXPECT_EQ(form.ChaveClasse(), QStringLiteral("TFORMSIMPLES"));
}
