// Writes the screenshots of the grid widgets shown in docs/: a grouped grid with its group
// footers and footer, a grid whose region and seller columns merge equal neighbours, and the
// pivot with subtotals and grand totals.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/grid_screenshots docs

#include "GridDemoData.h"

#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/PivotGridView.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTreeView>

using namespace griddemo;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(folder);
    DataModel data = salesModel(40);

    BandedGridView grid;
    grid.setWindowTitle(QStringLiteral("Grid"));
    grid.resize(820, 560);
    GridState state = salesState();
    grid.setData(&data, state);
    grid.groupBy(Region);
    grid.toggleSort(Amount);
    grid.show();
    grid.treeView()->collapse(grid.treeView()->model()->index(1, 0));
    app.processEvents();
    grid.grab().save(QDir(folder).filePath(QStringLiteral("grid-grouped-footers.png")));

    BandedGridView merged;
    merged.setWindowTitle(QStringLiteral("Merged cells"));
    merged.resize(820, 560);
    merged.setData(&data, salesState());
    merged.groupBy(Category);
    merged.toggleSort(Region);
    merged.toggleSort(Seller, true);
    merged.setColumnMerging(Region, true);
    merged.setColumnMerging(Seller, true);
    merged.show();
    app.processEvents();
    merged.grab().save(QDir(folder).filePath(QStringLiteral("grid-merged-cells.png")));

    PivotSpec spec = salesPivot();
    PivotField date = pivotField(Day, PivotArea::Filter, 0);
    date.caption = QStringLiteral("Fecha");
    spec.fields.push_back(date);
    PivotGridView pivotView;
    pivotView.setWindowTitle(QStringLiteral("Pivot"));
    pivotView.resize(860, 380);
    pivotView.setData(&data, spec);
    pivotView.show();
    app.processEvents();
    pivotView.grab().save(QDir(folder).filePath(QStringLiteral("pivot-totals.png")));
    return 0;
}
