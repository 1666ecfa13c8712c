#include "core/Ostrivo/gui/export/UBIGridPdfChunks.h"

#include "core/Ostrivo/gui/viewer/UBIViewerPrinting.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTextStream>
#include <QUrl>

#include <cstdlib>

namespace ostrivo {

namespace {

const QString kSecao = QStringLiteral("Estado");
const QString kChave = QStringLiteral("ProximoChunk");

} // namespace

const QString TBIGridPdfChunkExport::kFinished
    = QStringLiteral("¡Exportación finalizada con éxito! Todos los archivos fueron generados.");
const QString TBIGridPdfChunkExport::kPause = QStringLiteral(
    "Pausa de seguridad para liberar memoria de video (Límite del Sistema).\r\n\r\n"
    "La pantalla se reiniciará automáticamente y sus filtros serán guardados.\r\n"
    "Al volver, simplemente haga clic en el botón buscar y luego Exportar nuevamente.");

TBIGridPdfChunkExport::TBIGridPdfChunkExport(platform::grid::BandedGridView *AGrid,
                                             const QString &AFileName, bool AExpandir,
                                             bool AAutoOpen, QObject *AParent)
    : QObject(AParent), FGrid(AGrid), FExpExpandir(AExpandir), FExpAutoOpen(AAutoOpen)
{
    const QFileInfo fi(AFileName);
    FExpBaseDir = fi.absolutePath();
    FExpBaseName = fi.completeBaseName();
    FExpExt = QStringLiteral(".pdf");
}

TBIGridPdfChunkExport::~TBIGridPdfChunkExport()
{
    if (FActive)
        RestoreGrid();
}

QString TBIGridPdfChunkExport::ChunkFileName(int AChunk) const
{
    return QDir(FExpBaseDir).filePath(FExpBaseName + QStringLiteral("_%1").arg(AChunk, 2, 10, QLatin1Char('0'))
                                      + FExpExt);
}

QString TBIGridPdfChunkExport::StateFile() const
{
    return QDir(FExpBaseDir).filePath(QStringLiteral("ExportState.ini"));
}

QString TBIGridPdfChunkExport::LogFile() const
{
    return QDir(FExpBaseDir).filePath(QStringLiteral("export_log.txt"));
}

bool TBIGridPdfChunkExport::GridFilterChunk(int64_t ARecord) const
{
    return ARecord >= FChunkStart && ARecord <= FChunkEnd;
}

bool TBIGridPdfChunkExport::Start()
{
    const auto *result = FGrid->gridModel()->result();
    FExpTotalRecs = result ? int(result->records().size()) : 0;
    if (FExpTotalRecs <= 0)
        return false;
    FExpChunkSize = FExpTotalRecs <= 1000 ? FExpTotalRecs : FExpTotalRecs / 10 + 1;
    FExpNumChunks = (FExpTotalRecs + FExpChunkSize - 1) / FExpChunkSize;
    FExpChunk = 1;
    if (QFile::exists(StateFile())) {
        QSettings ini(StateFile(), QSettings::IniFormat);
        ini.beginGroup(kSecao);
        if (ini.contains(kChave)) {
            bool ok = false;
            const int proximo = ini.value(kChave).toInt(&ok);
            if (ok && proximo >= 1)
                FExpChunk = proximo;
            ini.remove(kChave);
        }
    }
    FExpSaveGridFooter = FGrid->footerVisible();
    FGrid->setFooterVisible(false);
    FGrid->setRecordFilter([this](int64_t r) { return GridFilterChunk(r); });
    FActive = true;
    AppendLog(QStringLiteral("--- INICIANDO EXPORTACAO CHUNK %1 ---").arg(FExpChunk),
              FExpChunk == 1);
    FChunksThisRun = 0;
    Post();
    return true;
}

void TBIGridPdfChunkExport::Post()
{
    QMetaObject::invokeMethod(this, [this] { WMExportChunk(); }, Qt::QueuedConnection);
}

void TBIGridPdfChunkExport::AppendLog(const QString &ALine, bool ARewrite)
{
    QFile f(LogFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text
                | (ARewrite ? QIODevice::Truncate : QIODevice::Append)))
        return; // the log must never stop the export
    QTextStream(&f) << ALine << '\n';
}

void TBIGridPdfChunkExport::RestoreGrid()
{
    FGrid->setRecordFilter({});
    FGrid->setFooterVisible(FExpSaveGridFooter);
    FGrid->reload();
    FActive = false;
}

void TBIGridPdfChunkExport::WMExportChunk()
{
    if (!FActive)
        return;
    if (FExpChunk > FExpNumChunks) {
        QFile::remove(StateFile());
        AppendLog(QStringLiteral("--- EXPORTACAO TOTAL CONCLUIDA ---"));
        RestoreGrid();
        if (OnMessage)
            OnMessage(kFinished);
        if (FExpAutoOpen && QFile::exists(ChunkFileName(1))) {
            if (OnOpenFile)
                OnOpenFile(ChunkFileName(1));
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(ChunkFileName(1)));
        }
        emit finished();
        return;
    }
    if (FChunksThisRun > 4) {
        {
            QSettings ini(StateFile(), QSettings::IniFormat);
            ini.setValue(kSecao + u'/' + kChave, FExpChunk);
        }
        RestoreGrid();
        if (OnMessage)
            OnMessage(kPause);
        emit paused();
        if (OnPause)
            OnPause();
        return;
    }
    FChunkStart = int64_t(FExpChunk - 1) * FExpChunkSize;
    FChunkEnd = std::min<int64_t>(FChunkStart + FExpChunkSize - 1, FExpTotalRecs - 1);
    AppendLog(QStringLiteral("Processando Arquivo %1 de %2").arg(FExpChunk).arg(FExpNumChunks));
    FGrid->reload();
    FGrid->expandAll(FExpExpandir);
    try {
        WriteChunk(ChunkFileName(FExpChunk));
    } catch (const std::exception &e) {
        AppendLog(QStringLiteral("   -> [ERRO IGNORADO] ") + QString::fromUtf8(e.what()));
    }
    QCoreApplication::processEvents();
    ++FExpChunk;
    ++FChunksThisRun;
    Post();
}

void TBIGridPdfChunkExport::WriteChunk(const QString &APath)
{
    // A printing link of its own: landscape, shrunk to the page's width, no page titles, no
    // footers.
    TBIPrintReportLink link([this] { return PrintTableOfGrid(*FGrid, false); });
    link.Landscape = true;
    link.SetScaleMode(smFit);
    link.SetReportTitleMode(tmNone);
    link.Caption = FExpBaseName;
    link.ExportToPDF(APath);
}

void TBIGridPdfChunkExport::RestartProgram()
{
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst(); // the program itself
    for (auto &a : args)
        a = a.trimmed();
    QProcess::startDetached(QCoreApplication::applicationFilePath(), args);
    std::_Exit(0);
}

} // namespace ostrivo
