/*
 * Runs the process's hidden host form. Creation keeps the arguments, applies the bounds, resets
 * session facts and copies them to the shared host context, loads the theme, then hooks the form
 * to the application's exception event and focus signals. Theme values are read from the registry
 * as text, so stored strings and numbers share one parsing path, and they end up both in the
 * form's fields and in HostTheme. From then on a focus change recolours controls, while a window
 * change rebuilds the caption and aligns labels. Errors go to a replaceable display procedure kept
 * behind a mutex.
 */
#include "framework/HostForm/UMenu.h"

#include "framework/Gui/UTagUtils.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/Rotinas/THostContext.h"
#include "framework/Rotinas/URotinas.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/KvPresenter.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/NumberText.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaClassInfo>
#include <QScreen>
#include <QWindow>

#include <cstdint>
#include <mutex>
#include <optional>

namespace framework {

namespace {

using platform::registry::TRegistry;

// Set by the constructor and cleared only by the destructor of the same form, so a later form's
// registration survives the end of an earlier one.
TFormMenu *gFormMenu = nullptr;

std::mutex gErroMutex;
TMensagemErroProc gMensagemErro;

// The colour names of the platform's colour model: the sixteen basic colours, the four extra
// ones, "none"/"default" and the system colours (0xFF000000 + the system colour index).
struct NamedColor
{
    const char *name;
    TColor value;
};
constexpr TColor sys(int index)
{
    // Combines the bits unsigned, then converts to the signed form: index 15 gives 0xFF00000F,
    // which is -16777201, the value of clBtnFace.
    return static_cast<TColor>(0xFF000000u | static_cast<unsigned>(index));
}
constexpr NamedColor kColorNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", sys(0)},
    {"clBackground", sys(1)},
    {"clActiveCaption", sys(2)},
    {"clInactiveCaption", sys(3)},
    {"clMenu", sys(4)},
    {"clWindow", sys(5)},
    {"clWindowFrame", sys(6)},
    {"clMenuText", sys(7)},
    {"clWindowText", sys(8)},
    {"clCaptionText", sys(9)},
    {"clActiveBorder", sys(10)},
    {"clInactiveBorder", sys(11)},
    {"clAppWorkSpace", sys(12)},
    {"clHighlight", sys(13)},
    {"clHighlightText", sys(14)},
    {"clBtnFace", sys(15)},
    {"clBtnShadow", sys(16)},
    {"clGrayText", sys(17)},
    {"clBtnText", sys(18)},
    {"clInactiveCaptionText", sys(19)},
    {"clBtnHighlight", sys(20)},
    {"cl3DDkShadow", sys(21)},
    {"cl3DLight", sys(22)},
    {"clInfoText", sys(23)},
    {"clInfoBk", sys(24)},
    {"clHotLight", sys(26)},
    {"clGradientActiveCaption", sys(27)},
    {"clGradientInactiveCaption", sys(28)},
    {"clMenuHighlight", sys(29)},
    {"clMenuBar", sys(30)},
};

// One stored value of the form's storage as text; nothing when absent or unreadable.
std::optional<QString> storedText(const TRegistry &reg, const QString &name)
{
    try {
        if (!reg.ValueExists(name))
            return std::nullopt;
        switch (reg.GetDataType(name)) {
        case platform::registry::rdString:
        case platform::registry::rdExpandString:
            return reg.ReadString(name);
        // Numbers become decimal text, so storedInteger and storedColor work the same whichever
        // type was stored.
        case platform::registry::rdInteger:
            return QString::number(reg.ReadInteger(name));
        case platform::registry::rdInt64:
            return QString::number(reg.ReadInt64(name));
        default:
            return std::nullopt;
        }
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Accepts a stored integer or its text; absent, unparsable and out-of-range values give the
// fallback. For example, 4294967296 falls back instead of being truncated to 0.
int storedInteger(const TRegistry &reg, const QString &name, int fallback)
{
    const auto text = storedText(reg, name);
    if (!text)
        return fallback;
    std::int64_t value = 0;
    if (!platform::rtl::TryStrToInt64(*text, value) || value < INT32_MIN || value > INT32_MAX)
        return fallback;
    return static_cast<int>(value);
}

// An empty or unrecognised text counts as absent, so a damaged value yields the default colour.
TColor storedColor(const TRegistry &reg, const QString &name, TColor empty)
{
    const auto text = storedText(reg, name);
    if (!text || text->isEmpty())
        return empty;
    TColor color = empty;
    return TryStringToColor(*text, color) ? color : empty;
}

// The main window shows the hourglass while the theme loads.
class TWaitCursor
{
public:
    explicit TWaitCursor(QWidget *window) : m_window(window)
    {
        if (m_window)
            m_window->setCursor(Qt::WaitCursor);
    }
    ~TWaitCursor()
    {
        if (m_window)
            m_window->unsetCursor();
    }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    QPointer<QWidget> m_window;
};

// Bounds as the platform's forms count them: right and bottom exclusive.
bool containsPoint(const QRect &r, const QPoint &p)
{
    // A rectangle at x 10 with width 20 holds 10 to 29; adding the width avoids QRect::right(),
    // which is x + width - 1.
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y()
        && p.y() < r.y() + r.height();
}

// Looks for a sibling control that contains the point just past the label's right edge, at half
// its height, and puts the label 5 pixels to the left of that control. A 60x13 label at (10,10)
// tests (70,16); a 100x21 edit at (65,8) contains it, so the label moves to (0,12).
void alignLabel(QLabel *label)
{
    if (TagExists(ctag_NAO_ALINHA_LABEL, ControlTag(label)))
        return;
    QWidget *parent = label->parentWidget();
    if (!parent)
        return;
    const QRect bounds = label->geometry();
    const int top = bounds.y();
    const int bottom = bounds.y() + bounds.height();
    const QPoint rightMiddle(bounds.x() + bounds.width(), top + (bottom - top) / 2);

    // Labels are drawn by their parent; every other child control is a window of its own.
    QWidget *target = nullptr;
    for (QObject *child : parent->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow() || qobject_cast<QLabel *>(control))
            continue;
        if (containsPoint(control->geometry(), rightMiddle)) {
            target = control;
            break;
        }
    }
    if (target) {
        const QRect c = target->geometry();
        const int newLeft = c.x() - 5 - bounds.width();
        // Beside a control more than three times its height the label goes 2 pixels below the
        // control's top, otherwise it is centred. A label 13 high is centred beside a control of
        // 21 (39 is not below 21) and goes to the top beside one of 100.
        const int newTop = 3 * bounds.height() < c.height()
            ? c.y() + 2
            : c.y() + (c.height() - bounds.height()) / 2;
        label->move(newLeft, newTop);
    }
    if (bounds.x() < 0)
        label->move(0, label->y());
}

// Walks the whole object tree below the owner, so labels nested in panels or other containers are
// reached too.
void alignOwned(QObject *owner)
{
    const QObjectList children = owner->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QObject *child = *it;
        if (auto *label = qobject_cast<QLabel *>(child))
            alignLabel(label);
        if (!child->children().isEmpty())
            alignOwned(child);
    }
}

QRect workArea()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return {};
}

} // namespace

void SetMensagemErroProc(TMensagemErroProc proc)
{
    std::lock_guard lock(gErroMutex);
    gMensagemErro = std::move(proc);
}

void MensagemErro(const QString &E, QWidget *pForm)
{
    TMensagemErroProc proc;
    {
        // Copied so the procedure runs unlocked and may install another one; the mutex is not
        // recursive.
        std::lock_guard lock(gErroMutex);
        proc = gMensagemErro;
    }
    if (proc) {
        proc(E, pForm);
        return;
    }
    if (auto presenter = KvPresenter())
        presenter->MessageBox(QStringLiteral("Erro"), E, TKvMsgIcon::Error, TKvMsgButtons::Ok,
                              false);
}

TFormMenu *FormMenu()
{
    return gFormMenu;
}

QString &VersaoCaption()
{
    static QString version;
    return version;
}

QString UnitNameOf(const QObject *form)
{
    if (!form)
        return {};
    const QMetaObject *meta = form->metaObject();
    // Only the class's own record: a derived form without one lives in a unit of its own.
    const int index = meta->indexOfClassInfo("UnitName");
    // indexOfClassInfo also searches base classes, while the class's own entries start at
    // classInfoOffset. An inherited record has a lower index and a missing one gives -1, so both
    // fall through to the class name.
    if (index >= meta->classInfoOffset())
        return QString::fromLatin1(meta->classInfo(index).value());
    return QString::fromLatin1(meta->className());
}

bool TryStringToColor(const QString &text, TColor &color)
{
    for (const auto &entry : kColorNames) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            color = entry.value;
            return true;
        }
    }
    // Both the signed and the unsigned spelling of a system colour are accepted: -16777201 and
    // 4278190095 give the same TColor.
    std::int64_t value = 0;
    if (!platform::rtl::TryStrToInt64(text, value) || value < INT32_MIN || value > UINT32_MAX)
        return false;
    color = static_cast<TColor>(static_cast<std::uint32_t>(value));
    return true;
}

TFormMenu::TFormMenu(const QStringList &arguments, TCreateOptions options, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FormMenu"));
    setWindowTitle(QStringLiteral("Korvane ERP"));
    // Registered before FormCreate, so FormMenu() already answers while creation runs and also
    // after a failed step.
    gFormMenu = this;
    FormCreate(arguments, options);
}

TFormMenu::~TFormMenu()
{
    Params.clear();
    if (gFormMenu == this) {
        gFormMenu = nullptr;
        // The handler bound in FormCreate captures this, so it must go before the form does.
        TKvApplication::SetOnException({});
    }
}

void TFormMenu::FormCreate(const QStringList &arguments, const TCreateOptions &options)
{
    // A failing step ends creation there; the failure goes to the exception display in place
    // (this form's own handler is not bound yet) and the form lives on with what was set.
    try {
        // Params must be filled first: ApplyBounds reads its values through ParamValue.
        Params = arguments;
        ApplyBounds();

        OldComp = nullptr;
        Filial = 0;
        Departamento = 0;
        PerfilEmpresa = 0;
        Usuario.clear();
        Funit.clear();
        VariaveisSetadas = false;
        // Comes after the resets, so the shared context receives the zeroed values.
        PublishContext();

        if (options.LoadTheme)
            ReloadTheme();

        TKvApplication::SetOnException([this](QObject *sender, const std::exception &error) {
            ApplicationException(sender, error);
        });
        // The application's help event answers False and does nothing: Qt has no such event.
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // Passing this as the context object drops the connection when the form is destroyed,
            // so the lambda cannot run on a dead form.
            connect(app, &QApplication::focusChanged, this,
                    [this](QWidget *, QWidget *now) { ActiveControlChanged(now); });
            connect(app, &QGuiApplication::focusWindowChanged, this,
                    [this](QWindow *) { ActiveFormChanged(QApplication::activeWindow()); });
        }
    } catch (const std::exception &error) {
        m_createError = ExceptionMessage(error);
        TKvApplication::HandleException(this, error);
    }
}

// The first matching line wins and only its first '=' splits: "a=b=c" gives "b=c" for the name A.
// An argument with an empty value cannot be told from an absent one.
QString TFormMenu::ParamValue(const QString &name) const
{
    for (const QString &line : Params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

// m_align starts as alClient and the first bound given switches it to alNone; only bounds handled
// after that get fill-in values. With HEIGHT=600 alone on a 1920-wide work area the width becomes
// 1920, while WIDTH alone leaves the height as it was. The order of the steps therefore matters.
void TFormMenu::ApplyBounds()
{
    using platform::rtl::StrToInt;
    const QString left = ParamValue(QStringLiteral("LEFT"));
    if (!left.isEmpty()) {
        m_align = TFormAlign::alNone;
        move(StrToInt(left), y());
    } else if (m_align == TFormAlign::alNone) {
        move(0, y());
    }
    const QString top = ParamValue(QStringLiteral("TOP"));
    if (!top.isEmpty()) {
        m_align = TFormAlign::alNone;
        move(x(), StrToInt(top));
    } else if (m_align == TFormAlign::alNone) {
        move(x(), 0);
    }
    move(0, 0);

    const QRect work = workArea();
    const QString height = ParamValue(QStringLiteral("HEIGHT"));
    if (!height.isEmpty()) {
        m_align = TFormAlign::alNone;
        resize(width(), StrToInt(height));
    } else if (m_align == TFormAlign::alNone) {
        resize(width(), work.height() - y());
    }
    const QString widthText = ParamValue(QStringLiteral("WIDTH"));
    if (!widthText.isEmpty()) {
        m_align = TFormAlign::alNone;
        resize(StrToInt(widthText), this->height());
    } else if (m_align == TFormAlign::alNone) {
        resize(work.width() - x(), this->height());
    }
}

void TFormMenu::PublishContext() const
{
    THostContext &context = HostContext();
    context.UserQuery = UserQuery;
    context.Filial = Filial;
    context.Departamento = Departamento;
    context.MoedaCont = MoedaCont;
    context.MoedaGere = MoedaGere;
}

void TFormMenu::ReloadTheme()
{
    TWaitCursor wait(MainWindow());

    TRegistry reg(platform::registry::HKEY_LOCAL_MACHINE);
    bool open = false;
    try {
        open = reg.OpenKeyReadOnly(QLatin1String(kHostStorageRoot) + QStringLiteral("FormMenu"));
    } catch (const std::exception &) {
        open = false; // an unreadable hive leaves the defaults
    }
    // The three readers give the defaults when the key did not open, so the code below needs no
    // separate case for it.
    auto text = [&](const char *name) -> QString {
        return open ? storedText(reg, QLatin1String(name)).value_or(QString()) : QString();
    };
    auto integer = [&](const char *name, int fallback) {
        return open ? storedInteger(reg, QLatin1String(name), fallback) : fallback;
    };
    auto color = [&](const char *name, TColor empty) {
        return open ? storedColor(reg, QLatin1String(name), empty) : empty;
    };

    BackGroundFile = text("Background");
    if (!BackGroundFile.isEmpty() && !QFileInfo::exists(BackGroundFile)) {
        BackGroundFile.clear();
        try {
            TRegistry writer(platform::registry::HKEY_LOCAL_MACHINE);
            if (writer.OpenKey(QLatin1String(kHostStorageRoot) + QStringLiteral("FormMenu"), false))
                writer.WriteString(QStringLiteral("Background"), QString());
        } catch (const std::exception &) {
            // a read-only installation keeps the stale name; the field is cleared all the same
        }
    }
    const QString disposicao = text("Disposicao");
    // The comparison is case-sensitive; any other text leaves all three flags false.
    FStyleLadoLado = disposicao == QLatin1String("LADOALADO");
    FStyleEstendido = disposicao == QLatin1String("ESTENDIDO");
    FStyleCentralizado = disposicao == QLatin1String("CENTRALIZADO");

    // -1 marks an absent or unreadable value; a stored -1 gets the default as well.
    FStyle = integer("STYLE", -1);
    FStyleBarra = integer("STYLEBARRA", -1);
    FStyleMenus = integer("STYLEMENUS", -1);
    if (FStyle == -1)
        FStyle = 4;
    if (FStyleBarra == -1)
        FStyleBarra = 12;
    if (FStyleMenus == -1)
        FStyleMenus = 4;
    NativeLook = FStyle == 0;
    // FStyle 4, the default, gives look kind 3; with the native look LookKind keeps its former
    // value.
    if (!NativeLook)
        LookKind = FStyle - 1;

    COLOR_FORE_HIGH = color("COLOR_FORE_HIGH", clBlack);
    COLOR_BACK_HIGH = color("COLOR_BACK_HIGH", clWhite);
    COLOR_FORE = color("COLOR_FORE", clBlack);
    COLOR_BACK = color("COLOR_BACK", clWhite);
    COLOR_REQUIRED = color("COLOR_REQUIRED", clMaroon);
    FontName = text("FONTNAME");
    if (FontName.isEmpty())
        FontName = QStringLiteral("MS Sans Serif");

    // Copies the finished values to the process-wide theme, so this must follow all the reads
    // above. Nothing here repaints controls that already have their colours.
    THostTheme &theme = HostTheme();
    theme.COLOR_FORE_HIGH = COLOR_FORE_HIGH;
    theme.COLOR_BACK_HIGH = COLOR_BACK_HIGH;
    theme.COLOR_FORE = COLOR_FORE;
    theme.COLOR_BACK = COLOR_BACK;
    theme.COLOR_REQUIRED = COLOR_REQUIRED;
    theme.FontName = FontName;
}

QWidget *TFormMenu::MainWindow() const
{
    // Falls back to this form when no window was named or the named one has been destroyed.
    return m_mainWindow ? m_mainWindow.data() : const_cast<TFormMenu *>(this);
}

void TFormMenu::ActiveControlChanged(QWidget *activeControl)
{
    // No control has the focus now: the last one keeps its colours and stays in OldComp.
    if (!activeControl)
        return;
    // The unfocused colours go on first, so a control that gets the focus again ends up with the
    // focused ones.
    if (OldComp)
        ApplyColor(OldComp, false);
    ApplyColor(activeControl, true);
    OldComp = activeControl;
}

QString TFormMenu::MontaCaption() const
{
    return QStringLiteral("Korvane Ostrivo ") + VersaoCaption() + QStringLiteral(" - ") + CRASOCFG
        + QStringLiteral(" - ") + NomeFilial + QStringLiteral(" - ") + NomeDepartamento
        + QStringLiteral(" -  ( ") + Funit + QStringLiteral(" )");
}

void TFormMenu::ActiveFormChanged(QWidget *activeForm)
{
    QWidget *main = MainWindow();
    if (activeForm) {
        Funit = UnitNameOf(activeForm);
        main->setWindowTitle(MontaCaption());
        AjustaControles(activeForm);
    } else {
        const QString keep = Funit;
        // MontaCaption reads Funit, so the field is swapped for that one call and put back; the
        // unit of the last active form survives.
        Funit = QStringLiteral("UMenu");
        main->setWindowTitle(MontaCaption());
        Funit = keep;
    }
    qputenv(kCaptionEnvironment, main->windowTitle().toUtf8());
    // Forgotten at each window change, so the next focus change finds no earlier control to
    // uncolour.
    OldComp = nullptr;
}

void TFormMenu::AjustaControles(QWidget *form)
{
    if (form)
        alignOwned(form);
}

// Names this form as the one the error belongs to, whatever object the event was for.
void TFormMenu::ApplicationException(QObject *, const std::exception &error)
{
    // Database failures of PostgreSQL get the Oracle code the pipeline is keyed by.
    MensagemErro(TextoErroParaExibir(error), this);
}

} // namespace framework
