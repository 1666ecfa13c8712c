#pragma once

// The banded grid view: a group-by box above the grid (drag a column header into it to group),
// group rows that expand and collapse, sorting by a header click, the group footers and the
// footer with their summaries, even and odd row colours, a no-data text, incremental search by
// typing in the focused column, and multi-selection. The logic lives in GridState and the
// grouping engine; this is the widget layer over them.

// moc cannot read the C++20 library headers below; it needs none of their names.
#ifndef Q_MOC_RUN
#include "platform/grid/data/GridState.h"
#endif

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QTreeView;

namespace platform::grid {

class GroupedGridModel;
class GridHeader;
class GridTree;
class GridFooterBar;

class BandedGridView : public QWidget
{
    Q_OBJECT
public:
    explicit BandedGridView(QWidget *parent = nullptr);
    ~BandedGridView() override;

    // Borrows the data; the state is the view's own copy.
    void setData(const DataModel *data, const GridState &state);
    const GridState &state() const { return m_state; }
    void setState(const GridState &state);
    void setFormatSettings(const platform::rtl::FormatSettings &fs);
    // Groups and sums again, after the model got more rows (a further fetched page).
    void reload() { refresh(); }

    void setNoDataText(const QString &text);
    QString noDataText() const;
    void setRowColors(const QColor &even, const QColor &odd);
    void setGroupByBoxVisible(bool visible);
    void setFooterVisible(bool visible);
    bool footerVisible() const { return m_state.footerVisible; }

    // Only records the filter accepts are shown (the chunked export's window); none: all.
    void setRecordFilter(std::function<bool(int64_t record)> filter);
    // Runs after every summary calculation; fills summaries of kind None.
    void setAfterSummary(std::function<void(GroupingResult &)> hook);

    void setColumnVisible(int stateColumn, bool visible);
    // Cell merging of a column (GridColumn::cellMerging).
    void setColumnMerging(int stateColumn, bool merging);
    // The customisation window: the columns with a check box each for showing them. It stays
    // open beside the grid (owned by the view) until closed.
    QWidget *showCustomization();

    void groupBy(int stateColumn, int level = -1);
    void ungroup(int stateColumn);
    void toggleSort(int stateColumn, bool add = false);
    void expandAll(bool expanded);
    // Width of a column to fit its caption and the texts of the shown rows (up to MaxWidth).
    void bestFit(int stateColumn);

    // Records of the selected data rows, in display order; the focused one (-1 when none).
    std::vector<int64_t> selectedRecords() const;
    int64_t focusedRecord() const;
    QString searchText() const;

    enum class ExportFormat { Csv, Html, Text, Xls, Xlsx };
    // Writes the view as shown (the groups' expanded state unless options.expandAll), or only
    // the selected data rows; answers the files written (XLS splits large views into parts);
    // throws EGridError when a file cannot be written.
    QStringList exportTo(const QString &path, ExportFormat format,
                         const struct GridExportOptions &options, bool selectedOnly = false);

    QTreeView *treeView() const;
    QWidget *groupByBox() const { return m_groupBox; }
    GroupedGridModel *gridModel() const { return m_model; }
    // The footer's text under a state column.
    QString footerText(int stateColumn) const;

signals:
    void layoutChanged();

private:
    friend class GridHeader;
    friend class GridTree;
    void refresh();
    void rebuildGroupBox();
    void syncWidths();
    QString groupKey(const GroupingResult &result, int node) const;
    bool dropOnGroupBox(int section, const QPoint &globalPos);
    void search(const QString &text, bool next);

    GridState m_state;
    const DataModel *m_data = nullptr;
    platform::rtl::FormatSettings m_fs;
    GroupedGridModel *m_model = nullptr;
    GridTree *m_tree = nullptr;
    GridHeader *m_header = nullptr;
    GridFooterBar *m_footer = nullptr;
    QWidget *m_groupBox = nullptr;
    QHBoxLayout *m_groupLayout = nullptr;
    QLabel *m_groupHint = nullptr;
    QString m_search;
    QWidget *m_customization = nullptr;
};

} // namespace platform::grid
