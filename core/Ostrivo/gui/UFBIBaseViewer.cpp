/*
 * Opens reports in the viewer fit for their type and swaps in a newer file when one is available.
 * Two routes end in CarregaRelatorio, which derived viewers implement. CreateUID reads the newest
 * revision from the catalogue, picks the viewer class from the registry and loads the report
 * directly. Inicializa takes XML and goes through CarregaXML, which first lets checkUpdates answer
 * replacement XML. The registry and the two update hooks are process-wide, each group under its
 * own mutex, and must be filled before the routes that use them run.
 */
#include "core/Ostrivo/gui/UFBIBaseViewer.h"

#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/storage/UBIRelat.h"
#include "core/Ostrivo/storage/UBIRelatRevisao.h"
#include "framework/Gui/URotinasPubGui.h"
#include "framework/Rotinas/TessamoTaskDialog.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/URotinas.h"
#include "framework/Rotinas/UWaitWindow.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvPresenter.h"
#include "framework/Session/TKvConnection.h"
#include "framework/Session/UKvLockTables.h"
#include "framework/Session/UKvSessionContext.h"
#include "platform/registry/Registry.h"

#include <QCloseEvent>
#include <QSystemTrayIcon>

#include <mutex>
#include <vector>

namespace ostrivo {

namespace {

std::mutex gImplMutex;
// A local static is built on first use, so viewers may register from static initialisers in
// whatever order these run. Callers must hold gImplMutex.
std::vector<TImplViewerPack> &implList()
{
    static std::vector<TImplViewerPack> list;
    return list;
}

// Guards both hooks below. They stay empty until their setters are called, and checkUpdates copes
// with either one missing.
std::mutex gUpdateMutex;
TNovoArquivoProc gNovoArquivo;
TDoUpdateProc gDoUpdate;

QString tipoNome(int tipo)
{
    // -1 is not a report type but marks a report that was not found in the catalogue.
    switch (tipo) {
    case -1:
        return QStringLiteral("The QVR required for");
    case 0:
        return QStringLiteral("Dynamic Grid");
    case 1:
        return QStringLiteral("Report");
    case 2:
        return QStringLiteral("Print Model");
    case 3:
        return QStringLiteral("Dynamic Query/Record");
    default:
        return QStringLiteral("Item");
    }
}

QString tituloAtualizacao(const TBIReport &report)
{
    return QStringLiteral("Update available for: %1").arg(report.Configs()->Descricao());
}

} // namespace

// With -1 there is no report to describe, so the caption is quoted instead. Type 1 with the
// description Sales starts the text with: Report "Sales" has not been imported yet.
QString MensagemRelatorioNaoImportado(int tipo, const QString &descricao, const QString &caption)
{
    return tipoNome(tipo) + QStringLiteral(" \"") + (tipo == -1 ? caption : descricao)
        + QStringLiteral("\" has not been imported yet.\r\nCheck in Utilities->BI Report Manager");
}

// Each name holds the day of the last reminder as ISO text. A second call on the same day finds
// the same text and answers false; a call on a later day overwrites it and answers true. Asking
// therefore uses up the day's reminder. False as well when the key cannot be opened.
bool LembreteAtualizacao(int arquivo, quint32 usuario, const QDate &hoje)
{
    using namespace platform::registry;
    const bool saas = framework::IsTessamoSaaS();
    TRegistry registry(saas ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
    const QString key = saas
        ? QStringLiteral("\\Software\\Korvane S.A.\\Korvane ERP\\AvisosUpdatesBI")
        : QStringLiteral("\\Software\\Korvane S.R.L\\Tessamo\\AvisosUpdatesBI");
    if (!registry.OpenKey(key, true))
        return false;
    const QString name = QString::number(arquivo) + QString::number(usuario);
    const QString today = hoje.toString(Qt::ISODate);
    if (registry.ValueExists(name) && registry.ReadString(name) == today)
        return false;
    registry.WriteString(name, today);
    return true;
}

TFBIBaseViewer::TFBIBaseViewer(QWidget *AOwner, const QString &AConnectionName, int AIdConexao)
    : framework::TFormFilho(AOwner), FConnectionName(AConnectionName), FIdConexao(AIdConexao)
{
    setObjectName(QStringLiteral("FBIBaseViewer"));
    // Shown modally by the preview route, which frees it itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The clock is read once, so the two timestamps and the formatted text show the same instant.
    FDataBanco = QDateTime::currentDateTime();
    FSyncDataBanco = FDataBanco;
    FDataAtual = FDataBanco.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    FVersaoAtual = framework::GetVersaoAtual();
    // The viewer stands for itself until SetFormToStore names another form; CentralizaForm acts on
    // whichever is set.
    FFormToStore = this;
}

TFBIBaseViewer::~TFBIBaseViewer() = default;

void TFBIBaseViewer::Inicializa(const QString &AXMLRep, bool APreview)
{
    // The flags are set before loading, so that CarregaRelatorio already sees them.
    if (APreview) {
        FPreview = true;
        FDisposeReport = false;
    }
    CarregaXML(AXMLRep, FConnectionName, FIdConexao);
}

// The report has to be parsed before the check, which needs its file code and UID. When newer XML
// comes back it is parsed in turn and the first report is freed by the assignment.
void TFBIBaseViewer::CarregaXML(const QString &AXML, const QString &AConnectionName, int AIdConexao)
{
    std::unique_ptr<TBIReport> report = GetReportFromXml(AXML);
    const QString newer = checkUpdates(*report);
    if (!newer.isEmpty())
        report = GetReportFromXml(newer);
    CarregaRelatorio(std::move(report), AConnectionName, AIdConexao);
}

// Works in stages: ask for a newer file number, decide whether to take it, lock the BIRELAT row,
// then run the update. An empty answer tells CarregaXML to go on with the report it has.
QString TFBIBaseViewer::checkUpdates(TBIReport &AReport)
{
    TNovoArquivoProc novoArquivo;
    TDoUpdateProc doUpdate;
    {
        // The hooks are copied under the lock and called outside it, so a slow hook does not block
        // the setters and one that calls a setter does not deadlock.
        std::lock_guard lock(gUpdateMutex);
        novoArquivo = gNovoArquivo;
        doUpdate = gDoUpdate;
    }
    const QString empresa = QString::number(framework::GetCodEmpresa());
    // The code is a floating-point number. Format f with no decimals writes 1234567 as it is,
    // where the default format would give 1.23457e+06.
    const QString arquivoTexto = QString::number(AReport.Configs()->CodigoArquivo, 'f', 0);
    // No hook counts as -1, which is the same as no newer file.
    const int arquivo = novoArquivo ? novoArquivo(empresa, FVersaoAtual, arquivoTexto) : -1;
    if (arquivo <= 0)
        return {};

    bool atualizar = false;
    {
        framework::TKvConnection bi(QStringLiteral("BI"));
        auto c = bi.Open(QStringLiteral("SELECT CBAUTGERA FROM CFGGERA"));
        atualizar = c.next() && c.field(0).asString() == QLatin1String("S");
    }
    // Reached when the setting does not update by itself. An administrator is asked; another user
    // is at most reminded, so atualizar stays false and the update is skipped. Without a window
    // neither happens.
    if (!atualizar && !FSemJanela) {
        if (FAdministrador) {
            atualizar
                = framework::showTaskDialog(framework::TTaskDialogCommand(
                      tituloAtualizacao(AReport), QStringLiteral("Do you want to update the file?"),
                      QStringLiteral("File: %1\n\rModule: %2")
                          .arg(arquivo)
                          .arg(AReport.Configs()->Modulo),
                      framework::mtConfirmation))
                == platform::dialogs::mrYes;
        } else if (LembreteAtualizacao(arquivo, FActiveUserCode, QDate::currentDate())
                   && QSystemTrayIcon::isSystemTrayAvailable()) {
            QSystemTrayIcon balloon;
            balloon.show();
            balloon.showMessage(tituloAtualizacao(AReport),
                                AReport.Configs()->Descricao()
                                    + QStringLiteral("\n\rContact the system administrator to "
                                                     "perform the update."));
            balloon.hide();
        }
    }
    if (!atualizar || !doUpdate)
        return {};

    // The lock is taken by ROWID, so the row is looked up by UID first. A report that is not in
    // the table raises an exception.
    framework::TKvConnection bi(QStringLiteral("BI"));
    QString rowId;
    {
        auto c = bi.Open(QStringLiteral("SELECT ROWID FROM BIRELAT WHERE UIDRELAT = :UIDRELAT"),
                         {{QStringLiteral("UIDRELAT"), AReport.UID()}});
        if (!c.next())
            throw framework::Exception(
                QStringLiteral("Report not found in BIRELAT table with UID: ") + AReport.UID());
        rowId = c.field(0).asString();
    }
    framework::TKvLockTables &locks = framework::GetContext(bi).GetLockTables();
    const auto result
        = locks.LockRow(QStringLiteral("BIRELAT"), rowId, QStringLiteral("Updating report..."));
    // With an error from the lock, the update is given up and the viewer opens the current report.
    if (result.HasError()) {
        framework::IfErrorShowWhoLockedIt(result);
        return {};
    }
    // Releases the locks and the wait window on every way out, including an exception from
    // doUpdate. Errors are swallowed because one leaving a destructor during unwinding would end
    // the program. It is declared after bi, so it runs while the connection still exists.
    struct Cleanup
    {
        framework::TKvLockTables &locks;
        ~Cleanup()
        {
            framework::HideWait();
            try {
                locks.ClearMyLocks();
            } catch (...) {
            }
        }
    } cleanup {locks};
    if (!FSemJanela)
        framework::ShowWait(QStringLiteral("Updating report..."));
    // The answer is computed before cleanup runs, so the row stays locked for the whole update.
    return doUpdate(empresa, FVersaoAtual, arquivoTexto);
}

void TFBIBaseViewer::CentralizaForm()
{
    framework::CentralizaForm(GetFormToStore());
}

void TFBIBaseViewer::closeEvent(QCloseEvent *event)
{
    framework::TFormFilho::closeEvent(event);
}

void TFBIBaseViewer::SetViewerImpl(TBIReportType ATipo, TFBIBaseViewerClass AViewerClass)
{
    std::lock_guard lock(gImplMutex);
    implList().push_back({ATipo, std::move(AViewerClass)});
}

// Returns a copy, so the caller can create the viewer after the mutex is released. The function is
// empty for an unregistered type and must be tested before it is called.
TFBIBaseViewerClass TFBIBaseViewer::GetViewerImpl(TBIReportType ATipo)
{
    std::lock_guard lock(gImplMutex);
    for (const auto &pack : implList())
        if (pack.Tipo == ATipo)
            return pack.ViewerClass;
    return {};
}

void TFBIBaseViewer::ClearViewerImpl()
{
    std::lock_guard lock(gImplMutex);
    implList().clear();
}

void TFBIBaseViewer::SetNovoArquivoProc(TNovoArquivoProc proc)
{
    std::lock_guard lock(gUpdateMutex);
    gNovoArquivo = std::move(proc);
}

void TFBIBaseViewer::SetDoUpdateProc(TDoUpdateProc proc)
{
    std::lock_guard lock(gUpdateMutex);
    gDoUpdate = std::move(proc);
}

TFBIBaseViewer *TFBIBaseViewer::CreateUID(QWidget *AOwner, const QString &AUIDRELAT,
                                          const QString &AConnectionName, int AIdConexao)
{
    QString xml;
    {
        // The inner block frees the DAO and the catalogue record before a viewer is created; only
        // the XML text is carried out of it.
        TBIRelatDAO dao(QStringLiteral("BI"));
        std::unique_ptr<TBIRelat> relat = dao.BuscaRelatorio(AUIDRELAT, true, true);
        if (!relat) {
            framework::MsgTessamo(MensagemRelatorioNaoImportado(
                                      -1, QString(), AOwner ? AOwner->windowTitle() : QString()),
                                  framework::tmAutoSelect);
            return nullptr;
        }
        TBIRelatRevisaoList *revisoes = relat->Revisoes();
        if (!revisoes || revisoes->Count() == 0) {
            framework::MsgTessamo(
                MensagemRelatorioNaoImportado(relat->Tipo(), relat->Descricao(), QString()),
                framework::tmAutoSelect);
            return nullptr;
        }
        xml = revisoes->GetItem(0)->XMLRelatorio(); // newest first
    }
    std::unique_ptr<TBIReport> report = GetReportFromXml(xml);
    const TFBIBaseViewerClass viewerClass = GetViewerImpl(report->Configs()->Tipo());
    // An unregistered type raises an exception, unlike a missing report, which ends in a message
    // and null.
    if (!viewerClass)
        throw framework::Exception(QStringLiteral("No viewer exists for this type of Report!"));
    // Held by a unique_ptr so that the viewer is freed if loading throws; release hands it to the
    // caller at the end.
    std::unique_ptr<TFBIBaseViewer> viewer(viewerClass(AOwner, AConnectionName, 0));
    TBIReport &loaded = *report;
    // Has to be filled before the move below, which gives the report to the viewer.
    loaded.Configs()->CodigoArquivoStr = QString::number(loaded.Configs()->CodigoArquivo, 'f', 0);
    viewer->CarregaRelatorio(std::move(report), AConnectionName, AIdConexao);
    // Set after loading, so GetUIDRELAT is still empty while CarregaRelatorio runs.
    viewer->FUIDRELAT = AUIDRELAT;
    return viewer.release();
}

} // namespace ostrivo
