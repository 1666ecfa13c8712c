// Message boxes, task dialogs, the wait window and the error texts, through a scripted
// presenter (no database: the pipeline's custom-text lookup is covered by the cluster tests).

#include "framework/Rotinas/TessamoTaskDialog.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/UPersonalError.h"
#include "framework/Rotinas/URotinas.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Rotinas/UWaitWindow.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "platform/sql/SqlError.h"

#include <gtest/gtest.h>

using namespace framework;
using Kind = TKvScriptedPresenter::Kind;

namespace {

// Installs a fresh recording presenter for each test. Boxes return queued answers at once and are
// logged in call order, so nothing waits for a user.
class MensagensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presenter = std::make_shared<TKvScriptedPresenter>();
        SetKvPresenter(presenter);
    }
    void TearDown() override { SetKvPresenter(nullptr); }
    std::shared_ptr<TKvScriptedPresenter> presenter;
};

// A presenter that has no task dialogs: the message-box fallback answers.
class BoxOnlyPresenter : public TKvScriptedPresenter
{
public:
    // This result sends showTaskDialog down its message-box path, while the inherited presenter
    // still records the boxes and supplies their answers.
    int TaskDialog(const platform::dialogs::TTaskDialogSpec &) override
    {
        return platform::dialogs::kTaskDialogUnsupported;
    }
};

} // namespace

// A final question mark gives a Yes/No question, a full stop an error and an exclamation mark a
// notice. Changing the punctuation of a message therefore changes its icon, its caption and
// whether it can be answered.
TEST_F(MensagensTest, AutoSelectPicksTheKindFromTheLastCharacter)
{
    struct Case
    {
        const char *text;
        const char *caption;
        TKvMsgIcon icon;
        TKvMsgButtons buttons;
    };
    const Case cases[] = {
        {"¿Seguimos?", "CONFIRMACIÓN", TKvMsgIcon::Question, TKvMsgButtons::YesNo},
        {"Falló.", "ERROR!", TKvMsgIcon::Error, TKvMsgButtons::Ok},
        {"Listo!", "AVISO!", TKvMsgIcon::Information, TKvMsgButtons::Ok},
    };
    for (const Case &c : cases) {
        // The log grows over the whole test, so it is emptied for each case to keep the expected
        // count at one.
        presenter->clear();
        MsgTessamo(QString::fromUtf8(c.text), tmAutoSelect, nullptr);
        const auto shown = presenter->shown();
        ASSERT_EQ(shown.size(), 1u) << c.text;
        EXPECT_EQ(shown[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(shown[0].icon, c.icon);
        EXPECT_EQ(shown[0].buttons, c.buttons);
    }
}

TEST_F(MensagensTest, AnswersTrueOnlyForYesToAQuestion)
{
    presenter->Answer(mrYes);
    EXPECT_TRUE(MsgTessamo(QStringLiteral("¿Borrar?"), tmDuvida, nullptr));
    presenter->Answer(mrNo);
    EXPECT_FALSE(MsgTessamoDuv(QStringLiteral("¿Borrar?")));
    // A notice has only an OK button, so showing it normally gives False; callers cannot use the
    // result as proof that it was shown.
    EXPECT_FALSE(MsgTessamo(QStringLiteral("Aviso"), tmAviso, nullptr));
    // No presenter: the box could not be shown, which answers True for a notice.
    SetKvPresenter(nullptr);
    EXPECT_TRUE(MsgTessamo(QStringLiteral("Aviso"), tmErro, nullptr));
}

TEST_F(MensagensTest, HashThirteenBreaksTheLineAndEmptyAutoSelectIsARangeError)
{
    MsgTessamo(QStringLiteral("uno#13dos"), tmAviso, nullptr);
    // The three characters #13 written in the text become one carriage return, without a line
    // feed.
    EXPECT_EQ(presenter->shown().at(0).text, QStringLiteral("uno\rdos"));
    presenter->clear();
    // The automatic kind is taken from the last character, which an empty text does not have. The
    // error comes before the presenter is called, so no box is logged.
    EXPECT_THROW(MsgTessamo(QString(), tmAutoSelect, nullptr), ERangeError);
    EXPECT_TRUE(presenter->shown().empty());
}

TEST_F(MensagensTest, PublicBoxesUseTheirCaptions)
{
    msgAviso(QStringLiteral("a"));
    msgErro(QStringLiteral("b"));
    // Queued after the two notices so that neither of them can use up the answer meant for the
    // question.
    presenter->Answer(mrYes);
    EXPECT_TRUE(msgDuvida(QStringLiteral("c")));
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("AVISO!"));
    EXPECT_EQ(shown[1].caption, QStringLiteral("ERROR!"));
    EXPECT_EQ(shown[1].icon, TKvMsgIcon::Error);
    EXPECT_EQ(shown[2].caption, QStringLiteral("CONFIRMACIÓN"));
}

TEST_F(MensagensTest, ModelosShowsTheMissingModelText)
{
    // For this kind the argument is a file name that is placed inside a fixed message, not the
    // message itself.
    MsgTessamo(QStringLiteral("nota.rtm"), tmModelos, nullptr);
    EXPECT_EQ(presenter->shown().at(0).text,
              QStringLiteral("Archivo de Modelo de Impresión no existe\rVerifique la existencia "
                             "del archivo nota.rtm e intente nuevamente"));
}

TEST_F(MensagensTest, ValidaCampoNotNullShowsTheNoticeForBlanks)
{
    bool focused = false;
    // Three blanks count as no value. The callback lets the caller put the focus back on the field
    // that failed.
    EXPECT_FALSE(ValidaCampo_NotNull(QStringLiteral("   "), QStringLiteral("Nombre"),
                                     [&] { focused = true; }));
    EXPECT_TRUE(focused);
    EXPECT_EQ(presenter->shown().at(0).text,
              QStringLiteral("El campo Nombre no fue completado. Debe ingresar un valor en este "
                             "campo!"));
    // A zero is a value, not a blank. The count of one below proves that this call added no box.
    EXPECT_TRUE(ValidaCampo_NotNull(QStringLiteral("0"), QStringLiteral("Nombre")));
    EXPECT_EQ(presenter->shown().size(), 1u);
}

TEST_F(MensagensTest, TaskDialogTypesAndAnswers)
{
    struct Case
    {
        TMsgDlgType type;
        const char *caption;
        size_t buttons;
    };
    // The notice kinds get one button and the confirmation two. The custom type gets neither
    // caption nor buttons, so its caller has to supply them.
    for (const Case &c : {Case {mtWarning, "Atención", 1}, Case {mtError, "Error", 1},
                          Case {mtInformation, "Información", 1},
                          Case {mtConfirmation, "Confirmación", 2}, Case {mtCustom, "", 0}}) {
        const auto spec = configure(TTaskDialogCommand(QStringLiteral("T"), QStringLiteral("x"),
                                                       QStringLiteral("e"), c.type));
        EXPECT_EQ(spec.Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(spec.Buttons.size(), c.buttons);
    }
    // A command built without arguments is a confirmation, hence the two buttons. No carries 2,
    // the same value a cancelled dialog returns, so callers should compare with 6 for Yes and not
    // look for a distinct No.
    const auto confirm = configure(TTaskDialogCommand());
    EXPECT_EQ(confirm.Buttons[0].Caption, QStringLiteral("Si"));
    EXPECT_EQ(confirm.Buttons[0].ModalResult, 6);
    EXPECT_EQ(confirm.Buttons[1].Caption, QStringLiteral("No"));
    EXPECT_EQ(confirm.Buttons[1].ModalResult, 2);

    presenter->Answer(6);
    EXPECT_EQ(showTaskDialog(TTaskDialogCommand()), 6);
    // The queued 6 was used up by the call before, so this dialog ends without an answer.
    EXPECT_EQ(showTaskDialog(TTaskDialogCommand()), 2); // cancelled
}

TEST_F(MensagensTest, TaskDialogFallsBackToAMessageBox)
{
    auto boxes = std::make_shared<BoxOnlyPresenter>();
    SetKvPresenter(boxes);
    boxes->Answer(mrNo);
    // In the message box No comes back as mrNo, unlike the 2 of the task dialog. The third
    // argument has no place in a plain box and is left out of its text.
    EXPECT_EQ(showTaskDialog(TTaskDialogCommand(QStringLiteral("Título"), QStringLiteral("Texto"),
                                                QStringLiteral("oculto"), mtConfirmation)),
              mrNo);
    EXPECT_EQ(
        showTaskDialog(TTaskDialogCommand(QStringLiteral("T"), QString(), QString(), mtWarning)),
        mrOk);
    // With no buttons to offer, the fallback skips the box and returns 0 at once.
    EXPECT_EQ(
        showTaskDialog(TTaskDialogCommand(QStringLiteral("T"), QString(), QString(), mtCustom)), 0);
    const auto shown = boxes->shown();
    ASSERT_EQ(shown.size(), 2u); // the custom type shows no box
    EXPECT_EQ(shown[0].caption, QStringLiteral("CONFIRMACIÓN"));
    // Title and text are joined by a carriage return and line feed, since the caption is taken by
    // the fixed word for the kind.
    EXPECT_EQ(shown[0].text, QStringLiteral("Título\r\nTexto"));
    EXPECT_EQ(shown[1].caption, QStringLiteral("AVISO!"));
    EXPECT_EQ(shown[1].icon, TKvMsgIcon::Warning);
}

TEST_F(MensagensTest, WaitGuardShowsAndHides)
{
    {
        // The inner scope ends the guard before the log is read: its constructor shows the window
        // and its destructor hides it, giving two entries in that order.
        TWaitGuard wait(QStringLiteral("Updating report..."));
    }
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, Kind::ShowWait);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Updating report..."));
    EXPECT_EQ(shown[1].kind, Kind::HideWait);
}

// The code is looked up anywhere in the message, so "x ORA-00942: ..." still gives ORA-00942.
// Without an ORA code the first nine characters are returned, and BuscaMensErro then throws
// because they hold no number.
TEST(ErrorTextTest, CodeAndUserText)
{
    struct Case
    {
        const char *error;
        const char *code;
        const char *text; // nullptr: the conversion fails
    };
    // Errors of the 20001 kind keep their own text. If it matches a known English phrase it is
    // translated around the field name, so NAME survives in the result.
    const Case cases[] = {
        {"ORA-01400: cannot insert NULL", "ORA-01400", "¡El campo debe ser informado!"},
        {"x ORA-00942: table or view does not exist", "ORA-00942",
         "La Tabla o Vista fue eliminada y/o no existe."},
        {"ORA-20001: regra de negocio", "ORA-20001", "ORA-20001: regra de negocio"},
        {"ORA-20001: Field NAME must have a value", "ORA-20001",
         "ORA-20001: campo NAME Debe contener algun valor"},
        {"Access violation at address 0", "Access vi", nullptr},
    };
    for (const Case &c : cases) {
        const QString e = QString::fromUtf8(c.error);
        EXPECT_EQ(CodigoErroOracle(e), QString::fromUtf8(c.code));
        if (c.text)
            EXPECT_EQ(BuscaMensErro(e), QString::fromUtf8(c.text)) << c.error;
        else
            EXPECT_THROW(BuscaMensErro(e), EConvertError);
    }
    EXPECT_EQ(TryTranslate(QStringLiteral("no change")), QStringLiteral("no change"));
    // A number without a text gives an empty string, which leaves the choice of a fallback to the
    // caller.
    EXPECT_EQ(FormatarMensagemErroInternoOracle(55), QString());
}

// Cuts the constraint name out of the parentheses and drops the owner, so "(OWNER.UK_X)" inside a
// full message gives "UK_X". When no name can be cut out the result is empty, not an error.
TEST(ErrorTextTest, ExtractKeyFindsTheConstraint)
{
    struct Case
    {
        const char *error;
        const char *key;
    };
    const Case cases[] = {
        {"ORA-02292: integrity constraint (OWNER.FK_CFGUSUA_1) violated", "FK_CFGUSUA_1"},
        // The first marker in the list wins, not the leftmost.
        {"ORA-00001: (X.PK_A) (Y.FK_B) dup", ""},
        {"ORA-00001: unique constraint (OWNER.UK_X) violated", "UK_X"},
        {"no marker here) ", ""},
        {"(OWNER.PK_X)", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPersonalError::ExtractKey(QString::fromUtf8(c.error)), QString::fromUtf8(c.key))
            << c.error;
}

// An ORA code is put in front of the message so that the Oracle-based texts also work for
// PostgreSQL. State 23503 covers both directions of a foreign key, so the wording decides: "update
// or delete" becomes ORA-02292, while "insert or update" stays as it is. A message that already
// starts with an ORA code is not prefixed again.
TEST(ErrorTextTest, PostgreSqlFailuresGetTheOracleCode)
{
    struct Case
    {
        const char *state;
        const char *message;
        const char *shown;
    };
    const Case cases[] = {
        {"23502", "null value in column \"x\"", "ORA-01400: null value in column \"x\""},
        {"42P01", "relation \"t\" does not exist", "ORA-00942: relation \"t\" does not exist"},
        {"23503", "update or delete on table \"a\" violates foreign key constraint",
         "ORA-02292: update or delete on table \"a\" violates foreign key constraint"},
        {"23503", "insert or update on table \"a\" violates foreign key constraint",
         "insert or update on table \"a\" violates foreign key constraint"},
        {"XX000", "internal", "internal"},
        {"23505", "ORA-00001: already Oracle", "ORA-00001: already Oracle"},
    };
    for (const Case &c : cases) {
        const platform::sql::EDatabaseError error(QString::fromUtf8(c.message), 0,
                                                  QString::fromLatin1(c.state));
        EXPECT_EQ(TextoErroParaExibir(error), QString::fromUtf8(c.shown)) << c.state;
    }
    // An exception that does not come from the database has no state to map, so its message passes
    // through unchanged.
    EXPECT_EQ(TextoErroParaExibir(Exception(QStringLiteral("plain"))), QStringLiteral("plain"));
}

TEST_F(MensagensTest, InvalidLoginAndLockedRowHaveTheirOwnDialogs)
{
    MensagemErro(QStringLiteral("ORA-01005: null password given"), {}, nullptr);
    auto shown = presenter->shown();
    // One box only, with the raw error text replaced. This code is handled apart from the general
    // error dialog, and so is the locked row below.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("ERROR!"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Nombre de usuario y/o contraseña no válidos"));

    presenter->clear();
    // Yes to the lock message leads on to the report, which is why a second entry follows the box.
    presenter->Answer(mrYes);
    MensagemErro(QStringLiteral("ORA-00054: resource busy"), {}, nullptr);
    shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("No se pudo bloquear el registro"));
    EXPECT_EQ(shown[1].kind, Kind::LookupReport);
    EXPECT_EQ(shown[1].variables.at(0).second, QString());
}
