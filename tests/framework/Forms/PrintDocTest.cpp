// The print-documents dialog and its entry point: what the user sees before the failure, and
// that nothing is left behind.

#include "framework/Forms/UPrintDoc.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/Rotinas/UTessamoPrivileges.h"

#include "support/QtApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace framework;

OSTRIVO_QT_TEST_APP();

namespace {

// Collects what the application's exception display would show.
struct Erros
{
    QStringList vistos;
    // The handler installed here captures this object, so the destructor has to remove it before
    // the list it writes to is gone.
    Erros()
    {
        TKvApplication::SetOnException(
            [this](QObject *, const std::exception &e) { vistos << QString::fromUtf8(e.what()); });
    }
    // Leaves the application-wide handler empty instead of restoring an earlier one, so two of
    // these objects cannot usefully overlap.
    ~Erros() { TKvApplication::SetOnException({}); }
};

} // namespace

TEST(PrintDoc, DialogShowsItsTextsAndFailsForAForm)
{
    Erros erros;
    QWidget form;
    QStringList lidos;
    bool visto = false;
    // The callback runs inside ShowDialogPrintDoc, while the dialog still exists; visto records
    // that it ran at all, since otherwise its expectations would be skipped unnoticed.
    SetPrintDocInspector([&](TFormDialogPrintDoc &d) {
        visto = true;
        EXPECT_EQ(d.windowTitle(), "Print Documents");
        EXPECT_EQ(d.cbVisualizar->text(), "&Print Preview");
        EXPECT_EQ(d.cbExportar->text(), "&Export Document");
        EXPECT_TRUE(d.cbTodos->isHidden());
        EXPECT_EQ(d.BtnOk->text(), "&Ok");
        EXPECT_EQ(d.BtnCancela->text(), "&Cancelar");
        EXPECT_EQ(d.BtnReImprimir->text(), "&Reprint");
        EXPECT_EQ(d.StatusBar->currentMessage(), "Modelo utiliza control de impresión");
        EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
        // The texts are copied out because the dialog no longer exists when they are compared; of
        // the three names passed, the third, "No", is not expected in the list.
        for (int i = 0; i < d.lista->count(); ++i)
            lidos << d.lista->item(i)->text();
        // The creation's failure came first, at the dispatch-point query.
        EXPECT_EQ(erros.vistos, QStringList {"Error Message"});
        EXPECT_FALSE(d.ODSPontos->SQL.contains("TESSAMO.", Qt::CaseInsensitive));
    });
    try {
        ShowDialogPrintDoc(&form, 2, {"Factura", "Remito", "No"}, {});
        FAIL() << "no failure";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Error Message");
    }
    // The callback refers to locals of this test, so it must be removed before they go out of
    // scope.
    SetPrintDocInspector({});
    EXPECT_TRUE(visto);
    EXPECT_EQ(lidos, (QStringList {"Factura", "Remito"}));
    EXPECT_TRUE(form.findChildren<TFormDialogPrintDoc *>().isEmpty());
}

TEST(PrintDoc, ChangeUserQuerysOnAPlainForm)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *muda = new QLabel("Nombre", &form);
    auto *fixa = new QLabel("Código", &form);
    // This tag keeps the label out of the right alignment that its untagged neighbour gets.
    fixa->setProperty("tag", ctag_NAO_MUDA_ALINHA);
    layout->addWidget(muda);
    layout->addWidget(fixa);
    ChangeUserQuerys(&form, "ERP");
    EXPECT_TRUE(muda->alignment() & Qt::AlignRight);
    EXPECT_FALSE(fixa->alignment() & Qt::AlignRight);
    EXPECT_TRUE(form.findChildren<TTessamoTag *>().isEmpty());

    auto *q = new TKvQueryComponent(&form);
    q->SQL = "select * from tessamo.clientes join Tessamo.x on 1=1";
    // The call throws, yet the query text has already been rewritten by then: both spellings of
    // the schema prefix become the given user name.
    EXPECT_THROW(ChangeUserQuerys(&form, "ERP"), std::runtime_error);
    EXPECT_EQ(q->SQL, "select * from ERP.clientes join ERP.x on 1=1");
}
