// The BIPFXUS service, the import and delete logic and the "My Digital ID Files" window against
// the test cluster. With OSTRIVO_SCREENSHOT set, the window with two IDs is saved there as PNG.

#include "SignerFixtures.h"

#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"
#include "core/BIPDFSigner/userPFX/gui/UConfigUserPFX.h"
#include "framework/Session/TKvConnection.h"
#include "platform/sql/Connection.h"
#include "support/ClusterDb.h"
#include "support/TestApp.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <deque>

using namespace bipdfsigner;
using namespace signertest;

namespace {

// Rows of both accounts are deleted before and after each test, so these numbers must not belong
// to data worth keeping.
constexpr qint32 kUser = 4101, kOtherUser = 4102;

OSTRIVO_TEST_APP(QApplication, "bipdfsigner_db_tests");

// The certificates are made once for the whole suite, while the table rows and the scripted
// answers start afresh with each test. The tests drive the service, the import logic and the
// window through the same prompts object, which answers from the fixture's fields and records what
// was shown.
class DigitalIds : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // Validity starts a day back so that the certificates are already valid now. The expired
        // one has fixed dates because its error message is compared word for word.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        s_ana = new TestId(makeId(*s_dir, "ana", QString::fromUtf8("Ana Martínez"),
                                  "ana@korvane.com.py", now.addDays(-1), now.addYears(2)));
        s_luis = new TestId(makeId(*s_dir, "luis", "Luis Benítez", "luis@korvane.com.py",
                                   now.addDays(-1), now.addYears(1)));
        s_expired = new TestId(makeId(*s_dir, "expired", "Viejo", "viejo@example.com",
                                      QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                                      QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)));
    }
    static void TearDownTestSuite()
    {
        delete s_ana;
        delete s_luis;
        delete s_expired;
        // The directory goes last, since the ids refer to files inside it and its destructor
        // removes the folder.
        delete s_dir;
    }
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", "test-passphrase");
        // Rows left by a run that broke off would spoil the row counts, so cleaning up only
        // afterwards is not enough.
        clean();
    }
    void TearDown() override { clean(); }
    void clean()
    {
        testsupport::exec("DELETE FROM BIPFXUS WHERE NCODIUSUA IN (:A, :B)",
                          {{"A", kUser}, {"B", kOtherUser}});
    }

    // The callbacks capture the fixture and read its fields when called, not when built. A test
    // can therefore change file, passwords or answerYes after handing the prompts over, but they
    // must not be called once the fixture is gone.
    TConfigUserPFXPrompts scripted()
    {
        TConfigUserPFXPrompts p;
        // An empty optional stands for Cancel.
        p.OpenFile = [this]() -> std::optional<QString> {
            return file;
        };
        p.Password = [this](const QString &caption) -> std::optional<QString> {
            captions << caption;
            // A used-up queue also counts as Cancel. Calling front() on an empty deque would be
            // undefined, and this way one prompt too many ends the import and shows in captions.
            if (passwords.empty())
                return std::nullopt;
            auto pw = passwords.front();
            passwords.pop_front();
            return pw;
        };
        p.Error = [this](const QString &m) {
            errors << m;
        };
        p.Info = [this](const QString &m) {
            infos << m;
        };
        p.Confirm = [this](const QString &m) {
            questions << m;
            return answerYes;
        };
        return p;
    }

    std::optional<QString> file;
    std::deque<std::optional<QString>> passwords;
    QStringList captions, errors, infos, questions;
    bool answerYes = true;

    static QTemporaryDir *s_dir;
    static TestId *s_ana, *s_luis, *s_expired;
};

// Static pointers start as null, so the deletes at the end of the suite do no harm even if set-up
// stopped halfway.
QTemporaryDir *DigitalIds::s_dir;
TestId *DigitalIds::s_ana, *DigitalIds::s_luis, *DigitalIds::s_expired;

TEST_F(DigitalIds, TheServiceKeepsEachAccountToItsOwnRows)
{
    // Account 0 is refused on construction, before any query can run for it.
    EXPECT_THROW(TBIPFXUSService(nullptr, 0), EBIPFXUSError);
    TBIPFXUSService mine(nullptr, kUser), theirs(nullptr, kOtherUser);
    TBIPFXUS row;
    row.fCNOMEPFXUS = "Ana <ana@x>";
    row.fCEMISPFXUS = "Ana";
    row.fDEXPIPFXUS = QDateTime(QDate(2030, 5, 1), QTime(10, 0), Qt::UTC);
    row.fBCONFPFXUS = "UEFDS0FHRQ==";
    row.fNCODIUSUA = kOtherUser; // the service writes its own account
    ASSERT_TRUE(mine.Insert(row));
    // Insert writes back into the row it was given: the new 32-character key and the account
    // actually stored.
    EXPECT_EQ(row.fUIDPFXUS.size(), 32);
    EXPECT_EQ(row.fNCODIUSUA, kUser);

    auto list = mine.Get(false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->fCNOMEPFXUS, "Ana <ana@x>");
    EXPECT_TRUE(list[0]->fBCONFPFXUS.isEmpty()) << "no package unless asked";
    EXPECT_EQ(mine.Get(true)[0]->fBCONFPFXUS, "UEFDS0FHRQ==");
    // Fills in the package of a row that was listed without it, so a list need not carry every
    // package.
    mine.LoadContentClob(*list[0]);
    EXPECT_EQ(list[0]->fBCONFPFXUS, "UEFDS0FHRQ==");
    EXPECT_TRUE(theirs.Get(false).empty());
    // A row of another account looks the same as one that does not exist: null, no exception.
    EXPECT_EQ(theirs.GetById(row.fUIDPFXUS, true), nullptr);
    ASSERT_NE(mine.GetById(row.fUIDPFXUS, false), nullptr);

    // Deleting a foreign row raises nothing either, so only the count that follows shows that it
    // had no effect.
    theirs.Delete(row.fUIDPFXUS);
    EXPECT_EQ(mine.Get(false).size(), 1u) << "another account cannot delete it";
    mine.Delete(row.fUIDPFXUS);
    EXPECT_TRUE(mine.Get(false).empty());
}

TEST_F(DigitalIds, ImportTriesThreePasswordsAndStoresThePackage)
{
    TBIPFXUSService service(nullptr, kUser);
    TConfigUserPFXLogic logic(service, scripted());

    file.reset();
    EXPECT_FALSE(logic.AgregarID()) << "Cancel in the open prompt";
    EXPECT_TRUE(captions.isEmpty());

    file = s_ana->pfx;
    // One wrong password, then Cancel. The second caption differs from the first because it also
    // reports the failed attempt.
    passwords = {QString("x"), std::nullopt};
    EXPECT_FALSE(logic.AgregarID()) << "Cancel in the second prompt";
    EXPECT_EQ(captions,
              (QStringList {QString::fromUtf8("Introduzca una contraseña para abrir el archivo"),
                            "No se pudo autenticar. Vuelva a intentarlo."}));

    captions.clear();
    // The fourth password is the right one but is never asked for: three captions prove that the
    // import gave up before reaching it.
    passwords = {QString("x"), QString("y"), QString("z"), s_ana->password};
    EXPECT_FALSE(logic.AgregarID()) << "three wrong passwords end silently";
    EXPECT_EQ(captions.size(), 3);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(logic.Rows().empty());

    // Replaces the queue, which still held the unused fourth password. The second attempt now
    // succeeds.
    passwords = {QString("x"), s_ana->password};
    const auto added = logic.AgregarID();
    ASSERT_TRUE(added);
    EXPECT_TRUE(logic.Changed());
    const QString name = QString::fromUtf8("Ana Martínez <ana@korvane.com.py>");
    EXPECT_EQ(infos.last(),
              QString::fromUtf8("¡Archivo importado correctamente!\r\nCon el nombre de: ") + name
                  + ".");
    auto stored = service.Get(true);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->fCNOMEPFXUS, name);
    EXPECT_EQ(stored[0]->fCEMISPFXUS, QString::fromUtf8("Ana Martínez"));
    // The password went into the package along with the file, so the signer can open the
    // certificate without a prompt.
    auto signer = TKvPDFSigner::NewSignerFromPacked(stored[0]->fBCONFPFXUS);
    EXPECT_TRUE(signer->HasPwd());
    EXPECT_EQ(signer->GetX509CertificateInfo().AsuntoEmail(), "ana@korvane.com.py");
    // Comparing whole seconds since the epoch leaves time zone and milliseconds out of it.
    EXPECT_EQ(stored[0]->fDEXPIPFXUS.toSecsSinceEpoch(),
              signer->GetX509CertificateInfo().FechaValidoHasta().toSecsSinceEpoch());

    // The password is right here; the import is refused because of the dates, and the row count
    // below stays at one.
    file = s_expired->pfx;
    passwords = {s_expired->password};
    EXPECT_FALSE(logic.AgregarID());
    // Still the first error of the whole test: the wrong passwords above reported none.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(
        errors[0],
        QString::fromUtf8("La importacion del archivo ha fallado.\r\nDetalles: ¡El certificado no "
                          "tiene fecha válida! Valido desde \"01/01/2024\" hasta \"31/12/2024\""));
    EXPECT_EQ(service.Get(false).size(), 1u);
}

TEST_F(DigitalIds, TheWindowListsImportsAndDeletes)
{
    TBIPFXUSService service(nullptr, kUser);
    {
        // Fills the table before the window is built, through a logic object of its own, so its
        // Changed flag does not carry over to the window's.
        TConfigUserPFXLogic seed(service, scripted());
        for (const TestId *id : {s_ana, s_luis}) {
            file = id->pfx;
            passwords = {id->password};
            ASSERT_TRUE(seed.AgregarID());
        }
    }
    TFConfigUserPFX window(nullptr, kUser, scripted());
    EXPECT_EQ(window.windowTitle(), "My Digital ID Files");
    EXPECT_EQ(window.actAgregarID()->text(), "Agregar ID");
    EXPECT_EQ(window.actAgregarID()->toolTip(), "Agrega una nueva ID Digital");
    EXPECT_EQ(window.actEliminarID()->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(window.actCerrar()->toolTip(), "Cerra esta pantalla");
    EXPECT_FALSE(window.actCompartir()->isVisible());
    EXPECT_FALSE(window.actCompartir()->isEnabled());
    QTreeWidget *grid = window.grid();
    EXPECT_EQ(grid->headerItem()->text(0), "Nombre");
    EXPECT_EQ(grid->headerItem()->text(1), "Emisor");
    EXPECT_EQ(grid->headerItem()->text(2), "Caduca");
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    // The first row has the focus from the start; the F5 presses below depend on it.
    EXPECT_EQ(grid->currentItem(), grid->topLevelItem(0));
    EXPECT_TRUE(window.actEliminarID()->isEnabled());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Shortcuts react only in an active window, so it is shown and activated before the first key
    // press.
    window.activateWindow();
    if (const QByteArray shot = qgetenv("OSTRIVO_SCREENSHOT"); !shot.isEmpty()) {
        // Gives pending paint events time to finish before the picture is taken.
        QTest::qWait(200);
        window.grab().save(QString::fromLocal8Bit(shot));
    }

    // F5 with No: nothing; with Yes: the focused row goes.
    answerYes = false;
    QTest::keyClick(&window, Qt::Key_F5);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0],
              QString::fromUtf8(
                  "Confirma la eliminación del ID Digital [Ana Martínez <ana@korvane.com.py>]?"));
    EXPECT_EQ(grid->topLevelItemCount(), 2);
    answerYes = true;
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(grid->topLevelItemCount(), 1);
    // Works without selecting anything because the focus moved to the remaining row after the
    // previous delete.
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(grid->topLevelItemCount(), 0);
    EXPECT_FALSE(window.actEliminarID()->isEnabled()) << "nothing left to delete";
    EXPECT_TRUE(service.Get(false).empty());

    // F3 imports through the prompts and focuses the new row.
    file = s_luis->pfx;
    passwords = {s_luis->password};
    QTest::keyClick(&window, Qt::Key_F3);
    ASSERT_EQ(grid->topLevelItemCount(), 1);
    EXPECT_EQ(grid->currentItem()->text(0),
              QString::fromUtf8("Luis Benítez <luis@korvane.com.py>"));
    EXPECT_TRUE(window.actEliminarID()->isEnabled());
    // This is the window's own logic object, so its flag comes from the deletes and the import
    // made here.
    EXPECT_TRUE(window.logic().Changed());
}

} // namespace
