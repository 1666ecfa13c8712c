/*
 * Builds the print dialog, readies its components for the ERP session and drives one print call
 * through it. ShowDialogPrintDoc creates the dialog, whose constructor lays out the controls, adds
 * the dispatch-point query and runs ChangeUserQuerys on itself. That query makes ChangeUserQuerys
 * throw; the constructor catches and reports the exception, so the dialog still comes into being.
 * The call then fills the list, hands the dialog to the shared inspector function and, when a
 * Sender was given, ends in a second exception with the same text.
 */
#include "framework/Forms/UPrintDoc.h"

#include "framework/Gui/URotinasGui.h"
#include "framework/Gui/UTagUtils.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/Rotinas/UTessamoPrivileges.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace framework {

namespace {

// The query failure and the print failure share this type and text, so a handler can't tell them
// apart by message.
[[noreturn]] void ErrorMessage()
{
    throw std::runtime_error("Error Message");
}

// An empty function means no inspector, so setting an empty one switches the hook off again.
std::function<void(TFormDialogPrintDoc &)> &Inspector()
{
    static std::function<void(TFormDialogPrintDoc &)> f;
    return f;
}

} // namespace

void ChangeUserQuerys(QWidget *AComponent, const QString &ASchema)
{
    ApplyColorsInForm(AComponent);
    // The list holds parents before their children, siblings in creation order, and is walked from
    // its end. In TFormDialogPrintDoc the query is the last child, so it is met first: the throw
    // comes before a label is realigned, while the colours are already applied.
    const QObjectList owned = AComponent->findChildren<QObject *>(Qt::FindChildrenRecursively);
    // The menu action would come from a navigator bar bound to the form's menu; no form of this
    // system carries one, so a new tag would be freed again at once: none is made.

    for (qsizetype i = owned.size() - 1; i >= 0; --i) {
        QObject *c = owned[i];
        if (auto *q = qobject_cast<TKvQueryComponent *>(c)) {
            if (q->SQL.toUpper().contains(QLatin1String("TESSAMO.")))
                q->SQL.replace(QRegularExpression(QStringLiteral("TESSAMO\\."),
                                                  QRegularExpression::CaseInsensitiveOption),
                               ASchema + u'.');
            // Thrown for a query with or without the prefix, which leaves the objects earlier in
            // the list unvisited. With ASchema "ERP", TESSAMO.PONTO_EXPEDICAO has already become
            // ERP.PONTO_EXPEDICAO by then.
            ErrorMessage();
        }
        if (auto *l = qobject_cast<QLabel *>(c)) {
            // Just the horizontal bits are swapped: AlignLeft with AlignVCenter becomes AlignRight
            // with AlignVCenter.
            if (!TagExists(ctag_NAO_MUDA_ALINHA, ControlTag(l)))
                l->setAlignment((l->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight);
        }
    }
}

TFormDialogPrintDoc::TFormDialogPrintDoc(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FormDialogPrintDoc"));
    setWindowTitle(QStringLiteral("Print Documents"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *grupo = new QGroupBox(QStringLiteral("Select Documents"), this);
    auto *gl = new QVBoxLayout(grupo);
    lista = new QListWidget(grupo);
    lista->setObjectName(QStringLiteral("lista"));
    gl->addWidget(lista);
    layout->addWidget(grupo, 1);

    auto *opcoes = new QGridLayout;
    cbVisualizar = new QCheckBox(QStringLiteral("&Print Preview"), this);
    cbVisualizar->setObjectName(QStringLiteral("cbVisualizar"));
    cbTodos = new QCheckBox(QStringLiteral("Print All"), this);
    cbTodos->setObjectName(QStringLiteral("cbTodos"));
    // A child hidden explicitly stays hidden when the dialog is shown.
    cbTodos->hide();
    cbExportar = new QCheckBox(QStringLiteral("&Export Document"), this);
    cbExportar->setObjectName(QStringLiteral("cbExportar"));
    LAcao = new QLabel(QStringLiteral("Print"), this);
    LAcao->setObjectName(QStringLiteral("LAcao"));
    LPonto = new QLabel(QStringLiteral("Select Dispatch Point"), this);
    LPonto->setObjectName(QStringLiteral("LPonto"));
    dblPontoExpedicao = new QComboBox(this);
    dblPontoExpedicao->setObjectName(QStringLiteral("dblPontoExpedicao"));
    LPonto->setBuddy(dblPontoExpedicao);
    opcoes->addWidget(LAcao, 0, 0);
    opcoes->addWidget(cbVisualizar, 0, 1);
    opcoes->addWidget(cbExportar, 0, 2);
    opcoes->addWidget(cbTodos, 0, 3);
    opcoes->addWidget(LPonto, 1, 0);
    opcoes->addWidget(dblPontoExpedicao, 1, 1, 1, 3);
    layout->addLayout(opcoes);

    auto *botoes = new QHBoxLayout;
    BtnReImprimir = new QPushButton(QStringLiteral("&Reprint"), this);
    BtnReImprimir->setObjectName(QStringLiteral("BtnReImprimir"));
    BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancela = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancela->setObjectName(QStringLiteral("BtnCancela"));
    botoes->addWidget(BtnReImprimir);
    botoes->addStretch();
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancela);
    layout->addLayout(botoes);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancela, &QPushButton::clicked, this, &QDialog::reject);

    StatusBar = new QStatusBar(this);
    StatusBar->showMessage(QStringLiteral("Modelo utiliza control de impresión"));
    layout->addWidget(StatusBar);

    // The active dispatch points of the processing branch, read on the ERP connection.
    ODSPontos = new TKvQueryComponent(this);
    ODSPontos->setObjectName(QStringLiteral("ODSPontos"));
    ODSPontos->SQL = QStringLiteral(
        "SELECT CODIGO, DESCRICAO FROM TESSAMO.PONTO_EXPEDICAO WHERE ATIVO = 'S'");

    setProperty("tag", 0);
    // An exception leaving the constructor would destroy the half-built dialog, and
    // ShowDialogPrintDoc would end before filling the list or calling the inspector.
    try {
        ChangeUserQuerys(this, QString());
    } catch (const std::exception &e) {
        // Reported the way the event loop reports a failure; the creation goes on without the
        // dispatch-point steps.
        TKvApplication::HandleException(this, e);
    }
    resize(420, 360);
}

void SetPrintDocInspector(std::function<void(TFormDialogPrintDoc &)> inspector)
{
    Inspector() = std::move(inspector);
}

QString ShowDialogPrintDoc(QWidget *Sender, int NumDocs, const QStringList &Titulos,
                           const std::vector<platform::rtl::Variant> &, QString AModuloClasse,
                           TTipoImpressaoDoc, double, int, const QString &,
                           TModelosImpressaoFilter *)
{
    QString resultado;
    if (AModuloClasse.isEmpty() && Sender)
        AModuloClasse = QString::fromLatin1(Sender->metaObject()->className());
    auto dialogo = std::make_unique<TFormDialogPrintDoc>(Sender);
    // Both bounds count: NumDocs 3 with two titles adds two rows, and a zero or negative NumDocs
    // adds none.
    for (int i = 0; i < NumDocs && i < Titulos.size(); ++i)
        dialogo->lista->addItem(Titulos[i]);
    if (Inspector())
        Inspector()(*dialogo);
    // The throw unwinds through dialogo and deletes the dialog, so an inspector must not keep its
    // reference. Without a Sender the call returns an empty string.
    if (Sender)
        ErrorMessage();
    return resultado;
}

} // namespace framework
