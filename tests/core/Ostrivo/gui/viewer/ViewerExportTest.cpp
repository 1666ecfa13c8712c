// The viewer's export and printing without a database: the export dialog driven with QTest,
// the files of each format read back (XLS with xlrd, XLSX with openpyxl, PDF with pdfinfo and
// pdftotext), the XLS split, the pivot's PDF limit, the page texts of a printout, the stored
// printer index, and the viewer's buttons end to end on rows given to it directly.

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/gui/viewer/UBIViewerExport.h"
#include "core/Ostrivo/gui/viewer/UBIViewerPrinting.h"
#include "core/Ostrivo/gui/viewer/UFBIViewer.h"
#include "core/Ostrivo/gui/viewer/UFBIViewerExportDlg.h"
#include "core/Ostrivo/gui/viewer/ViewerExportDemo.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/PivotGridView.h"
#include "platform/registry/Registry.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/rtl/DateTimeUtils.h"

#include "platform/xls/XlsDump.h"
#include "support/QtApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ostrivo;
using viewertest::Vendas;
namespace g = platform::grid;

OSTRIVO_QT_TEST_APP();

// Readable failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Acts on the first visible modal window of class T (polled: a dialog may open only after the
// one before it has closed).
template<typename T, typename Act> void whenModalOf(Act act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

// Types the file's path into the save dialog and accepts it.
void EscolheArquivo(QFileDialog *f, const QString &path)
{
    auto *nome = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nome, nullptr);
    nome->setText(path);
    static_cast<QDialog *>(f)->accept(); // QFileDialog's own is protected
}

// Runs a program; its standard output (empty on failure, with the failure reported).
QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program == "python3" ? QStringLiteral("/usr/bin/python3") : program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An XLS sheet read back (python3-xlrd): "row,col" -> "type:value" with the reader's types
// (1 text, 2 number, 3 date) and Python's spelling of the values; "rows" -> the row count.
QHash<QString, QString> ReadXls(const QString &path)
{
    QHash<QString, QString> cells;
    for (const QString &l : xlstest::dump(path, 20)) {
        if (l.startsWith("sheet ")) {
            cells.insert("rows", l.section(' ', 2, 2));
            continue;
        }
        const QString pos = l.section('!', 1).section(':', 0, 0);
        cells.insert(pos, l.section('!', 1).section(':', 1));
    }
    return cells;
}

QJsonArray ReadXlsx(const QString &path)
{
    const QString script = QStringLiteral(R"(
import json, sys, datetime, openpyxl
s = openpyxl.load_workbook(sys.argv[1]).active
out = []
for row in s.iter_rows():
    cells = []
    for c in row:
        v = c.value
        t = 'n' if isinstance(v, (int, float)) else 'd' if isinstance(v, datetime.datetime) else 's' if v is not None else ''
        cells.append({'t': t, 'v': v.isoformat() if t == 'd' else v})
    out.append(cells)
print(json.dumps(out))
)");
    return QJsonDocument::fromJson(Run("python3", {"-c", script, path}).toUtf8()).array();
}

// Rows of an XLS file, counted by the reader.
int XlsRows(const QString &path)
{
    return ReadXls(path).value("rows").toInt();
}

int PdfPages(const QString &path)
{
    for (const QString &l : Run("pdfinfo", {path}).split('\n'))
        if (l.startsWith("Pages:"))
            return l.mid(6).trimmed().toInt();
    return -1;
}

// The text of one page (1-based) of a PDF.
QString PdfText(const QString &path, int page)
{
    return Run("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page),
                             path, "-"});
}

QString ReadText(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Only a key column: the split tests need many rows and little else.
struct Linhas
{
    g::DataModel dm;
    g::BandedGridView view;
    explicit Linhas(int linhas)
    {
        const int id = dm.addColumn("ID", g::ColumnKind::Integer);
        for (int i = 0; i < linhas; ++i)
            dm.column(id).appendInt(i);
        g::GridState st;
        g::GridColumn c;
        c.fieldName = "ID";
        c.caption = "id";
        st.columns.push_back(c);
        st.footerVisible = false;
        view.setData(&dm, st);
    }
};

// A pivot of amounts by region and month.
struct Pivo
{
    g::DataModel dm;
    g::PivotGridView view;
    explicit Pivo(int regioes = 3)
    {
        const int reg = dm.addColumn("REGIAO", g::ColumnKind::Text);
        const int mes = dm.addColumn("MES", g::ColumnKind::Text);
        const int val = dm.addColumn("VALOR", g::ColumnKind::Float);
        for (int r = 0; r < regioes; ++r)
            for (int m = 0; m < 2; ++m) {
                dm.column(reg).appendText(QStringLiteral("R%1").arg(r, 5, 10, QLatin1Char('0')).toStdString());
                dm.column(mes).appendText(m ? "Feb" : "Jan");
                dm.column(val).appendReal(10.0 * (r + 1) + m);
            }
        g::PivotSpec spec;
        spec.fields.push_back(g::pivotField(reg, g::PivotArea::Row, 0));
        spec.fields.push_back(g::pivotField(mes, g::PivotArea::Column, 0));
        spec.fields.push_back(g::pivotField(val, g::PivotArea::Data, 0));
        spec.fields[0].caption = "Region";
        spec.fields[1].caption = "Month";
        spec.fields[2].caption = "Amount";
        spec.fields[2].format = ",0.00";
        view.setData(&dm, spec);
    }
};

TBIExportChoice Escolha(TTipoExport formato, const QString &arquivo)
{
    TBIExportChoice c;
    c.Formato = formato;
    c.FileName = arquivo;
    c.FormatoNativo = formato == teEXCEL;
    return c;
}

// ---- the dialog ----

TEST(ViewerExportDialog, ShowsItsTextsAndNativeFormatOnlyForExcel)
{
    TFBIViewerExportDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Choose File Format");
    EXPECT_EQ(dlg.gbFormato->title(), "Formats");
    const QStringList formatos {"Excel", "Html", "Text", "PDF", "XLSX", "CSV"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg.grupoFormato->button(i)->text(), formatos[i]);
    EXPECT_EQ(dlg.Formato(), teEXCEL);
    EXPECT_EQ(dlg.ckExpandir->text(), "Expand groupings");
    EXPECT_EQ(dlg.ckExpandir->toolTip(),
              "Unchecked: will export in the same way as displayed in the window.\r\nChecked: "
              "Expands all groupings, exporting everything.");
    EXPECT_EQ(dlg.ckFormatoNativo->text(), "Use native format (without formatting)");
    EXPECT_EQ(dlg.ckAutoOpen->text(), "Open file after export");
    EXPECT_EQ(dlg.ckAutoOpen->toolTip(), "View File");
    EXPECT_EQ(dlg.ckNumeroSemFormato->text(), "Use numbers without formatting");
    EXPECT_EQ(dlg.btnOK->text(), "OK");
    EXPECT_EQ(dlg.btnCancel->text(), "Cancel");
    EXPECT_TRUE(dlg.ckFormatoNativo->isChecked());
    EXPECT_FALSE(dlg.ckExpandir->isChecked());

    dlg.show();
    for (int i : {1, 2, 3, 4, 5}) {
        dlg.ckFormatoNativo->setChecked(true);
        QTest::mouseClick(dlg.grupoFormato->button(i), Qt::LeftButton);
        EXPECT_EQ(dlg.Formato(), TTipoExport(i));
        EXPECT_FALSE(dlg.ckFormatoNativo->isEnabled()) << i;
        EXPECT_FALSE(dlg.ckFormatoNativo->isChecked()) << i;
    }
    QTest::mouseClick(dlg.grupoFormato->button(teEXCEL), Qt::LeftButton);
    EXPECT_TRUE(dlg.ckFormatoNativo->isEnabled());
}

TEST(ViewerExportDialog, ExecuteAsksTheFileWithTheFormatsExtension)
{
    QTemporaryDir dir;
    const QString alvo = dir.filePath("saida.csv");
    QStringList filtros;
    QString proposto;
    whenModalOf<TFBIViewerExportDlg>([](TFBIViewerExportDlg *d) {
        // Keys rather than clicks: two quick clicks would make a double click.
        QTest::mouseClick(d->grupoFormato->button(teCSV), Qt::LeftButton);
        QTest::keyClick(d->ckExpandir, Qt::Key_Space);
        QTest::keyClick(d->ckNumeroSemFormato, Qt::Key_Space);
        QTest::keyClick(d->btnOK, Qt::Key_Space);
    });
    // The save dialog: its filter and proposal, then the file chosen.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *f = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        filtros = f->nameFilters();
        proposto = f->selectedFiles().value(0);
        EscolheArquivo(f, alvo);
    });
    timer->start(10);

    TBIExportChoice c;
    c.FileName = "Ventas";
    ASSERT_TRUE(TFBIViewerExportDlg::Execute(c));
    EXPECT_EQ(c.Formato, teCSV);
    EXPECT_TRUE(c.Expandir);
    EXPECT_FALSE(c.FormatoNativo);
    EXPECT_FALSE(c.AutoOpen);
    EXPECT_TRUE(c.NumeroSemFormato);
    EXPECT_EQ(c.FileName, alvo);
    EXPECT_EQ(filtros, QStringList {"CSV(*.CSV)"});
    EXPECT_TRUE(proposto.endsWith("/Ventas.csv")) << proposto.toStdString();

    // Cancel ends without a file.
    whenModalOf<TFBIViewerExportDlg>(
        [](TFBIViewerExportDlg *d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); });
    TBIExportChoice cancelado;
    cancelado.FileName = "x";
    EXPECT_FALSE(TFBIViewerExportDlg::Execute(cancelado));
    EXPECT_EQ(cancelado.FileName, "x");
}

TEST(ViewerExportDialog, ExtensionsAndFiltersPerFormat)
{
    const struct
    {
        TTipoExport tipo;
        const char *ext, *filtro;
    } casos[] = {{teEXCEL, ".xls", "Excel(*.xls)|*.xls"},   {teHTML, ".html", "Html(*.html)|*.html"},
                 {teTXT, ".txt", "Texto(*.txt)|*.txt"},     {tePDF, ".pdf", "PDF(*.pdf)|*.pdf"},
                 {teXLSX, ".xlsx", "Excel(*.xlsx)|*.xlsx"}, {teCSV, ".csv", "CSV(*.CSV)|*.csv"}};
    for (const auto &c : casos) {
        EXPECT_EQ(ExtensaoExport(c.tipo), c.ext);
        EXPECT_EQ(FiltroExport(c.tipo), c.filtro);
    }
}

// ---- grid exports ----

TEST(ViewerExportGrid, XlsHoldsTypedCellsGroupRowsAndTheFooter)
{
    QTemporaryDir dir;
    Vendas v(4, true);
    TBIViewerExport e;
    QStringList msgs;
    e.OnMessage = [&](const QString &m) { msgs << m; };
    TBIExportChoice c = Escolha(teEXCEL, dir.filePath("v.xls"));
    c.Expandir = true;
    EXPECT_EQ(e.ExportGrid(v.view, c), dir.filePath("v.xls"));
    EXPECT_TRUE(msgs.isEmpty());
    const auto cells = ReadXls(dir.filePath("v.xls"));
    // Header, group "Norte", 2 rows, its group footer, group "Sur", 2 rows, footer, the footer.
    EXPECT_EQ(cells.value("rows"), "10");
    EXPECT_EQ(cells.value("0,0"), "1:'id'");
    EXPECT_TRUE(cells.value("1,0").startsWith("1:'regiao : Norte")) << cells.value("1,0").toStdString();
    // The grouped column is not among the shown ones: id, valor, data.
    EXPECT_EQ(cells.value("2,0"), "2:1.0");
    EXPECT_EQ(cells.value("2,1"), "2:1234.5");
    EXPECT_EQ(cells.value("2,2"), "3:(2024, 3, 1, 0, 0, 0)");
    // The footer sums every amount: 1234.5 * (1 + 2 + 3 + 4).
    EXPECT_EQ(cells.value("9,1"), "2:12345.0");

    // Without the native format the data cells are the texts the grid shows.
    c.FormatoNativo = false;
    e.ExportGrid(v.view, c);
    const auto textos = ReadXls(dir.filePath("v.xls"));
    EXPECT_EQ(textos.value("2,1"), "1:'1.234,50'");
    EXPECT_EQ(textos.value("2,2"), "1:'01/03/2024'");
}

TEST(ViewerExportGrid, XlsAbove65000ViewRowsSplitsIntoNumberedFiles)
{
    const struct
    {
        int linhas;
        std::vector<int> porArquivo;
    } casos[] = {{65000, {65000}}, {130000, {65000, 65000}}, {130001, {65000, 65000, 1}}};
    for (const auto &caso : casos) {
        QTemporaryDir dir;
        Linhas l(caso.linhas);
        TBIViewerExport e;
        QStringList msgs;
        e.OnMessage = [&](const QString &m) { msgs << m; };
        const QString primeiro = e.ExportGrid(l.view, Escolha(teEXCEL, dir.filePath("big.xls")));
        if (caso.porArquivo.size() == 1) {
            EXPECT_TRUE(msgs.isEmpty());
            EXPECT_EQ(primeiro, dir.filePath("big.xls"));
            EXPECT_EQ(XlsRows(primeiro), 1 + caso.linhas);
            continue;
        }
        ASSERT_EQ(msgs.size(), 1);
        EXPECT_EQ(msgs[0], QStringLiteral("El volumen de datos es muy grande (%1 líneas). El "
                                          "sistema dividirá la exportación en múltiples archivos "
                                          "para preservar los colores.")
                               .arg(caso.linhas));
        EXPECT_EQ(primeiro, dir.filePath("big_01.xls"));
        EXPECT_FALSE(QFile::exists(dir.filePath("big.xls")));
        for (size_t i = 0; i < caso.porArquivo.size(); ++i) {
            const QString f = dir.filePath(QStringLiteral("big_%1.xls").arg(i + 1, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(XlsRows(f), 1 + caso.porArquivo[i]) << f.toStdString();
        }
        EXPECT_FALSE(QFile::exists(dir.filePath(
            QStringLiteral("big_%1.xls").arg(caso.porArquivo.size() + 1, 2, 10, QLatin1Char('0')))));
    }
}

TEST(ViewerExportGrid, XlsxCsvHtmlAndTextHoldTheShownRows)
{
    QTemporaryDir dir;
    Vendas v(3, true);
    v.view.expandAll(false); // collapsed: only what the window shows, unless expanded
    TBIViewerExport e;

    // XLSX: the dialog leaves the native format to Excel, so the cells are the shown texts;
    // numbers stay numbers with "Use numbers without formatting".
    TBIExportChoice x = Escolha(teXLSX, dir.filePath("v.xlsx"));
    x.Expandir = true;
    x.NumeroSemFormato = true;
    e.ExportGrid(v.view, x);
    const QJsonArray xlsx = ReadXlsx(dir.filePath("v.xlsx"));
    ASSERT_GE(xlsx.size(), 3);
    EXPECT_EQ(xlsx[0].toArray()[1].toObject()["v"].toString(), "valor");
    EXPECT_EQ(xlsx[2].toArray()[1].toObject()["t"].toString(), "n");
    EXPECT_DOUBLE_EQ(xlsx[2].toArray()[1].toObject()["v"].toDouble(), 1234.5);
    // Unformatted values: the date as its raw text.
    EXPECT_EQ(xlsx[2].toArray()[2].toObject()["v"].toString(), "2024-03-01");

    // CSV with ";", expanded: header, groups, rows, group footers, footer.
    TBIExportChoice csv = Escolha(teCSV, dir.filePath("v.csv"));
    csv.Expandir = true;
    e.ExportGrid(v.view, csv);
    const QStringList linhas = ReadText(dir.filePath("v.csv")).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
    // Header, "Norte" with two rows and its (empty) group footer, "Sur" likewise, the footer.
    ASSERT_EQ(linhas.size(), 1 + 4 + 3 + 1);
    EXPECT_EQ(linhas[0], "id;valor;data");
    EXPECT_TRUE(linhas[1].startsWith("regiao : Norte")) << linhas[1].toStdString();
    EXPECT_EQ(linhas[2], "1;1.234,50;01/03/2024");
    EXPECT_EQ(linhas.last(), ";7.407,00;");

    // Not expanded: the collapsed groups' rows are left out.
    csv.Expandir = false;
    e.ExportGrid(v.view, csv);
    EXPECT_EQ(ReadText(dir.filePath("v.csv")).split("\r\n", Qt::SkipEmptyParts).size(), 1 + 2 + 1);

    // HTML and text, expanded: the texts each must hold.
    e.Titulo = "Ventas";
    const struct
    {
        TTipoExport tipo;
        const char *arquivo;
        QStringList textos;
    } casos[] = {{teHTML,
                  "v.html",
                  {"<title>Ventas</title>", "<th>valor</th>", "<td class=\"n\">2.469,00</td>",
                   "<tr class=\"group\">"}},
                 {teTXT, "v.txt", {"1.234,50", "regiao : Sur", "7.407,00"}}};
    for (const auto &caso : casos) {
        TBIExportChoice c = Escolha(caso.tipo, dir.filePath(caso.arquivo));
        c.Expandir = true;
        e.ExportGrid(v.view, c);
        const QString conteudo = ReadText(dir.filePath(caso.arquivo));
        for (const QString &t : caso.textos)
            EXPECT_TRUE(conteudo.contains(t)) << caso.arquivo << ": " << t.toStdString();
    }
}

TEST(ViewerExportGrid, PdfGoesOutInChunksWithItsLog)
{
    QTemporaryDir dir;
    Vendas v(800);
    TBIViewerExport e;
    QStringList msgs;
    e.OnMessage = [&](const QString &m) { msgs << m; };
    std::unique_ptr<TBIGridPdfChunkExport> chunks;
    EXPECT_TRUE(e.ExportGrid(v.view, Escolha(tePDF, dir.filePath("v.pdf")), &chunks).isEmpty());
    ASSERT_TRUE(chunks);
    EXPECT_EQ(chunks->NumChunks(), 1);
    QSignalSpy fim(chunks.get(), &TBIGridPdfChunkExport::finished);
    EXPECT_TRUE(fim.wait(60000));
    EXPECT_GT(PdfPages(dir.filePath("v_01.pdf")), 5);
    EXPECT_FALSE(QFile::exists(dir.filePath("v_02.pdf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("ExportState.ini")));
    EXPECT_EQ(ReadText(dir.filePath("export_log.txt")).split('\n', Qt::SkipEmptyParts),
              (QStringList {"--- INICIANDO EXPORTACAO CHUNK 1 ---", "Processando Arquivo 1 de 1",
                            "--- EXPORTACAO TOTAL CONCLUIDA ---"}));
    EXPECT_EQ(msgs, QStringList {TBIGridPdfChunkExport::kFinished});
    const QString pagina = PdfText(dir.filePath("v_01.pdf"), 1);
    EXPECT_TRUE(pagina.contains("1.234,50")) << pagina.toStdString();
    // The grid shows every row again, with its footer.
    EXPECT_TRUE(v.view.footerVisible());
    EXPECT_EQ(TBIViewerExport::LinhasVisao(v.view), 800);
}

// ---- pivot exports ----

TEST(ViewerExportPivot, FormatsHoldTheLinesAndTotals)
{
    QTemporaryDir dir;
    Pivo p;
    TBIViewerExport e;
    e.ExportPivot(p.view, Escolha(teCSV, dir.filePath("p.csv")));
    const QStringList csv = ReadText(dir.filePath("p.csv")).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 1 + 3 + 1); // header, three regions, grand total
    EXPECT_TRUE(csv[0].startsWith("Region;")) << csv[0].toStdString();
    EXPECT_EQ(csv[0], "Region;Feb;Jan;Grand Total");
    EXPECT_EQ(csv[1], "R00000;11,00;10,00;21,00");

    e.ExportPivot(p.view, Escolha(teEXCEL, dir.filePath("p.xls")));
    const auto xls = ReadXls(dir.filePath("p.xls"));
    EXPECT_EQ(xls.value("rows"), "5");
    EXPECT_EQ(xls.value("1,0"), "1:'R00000'");
    EXPECT_EQ(xls.value("1,1"), "2:11.0");
    EXPECT_EQ(xls.value("4,3"), "2:123.0"); // the grand total

    e.ExportPivot(p.view, Escolha(teXLSX, dir.filePath("p.xlsx")));
    EXPECT_EQ(ReadXlsx(dir.filePath("p.xlsx")).size(), 5);
    e.ExportPivot(p.view, Escolha(teHTML, dir.filePath("p.html")));
    EXPECT_TRUE(ReadText(dir.filePath("p.html")).contains("<tr class=\"total\">"));
    e.ExportPivot(p.view, Escolha(teTXT, dir.filePath("p.txt")));
    EXPECT_TRUE(ReadText(dir.filePath("p.txt")).contains("R00002"));

    EXPECT_EQ(e.ExportPivot(p.view, Escolha(tePDF, dir.filePath("p.pdf"))), dir.filePath("p.pdf"));
    const QString pdf = PdfText(dir.filePath("p.pdf"), 1);
    EXPECT_TRUE(pdf.contains("R00001")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("63,00")) << pdf.toStdString();
}

TEST(ViewerExportPivot, PdfAbove20000LinesIsRefused)
{
    QTemporaryDir dir;
    Pivo p(20000); // 20,000 regions and the grand total
    ASSERT_EQ(TBIViewerExport::LinhasPivot(p.view), 20001);
    TBIViewerExport e;
    QStringList msgs;
    e.OnMessage = [&](const QString &m) { msgs << m; };
    EXPECT_TRUE(e.ExportPivot(p.view, Escolha(tePDF, dir.filePath("p.pdf"))).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("p.pdf")));
    EXPECT_EQ(msgs, QStringList {QStringLiteral(
                        "El informe contiene 20001 líneas y generaría miles de páginas. Para "
                        "volúmenes masivos de datos, por favor exporte a formato Excel o CSV.")});

    Pivo limite(19999); // 20,000 lines: written
    msgs.clear();
    EXPECT_FALSE(e.ExportPivot(limite.view, Escolha(tePDF, dir.filePath("l.pdf"))).isEmpty());
    EXPECT_TRUE(msgs.isEmpty());
    EXPECT_GT(PdfPages(dir.filePath("l.pdf")), 100);
}

// ---- printing ----

TEST(ViewerPrinting, PageTextsOfEveryPageAndTheLast)
{
    TBIPageTitles h, f;
    CompPrinterFormataPagina(0, false, "18/12/2026 10:00:00", "ANA", "Korvane", "Ventas", "5.1.2",
                             h, f);
    EXPECT_EQ(h.Left, "18/12/2026 10:00:00\r\nANA");
    EXPECT_EQ(h.Center, "Korvane\r\nVentas");
    EXPECT_EQ(h.Right, "Pag 0001\r\nBI Viewer");
    EXPECT_TRUE(f.Right.isEmpty());
    f.Left = f.Center = "x";
    CompPrinterFormataPagina(11, true, "d", "u", "c", "r", "5.1.2", h, f);
    EXPECT_EQ(h.Right, "Pag 0012\r\nBI Viewer");
    EXPECT_TRUE(f.Left.isEmpty());
    EXPECT_TRUE(f.Center.isEmpty());
    EXPECT_EQ(f.Right, "5.1.2");
}

TEST(ViewerPrinting, PrintsToPdfWithPageTextsTitleAndScale)
{
    QTemporaryDir dir;
    Vendas v(150, true);
    v.view.expandAll(true);
    TBIPrintSystem ps;
    auto link = std::make_unique<TBIPrintReportLink>([&] { return PrintTableOfGrid(v.view); });
    link->Caption = "Ventas";
    link->ReportTitle = "Region: Norte";
    link->OnFormataPagina = [](int i, bool last, TBIPageTitles &h, TBIPageTitles &f) {
        CompPrinterFormataPagina(i, last, "18/12/2026", "ANA", "Korvane", "Ventas", "9.8.7", h, f);
    };
    TBIPrintReportLink *l = link.get();
    ps.SetCurrentLink(std::move(link));

    auto imprime = [&](const QString &nome) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(nome));
        return ps.Print(printer);
    };
    const int folhas = imprime("a.pdf");
    ASSERT_GT(folhas, 1);
    EXPECT_EQ(PdfPages(dir.filePath("a.pdf")), folhas);
    const QString primeira = PdfText(dir.filePath("a.pdf"), 1);
    for (const char *t : {"Pag 0001", "BI Viewer", "18/12/2026", "ANA", "Korvane", "Region: Norte",
                          "regiao : Norte", "1.234,50"})
        EXPECT_TRUE(primeira.contains(t)) << t << "\n" << primeira.toStdString();
    EXPECT_FALSE(primeira.contains("9.8.7"));
    const QString ultima = PdfText(dir.filePath("a.pdf"), folhas);
    EXPECT_TRUE(ultima.contains(QStringLiteral("Pag %1").arg(folhas, 4, 10, QLatin1Char('0'))));
    EXPECT_TRUE(ultima.contains("9.8.7"));
    EXPECT_FALSE(PdfText(dir.filePath("a.pdf"), 2).contains("Region: Norte"));

    // The title on every page, none at all, and half the scale: about half the pages.
    l->SetReportTitleMode(tmOnEveryTopPage);
    imprime("b.pdf");
    EXPECT_TRUE(PdfText(dir.filePath("b.pdf"), 2).contains("Region: Norte"));
    l->SetReportTitleMode(tmNone);
    imprime("c.pdf");
    EXPECT_FALSE(PdfText(dir.filePath("c.pdf"), 1).contains("Region: Norte"));
    l->SetScaleFactor(50);
    const int metade = imprime("d.pdf");
    EXPECT_LT(metade, folhas);
    EXPECT_GE(metade, folhas / 2 - 1);

    // The stored printing settings come from the link and go back to it.
    TBIPrintSystemConfig cfg;
    cfg.GetValuesFrom(*l);
    EXPECT_EQ(cfg.ReportTitleMode, tmNone);
    EXPECT_EQ(cfg.PrinterPage_ScaleFactor, 50);
    TBIPrintReportLink outro([] { return TBIPrintTable(); });
    cfg.SetValuesFrom(outro);
    EXPECT_EQ(outro.ScaleFactor(), 50);
    EXPECT_EQ(outro.ReportTitleMode(), tmNone);
}

TEST(ViewerPrinting, PrinterIndexFromTheRegistry)
{
    QTemporaryDir hklm, hkcu;
    qputenv("OSTRIVO_REGISTRY_HKLM", hklm.path().toUtf8());
    qputenv("OSTRIVO_REGISTRY_HKCU", hkcu.path().toUtf8());
    qunsetenv("TESSAMO_SAAS");
    EXPECT_EQ(LoadPrinterByIndex(0), -1); // no key
    {
        platform::registry::TRegistry r(platform::registry::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(r.OpenKey("\\Software\\Korvane S.R.L\\Tessamo\\", true));
        r.WriteInteger("PortaIndex", 2);
    }
    EXPECT_EQ(LoadPrinterByIndex(0), 2);
    EXPECT_EQ(LoadPrinterByIndex(3), 2);
    EXPECT_EQ(LoadPrinterByIndex(4), -1); // only report types below 4
    qputenv("TESSAMO_SAAS", "TRUE"); // the current user's key, which has no value
    EXPECT_EQ(LoadPrinterByIndex(0), -1);
    qunsetenv("TESSAMO_SAAS");
    qunsetenv("OSTRIVO_REGISTRY_HKLM");
    qunsetenv("OSTRIVO_REGISTRY_HKCU");
}

// ---- the viewer's buttons ----

class Visualizador : public TFBIViewer
{
public:
    Visualizador() : TFBIViewer(nullptr, QStringLiteral("BI"), 0) { }
    using TFBIViewer::CarregaDados;
};

TEST(ViewerExportButtons, ExportAndPrintFromTheViewer)
{
    QTemporaryDir dir;
    Visualizador v;
    Vendas dados(5, true);
    const g::GridState estado = dados.view.state();
    v.CarregaDados(std::move(dados.dm), estado);
    v.setWindowTitle("Ventas");
    QStringList abertos;
    v.FOnOpenFile = [&](const QString &f) { abertos << f; };
    v.show();

    whenModalOf<TFBIViewerExportDlg>([](TFBIViewerExportDlg *d) {
        QTest::mouseClick(d->grupoFormato->button(teXLSX), Qt::LeftButton);
        QTest::keyClick(d->ckAutoOpen, Qt::Key_Space);
        QTest::keyClick(d->ckExpandir, Qt::Key_Space);
        QTest::keyClick(d->btnOK, Qt::Key_Space);
    });
    const QString alvo = dir.filePath("Ventas.xlsx");
    whenModalOf<QFileDialog>([alvo](QFileDialog *f) { EscolheArquivo(f, alvo); });
    QTest::mouseClick(v.btnExport, Qt::LeftButton);
    EXPECT_EQ(abertos, QStringList {alvo});
    EXPECT_EQ(ReadXlsx(alvo).size(), 1 + 2 + 5 + 2 + 1);

    // Print: the preview holds the grid's pages.
    int paginas = -1;
    whenModalOf<QDialog>([&](QDialog *d) {
        if (auto *p = d->findChild<rpt::PreviewWidget *>())
            paginas = p->pageCount();
        d->reject();
    });
    QTest::mouseClick(v.btnPrint, Qt::LeftButton);
    EXPECT_EQ(paginas, 1);
    ASSERT_TRUE(v.CompPrinterBi());

    // The stored layout takes the printing settings of the current link.
    v.CompPrinterBi()->CurrentLink()->SetScaleFactor(70);
    v.CompPrinterBi()->CurrentLink()->SetReportTitleMode(tmOnEveryTopPage);
    TBIConfigUsuario config;
    v.GravaLayoutIntoConfig(config);
    EXPECT_EQ(config.PrintSystemConfig()->PrinterPage_ScaleFactor, 70);
    EXPECT_EQ(config.PrintSystemConfig()->ReportTitleMode, tmOnEveryTopPage);
    // A new link (the next print) keeps them.
    v.CarregaPrintSystem();
    EXPECT_EQ(v.CompPrinterBi()->CurrentLink()->ScaleFactor(), 70);
}

} // namespace
