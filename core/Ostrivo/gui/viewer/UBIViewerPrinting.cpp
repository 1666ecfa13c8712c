#include "core/Ostrivo/gui/viewer/UBIViewerPrinting.h"

#include "framework/Rotinas/URotinas.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"
#include "platform/grid/view/PivotGridView.h"
#include "platform/registry/Registry.h"
#include "platform/report/PdfExport.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/report/widgets/Printing.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace ostrivo {

namespace g = platform::grid;

namespace {

void walkGrid(const QTreeView &tree, const g::GroupedGridModel &m, const QModelIndex &parent,
              int level, bool footers, TBIPrintTable &t)
{
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        const auto kind = g::ViewRowKind(m.data(i, g::GroupedGridModel::KindRole).toInt());
        TBIPrintTable::Row row;
        row.Level = level;
        if (kind == g::ViewRowKind::Group) {
            row.Kind = TBIPrintTable::rkGroup;
            row.Cells << m.data(i).toString();
            t.Rows.push_back(row);
            if (tree.isExpanded(i))
                walkGrid(tree, m, i, level + 1, footers, t);
            continue;
        }
        if (kind == g::ViewRowKind::GroupFooter && !footers)
            continue;
        row.Kind = kind == g::ViewRowKind::Data ? TBIPrintTable::rkData : TBIPrintTable::rkTotal;
        for (int c = 0; c < m.columnCount(parent); ++c)
            row.Cells << m.data(m.index(r, c, parent)).toString();
        t.Rows.push_back(row);
    }
}

// Page geometry in the engine's units (1/96 inch).
struct Geometry
{
    double paperW, paperH, margin, scale;
    double width() const { return paperW - 2 * margin; }
    double row() const { return 14 * scale; }
    double point() const { return 7 * scale; }
};

class Layout
{
public:
    Layout(rpt::PreparedReport &rel, const Geometry &geo, const TBIPrintTable &t)
        : m_rel(rel), m_geo(geo), m_t(t)
    {
        rpt::TextStyle st;
        st.requestedFamily = st.family = QStringLiteral("DejaVu Sans");
        st.pointSize = geo.point();
        st.color = Qt::black;
        m_plain = rel.internStyle(st);
        m_font = QFont(st.family);
        m_font.setPointSizeF(st.pointSize);
        st.style = 1; // bold
        m_bold = rel.internStyle(st);
        m_boldFont = m_font;
        m_boldFont.setBold(true);
        m_pen = rel.internPen({50, QColor(Qt::gray), rpt::FrameStyle::Solid});
        m_metricsDevice = QImage(1, 1, QImage::Format_RGB32);
        m_metricsDevice.setDotsPerMeterX(3780); // 96 dpi: the engine's unit
        m_metricsDevice.setDotsPerMeterY(3780);
    }

    // The part of the page the header, the title and the footer leave for rows.
    double top = 0, bottom = 0;
    QString title;
    bool titleEveryPage = false;

    void newPage()
    {
        rpt::PreparedPage p;
        p.paperWidthMm = m_geo.paperW * 25.4 / 96;
        p.paperHeightMm = m_geo.paperH * 25.4 / 96;
        p.orientation = m_geo.paperW > m_geo.paperH ? rpt::Orientation::Landscape
                                                    : rpt::Orientation::Portrait;
        m_pages.push_back(std::move(p));
        m_y = top;
        if (!title.isEmpty() && (titleEveryPage || m_pages.size() == 1)) {
            for (const QString &l : title.split(QLatin1Char('\n'))) {
                text(m_geo.margin, m_y, m_geo.width(), l.trimmed(), m_bold, false);
                m_y += m_geo.row();
            }
            m_y += m_geo.row() / 2;
        }
        cells(m_t.Titles, m_bold, true);
    }

    void cells(const QStringList &values, int style, bool header = false)
    {
        if (!header && m_y + m_geo.row() > bottom)
            newPage();
        double x = m_geo.margin;
        for (qsizetype c = 0; c < values.size() && c < qsizetype(m_widths.size()); ++c) {
            const bool right = m_t.Numeric[size_t(c)]; // captions over numbers too
            text(x, m_y, m_widths[size_t(c)], values[c], style, right);
            x += m_widths[size_t(c)];
        }
        m_y += m_geo.row();
        line(m_geo.margin, m_y, x - m_geo.margin);
    }

    void group(const QString &value, int level)
    {
        if (m_y + m_geo.row() > bottom)
            newPage();
        const double indent = level * 12 * m_geo.scale;
        text(m_geo.margin + indent, m_y, m_geo.width() - indent, value, m_bold, false);
        m_y += m_geo.row();
    }

    // Left, centre and right texts of a page header or footer at y, each of up to two lines.
    void titles(int page, double y, const TBIPageTitles &titles)
    {
        const double third = m_geo.width() / 3;
        const QString parts[] = {titles.Left, titles.Center, titles.Right};
        for (int i = 0; i < 3; ++i) {
            const QStringList lines = QString(parts[i]).remove(QLatin1Char('\r')).split(u'\n');
            for (int l = 0; l < lines.size(); ++l) {
                const double w = advance(lines[l], m_font);
                const double x = i == 0 ? 0 : i == 1 ? (third - w) / 2 : third - w - 4;
                textOn(page, m_geo.margin + i * third, y + l * m_geo.row(), third, lines[l],
                       m_plain, std::max(2.0, x));
            }
        }
    }

    std::vector<double> &widths() { return m_widths; }
    int pageCount() const { return int(m_pages.size()); }
    // Hands the pages to the report (page titles need the page count first, so the pages are
    // kept here until the rows are laid out).
    void finish()
    {
        for (rpt::PreparedPage &p : m_pages)
            m_rel.pages.push_back(std::move(p));
        m_pages.clear();
    }

private:
    double advance(const QString &s, const QFont &f) const
    {
        return QFontMetricsF(f, &m_metricsDevice).horizontalAdvance(s);
    }
    void text(double x, double y, double w, const QString &s, int style, bool right)
    {
        const double inner
            = right ? std::max(2.0, w - 4 - advance(s, style == m_bold ? m_boldFont : m_font))
                    : 2.0;
        textOn(int(m_pages.size()) - 1, x, y, w, s, style, inner);
    }
    void textOn(int page, double x, double y, double w, const QString &s, int style, double inner)
    {
        if (s.isEmpty())
            return;
        rpt::Item it;
        it.kind = rpt::ItemKind::Text;
        it.x = rpt::toStored(x);
        it.y = rpt::toStored(y);
        it.w = rpt::toStored(w);
        it.h = rpt::toStored(m_geo.row());
        it.style = style;
        it.lines.push_back({rpt::toStored(inner), rpt::toStored(m_geo.row() * 0.75), s, 0});
        m_pages[size_t(page)].items.push_back(std::move(it));
    }
    void line(double x, double y, double w)
    {
        rpt::Item sep;
        sep.kind = rpt::ItemKind::Line;
        sep.x = rpt::toStored(x);
        sep.y = rpt::toStored(y);
        sep.w = rpt::toStored(w);
        sep.pen = m_pen;
        m_pages.back().items.push_back(std::move(sep));
    }

    rpt::PreparedReport &m_rel;
    Geometry m_geo;
    const TBIPrintTable &m_t;
    std::vector<double> m_widths;
    std::vector<rpt::PreparedPage> m_pages;
    int m_plain = 0, m_bold = 0, m_pen = 0;
    QFont m_font, m_boldFont;
    QImage m_metricsDevice;
    double m_y = 0;
};

} // namespace

TBIPrintTable PrintTableOfGrid(const g::BandedGridView &AGrid, bool AFooters)
{
    TBIPrintTable t;
    const g::GroupedGridModel *m = AGrid.gridModel();
    const QHeaderView *header = AGrid.treeView()->header();
    const g::DataModel *data = nullptr;
    if (m->result())
        data = &m->result()->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        t.Titles << m->headerData(c, Qt::Horizontal).toString();
        t.Widths.push_back(std::max(20, header->sectionSize(c)));
        bool numeric = false;
        if (data) {
            const int mc = data->columnIndex(
                AGrid.state().columns[size_t(m->stateColumn(c))].fieldName);
            if (mc >= 0) {
                const g::ColumnKind k = data->column(mc).kind();
                numeric = k == g::ColumnKind::Integer || k == g::ColumnKind::Float;
            }
        }
        t.Numeric.push_back(numeric);
    }
    if (m->result())
        walkGrid(*AGrid.treeView(), *m, {}, 0, AFooters, t);
    if (AFooters && AGrid.footerVisible()) {
        TBIPrintTable::Row footer;
        footer.Kind = TBIPrintTable::rkTotal;
        for (int c = 0; c < m->columnCount(); ++c)
            footer.Cells << AGrid.footerText(m->stateColumn(c));
        t.Rows.push_back(footer);
    }
    return t;
}

TBIPrintTable PrintTableOfPivot(const g::PivotGridView &APivot)
{
    TBIPrintTable t;
    const g::PivotTableModel *m = APivot.tableModel();
    const QHeaderView *header = APivot.tableView()->horizontalHeader();
    const int hc = m->headerColumns();
    for (int c = 0; c < m->columnCount(); ++c) {
        t.Titles << m->headerData(c, Qt::Horizontal).toString().replace(u'\n', u' ');
        t.Widths.push_back(std::max(20, header->sectionSize(c)));
        t.Numeric.push_back(c >= hc);
    }
    const g::PivotResult *result = APivot.result();
    for (int r = 0; r < m->rowCount(); ++r) {
        TBIPrintTable::Row row;
        if (result && result->lines(g::PivotAxis::Rows)[size_t(r)].kind != g::PivotLineKind::Value)
            row.Kind = TBIPrintTable::rkTotal;
        for (int c = 0; c < m->columnCount(); ++c) {
            QString s = m->data(m->index(r, c)).toString();
            // The view's expand and collapse marks are not printed.
            if (c < hc && (s.startsWith(QStringLiteral("\u2212 ")) || s.startsWith(QStringLiteral("+ "))))
                s = s.mid(2);
            row.Cells << s;
        }
        t.Rows.push_back(row);
    }
    return t;
}

std::shared_ptr<rpt::PreparedReport> TBIPrintReportLink::Build() const
{
    const TBIPrintTable t = FSource ? FSource() : TBIPrintTable();
    auto rel = std::make_shared<rpt::PreparedReport>();
    const double w = rpt::mmToUnits(Landscape ? 297 : 210);
    const double h = rpt::mmToUnits(Landscape ? 210 : 297);
    rel->firstPaperWidthMm = Landscape ? 297 : 210;
    rel->firstPaperHeightMm = Landscape ? 210 : 297;
    rel->firstOrientation = Landscape ? rpt::Orientation::Landscape : rpt::Orientation::Portrait;
    rel->title = Caption;
    rel->created = CreationDate.isValid() ? CreationDate : QDateTime::currentDateTime();

    double total = 0;
    for (double cw : t.Widths)
        total += cw;
    Geometry geo {w, h, rpt::mmToUnits(10), 1.0};
    if (FScaleMode == smAdjust && FScaleFactor > 0)
        geo.scale = FScaleFactor / 100.0;
    Layout lay(*rel, geo, t);
    // Columns at the scale, shrunk to the page's width when fitting or when they would not fit.
    double factor = geo.scale;
    if (FScaleMode == smFit || total * factor > geo.width())
        factor = geo.width() / std::max(total, 1.0);
    for (double cw : t.Widths)
        lay.widths().push_back(cw * factor);

    const bool titled = static_cast<bool>(OnFormataPagina);
    lay.top = geo.margin + (titled ? 2.5 * geo.row() : 0);
    lay.bottom = h - geo.margin - (titled ? 2.5 * geo.row() : 0);
    if (FTitleMode != tmNone)
        lay.title = ReportTitle.trimmed();
    lay.titleEveryPage = FTitleMode == tmOnEveryTopPage;
    lay.newPage();
    for (const TBIPrintTable::Row &r : t.Rows) {
        if (r.Kind == TBIPrintTable::rkGroup)
            lay.group(r.Cells.value(0), r.Level);
        else
            lay.cells(r.Cells, r.Kind == TBIPrintTable::rkTotal ? 1 : 0);
    }
    if (titled) {
        const int pages = lay.pageCount();
        for (int p = 0; p < pages; ++p) {
            TBIPageTitles header, footer;
            OnFormataPagina(p, p == pages - 1, header, footer);
            lay.titles(p, geo.margin, header);
            lay.titles(p, h - geo.margin - 2 * geo.row(), footer);
        }
    }
    lay.finish();
    return rel;
}

void TBIPrintReportLink::ExportToPDF(const QString &AFileName) const
{
    rpt::PdfExporter::Settings s;
    s.title = Caption;
    s.creator = Creator;
    s.document.subject = Description;
    rpt::PdfExporter(s).writeFile(*Build(), AFileName);
}

void CompPrinterFormataPagina(int APageIndex, bool ALastPage, const QString &ADataAtual,
                              const QString &AUserName, const QString &ANomeEmpresa,
                              const QString &ADescricao, const QString &AVersaoAtual,
                              TBIPageTitles &AHeader, TBIPageTitles &AFooter)
{
    AHeader.Left = QStringLiteral("%1\r\n%2").arg(ADataAtual, AUserName);
    AHeader.Center = QStringLiteral("%1\r\n%2").arg(ANomeEmpresa, ADescricao);
    AHeader.Right = QStringLiteral("Pag %1\r\n%2")
                        .arg(APageIndex + 1, 4, 10, QLatin1Char('0'))
                        .arg(QStringLiteral("BI Viewer"));
    if (ALastPage) {
        AFooter.Left.clear();
        AFooter.Center.clear();
        AFooter.Right = AVersaoAtual;
    }
}

int LoadPrinterByIndex(int ATipoRelatorio)
{
    if (ATipoRelatorio >= 4)
        return -1;
    try {
        const framework::TTessamoRegKey key = framework::TessamoRegistryKey();
        platform::registry::TRegistry reg(key.Root);
        if (!reg.OpenKey(key.Key, false) || !reg.ValueExists(QStringLiteral("PortaIndex")))
            return -1;
        return reg.ReadInteger(QStringLiteral("PortaIndex"));
    } catch (const std::exception &) {
        return -1; // no right to the key, or a value of another type: the default printer
    }
}

TBIPrintSystem::TBIPrintSystem() = default;
TBIPrintSystem::~TBIPrintSystem() = default;

void TBIPrintSystem::SetupPrinter(QPrinter &APrinter) const
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (PrinterIndex >= 0 && PrinterIndex < printers.size()
        && APrinter.outputFormat() == QPrinter::NativeFormat)
        APrinter.setPrinterName(printers[PrinterIndex].printerName());
    if (FLink && FLink->Caption.size())
        APrinter.setDocName(FLink->Caption);
}

int TBIPrintSystem::Print(QPrinter &APrinter) const
{
    if (!FLink)
        return 0;
    SetupPrinter(APrinter);
    return rpt::print(*FLink->Build(), APrinter);
}

void TBIPrintSystem::Preview(QWidget *AParent) const
{
    if (!FLink)
        return;
    QDialog dlg(AParent);
    dlg.setObjectName(QStringLiteral("PrintPreview"));
    dlg.setWindowTitle(FLink->Caption);
    dlg.resize(1000, 720);
    auto *layout = new QVBoxLayout(&dlg);
    auto *buttons = new QHBoxLayout;
    auto *print = new QPushButton(QStringLiteral("Print"), &dlg);
    print->setObjectName(QStringLiteral("btnPrint"));
    auto *close = new QPushButton(QStringLiteral("Close"), &dlg);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *preview = new rpt::PreviewWidget(&dlg);
    preview->setReport(FLink->Build());
    layout->addLayout(buttons);
    layout->addWidget(preview, 1);
    QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(print, &QPushButton::clicked, &dlg, [this, preview, &dlg] {
        QPrinter printer;
        SetupPrinter(printer);
        QPrintDialog ask(&printer, &dlg);
        if (ask.exec() == QDialog::Accepted)
            preview->print(printer);
    });
    dlg.exec();
}

} // namespace ostrivo
