#include "core/Ostrivo/gui/export/UBIGridPdfChunks.h"

#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"
#include "platform/report/PdfExport.h"
#include "platform/report/PreparedReport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QSettings>
#include <QTextStream>
#include <QTreeView>
#include <QUrl>

#include <cstdlib>

namespace ostrivo {

namespace {

const QString kSecao = QStringLiteral("Estado");
const QString kChave = QStringLiteral("ProximoChunk");

// A4 landscape in the report engine's units, with 10 mm margins.
const double kPaginaLargura = rpt::mmToUnits(297);
const double kPaginaAltura = rpt::mmToUnits(210);
const double kMargem = rpt::mmToUnits(10);
const double kLinha = 14; // row height (units of 1/96 inch)

struct Pagina
{
    rpt::PreparedReport &rel;
    int estilo;
    int estiloGrupo;
    int pen;
    std::vector<double> larguras;
    QStringList titulos;
    double y = 0;

    void nova()
    {
        rpt::PreparedPage p;
        p.paperWidthMm = 297;
        p.paperHeightMm = 210;
        p.orientation = rpt::Orientation::Landscape;
        rel.pages.push_back(std::move(p));
        y = kMargem;
        linha(titulos, estiloGrupo, true);
    }
    void texto(double x, double w, const QString &t, int st)
    {
        rpt::Item it;
        it.kind = rpt::ItemKind::Text;
        it.x = rpt::toStored(x);
        it.y = rpt::toStored(y);
        it.w = rpt::toStored(w);
        it.h = rpt::toStored(kLinha);
        it.style = st;
        it.lines.push_back({rpt::toStored(2), rpt::toStored(10.5), t, 0});
        rel.pages.last().items.push_back(std::move(it));
    }
    void linha(const QStringList &celulas, int st, bool cabecalho = false)
    {
        if (!cabecalho && y + kLinha > kPaginaAltura - kMargem)
            nova();
        double x = kMargem;
        for (qsizetype c = 0; c < celulas.size() && c < qsizetype(larguras.size()); ++c) {
            texto(x, larguras[size_t(c)], celulas[c], st);
            x += larguras[size_t(c)];
        }
        y += kLinha;
        rpt::Item sep;
        sep.kind = rpt::ItemKind::Line;
        sep.x = rpt::toStored(kMargem);
        sep.y = rpt::toStored(y);
        sep.w = rpt::toStored(x - kMargem);
        sep.h = 0;
        sep.pen = pen;
        rel.pages.last().items.push_back(std::move(sep));
    }
    // A group row spans the page.
    void grupo(const QString &t, int nivel)
    {
        if (y + kLinha > kPaginaAltura - kMargem)
            nova();
        texto(kMargem + nivel * 12, kPaginaLargura - 2 * kMargem - nivel * 12, t, estiloGrupo);
        y += kLinha;
    }
};

void Percorre(const QTreeView &tree, const platform::grid::GroupedGridModel &m,
              const QModelIndex &pai, int nivel, Pagina &pg)
{
    using Kind = platform::grid::ViewRowKind;
    for (int r = 0; r < m.rowCount(pai); ++r) {
        const QModelIndex i = m.index(r, 0, pai);
        const auto kind = Kind(m.data(i, platform::grid::GroupedGridModel::KindRole).toInt());
        if (kind == Kind::Data) {
            QStringList celulas;
            for (int c = 0; c < m.columnCount(pai); ++c)
                celulas << m.data(m.index(r, c, pai)).toString();
            pg.linha(celulas, pg.estilo);
        } else if (kind == Kind::Group) {
            pg.grupo(m.data(i).toString(), nivel);
            if (tree.isExpanded(i))
                Percorre(tree, m, i, nivel + 1, pg);
        } // footers are not printed
    }
}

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
    const auto *m = FGrid->gridModel();
    rpt::PreparedReport rel;
    rel.firstPaperWidthMm = 297;
    rel.firstPaperHeightMm = 210;
    rel.firstOrientation = rpt::Orientation::Landscape;
    rel.title = FExpBaseName;
    rel.created = QDateTime::currentDateTime();
    rpt::TextStyle st;
    st.requestedFamily = st.family = QStringLiteral("DejaVu Sans");
    st.pointSize = 7;
    st.color = Qt::black;
    const int estilo = rel.internStyle(st);
    st.style = 1; // bold
    const int estiloGrupo = rel.internStyle(st);
    const int pen = rel.internPen({50, QColor(Qt::gray), rpt::FrameStyle::Solid});

    Pagina pg {rel, estilo, estiloGrupo, pen, {}, {}};
    // The columns shrunk to the page's width, in their shown proportions.
    const auto *header = FGrid->treeView()->header();
    double total = 0;
    for (int c = 0; c < m->columnCount(); ++c) {
        pg.larguras.push_back(std::max(20, header->sectionSize(c)));
        pg.titulos << m->headerData(c, Qt::Horizontal).toString();
        total += pg.larguras.back();
    }
    const double util = kPaginaLargura - 2 * kMargem;
    for (auto &w : pg.larguras)
        w = w * util / std::max(total, 1.0);
    pg.nova();
    Percorre(*FGrid->treeView(), *m, {}, 0, pg);
    rpt::PdfExporter().writeFile(rel, APath);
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
