#pragma once

// The hidden host-context form. It stands in for the ERP main window: it keeps the command-line
// name=value parameters, loads the user-interface theme from the registry, holds the (empty)
// ERP session facts, installs the application-wide exception handler and watches focus and
// active-window changes (focus colouring, label alignment, the main window's caption and the
// environment variable DEDIDO_TESSAMO_CAPTION). It is created once per process and never shown.

#include "framework/Gui/URotinasGui.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>

namespace framework {

// HKEY_LOCAL_MACHINE root of the form's own storage; its stored values live under "FormMenu\".
inline constexpr char kHostStorageRoot[] = "\\Software\\Korvane S.R.L\\Tessamo\\";
inline constexpr char kCaptionEnvironment[] = "DEDIDO_TESSAMO_CAPTION";
// Labels whose tag holds this bit keep their place when a form's labels are aligned.
inline constexpr int ctag_NAO_ALINHA_LABEL = 1024;

enum class TFormAlign { alNone, alClient };

// The error display the exception handler reports through: the error text, no parameters and
// the form the error belongs to. Until the error-reporting routines install theirs, the text
// goes to the dialog presenter as an error box captioned "Erro".
using TMensagemErroProc = std::function<void(const QString &E, QWidget *pForm)>;
void SetMensagemErroProc(TMensagemErroProc proc);
void MensagemErro(const QString &E, QWidget *pForm);

class TFormMenu : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UMenu")
public:
    struct TCreateOptions
    {
        // The console program creates the form before any main window exists and skips it.
        bool LoadTheme = true;
    };

    // arguments: the command-line arguments without the program name.
    explicit TFormMenu(const QStringList &arguments, TCreateOptions options,
                       QWidget *parent = nullptr);
    explicit TFormMenu(const QStringList &arguments, QWidget *parent = nullptr)
        : TFormMenu(arguments, TCreateOptions {}, parent)
    {
    }
    ~TFormMenu() override;

    // Value of a name=value argument, names compared without regard to case ("" when absent).
    QString ParamValue(const QString &name) const;
    TFormAlign Align() const { return m_align; }
    // The message of the creation step that failed (empty when creation completed).
    const QString &CreateError() const { return m_createError; }

    void ReloadTheme();

    // The window whose caption the active-form watcher rewrites: the application's main window,
    // which is the first form created (this one in the console program) unless a host names
    // another.
    void SetMainWindow(QWidget *window) { m_mainWindow = window; }
    QWidget *MainWindow() const;

    // The watchers; the form connects them to the application at creation.
    void ActiveControlChanged(QWidget *activeControl);
    void ActiveFormChanged(QWidget *activeForm);
    // Aligns every plain label the form owns before the control its right edge overlaps.
    static void AjustaControles(QWidget *form);
    // The exception handler bound to the application's exception event.
    void ApplicationException(QObject *sender, const std::exception &error);

    QString MontaCaption() const;

    // Command line, one argument per line.
    QStringList Params;

    // Session facts of the ERP host; nothing loads them in these programs.
    int Filial = 0;
    int Departamento = 0;
    int PerfilEmpresa = 0;
    QString Usuario;
    int MoedaCont = 0;
    int MoedaGere = 0;
    int MoedaCustoOper = 0;
    QString NomeFilial;
    QString NomeDepartamento;
    QString NomeEmpresa;
    QString UserQuery;
    int PontoExpedicao = 0;
    int FilialProcessamento = 0;
    QString CRASOCFG; // company name of the configuration row
    bool VariaveisSetadas = false;

    // Unit of the active form's class, and the control that last got the focus colours.
    QString Funit;
    QPointer<QWidget> OldComp;

    // The theme.
    QString FontName = QStringLiteral("MS Sans Serif");
    TColor COLOR_FORE_HIGH = clBlack;
    TColor COLOR_BACK_HIGH = clWhite;
    TColor COLOR_FORE = clBlack;
    TColor COLOR_BACK = clWhite;
    TColor COLOR_REQUIRED = clMaroon;
    int FStyle = 4;
    int FStyleMenus = 4;
    int FStyleBarra = 12;
    // FStyle 0 asks for the native look; otherwise look kind FStyle - 1 (0 flat, 1 standard,
    // 2 ultra-flat, 3 the Office 2003 look).
    bool NativeLook = false;
    int LookKind = 3;
    QString BackGroundFile;
    bool FStyleCentralizado = false;
    bool FStyleLadoLado = false;
    bool FStyleEstendido = false;

private:
    void FormCreate(const QStringList &arguments, const TCreateOptions &options);
    void ApplyBounds();
    void PublishContext() const;

    TFormAlign m_align = TFormAlign::alClient;
    QString m_createError;
    QPointer<QWidget> m_mainWindow;
};

// The process's host-context form (null before it is created and after it is destroyed).
TFormMenu *FormMenu();

// The unit name recorded in a form class's type information (Q_CLASSINFO "UnitName"); the class
// name when the class records none.
QString UnitNameOf(const QObject *form);

// A colour as stored text: a colour name ("clRed", "clBtnFace", ...) or an integer ("$0000FF",
// "255", "-16777201"). False when the text is neither.
bool TryStringToColor(const QString &text, TColor &color);

// The program-wide version text in the caption; nothing sets it.
QString &VersaoCaption();

} // namespace framework
