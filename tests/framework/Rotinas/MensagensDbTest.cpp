// The coded message box (CFGTRAD) and the error pipeline's custom-text lookup (CFGMSGP) on the
// cluster's ERP-schema stand-in.

#include "framework/ErpTestDb.h"

#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/URotinas.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Session/KvScriptedPresenter.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace framework;
using Kind = TKvScriptedPresenter::Kind;

// Owns the scripted presenter and keeps the two message tables free of the codes the tests use.
// The tables belong to a shared database, so rows are removed by code instead of emptying the
// table.
class MensagensDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        erptest::registerDefinition();
        presenter = std::make_shared<TKvScriptedPresenter>();
        SetKvPresenter(presenter);
        // Deleting here as well as in TearDown clears what an aborted run left behind. Codes 11
        // and 2 are the text and caption of the delete confirmation; 9101 must stay without a
        // text.
        erptest::exec("DELETE FROM CFGTRAD WHERE NCODIMENS IN (11, 2, 9101)");
        erptest::exec("DELETE FROM CFGMSGP WHERE CCODIMEBA LIKE 'ORA-209%'");
    }
    void TearDown() override
    {
        erptest::exec("DELETE FROM CFGTRAD WHERE NCODIMENS IN (11, 2, 9101)");
        erptest::exec("DELETE FROM CFGMSGP WHERE CCODIMEBA LIKE 'ORA-209%'");
        // The presenter is global, so it is dropped here or the next suite would still talk to
        // this one.
        SetKvPresenter(nullptr);
    }
    std::shared_ptr<TKvScriptedPresenter> presenter;
};

TEST_F(MensagensDb, CodedBoxTakesTextAndCaptionFromCfgtrad)
{
    erptest::exec("INSERT INTO CFGTRAD (NCODILING, NCODIMENS, CTEXTTRAD) VALUES "
                  "(1, 11, '¿Desea excluir el registro?'), (1, 2, 'Confirmación')");
    // The box returns its answer within the call, so the answer has to be queued first.
    presenter->Answer(mrYes);
    EXPECT_TRUE(ConfirmaExcluir());
    auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Confirmación"));
    EXPECT_EQ(shown[0].text, QStringLiteral("¿Desea excluir el registro?"));
    EXPECT_EQ(shown[0].buttons, TKvMsgButtons::YesNo);

    presenter->clear();
    presenter->Answer(mrOk);
    // The text code comes first and the caption code second, so this reads the same two rows. The
    // icon flag carries no button choice, which leaves a box with OK only.
    EXPECT_EQ(Mensagens(11, 2, kMB_ICONINFORMATION), mrOk);
    EXPECT_EQ(presenter->shown().at(0).buttons, TKvMsgButtons::Ok);
}

TEST_F(MensagensDb, UnknownCodeShowsTheInvalidCodeBoxAndAnswersTwo)
{
    erptest::exec("INSERT INTO CFGTRAD (NCODILING, NCODIMENS, CTEXTTRAD) VALUES (1, 2, 'Título')");
    // Only the caption row exists. The result is 2 although a Yes/No box was requested, so a
    // caller that tests for mrYes takes a missing text as a refusal.
    EXPECT_EQ(Mensagens(9101, 2, kMB_YESNO), 2);
    auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("ERROR!"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Código de Mensaje no válido\rLlame a KORVANE"));
    presenter->clear();
    EXPECT_FALSE(ConfirmaExcluir()); // code 11 has no text either
}

TEST_F(MensagensDb, PipelineShowsTheKnownTextWhenNoCustomTextExists)
{
    QObject form;
    form.setObjectName(QStringLiteral("FormMenu"));
    struct Case
    {
        const char *error;
        const char *shown;
        const char *code;
    };
    // Codes with a known text show that text, while the last two rows fall back to the original
    // error. With no ORA code in the message, the code is simply its first nine characters,
    // "Access vi".
    const Case cases[] = {
        {"ORA-01400: cannot insert NULL into (\"X\".\"T\".\"C\")", "¡El campo debe ser informado!",
         "ORA-01400"},
        {"ORA-00942: table or view does not exist", "La Tabla o Vista fue eliminada y/o no existe.",
         "ORA-00942"},
        {"ORA-20001: regla", "ORA-20001: regla", "ORA-20001"},
        {"Access violation at address 0", "Access violation at address 0", "Access vi"},
    };
    for (const Case &c : cases) {
        presenter->clear();
        MensagemErro(QString::fromUtf8(c.error), {}, &form);
        const auto shown = presenter->shown();
        // Exactly one dialog: the lookup ran, found no row and stayed silent. The next two tests
        // show the cases where it adds a dialog.
        ASSERT_EQ(shown.size(), 1u) << c.error;
        EXPECT_EQ(shown[0].kind, Kind::ErrorForm);
        EXPECT_EQ(shown[0].error.MensErro, QString::fromUtf8(c.shown));
        EXPECT_EQ(shown[0].error.MensCaption, QStringLiteral("Erro"));
        EXPECT_EQ(shown[0].error.MensOrig, QString::fromUtf8(c.error));
        EXPECT_EQ(shown[0].error.CodiErro, QString::fromUtf8(c.code));
        EXPECT_TRUE(shown[0].error.SQL.isEmpty());
    }
}

TEST_F(MensagensDb, AFoundCustomTextEndsInTheDialogTwice)
{
    // The row is read but nothing shows it: the lookup's own dialog, then the pipeline's.
    erptest::exec("INSERT INTO CFGMSGP (CCODIMEBA, CCLASMSGP, CCHAVMSGP, CMESGMSGP) VALUES "
                  "('ORA-20902', 'TFORMMENU', 'FK_CFGUSUA_1', 'Texto propio')");
    QObject form;
    // The inserted row carries this name in upper case with a T in front, and its key is the
    // constraint name without the owner, so all parts of the row match the error.
    form.setObjectName(QStringLiteral("FormMenu"));
    const QString error
        = QStringLiteral("ORA-20902: integrity constraint (OWNER.FK_CFGUSUA_1) violated");
    MensagemErro(error, {}, &form);
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].error.MensErro, error);
    EXPECT_EQ(shown[1].error.MensErro, error);
}

TEST_F(MensagensDb, UnreadableCustomTextTableShowsTheErrorTwice)
{
    // From here on the custom-text table cannot be read, which makes the lookup itself fail.
    erptest::registerDefinition(QStringLiteral("BI"), QStringLiteral("postgres"));
    MensagemErro(QStringLiteral("ORA-01400: x"), {}, nullptr);
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2u);
    // The failed lookup shows the raw error first; the pipeline then continues and shows the known
    // text for ORA-01400.
    EXPECT_EQ(shown[0].error.MensErro, QStringLiteral("ORA-01400: x"));
    EXPECT_EQ(shown[1].error.MensErro, QStringLiteral("¡El campo debe ser informado!"));
    // TearDown deletes from the ERP tables, so the normal definition must be back before the test
    // ends.
    erptest::registerDefinition();
}
