#pragma once

// The stored layout values read from and applied to the banded grid's and the pivot grid's
// state. Both states already hold every value the stored layouts keep and their enums follow the
// stored orders, so these adapters only translate. They work on a state the caller owns (the
// view's state copied out, changed, and set back), so no widget is needed to save or load.

#include "core/Ostrivo/UBIGridLayoutTargets.h"
#include "platform/grid/data/GridState.h"
#include "platform/grid/data/Pivot.h"

#include <memory>
#include <vector>

namespace ostrivo {

class TBIGridStateColumn;
class TBIPivotSpecField;

// The columns of a GridState, in its order. Valid while the state keeps its columns.
class TBIGridStateView : public IBIGridView
{
public:
    explicit TBIGridStateView(platform::grid::GridState &state);
    ~TBIGridStateView() override;
    int ColumnCount() const override;
    IBIGridColumn *Column(int index) const override;
    // The column bound to the field (ignoring case), or null.
    IBIGridColumn *ColumnByName(const QString &fieldName) const;

private:
    platform::grid::GridState &m_state;
    std::vector<std::unique_ptr<TBIGridStateColumn>> m_columns;
};

// The fields of a PivotSpec over a model (the model names the fields), in the PivotSpec's order.
class TBIPivotSpecView : public IBIPivotView
{
public:
    // names[i] names spec.fields[i] (the viewer binds fields by name before any row is read).
    TBIPivotSpecView(platform::grid::PivotSpec &spec, const std::vector<QString> &names);
    ~TBIPivotSpecView() override;
    int FieldCount() const override;
    IBIPivotField *Field(int index) const override;
    // PivotGetFieldByName: the field bound to that name, ignoring case, or null.
    IBIPivotField *FieldByName(const QString &fieldName) const;

private:
    platform::grid::PivotSpec &m_spec;
    std::vector<std::unique_ptr<TBIPivotSpecField>> m_fields;
};

// Moves the entry at `from` to `to`, the others keeping their order.
template<typename T>
void MoveToIndex(std::vector<T> &items, int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= int(items.size()) || to >= int(items.size()))
        return;
    T item = std::move(items[size_t(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(item));
}

} // namespace ostrivo
