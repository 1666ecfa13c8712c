#pragma once

// The pivot grid view: the fields of each area listed above a table whose left columns hold the
// row fields' values and whose other columns hold one cell per column value and data field,
// with subtotal and grand-total lines in bold. Double-clicking a value (or its total) collapses
// or expands it. The figures come from the headless PivotResult.

// moc cannot read the C++20 library headers below; it needs none of their names.
#ifndef Q_MOC_RUN
#include "platform/grid/data/Pivot.h"
#include "platform/rtl/FormatSettings.h"
#endif

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QTableView;

namespace platform::grid {

class PivotTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setResult(PivotResult *result, const platform::rtl::FormatSettings *fs);
    void reset();
    int headerColumns() const;
    // The line and data field of a data column; the line of a row.
    int columnLine(int column) const;
    int dataFieldOf(int column) const;
    // The header text of a line: its values joined by " / ", or "<value> Total", "Grand Total".
    QString lineText(PivotAxis axis, int line) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    PivotResult *m_result = nullptr;
    const platform::rtl::FormatSettings *m_fs = nullptr;
};

class PivotGridView : public QWidget
{
    Q_OBJECT
public:
    explicit PivotGridView(QWidget *parent = nullptr);
    ~PivotGridView() override;

    // Borrows the data; computes the pivot of `spec` over it.
    void setData(const DataModel *data, const PivotSpec &spec);
    const PivotSpec &spec() const { return m_spec; }
    const PivotResult *result() const { return m_result.get(); }
    void setFormatSettings(const platform::rtl::FormatSettings &fs);
    // Sums again, after the model got more rows (a further fetched page).
    void reload() { recompute(); }

    void expandAll(bool expanded);
    // Collapses or expands the value of a row line at a row field's level (-1: the line's own
    // value; on a total line, the value whose total it is).
    void toggleRow(int line, int level = -1);
    void toggleColumn(int line);

    // Moves a field (index into spec().fields) to an area at a place (-1: the end); nothing
    // happens when the field's allowed areas leave that one out.
    void moveField(int field, PivotArea area, int index = -1);
    // Shows only the rows whose value of the field is one of `values` (nullopt: all).
    void setShownValues(int field, std::optional<std::vector<Variant>> values);
    // The value list of a field, a check box per value: unticking hides that value's rows.
    // A click on a field's chip opens it.
    QWidget *showFieldFilter(int field);
    // The customisation window: every field with a check box for taking part (a hidden field
    // leaves its area and its filter).
    QWidget *showCustomization();

    QTableView *tableView() const { return m_table; }
    PivotTableModel *tableModel() const { return m_model; }
    // The strip of one area, holding a chip per field; drag a chip onto another strip to move
    // the field there.
    QWidget *areaBox(PivotArea area) const { return m_areaBox[int(area)]; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recompute();
    void updateAreas();
    std::vector<int> fieldsOf(PivotArea area) const;

    const DataModel *m_data = nullptr;
    PivotSpec m_spec;
    std::unique_ptr<PivotResult> m_result;
    platform::rtl::FormatSettings m_fs;
    QWidget *m_areaBox[4] = {};
    QHBoxLayout *m_areaLayout[4] = {};
    int m_dragField = -1;
    QWidget *m_filterPopup = nullptr;
    QWidget *m_customization = nullptr;
    QTableView *m_table = nullptr;
    PivotTableModel *m_model = nullptr;
};

} // namespace platform::grid
