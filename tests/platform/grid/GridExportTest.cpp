// The grid's CSV, HTML and text exports: group rows, group footers and the footer, quoting,
// display formats against raw values, and collapsed groups when not expanding.

#include "platform/grid/data/GridExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::grid;

namespace {

// Three rows in two regions, already grouped by region, shared by the grid and pivot exports.
// Tests change state first and then call grouped, which groups anew from the state as it stands.
struct Fixture
{
    DataModel model;
    GridState state;
    Fixture()
    {
        model.addColumn(QStringLiteral("REGION"), ColumnKind::Text);
        model.addColumn(QStringLiteral("VENDEDOR"), ColumnKind::Text);
        model.addColumn(QStringLiteral("IMPORTE"), ColumnKind::Float);
        model.addColumn(QStringLiteral("NOTA"), ColumnKind::Text);
        // The notes cover the quoting cases: one contains the default separator, one contains
        // quotes and one is empty. The amounts are exact in binary, so raw output and sums have no
        // rounding noise.
        const char *rows[][4] = {{"Norte", "Ana", "1234.5", "a;b"},
                                 {"Norte", "Luis", "10", "dijo \"hola\""},
                                 {"Sur", "Ana", "0.25", ""}};
        for (const auto &r : rows) {
            model.column(0).appendText(r[0]);
            model.column(1).appendText(r[1]);
            model.column(2).appendReal(std::stod(r[2]));
            model.column(3).appendText(r[3]);
        }
        const char *fields[] = {"REGION", "VENDEDOR", "IMPORTE", "NOTA"};
        const char *captions[] = {"Región", "Vendedor", "Importe", "Nota"};
        for (int i = 0; i < 4; ++i) {
            GridColumn c;
            c.fieldName = QString::fromLatin1(fields[i]);
            c.caption = QString::fromUtf8(captions[i]);
            state.columns.push_back(c);
        }
        state.columns[2].displayFormat = QStringLiteral(",0.00");
        // The footer format groups thousands and the group footer format below does not, so
        // 1.244,75 and 1244,50 in the expected output show which format was applied.
        state.columns[2].summaries[int(SummaryPosition::Footer)]
            = {SummaryKind::Sum, QStringLiteral(",0.00")};
        state.columns[2].summaries[int(SummaryPosition::GroupFooter)]
            = {SummaryKind::Sum, QStringLiteral("0.00")};
        // This count has an empty format and appears in the group row as the "(2)" after the
        // region name.
        state.columns[1].summaries[int(SummaryPosition::Group)] = {SummaryKind::Count, {}};
        // Grouping by the first column also takes it out of the exported columns, which is why the
        // headings start with Vendedor.
        state.groupBy(0);
    }
    GroupingResult grouped() const { return group(model, state.spec(model)); }
};

// These defaults write a decimal comma and a point between thousands, which all the expected texts
// below depend on.
const platform::rtl::FormatSettings &fs()
{
    return platform::rtl::FormatSettings::defaults();
}

} // namespace

TEST(GridExport, CsvHoldsGroupsFootersAndQuotedFields)
{
    Fixture f;
    const QByteArray csv = exportCsv(f.grouped(), f.state, fs());
    // The output starts with the UTF-8 byte order mark. Group rows fill the first cell and leave
    // the other two empty, so every line has three fields. The group sum is 1234.5 + 10 = 1244.5,
    // and the footer adds 0.25.
    EXPECT_EQ(csv,
              QByteArray("\xEF\xBB\xBF")
                  + QString::fromUtf8("Vendedor;Importe;Nota\r\n"
                                      "Región : Norte  (2);;\r\n"
                                      "Ana;1.234,50;\"a;b\"\r\n"
                                      "Luis;10,00;\"dijo \"\"hola\"\"\"\r\n"
                                      ";1244,50;\r\n"
                                      "Región : Sur  (1);;\r\n"
                                      "Ana;0,25;\r\n"
                                      ";0,25;\r\n"
                                      ";1.244,75;\r\n")
                        .toUtf8());
}

TEST(GridExport, RawValuesCollapsedGroupsAndNoFooter)
{
    Fixture f;
    f.state.footerVisible = false;
    GridExportOptions o;
    // Raw values replace the display format in data cells only; the group footer still comes out
    // as 1244,50.
    o.rawValues = true;
    o.expandAll = false;
    GroupingResult g = f.grouped();
    // With expandAll off the export follows the open state of the groups, so Sur gives its group
    // row but neither its record nor its footer.
    g.setExpanded(g.roots()[0], true); // Norte open, Sur closed
    // Skips the three bytes of the byte order mark.
    const QString csv = QString::fromUtf8(exportCsv(g, f.state, fs(), o).mid(3));
    EXPECT_EQ(csv,
              QString::fromUtf8("Vendedor;Importe;Nota\r\n"
                                "Región : Norte  (2);;\r\n"
                                "Ana;1234.5;\"a;b\"\r\n"
                                "Luis;10;\"dijo \"\"hola\"\"\"\r\n"
                                ";1244,50;\r\n"
                                "Región : Sur  (1);;\r\n"));
    // Quoting depends on the separator in use: with a comma, a;b no longer needs quotes, and the
    // raw 1234.5 contains no comma.
    o.separator = QLatin1Char(',');
    EXPECT_TRUE(QString::fromUtf8(exportCsv(g, f.state, fs(), o))
                    .contains(QStringLiteral("Ana,1234.5,a;b")));
}

TEST(GridExport, TextPadsColumnsAndIndentsGroups)
{
    Fixture f;
    f.state.groupFooters = GroupFooterMode::Hidden;
    const QString txt = QString::fromUtf8(exportText(f.grouped(), f.state, fs()));
    const QStringList lines = txt.split(QStringLiteral("\r\n"));
    // Lines up to index 6 are read below, so a shorter result has to stop the test here.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Vendedor  Importe   Nota"));
    EXPECT_EQ(lines[1], QString::fromUtf8("Región : Norte  (2)"));
    // Both columns are 8 characters wide with two blanks between them. Text is aligned left and
    // numbers right, so 10,00 gets three more blanks in front than 1.234,50.
    EXPECT_EQ(lines[2], QStringLiteral("Ana       1.234,50  a;b"));
    EXPECT_EQ(lines[3], QStringLiteral("Luis         10,00  dijo \"hola\""));
    EXPECT_EQ(lines[6], QStringLiteral("          1.244,75"));
}

TEST(GridExport, HtmlIsOneEscapedTable)
{
    Fixture f;
    GridExportOptions o;
    // The angle brackets check that the title is escaped as well as the cells.
    o.title = QStringLiteral("Ventas <2026>");
    const QString html = QString::fromUtf8(exportHtml(f.grouped(), f.state, fs(), o));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Ventas &lt;2026&gt;</title>")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<thead><tr><th>Vendedor</th><th>Importe</th><th>Nota</th></tr></thead>")));
    // The group row spans the three exported columns with a single cell, so the colspan must
    // follow the number of visible columns.
    EXPECT_TRUE(html.contains(
        QString::fromUtf8("<tr class=\"group\"><td colspan=\"3\" style=\"padding-left:6px\">Región "
                          ": Norte  (2)</td></tr>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<tr class=\"odd\"><td>Luis</td><td "
                                     "class=\"n\">10,00</td><td>dijo &quot;hola&quot;</td></tr>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tfoot><tr class=\"footer\"><td></td><td "
                                             "class=\"n\">1.244,75</td><td></td></tr></tfoot>")));
    EXPECT_EQ(html.count(QStringLiteral("<table>")), 1);
}

TEST(GridExport, FilesAreWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    writeExportFile(path, QByteArray("a;b\r\n"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a;b\r\n"));
    // The missing folder is not created; the failure reaches the caller as an EGridError.
    EXPECT_THROW(writeExportFile(dir.filePath(QStringLiteral("missing/out.csv")), QByteArray("x")),
                 EGridError);
}

TEST(PivotExport, CsvRepeatsRowValuesTextShowsThemOnce)
{
    Fixture f;
    auto field = [](int column, PivotArea area, int index, const char *caption) {
        PivotField p = pivotField(column, area, index);
        p.caption = QString::fromUtf8(caption);
        p.format = QStringLiteral("0.00");
        return p;
    };
    PivotSpec cross;
    cross.fields
        = {field(0, PivotArea::Row, 0, "Región"), field(1, PivotArea::Column, 0, "Vendedor"),
           field(2, PivotArea::Data, 0, "Importe")};
    // Sur has no record for Luis, so that cell stays empty instead of showing a zero. Totals are
    // added on both sides, and 1234.5 + 0.25 gives 1234,75 for Ana.
    EXPECT_EQ(QString::fromUtf8(exportPivotCsv(pivot(f.model, cross), fs()).mid(3)),
              QString::fromUtf8("Región;Ana;Luis;Grand Total\r\n"
                                "Norte;1234,50;10,00;1244,50\r\n"
                                "Sur;0,25;;0,25\r\n"
                                "Grand Total;1234,75;10,00;1244,75\r\n"));

    PivotSpec nested;
    // With two row fields and no column field, the sole value column is the grand total, and each
    // region gets a total line after its sellers.
    nested.fields = {field(0, PivotArea::Row, 0, "Región"), field(1, PivotArea::Row, 1, "Vendedor"),
                     field(2, PivotArea::Data, 0, "Importe")};
    const PivotResult p = pivot(f.model, nested);
    EXPECT_EQ(QString::fromUtf8(exportPivotCsv(p, fs()).mid(3)),
              QString::fromUtf8("Región;Vendedor;Grand Total\r\n"
                                "Norte;Ana;1234,50\r\n"
                                "Norte;Luis;10,00\r\n"
                                "Norte Total;;1244,50\r\n"
                                "Sur;Ana;0,25\r\n"
                                "Sur Total;;0,25\r\n"
                                "Grand Total;;1244,75\r\n"));
    const QStringList txt
        = QString::fromUtf8(exportPivotText(p, fs())).split(QStringLiteral("\r\n"));
    // Columns as wide as "Grand Total", "Vendedor" and "Grand Total", two blanks apart.
    auto blanks = [](int n) {
        return QString(n, QLatin1Char(' '));
    };
    // Norte takes 5 of 11 characters, so 6 blanks of padding and the 2 between columns make 8.
    // After Ana come 5 + 2 and then 4 more, because the amount is aligned right in 11.
    EXPECT_EQ(txt[1],
              QStringLiteral("Norte") + blanks(8) + QStringLiteral("Ana") + blanks(11)
                  + QStringLiteral("1234,50"));
    // The region is left blank here because it repeats the line above: 11 + 2 = 13 blanks. The CSV
    // writes it again so that each line can be used alone.
    EXPECT_EQ(txt[2], blanks(13) + QStringLiteral("Luis") + blanks(12) + QStringLiteral("10,00"));
    // The total line has an empty seller cell: 2 + 8 + 2 blanks and 4 more to align the amount
    // make 16.
    EXPECT_EQ(txt[3], QStringLiteral("Norte Total") + blanks(16) + QStringLiteral("1244,50"));
    const QString html = QString::fromUtf8(exportPivotHtml(p, fs()));
    EXPECT_TRUE(
        html.contains(QString::fromUtf8("<tr class=\"total\"><td class=\"h\">Norte Total</td><td "
                                        "class=\"h\"></td><td class=\"n\">1244,50</td></tr>")));
}

// ---- cell editors ----

#include "platform/grid/data/CellEditor.h"
#include "platform/rtl/DateTimeUtils.h"

TEST(CellEditor, DisplayTextsOfEveryKind)
{
    CellEditor upper;
    upper.charCase = CellCharCase::Upper;
    CellEditor money;
    money.kind = CellEditorKind::Currency;
    money.decimalPlaces = 2;
    // Starts from a copy so that the two editors differ only in displayFormat, which takes over
    // from decimalPlaces when set.
    CellEditor moneyFormat = money;
    moneyFormat.displayFormat = QStringLiteral("$ ,0.0");
    CellEditor date;
    date.kind = CellEditorKind::Date;
    CellEditor dateTime = date;
    dateTime.dateKind = CellDateKind::DateTime;
    CellEditor combo;
    combo.kind = CellEditorKind::ImageCombo;
    combo.items = {{QStringLiteral("Activo"), Variant(QStringLiteral("A"))},
                   {QStringLiteral("Baja"), Variant(QStringLiteral("B"))}};
    CellEditor check;
    check.kind = CellEditorKind::CheckBox;
    // With texts as the checked and unchecked values, the cell shows True or False for those two
    // and the stored text for anything else.
    check.checkedValue = Variant(QStringLiteral("S"));
    check.uncheckedValue = Variant(QStringLiteral("N"));
    CellEditor memo;
    memo.kind = CellEditorKind::Blob;
    CellEditor memoText = memo;
    memoText.blobPaint = CellBlobPaint::Text;
    CellEditor picture = memo;
    picture.blobKind = CellBlobKind::Picture;

    const double when
        = platform::rtl::EncodeDate(2026, 12, 17) + platform::rtl::EncodeTime(8, 5, 0, 0);
    struct Case
    {
        const char *name;
        // A reference, so the editors declared above must outlive the table; they are all locals
        // of the same test.
        const CellEditor &editor;
        Variant value;
        const char *text;
    };
    // The less obvious results: the minus sign goes before the currency prefix, a date-time of
    // zero shows as empty, and the text form of a memo stops at the first line break. An empty
    // memo shows nothing instead of its marker.
    const Case cases[] = {
        {"mask upper", upper, Variant(QStringLiteral("ñandú")), "ÑANDÚ"},
        {"null", upper, Variant::null(), ""},
        {"currency places", money, Variant(1234.5), "1.234,50"},
        {"currency format", moneyFormat, Variant::fromInteger(-7), "-$ 7,0"},
        {"date", date, Variant::fromDateTime(when), "17/12/2026"},
        {"date-time", dateTime, Variant::fromDateTime(when), "17/12/2026 08:05:00"},
        {"empty date", date, Variant::fromDateTime(0), ""},
        {"combo item", combo, Variant(QStringLiteral("B")), "Baja"},
        {"combo without item", combo, Variant(QStringLiteral("X")), "X"},
        {"check on", check, Variant(QStringLiteral("S")), "True"},
        {"check off", check, Variant(QStringLiteral("N")), "False"},
        {"check other", check, Variant(QStringLiteral("?")), "?"},
        {"memo", memo, Variant(QStringLiteral("line 1\r\nline 2")), "(MEMO)"},
        {"memo text", memoText, Variant(QStringLiteral("line 1\r\nline 2")), "line 1"},
        {"empty memo", memo, Variant(QString()), ""},
        {"picture", picture, Variant(QStringLiteral("GIF89a")), "(PICTURE)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.editor.displayText(c.value, fs()), QString::fromUtf8(c.text)) << c.name;
}

TEST(CellEditor, GridCellsExportsAndSearchGoThroughTheColumnsEditor)
{
    Fixture f;
    CellEditor e;
    e.kind = CellEditorKind::LookupCombo;
    // Ana has an item and Luis has none, so the same column covers both a replaced text and the
    // fallback to the stored one.
    e.items = {{QStringLiteral("Ana Benítez"), Variant(QStringLiteral("Ana"))}};
    f.state.columns[1].editor = e;
    // Footers are turned off so that the CSV holds just headings, group rows and records.
    f.state.footerVisible = false;
    f.state.groupFooters = GroupFooterMode::Hidden;
    const GroupingResult g = f.grouped();
    const QString csv = QString::fromUtf8(exportCsv(g, f.state, fs()).mid(3));
    EXPECT_TRUE(csv.contains(QString::fromUtf8("\r\nAna Benítez;1.234,50;")));
    EXPECT_TRUE(csv.contains(QStringLiteral("\r\nLuis;10,00;")));
    std::vector<uint32_t> records {0, 1, 2};
    // "ana b" occurs only in the shown text, not in the stored "Ana", and matches without regard
    // to case. Record 0 would match too, but the search starts at position 1, passes Luis and
    // stops at 2.
    EXPECT_EQ(f.state.search(f.model, records, 1, QStringLiteral("ana b"), 1, fs()),
              std::optional<size_t>(2));
}
