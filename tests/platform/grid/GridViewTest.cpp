// The grid and pivot widgets driven by QTest under the offscreen platform: grouping by dragging
// a header into the group-by box, expanding and collapsing, sorting by a header click,
// incremental search, multi-selection, the footer, and the pivot's totals and collapsing.

#include "GridDemoData.h"

#include "platform/grid/data/GridExport.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"
#include "platform/grid/view/PivotGridView.h"
#include "platform/rtl/NumberText.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

using namespace griddemo;

namespace {

// One application for the whole run, ended before static destruction.
class QtApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "grid_view_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
[[maybe_unused]] ::testing::Environment *const qtApp
    = ::testing::AddGlobalTestEnvironment(new QtApp);

class GridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(900, 500);
        view.setData(&data, salesState());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPoint headerCenter(int stateColumn)
    {
        QHeaderView *h = view.treeView()->header();
        const int s = view.gridModel()->modelColumnOf(stateColumn);
        return QPoint(h->sectionViewportPosition(s) + h->sectionSize(s) / 2, h->height() / 2);
    }
    // Presses on a header and releases over the group-by box at `boxX`.
    void dragHeaderToGroupBox(int stateColumn, int boxX)
    {
        QHeaderView *h = view.treeView()->header();
        const QPoint from = headerCenter(stateColumn);
        const QPoint target = h->viewport()->mapFromGlobal(
            view.groupByBox()->mapToGlobal(QPoint(boxX, view.groupByBox()->height() / 2)));
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(h->viewport(), target);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, target);
    }
    // Typed characters, accented ones included (QTest's key tables are ASCII only).
    static void type(QWidget *w, const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress,
                            c.isLetter() && c.unicode() < 128 ? c.toUpper().unicode() : 0,
                            Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }
    int64_t recordAt(const QModelIndex &i)
    {
        return view.gridModel()->data(i, GroupedGridModel::RecordRole).toLongLong();
    }

    DataModel data = salesModel();
    BandedGridView view;
};

} // namespace

TEST_F(GridViewTest, DraggingHeadersIntoTheGroupByBoxGroupsAtTheDropPlace)
{
    dragHeaderToGroupBox(Seller, 400);
    EXPECT_EQ(view.state().columns[Seller].groupIndex, 0);
    // The grouped column leaves the header; the top rows are the sellers' groups.
    EXPECT_EQ(view.gridModel()->modelColumnOf(Seller), -1);
    const QModelIndex first = view.gridModel()->index(0, 0);
    EXPECT_EQ(view.gridModel()->data(first, GroupedGridModel::KindRole).toInt(),
              int(ViewRowKind::Group));
    EXPECT_TRUE(view.gridModel()->data(first).toString().startsWith(
        QString::fromUtf8("Vendedor : Ana Benítez  (")));
    // Dropped left of the seller chip, region becomes the outer level.
    dragHeaderToGroupBox(Region, 2);
    EXPECT_EQ(view.state().columns[Region].groupIndex, 0);
    EXPECT_EQ(view.state().columns[Seller].groupIndex, 1);
    QStringList chips;
    for (QToolButton *b : view.groupByBox()->findChildren<QToolButton *>())
        if (b->isVisible())
            chips << b->objectName();
    EXPECT_EQ(chips.size(), 2);
    EXPECT_TRUE(view.gridModel()
                    ->data(view.gridModel()->index(0, 0))
                    .toString()
                    .startsWith(QStringLiteral("Región : Central")));
    // A release inside the header is no grouping.
    QHeaderView *h = view.treeView()->header();
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, headerCenter(Category));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, headerCenter(Category) + QPoint(30, 0));
    EXPECT_EQ(view.state().columns[Category].groupIndex, -1);
}

TEST_F(GridViewTest, GroupsExpandAndCollapseByButtonAndKeys)
{
    view.groupBy(Region);
    QTreeView *tree = view.treeView();
    const QModelIndex first = view.gridModel()->index(0, 0);
    EXPECT_TRUE(tree->isExpanded(first));
    view.expandAll(false);
    EXPECT_FALSE(tree->isExpanded(first));
    tree->setFocus();
    tree->setCurrentIndex(first);
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(tree->isExpanded(first));
    // The group's last child is its footer with the group-footer sums.
    const int children = view.gridModel()->rowCount(first);
    const QModelIndex footer = view.gridModel()->index(children - 1, 0, first);
    EXPECT_EQ(view.gridModel()->data(footer, GroupedGridModel::KindRole).toInt(),
              int(ViewRowKind::GroupFooter));
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_FALSE(tree->isExpanded(first));
    view.expandAll(true);
    EXPECT_TRUE(tree->isExpanded(view.gridModel()->index(2, 0)));
    // A closed group stays closed when the rows are sorted again.
    tree->collapse(view.gridModel()->index(1, 0));
    view.toggleSort(Amount);
    EXPECT_FALSE(tree->isExpanded(view.gridModel()->index(1, 0)));
    EXPECT_TRUE(tree->isExpanded(view.gridModel()->index(0, 0)));
}

TEST_F(GridViewTest, HeaderClicksSortAscendingThenDescending)
{
    QHeaderView *h = view.treeView()->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, headerCenter(Amount));
    EXPECT_EQ(view.state().columns[Amount].sortOrder, SortOrder::Ascending);
    auto amounts = [&] {
        std::vector<double> out;
        for (int r = 0; r < view.gridModel()->rowCount(); ++r)
            out.push_back(data.column(Amount).realAt(recordAt(view.gridModel()->index(r, 0))));
        return out;
    };
    std::vector<double> a = amounts();
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(view.gridModel()
                    ->headerData(view.gridModel()->modelColumnOf(Amount), Qt::Horizontal)
                    .toString()
                    .endsWith(QStringLiteral("\u25B2")));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, headerCenter(Amount));
    EXPECT_EQ(view.state().columns[Amount].sortOrder, SortOrder::Descending);
    a = amounts();
    EXPECT_TRUE(std::is_sorted(a.rbegin(), a.rend()));
    // Sorting another column drops the first one's order.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, headerCenter(Qty));
    EXPECT_EQ(view.state().columns[Amount].sortOrder, SortOrder::None);
}

TEST_F(GridViewTest, TypingSearchesTheFocusedColumnIncrementally)
{
    QTreeView *tree = view.treeView();
    tree->setFocus();
    tree->setCurrentIndex(view.gridModel()->index(0, view.gridModel()->modelColumnOf(Seller)));
    type(tree, QStringLiteral("ma"));
    EXPECT_EQ(view.searchText(), QStringLiteral("ma"));
    const int64_t first = view.focusedRecord();
    ASSERT_GE(first, 0);
    EXPECT_TRUE(data.value(first, Seller).toString().startsWith(QStringLiteral("Ma")));
    type(tree, QString::fromUtf8("rí"));
    EXPECT_EQ(data.value(view.focusedRecord(), Seller).toString(),
              QString::fromUtf8("María Duarte"));
    // A letter that matches nothing leaves the search and the focus as they were.
    const int64_t focused = view.focusedRecord();
    type(tree, QStringLiteral("z"));
    EXPECT_EQ(view.searchText(), QString::fromUtf8("marí"));
    EXPECT_EQ(view.focusedRecord(), focused);
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_TRUE(view.searchText().isEmpty());
}

TEST_F(GridViewTest, ControlClicksSelectSeveralRows)
{
    QTreeView *tree = view.treeView();
    auto clickRow = [&](int row, Qt::KeyboardModifiers mods) {
        const QRect r = tree->visualRect(view.gridModel()->index(row, 1));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, r.center());
    };
    clickRow(1, {});
    clickRow(3, Qt::ControlModifier);
    clickRow(4, Qt::ControlModifier);
    const std::vector<int64_t> sel = view.selectedRecords();
    ASSERT_EQ(sel.size(), 3u);
    EXPECT_EQ(sel[0], recordAt(view.gridModel()->index(1, 0)));
    EXPECT_EQ(sel[2], recordAt(view.gridModel()->index(4, 0)));
    clickRow(2, {});
    EXPECT_EQ(view.selectedRecords().size(), 1u);
}

TEST_F(GridViewTest, FooterShowsTheSummariesWithTheirFormats)
{
    double sum = 0;
    int64_t qty = 0;
    for (int64_t r = 0; r < data.rowCount(); ++r) {
        sum += data.column(Amount).realAt(r);
        qty += data.column(Qty).intAt(r);
    }
    const auto &fs = platform::rtl::FormatSettings::defaults();
    EXPECT_EQ(view.footerText(Amount),
              platform::rtl::FormatFloat(QStringLiteral(",0.00"), sum, fs));
    EXPECT_EQ(view.footerText(Qty),
              platform::rtl::FormatFloat(QStringLiteral(",0"), double(qty), fs));
    EXPECT_EQ(view.footerText(Seller), QStringLiteral("60 registros"));
    EXPECT_TRUE(view.footerText(Day).isEmpty());
    GridState autoWidth = view.state();
    autoWidth.columnAutoWidth = true;
    view.setState(autoWidth);
    QHeaderView *h = view.treeView()->header();
    EXPECT_EQ(h->length(), view.treeView()->viewport()->width());
    autoWidth.columnAutoWidth = false;
    view.setState(autoWidth);
    view.bestFit(Seller);
    EXPECT_LT(view.state().columns[Seller].width, 150);
    EXPECT_GE(view.state().columns[Seller].width,
              view.treeView()->fontMetrics().horizontalAdvance(QString::fromUtf8("Pedro Ramírez")));
}

TEST_F(GridViewTest, SelectedRowsAndCollapsedGroupsExportAsShown)
{
    view.groupBy(Region);
    QTreeView *tree = view.treeView();
    const QModelIndex central = view.gridModel()->index(0, 0);
    tree->collapse(view.gridModel()->index(1, 0)); // Norte closed
    // Two rows of the Central group, picked with Ctrl.
    const QRect a = tree->visualRect(view.gridModel()->index(0, 1, central));
    const QRect b = tree->visualRect(view.gridModel()->index(2, 1, central));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, a.center());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, b.center());
    ASSERT_EQ(view.selectedRecords().size(), 2u);

    QTemporaryDir dir;
    GridExportOptions o;
    o.expandAll = false;
    const QString shown = dir.filePath(QStringLiteral("shown.csv"));
    view.exportTo(shown, BandedGridView::ExportFormat::Csv, o);
    QFile f(shown);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    int norteLine = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("Región : Norte")))
            norteLine = i;
    ASSERT_GT(norteLine, 0);
    EXPECT_TRUE(lines[norteLine + 1].startsWith(QStringLiteral("Región : Sur"))); // Norte closed

    const QString selected = dir.filePath(QStringLiteral("selected.txt"));
    view.exportTo(selected, BandedGridView::ExportFormat::Text, {}, true);
    QFile g(selected);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QStringList sel
        = QString::fromUtf8(g.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Header, the Central group, its two rows, its footer and the footer.
    ASSERT_EQ(sel.size(), 6);
    EXPECT_TRUE(sel[1].startsWith(QStringLiteral("Región : Central  (")));
    EXPECT_TRUE(sel[5].contains(QStringLiteral("2 registros")));
}

TEST_F(GridViewTest, CustomizationChecksShowAndHideColumns)
{
    QWidget *form = view.showCustomization();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    auto *list = form->findChild<QListWidget *>(QStringLiteral("columns"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(Day)->text(), QStringLiteral("Fecha"));
    // A click on the check box of "Fecha" hides the column.
    const QRect r = list->visualItemRect(list->item(Day));
    const QPoint box(r.left() + list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 4,
                     r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(view.state().columns[Day].visible);
    EXPECT_EQ(view.gridModel()->modelColumnOf(Day), -1);
    list->item(Day)->setCheckState(Qt::Checked);
    EXPECT_TRUE(view.state().columns[Day].visible);
    EXPECT_GE(view.gridModel()->modelColumnOf(Day), 0);
}

TEST_F(GridViewTest, RecordFilterAndAfterSummaryHookReachTheShownRows)
{
    // A kind-None footer on Cantidad filled by the hook from the other footers, as calculated
    // columns are.
    GridState s = view.state();
    s.columns[Qty].summaries[0] = {SummaryKind::None, QStringLiteral("0.00")};
    view.setState(s);
    const int amount = view.state().itemOf(data, Amount, SummaryPosition::Footer);
    const int qty = view.state().itemOf(data, Qty, SummaryPosition::Footer);
    view.setAfterSummary([=](GroupingResult &g) {
        g.setFooterSummary(qty, Variant(g.footerSummary(amount).toDouble() / 100));
    });
    view.setRecordFilter([](int64_t r) { return r < 10; });
    EXPECT_EQ(view.gridModel()->rowCount(), 10);
    EXPECT_EQ(view.footerText(Seller), QStringLiteral("10 registros"));
    double sum = 0;
    for (int64_t r = 0; r < 10; ++r)
        sum += data.column(Amount).realAt(r);
    EXPECT_EQ(view.footerText(Qty),
              platform::rtl::FormatFloat(QStringLiteral("0.00"), sum / 100,
                                         platform::rtl::FormatSettings::defaults()));
    view.setRecordFilter({});
    EXPECT_EQ(view.gridModel()->rowCount(), 60);
    // A further page of rows shows after reload.
    data.column(Region).appendText("Sur");
    data.column(Seller).appendText("Nuevo");
    data.column(Category).appendText("Bebidas");
    data.column(Day).appendReal(46373);
    data.column(Amount).appendReal(1);
    data.column(Qty).appendInt(1);
    view.reload();
    EXPECT_EQ(view.gridModel()->rowCount(), 61);
}

TEST_F(GridViewTest, GroupSummariesAlignWithTheirColumnsOnRequest)
{
    GridState s = view.state();
    s.groupSummaryLayout = GroupSummaryLayout::AlignWithColumns;
    s.groupBy(Region);
    view.setState(s);
    const QModelIndex group = view.gridModel()->index(0, 0);
    EXPECT_EQ(view.gridModel()->data(group).toString(), QStringLiteral("Región : Central"));
    EXPECT_FALSE(view.treeView()->isFirstColumnSpanned(0, {}));
    const QString sum
        = view.gridModel()
              ->data(view.gridModel()->index(0, view.gridModel()->modelColumnOf(Amount)))
              .toString();
    double expected = 0;
    for (int64_t r = 0; r < data.rowCount(); ++r)
        if (data.value(r, Region).toString() == QStringLiteral("Central"))
            expected += data.column(Amount).realAt(r);
    EXPECT_EQ(sum,
              platform::rtl::FormatFloat(QStringLiteral(",0.00"), expected,
                                         platform::rtl::FormatSettings::defaults()));
}

TEST_F(GridViewTest, AlwaysVisibleGroupFootersStayUnderClosedGroups)
{
    GridState s = view.state();
    s.groupFooters = GroupFooterMode::AlwaysVisible;
    s.groupBy(Region);
    view.setState(s);
    GroupedGridModel *m = view.gridModel();
    // Central, its footer, Norte, its footer, Sur, its footer.
    ASSERT_EQ(m->rowCount(), 6);
    EXPECT_EQ(m->data(m->index(1, 0), GroupedGridModel::KindRole).toInt(),
              int(ViewRowKind::GroupFooter));
    EXPECT_EQ(m->parent(m->index(1, 0)), QModelIndex());
    view.expandAll(false);
    const QRect footer = view.treeView()->visualRect(m->index(1, m->modelColumnOf(Amount)));
    EXPECT_TRUE(footer.isValid()); // shown although its group is closed
    EXPECT_EQ(m->data(m->index(1, m->modelColumnOf(Amount))).toString(),
              m->data(m->index(0, 0)).toString().section(QLatin1Char('('), 1).chopped(1));
    // The rows of Central sit under its group row, without a footer among them.
    const QModelIndex central = m->index(0, 0);
    EXPECT_EQ(m->rowCount(central), int(view.gridModel()->result()->node(0).count));
    EXPECT_EQ(m->parent(m->index(0, 0, central)), central);
}

TEST_F(GridViewTest, MergedColumnDrawsEachRunOfEqualValuesAsOneCell)
{
    view.toggleSort(Region);
    view.setColumnMerging(Region, true);
    GroupedGridModel *m = view.gridModel();
    const int col = m->modelColumnOf(Region);
    // The spans: one run per region, as long as its rows.
    std::vector<int> runs;
    for (int r = 0; r < m->rowCount(); ++r) {
        const int span = m->data(m->index(r, col), GroupedGridModel::MergeSpanRole).toInt();
        if (span > 0)
            runs.push_back(span);
        else
            EXPECT_EQ(m->data(m->index(r - 1, col)).toString(), m->data(m->index(r, col)).toString());
    }
    std::map<QString, int> perRegion;
    for (int r = 0; r < m->rowCount(); ++r)
        ++perRegion[m->data(m->index(r, col)).toString()];
    ASSERT_EQ(runs.size(), perRegion.size());
    EXPECT_EQ(runs[0], perRegion.begin()->second);
    EXPECT_EQ(m->data(m->index(0, m->modelColumnOf(Seller)), GroupedGridModel::MergeSpanRole).toInt(), 1);

    // Painted: the run's first rows are the first row's plain background (the text stands once,
    // in the middle of the run); an unmerged column keeps its own texts.
    QTreeView *tree = view.treeView();
    tree->clearSelection();
    tree->setCurrentIndex({});
    const QImage shot = tree->viewport()->grab().toImage();
    auto plain = [&](const QRect &r) {
        const QRgb first = shot.pixel(r.left() + 1, r.top() + 1);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixel(x, y) != first)
                    return false;
        return true;
    };
    const int dpr = int(shot.devicePixelRatio());
    auto cell = [&](int row, int column) {
        const QRect r = tree->visualRect(m->index(row, column));
        return QRect(r.topLeft() * dpr, r.size() * dpr).adjusted(1, 1, -2, -2);
    };
    ASSERT_GT(runs[0], 4);
    EXPECT_TRUE(plain(cell(0, col)));
    EXPECT_TRUE(plain(cell(1, col)));
    EXPECT_EQ(shot.pixel(cell(1, col).topLeft()), shot.pixel(cell(0, col).topLeft()));
    const int middle = runs[0] / 2;
    if (tree->visualRect(m->index(middle, col)).bottom() < tree->viewport()->height()) {
        const QRect c = cell(middle - 1, col).united(cell(middle, col));
        EXPECT_FALSE(plain(c)) << "the run's text";
    }
    EXPECT_FALSE(plain(cell(1, m->modelColumnOf(Seller))));

    view.setColumnMerging(Region, false);
    EXPECT_EQ(m->data(m->index(1, col), GroupedGridModel::MergeSpanRole).toInt(), 1);
}

TEST(GroupedGridModel, PassesQtsModelChecksInEveryFooterMode)
{
    DataModel data = salesModel(40);
    for (GroupFooterMode mode : {GroupFooterMode::Hidden, GroupFooterMode::VisibleWhenExpanded,
                                 GroupFooterMode::AlwaysVisible}) {
        for (int levels = 0; levels <= 2; ++levels) {
            GridState state = salesState();
            state.groupFooters = mode;
            if (levels > 0)
                state.groupBy(Region);
            if (levels > 1)
                state.groupBy(Category);
            const auto &fs = platform::rtl::FormatSettings::defaults();
            GroupedGridModel model;
            QAbstractItemModelTester tester(&model,
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
            model.setSource(&data, &state, &fs);
            // Every row reachable from the top, every index's parent leads back to it.
            int rows = 0;
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                for (int r = 0; r < model.rowCount(parent); ++r) {
                    const QModelIndex i = model.index(r, 0, parent);
                    ASSERT_EQ(model.parent(i), parent);
                    ++rows;
                    walk(i);
                }
            };
            walk({});
            const int groups = int(model.result()->nodes().size());
            EXPECT_EQ(rows,
                      40 + groups * (1 + (mode == GroupFooterMode::Hidden || levels == 0 ? 0 : 1)))
                << int(mode) << " " << levels;
        }
    }
}

TEST(GridViewEmpty, NoDataTextIsTheDefault)
{
    DataModel empty = salesModel(0);
    BandedGridView view;
    view.setData(&empty, salesState());
    EXPECT_EQ(view.noDataText(), QString::fromUtf8("Ningún dato para exhibir"));
    EXPECT_EQ(view.gridModel()->rowCount(), 0);
    EXPECT_EQ(view.footerText(Seller), QStringLiteral("0 registros"));
}

TEST(PivotGridView, TotalsAndCollapsingByDoubleClick)
{
    DataModel data = salesModel();
    const PivotSpec spec = salesPivot();
    PivotGridView view;
    view.resize(900, 500);
    view.setData(&data, spec);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PivotTableModel *m = view.tableModel();
    // 3 regions x (2 sellers + total) + grand total; 2 header columns + 4 categories + total.
    ASSERT_EQ(m->rowCount(), 10);
    ASSERT_EQ(m->columnCount(), 7);
    EXPECT_EQ(m->data(m->index(9, 0)).toString(), QStringLiteral("Grand Total"));
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), QStringLiteral("Central Total"));
    EXPECT_EQ(m->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Grand Total"));
    double sum = 0;
    for (int64_t r = 0; r < data.rowCount(); ++r)
        sum += data.column(Amount).realAt(r);
    EXPECT_EQ(m->data(m->index(9, 6)).toString(),
              platform::rtl::FormatFloat(QStringLiteral(",0.00"), sum,
                                         platform::rtl::FormatSettings::defaults()));

    QTableView *t = view.tableView();
    const QRect cell = t->visualRect(m->index(0, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(m->rowCount(), 8); // Central collapsed into one line
    EXPECT_TRUE(m->data(m->index(0, 0)).toString().startsWith(QStringLiteral("+ Central")));
    view.expandAll(false);
    EXPECT_EQ(m->rowCount(), 4);
    view.expandAll(true);
    EXPECT_EQ(m->rowCount(), 10);
}

TEST(PivotGridView, DraggingAFieldChipMovesItToAnotherArea)
{
    DataModel data = salesModel();
    PivotGridView view;
    view.resize(1000, 500);
    view.setData(&data, salesPivot());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Seller (field 1) from the rows to the filter area.
    auto chip = [&](int field) -> QWidget * {
        for (QWidget *w : view.findChildren<QWidget *>(QStringLiteral("field_%1").arg(field)))
            if (w->isVisible())
                return w; // chips of an earlier layout wait hidden for deletion
        return nullptr;
    };
    QWidget *seller = chip(1);
    ASSERT_NE(seller, nullptr);
    QWidget *filter = view.areaBox(PivotArea::Filter);
    const QPoint drop = seller->mapFromGlobal(
        filter->mapToGlobal(QPoint(filter->width() - 5, filter->height() / 2)));
    QTest::mousePress(seller, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(seller, Qt::LeftButton, {}, drop);
    EXPECT_EQ(view.spec().fields[1].area, PivotArea::Filter);
    EXPECT_EQ(view.tableModel()->rowCount(), 4); // three regions and the grand total
    // A field not allowed in the data area stays where it is.
    PivotSpec limited = view.spec();
    limited.fields[1].allowedAreas
        = (1u << unsigned(PivotArea::Row)) | (1u << unsigned(PivotArea::Filter));
    view.setData(&data, limited);
    view.moveField(1, PivotArea::Data);
    EXPECT_EQ(view.spec().fields[1].area, PivotArea::Filter);
    view.moveField(1, PivotArea::Row, 1);
    EXPECT_EQ(view.spec().fields[1].area, PivotArea::Row);
    view.moveField(1, PivotArea::Filter);
    // Category (field 2) dropped in the rows left of Region: it becomes the outer row field.
    QWidget *category = chip(2);
    QWidget *rows = view.areaBox(PivotArea::Row);
    QWidget *region = chip(0);
    ASSERT_TRUE(category && region);
    const QPoint left = category->mapFromGlobal(region->mapToGlobal(QPoint(1, 5)));
    QTest::mousePress(category, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(category, Qt::LeftButton, {}, left);
    (void)rows;
    EXPECT_EQ(view.spec().fields[2].area, PivotArea::Row);
    EXPECT_EQ(view.spec().fields[2].areaIndex, 0);
    EXPECT_EQ(view.spec().fields[0].areaIndex, 1);
    EXPECT_EQ(view.tableModel()->headerData(0, Qt::Horizontal).toString(),
              QString::fromUtf8("Categoría"));
    // A click on the region chip opens its values; unticking Central leaves its rows out.
    QWidget *regionChip = chip(0);
    QTest::mouseClick(regionChip, Qt::LeftButton, {}, QPoint(5, 5));
    auto *values = view.findChild<QListWidget *>(QStringLiteral("values"));
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->count(), 3);
    EXPECT_EQ(values->item(0)->text(), QStringLiteral("Central"));
    const int64_t all = view.result()->recordCount();
    values->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_LT(view.result()->recordCount(), all);
    values->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(view.result()->recordCount(), all);
    EXPECT_FALSE(view.spec().fields[0].shownValues.has_value());
    // The customisation window hides and shows fields.
    QWidget *form = view.showCustomization();
    auto *fields = form->findChild<QListWidget *>(QStringLiteral("fields"));
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->count(), 4);
    fields->item(2)->setCheckState(Qt::Unchecked); // Categoría leaves the rows
    EXPECT_FALSE(view.spec().fields[2].visible);
    EXPECT_EQ(view.result()->rowFields().size(), 1u);
    fields->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(view.result()->rowFields().size(), 2u);
    // Only two regions shown through the filter.
    view.setShownValues(
        0, std::vector<Variant> {Variant(QStringLiteral("Norte")), Variant(QStringLiteral("Sur"))});
    int64_t central = 0;
    for (int64_t r = 0; r < data.rowCount(); ++r)
        central += data.value(r, Region).toString() == QStringLiteral("Central");
    EXPECT_EQ(view.result()->recordCount(), data.rowCount() - central);
}
