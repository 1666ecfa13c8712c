/*
 * Checks the host program's main form: how its creation handles arguments, stored settings and
 * failures, and how the finished form follows the active window and control and passes on
 * exceptions from the event loop. The form works through process-wide state, so the fixture points
 * the registry at a temporary directory and resets the theme, the presenter and the error routine
 * before a test runs. Settings have to be stored before a form is constructed, since creation
 * reads them. Messages go to a recording presenter, where a test can read them without a dialog on
 * screen.
 */
#include "framework/Gui/UTagUtils.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/HostForm/UMenu.h"
#include "framework/Rotinas/THostContext.h"
#include "framework/Session/KvPresenter.h"
#include "platform/registry/Registry.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

using namespace framework;
using platform::registry::HKEY_LOCAL_MACHINE;
using platform::registry::TRegistry;

namespace {

// The tests on event-loop exceptions need this class, since a plain QApplication does not catch
// what an event handler throws.
OSTRIVO_TEST_APP(TKvApplication, "framework_hostform_tests");

struct Shown
{
    QString caption;
    QString text;
};

// Keeps the caption and text of each message and answers mrOk at once, so no test waits for a
// click. The icon, the buttons and the last flag are dropped.
class RecordingPresenter : public IKvPresenter
{
public:
    int MessageBox(const QString &caption, const QString &text, TKvMsgIcon, TKvMsgButtons,
                   bool) override
    {
        shown.push_back({caption, text});
        return mrOk;
    }
    void OpenLookupReport(const QString &,
                          const std::vector<std::pair<QString, QString>> &) override
    {
    }
    std::vector<Shown> shown;
};

// Every test gets a recording presenter, an empty HKLM hive of its own and the default theme.
class HostFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set before any form or TRegistry is created, so that reads and writes go below the
        // temporary directory.
        qputenv("OSTRIVO_REGISTRY_HKLM", dir.filePath(QStringLiteral("hklm")).toUtf8());
        qputenv("OSTRIVO_REGISTRY_HKCU", dir.filePath(QStringLiteral("hkcu")).toUtf8());
        presenter = std::make_shared<RecordingPresenter>();
        SetKvPresenter(presenter);
        // With an empty routine, errors fall through to the presenter.
        SetMensagemErroProc({});
        HostTheme() = THostTheme {};
    }
    void TearDown() override
    {
        SetKvPresenter(nullptr);
        SetMensagemErroProc({});
        // A form writes this variable when the active form changes, and the value would otherwise
        // outlive the form.
        qunsetenv(kCaptionEnvironment);
    }

    // Writes a setting where TFormMenu looks for it, creating the key if needed; call it before
    // constructing the form. A failed ASSERT_TRUE leaves only this helper, so the calling test
    // would carry on.
    void store(const QString &name, const QString &value)
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(
            reg.OpenKey(QLatin1String(kHostStorageRoot) + QStringLiteral("FormMenu"), true));
        reg.WriteString(name, value);
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingPresenter> presenter;
};

// ---- command line and bounds ----

struct BoundsCase
{
    const char *label;
    QStringList arguments;
    TFormAlign align;
    // -1: the size the form had before creation; -2: the screen's work area
    int width;
    int height;
};

// Client alignment holds as long as no position or size is given; a single value switches the form
// to alNone. Left and top end at 0 in all cases, even with LEFT=120.
TEST_F(HostFormTest, ParametersSetAlignmentAndBounds)
{
    QWidget plain;
    // A new widget has the size the form starts from, which is what -1 in the table resolves to.
    const QSize designed = plain.size();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const BoundsCase cases[] = {
        {"no arguments", {}, TFormAlign::alClient, -1, -1},
        {"only the port", {QStringLiteral("9001")}, TFormAlign::alClient, -1, -1},
        {"width", {QStringLiteral("WIDTH=800")}, TFormAlign::alNone, 800, -1},
        {"both sizes, any case",
         {QStringLiteral("height=300"), QStringLiteral("Width=500")},
         TFormAlign::alNone,
         500,
         300},
        // A position unaligns the form, is then forced to 0 and the sizes fill the work area.
        {"position",
         {QStringLiteral("LEFT=120"), QStringLiteral("TOP=40")},
         TFormAlign::alNone,
         -2,
         -2},
        {"empty values count as absent",
         {QStringLiteral("LEFT="), QStringLiteral("WIDTH=")},
         TFormAlign::alClient,
         -1,
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        TFormMenu form(c.arguments);
        // The constructor reports a failure here and does not throw, so the bounds below only mean
        // something when this is empty.
        EXPECT_TRUE(form.CreateError().isEmpty()) << form.CreateError().toStdString();
        EXPECT_EQ(form.Params, c.arguments);
        EXPECT_EQ(form.pos(), QPoint(0, 0));
        EXPECT_EQ(form.Align(), c.align);
        // In the "width" case 800 is taken as it stands while the height, -1, falls back to the
        // starting size; the "position" case has -2 twice and takes the whole work area.
        const int w = c.width == -1 ? designed.width() : c.width == -2 ? work.width() : c.width;
        const int h = c.height == -1 ? designed.height()
            : c.height == -2         ? work.height()
                                     : c.height;
        EXPECT_EQ(form.size(), QSize(w, h));
    }
}

// The name ends at the first equals sign, so "Empresa=a=b" has the value a=b, and of two names
// that differ only in case the first wins. An argument without an equals sign cannot be looked up
// as a name.
TEST_F(HostFormTest, ParamValueFindsNamesWithoutCase)
{
    TFormMenu form(
        {QStringLiteral("9001"), QStringLiteral("Empresa=a=b"), QStringLiteral("EMPRESA=second")});
    EXPECT_EQ(form.ParamValue(QStringLiteral("empresa")), QStringLiteral("a=b"));
    EXPECT_EQ(form.ParamValue(QStringLiteral("9001")), QString());
    EXPECT_EQ(form.ParamValue(QStringLiteral("missing")), QString());
}

TEST_F(HostFormTest, NonIntegerPositionStopsCreationAndIsShown)
{
    // The stored font and the branch number 7 are markers: creation would overwrite both if it
    // went on past the bad LEFT value.
    store(QStringLiteral("FONTNAME"), QStringLiteral("Stored Font"));
    HostContext().Filial = 7;
    TFormMenu form({QStringLiteral("LEFT=abc"), QStringLiteral("WIDTH=800")});

    EXPECT_EQ(form.CreateError(), QStringLiteral("'abc' is not a valid integer value"));
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].text, form.CreateError());
    // The steps after the failing one did not run.
    EXPECT_NE(form.width(), 800);
    EXPECT_EQ(HostContext().Filial, 7);
    EXPECT_EQ(HostTheme().FontName, QStringLiteral("MS Sans Serif"));
    // The exception handler is not installed either, so that step also comes after the bounds.
    EXPECT_FALSE(TKvApplication::OnException());
    // The fixture does not reset the host context, so the test puts the value back itself.
    HostContext().Filial = 0;
}

TEST_F(HostFormTest, CreationPublishesTheEmptySessionFacts)
{
    // Leftover values are planted first, so that the zeros and the empty text below can only come
    // from creation.
    HostContext().Filial = 3;
    HostContext().Departamento = 4;
    HostContext().UserQuery = QStringLiteral("STALE");
    TFormMenu form({});
    // A newly created form registers itself as the one that FormMenu() returns.
    EXPECT_EQ(FormMenu(), &form);
    EXPECT_EQ(HostContext().Filial, 0);
    EXPECT_EQ(HostContext().Departamento, 0);
    EXPECT_EQ(HostContext().UserQuery, QString());
    EXPECT_EQ(form.objectName(), QStringLiteral("FormMenu"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvane ERP"));
    EXPECT_FALSE(form.isVisible());
}

// ---- theme ----

TEST_F(HostFormTest, EmptyRegistryGivesTheDefaultTheme)
{
    // Nothing was stored in the temporary hive, so the values below are the built-in defaults.
    TFormMenu form({});
    EXPECT_EQ(form.FStyle, 4);
    EXPECT_EQ(form.FStyleBarra, 12);
    EXPECT_EQ(form.FStyleMenus, 4);
    EXPECT_FALSE(form.NativeLook);
    EXPECT_EQ(form.LookKind, 3); // the Office 2003 look
    EXPECT_EQ(form.COLOR_FORE_HIGH, clBlack);
    EXPECT_EQ(form.COLOR_BACK_HIGH, clWhite);
    EXPECT_EQ(form.COLOR_REQUIRED, clMaroon);
    EXPECT_EQ(form.FontName, QStringLiteral("MS Sans Serif"));
    EXPECT_TRUE(form.BackGroundFile.isEmpty());
    EXPECT_FALSE(form.FStyleCentralizado || form.FStyleLadoLado || form.FStyleEstendido);
}

TEST_F(HostFormTest, StoredThemeFillsTheFormAndTheHostTheme)
{
    const QString picture = dir.filePath(QStringLiteral("fundo.bmp"));
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The picture file stays empty and its path is still kept, so creation does not depend on a
    // readable image.
    f.close();
    store(QStringLiteral("STYLE"), QStringLiteral("0"));
    store(QStringLiteral("STYLEBARRA"), QStringLiteral("2"));
    // A colour may be stored as a name, as hexadecimal after a dollar sign or as a decimal number:
    // 16711680 is 0xFF0000.
    store(QStringLiteral("COLOR_FORE"), QStringLiteral("clRed"));
    store(QStringLiteral("COLOR_BACK"), QStringLiteral("$00FF00"));
    store(QStringLiteral("COLOR_FORE_HIGH"), QStringLiteral("16711680"));
    store(QStringLiteral("COLOR_BACK_HIGH"), QStringLiteral("clBtnFace"));
    store(QStringLiteral("COLOR_REQUIRED"), QStringLiteral("not a colour")); // default kept
    store(QStringLiteral("FONTNAME"), QStringLiteral("Tahoma"));
    store(QStringLiteral("Disposicao"), QStringLiteral("ESTENDIDO"));
    store(QStringLiteral("Background"), picture);

    TFormMenu form({});
    // A stored STYLE of 0 also turns on NativeLook, which is off with the default of 4.
    EXPECT_TRUE(form.NativeLook);
    EXPECT_EQ(form.FStyle, 0);
    EXPECT_EQ(form.FStyleBarra, 2);
    // No menu style was stored, so this one keeps its default beside the two that were read.
    EXPECT_EQ(form.FStyleMenus, 4);
    EXPECT_TRUE(form.FStyleEstendido);
    EXPECT_FALSE(form.FStyleLadoLado);
    EXPECT_EQ(form.BackGroundFile, picture);

    // The values must also reach the shared theme, because that is where ApplyColor takes its
    // colours and font from.
    const THostTheme &theme = HostTheme();
    EXPECT_EQ(theme.COLOR_FORE, 0x0000FF);
    EXPECT_EQ(theme.COLOR_BACK, 0x00FF00);
    EXPECT_EQ(theme.COLOR_FORE_HIGH, 0xFF0000);
    // A system colour stays symbolic in the theme; it is not resolved to fixed bytes when loaded.
    EXPECT_EQ(theme.COLOR_BACK_HIGH, clBtnFace);
    EXPECT_EQ(theme.COLOR_REQUIRED, clMaroon);
    EXPECT_EQ(theme.FontName, QStringLiteral("Tahoma"));
}

// A path to a file that does not exist is dropped from the form and blanked in the registry too,
// so a later start does not find it again.
TEST_F(HostFormTest, MissingBackgroundPictureIsForgotten)
{
    store(QStringLiteral("Background"), dir.filePath(QStringLiteral("gone.bmp")));
    TFormMenu form({});
    EXPECT_TRUE(form.BackGroundFile.isEmpty());
    // Opened after the form is built, so this reads what creation wrote back.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QLatin1String(kHostStorageRoot) + QStringLiteral("FormMenu")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Background")), QString());
}

TEST_F(HostFormTest, ConsoleCreationSkipsTheTheme)
{
    // A font is stored on purpose: the default found below then shows that the theme step was
    // skipped, not that it found nothing.
    store(QStringLiteral("FONTNAME"), QStringLiteral("Tahoma"));
    TFormMenu::TCreateOptions options;
    options.LoadTheme = false;
    TFormMenu form({}, options);
    EXPECT_EQ(HostTheme().FontName, QStringLiteral("MS Sans Serif"));
    EXPECT_TRUE(TKvApplication::OnException()); // the rest of creation ran
}

// ---- active form: caption and environment ----

class ViewerForm : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFBIViewer")
};
class DerivedViewerForm : public ViewerForm
{
    Q_OBJECT
};

// Qt's class info lookup also searches base classes, so the derived form would be reported as
// UFBIViewer by a plain lookup. A class that declares no UnitName itself goes by its class name.
TEST_F(HostFormTest, UnitNamesComeFromTheFormsOwnClass)
{
    ViewerForm viewer;
    DerivedViewerForm derived;
    QWidget plain;
    EXPECT_EQ(UnitNameOf(&viewer), QStringLiteral("UFBIViewer"));
    EXPECT_EQ(UnitNameOf(&derived), QStringLiteral("DerivedViewerForm"));
    EXPECT_EQ(UnitNameOf(&plain), QStringLiteral("QWidget"));
}

TEST_F(HostFormTest, ActivatingAFormRewritesCaptionAndEnvironment)
{
    TFormMenu form({});
    ViewerForm viewer;
    viewer.show();
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    // Lets pending events run before the results are read.
    QTest::qWait(20);

    // Empty session values keep their dashes. With NomeFilial set to Centro, as in the next test,
    // the name appears between the second and third dash.
    const QString expected = QStringLiteral("Korvane Ostrivo  -  -  -  -  ( UFBIViewer )");
    EXPECT_EQ(form.Funit, QStringLiteral("UFBIViewer"));
    EXPECT_EQ(form.windowTitle(), expected); // the console program's main window is this form
    EXPECT_EQ(qEnvironmentVariable(kCaptionEnvironment), expected);
}

// With no active form the caption names the menu's own unit, while Funit keeps the last form's.
// OldComp is cleared, since the next ActiveControlChanged would otherwise reach back to a control
// of the form that was left.
TEST_F(HostFormTest, NoActiveFormNamesTheMenuUnitOnTheMainWindow)
{
    TFormMenu form({});
    QWidget tray;
    // With a separate main window the caption goes there and the form keeps its own title.
    form.SetMainWindow(&tray);
    form.NomeFilial = QStringLiteral("Centro");
    form.Funit = QStringLiteral("UFBIViewer");
    QLineEdit edit;
    form.OldComp = &edit;

    form.ActiveFormChanged(nullptr);
    const QString expected = QStringLiteral("Korvane Ostrivo  -  - Centro -  -  ( UMenu )");
    EXPECT_EQ(tray.windowTitle(), expected);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvane ERP"));
    EXPECT_EQ(qEnvironmentVariable(kCaptionEnvironment), expected);
    EXPECT_EQ(form.Funit, QStringLiteral("UFBIViewer"));
    EXPECT_EQ(form.OldComp, nullptr);
}

// OldComp remembers the highlighted control, so that the next change can return it to the normal
// colours while the new one is highlighted.
TEST_F(HostFormTest, FocusColoursFollowTheActiveControl)
{
    HostTheme().COLOR_BACK = 0x00FFFF; // yellow
    HostTheme().COLOR_BACK_HIGH = 0x00FF00; // green
    TFormMenu::TCreateOptions options;
    // Loading the theme would replace the two colours just set.
    options.LoadTheme = false;
    TFormMenu form({}, options);
    QLineEdit first;
    QLineEdit second;
    form.ActiveControlChanged(&first);
    EXPECT_EQ(first.palette().color(QPalette::Base), QColor(Qt::green));
    form.ActiveControlChanged(&second);
    EXPECT_EQ(first.palette().color(QPalette::Base), QColor(Qt::yellow));
    EXPECT_EQ(second.palette().color(QPalette::Base), QColor(Qt::green));
    EXPECT_EQ(form.OldComp, &second);
    form.ActiveControlChanged(nullptr); // no active control: nothing changes
    EXPECT_EQ(form.OldComp, &second);
}

// ---- label alignment ----

struct LabelCase
{
    const char *label;
    QRect labelBounds;
    int tag;
    QRect editBounds;
    QPoint expected;
};

TEST_F(HostFormTest, LabelsLineUpBeforeTheirControl)
{
    // An overlapping label ends 5 pixels before its edit: 87 - 5 - 40 = 42, whether it started at
    // 50 or 47. The 13-pixel label is centred on a 21-pixel edit at 5 + (21 - 13) / 2 = 9, but
    // goes to 5 + 2 = 7 beside one 40 high. A negative left is raised to 0 even when the label is
    // far from the edit.
    const LabelCase cases[] = {
        // overlaps the edit by 3 pixels: 8 to the left; a short label sits 2 below the edit's top
        {"overlap", {50, 10, 40, 13}, 0, {87, 5, 100, 40}, {42, 7}},
        // a label not much shorter than its edit is centred on it
        {"centred", {50, 10, 40, 13}, 0, {87, 5, 100, 21}, {42, 9}},
        {"tag 1024 keeps its place", {50, 10, 40, 13}, 1024 | 1, {87, 5, 100, 40}, {50, 10}},
        // the right edge touching the edit counts (left inclusive); one pixel short does not
        {"touching", {47, 10, 40, 13}, 0, {87, 5, 100, 40}, {42, 7}},
        {"apart", {46, 10, 40, 13}, 0, {87, 5, 100, 40}, {46, 10}},
        {"negative left", {-10, 50, 40, 13}, 0, {200, 5, 100, 40}, {0, 50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QWidget form;
        // The label and edit sit in a panel and not directly on the form, so AjustaControles has
        // to go down into nested containers.
        QWidget panel(&form);
        panel.setGeometry(0, 0, 400, 300);
        auto *label = new QLabel(QStringLiteral("Code"), &panel);
        label->setGeometry(c.labelBounds);
        // The bit 1024 counts even when combined with another one, as in 1024 | 1 = 1025.
        SetControlTag(label, c.tag);
        auto *edit = new QLineEdit(&panel);
        edit->setGeometry(c.editBounds);
        TFormMenu::AjustaControles(&form);
        EXPECT_EQ(label->pos(), c.expected);
        // The edit is the fixed reference; only the label may move.
        EXPECT_EQ(edit->geometry(), c.editBounds);
    }
}

// ---- exceptions reaching the event loop ----

class EAbort : public std::runtime_error
{
public:
    // This type is local to the tests, so the framework cannot catch it by its type.
    EAbort() : std::runtime_error("silent") { }
};

TEST_F(HostFormTest, EventLoopExceptionsGoToTheErrorDisplay)
{
    TFormMenu form({});
    QString shownText;
    QWidget *shownForm = nullptr;
    int calls = 0;
    SetMensagemErroProc([&](const QString &E, QWidget *pForm) {
        ++calls;
        shownText = E;
        shownForm = pForm;
    });

    QTimer::singleShot(0, &form, [] { throw std::runtime_error("ORA-01400: cannot insert"); });
    // This exception is dropped without a message, so the count below is 1 and not 2.
    QTimer::singleShot(0, &form, [] { throw EAbort(); });
    // The timers fire only while events are processed, so nothing has been thrown before this
    // wait.
    QTest::qWait(20);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shownText, QStringLiteral("ORA-01400: cannot insert"));
    EXPECT_EQ(shownForm, &form);
}

TEST_F(HostFormTest, WithoutErrorRoutinesThePresenterShowsTheError)
{
    {
        TFormMenu form({});
        QTimer::singleShot(0, &form, [] { throw std::runtime_error("Falhou"); });
        QTest::qWait(20);
        ASSERT_EQ(presenter->shown.size(), 1u);
        EXPECT_EQ(presenter->shown[0].caption, QStringLiteral("Erro"));
        EXPECT_EQ(presenter->shown[0].text, QStringLiteral("Falhou"));
    }
    // The destroyed form no longer handles them; the default display does.
    EXPECT_FALSE(TKvApplication::OnException());
    // The default display takes the application name as its caption, in place of the form's
    // "Erro".
    QCoreApplication::setApplicationName(QStringLiteral("havrel"));
    // The form is gone, so the timer needs another living object as its context.
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("Depois"); });
    QTest::qWait(20);
    ASSERT_EQ(presenter->shown.size(), 2u);
    EXPECT_EQ(presenter->shown[1].caption, QStringLiteral("havrel"));
    EXPECT_EQ(presenter->shown[1].text, QStringLiteral("Depois"));
}

namespace sample {
class EDatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
} // namespace sample

// The name comes from the dynamic type, even through a base reference, and without its namespace.
// Two standard types are renamed: runtime_error reads as "Exception" and bad_alloc as
// "EOutOfMemory".
TEST(ExceptionClassName, NamesTheDynamicType)
{
    const sample::EDatabaseError database("x");
    const std::exception &asBase = database;
    EXPECT_EQ(ExceptionClassName(asBase), QStringLiteral("EDatabaseError"));
    EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), QStringLiteral("Exception"));
    EXPECT_EQ(ExceptionClassName(std::bad_alloc()), QStringLiteral("EOutOfMemory"));
    EXPECT_TRUE(IsSilentAbort(EAbort()));
    EXPECT_FALSE(IsSilentAbort(database));
}

} // namespace

#include "HostFormTest.moc"
