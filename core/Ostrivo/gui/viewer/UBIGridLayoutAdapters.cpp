#include "core/Ostrivo/gui/viewer/UBIGridLayoutAdapters.h"

namespace ostrivo {

namespace g = platform::grid;

class TBIGridStateColumn : public IBIGridColumn, private IBIGridColumnSummaries
{
public:
    TBIGridStateColumn(g::GridState &state, int index) : m_state(state), m_index(index) { }

    QString FieldName() const override { return col().fieldName; }
    QString Caption() const override { return col().caption; }
    bool Visible() const override { return col().visible; }
    void SetVisible(bool value) override { col().visible = value; }
    int Index() const override { return m_index; }
    int MinWidth() const override { return col().minWidth; }
    void SetMinWidth(int value) override { col().minWidth = value; }
    int BestFitMaxWidth() const override { return col().maxWidth; }
    void SetBestFitMaxWidth(int value) override { col().maxWidth = value; }
    int Width() const override { return col().width; }
    void SetWidth(int value) override { col().width = value; }
    int GroupIndex() const override { return col().groupIndex; }
    void SetGroupIndex(int value) override { col().groupIndex = value; }
    TdxSortOrder SortOrder() const override { return TdxSortOrder(int(col().sortOrder)); }
    void SetSortOrder(TdxSortOrder value) override { col().sortOrder = g::SortOrder(int(value)); }
    int BandIndex() const override { return col().bandIndex; }
    void SetBandIndex(int value) override { col().bandIndex = value; }
    // The view has one band of one row: a column's place in it is its place in the state.
    int ColIndex() const override { return m_index; }
    void SetColIndex(int value) override { col().bandColIndex = value; }
    int LineCount() const override { return col().bandLineCount; }
    void SetLineCount(int value) override { col().bandLineCount = value; }
    int RowIndex() const override { return col().bandRowIndex; }
    void SetRowIndex(int value) override { col().bandRowIndex = value; }
    IBIGridColumnSummaries &Summary() override { return *this; }
    const IBIGridColumnSummaries &Summary() const override { return *this; }

private:
    g::GridColumn &col() const { return m_state.columns.at(size_t(m_index)); }
    // Index 0 footer, 1 group footer, 2 group row: the order of SummaryPosition.
    TcxSummaryKind Kind(int index) const override
    {
        return TcxSummaryKind(int(col().summaries.at(size_t(index)).kind));
    }
    void SetKind(int index, TcxSummaryKind kind) override
    {
        col().summaries.at(size_t(index)).kind = g::SummaryKind(int(kind));
    }
    QString Format(int index) const override { return col().summaries.at(size_t(index)).format; }
    void SetFormat(int index, const QString &format) override
    {
        col().summaries.at(size_t(index)).format = format;
    }
    bool SortByGroupFooterSummary() const override { return col().sortByGroupFooterSummary; }
    void SetSortByGroupFooterSummary(bool value) override
    {
        col().sortByGroupFooterSummary = value;
    }
    bool SortByGroupSummary() const override { return col().sortByGroupSummary; }
    void SetSortByGroupSummary(bool value) override { col().sortByGroupSummary = value; }

    g::GridState &m_state;
    int m_index;
};

class TBIPivotSpecField : public IBIPivotField
{
public:
    TBIPivotSpecField(g::PivotSpec &spec, int index, QString name)
        : m_spec(spec), m_index(index), m_name(std::move(name))
    {
    }

    QString FieldName() const override { return m_name; }
    QString Caption() const override { return f().caption; }
    bool Visible() const override { return f().visible; }
    void SetVisible(bool value) override { f().visible = value; }
    int MinWidth() const override { return f().minWidth; }
    void SetMinWidth(int value) override { f().minWidth = value; }
    int Width() const override { return f().width; }
    void SetWidth(int value) override { f().width = value; }
    int GroupIndex() const override { return f().groupIndex; }
    void SetGroupIndex(int value) override { f().groupIndex = value; }
    TdxSortOrder SortOrder() const override { return TdxSortOrder(int(f().sortOrder)); }
    void SetSortOrder(TdxSortOrder value) override { f().sortOrder = g::SortOrder(int(value)); }
    TcxPivotGridFieldArea Area() const override { return TcxPivotGridFieldArea(int(f().area)); }
    void SetArea(TcxPivotGridFieldArea value) override { f().area = g::PivotArea(int(value)); }
    TcxPivotGridFieldAreas AllowedAreas() const override { return f().allowedAreas; }
    void SetAllowedAreas(TcxPivotGridFieldAreas value) override { f().allowedAreas = value; }
    int AreaIndex() const override { return f().areaIndex; }
    void SetAreaIndex(int value) override { f().areaIndex = value; }
    int CustomTotalCount() const override { return int(f().customTotals.size()); }
    TBIPivotCustomTotalValue CustomTotal(int index) const override
    {
        const auto &field = f();
        TBIPivotCustomTotalValue v;
        v.SummaryType = TBIPivotSummaryType(int(field.customTotals.at(size_t(index))));
        if (size_t(index) < field.customTotalFormats.size())
            v.DisplayFormat = field.customTotalFormats[size_t(index)];
        return v;
    }
    void ClearCustomTotals() override
    {
        f().customTotals.clear();
        f().customTotalFormats.clear();
    }
    int AddCustomTotal(TBIPivotSummaryType type) override
    {
        auto &field = f();
        field.customTotals.push_back(g::PivotSummaryType(int(type)));
        field.customTotalFormats.resize(field.customTotals.size());
        return int(field.customTotals.size()) - 1;
    }
    void SetCustomTotal(int index, const TBIPivotCustomTotalValue &value) override
    {
        auto &field = f();
        field.customTotals.at(size_t(index)) = g::PivotSummaryType(int(value.SummaryType));
        field.customTotalFormats.resize(field.customTotals.size());
        field.customTotalFormats[size_t(index)] = value.DisplayFormat;
    }
    TBIPivotSummaryType SummaryType() const override
    {
        return TBIPivotSummaryType(int(f().summaryType));
    }
    void SetSummaryType(TBIPivotSummaryType value) override
    {
        f().summaryType = g::PivotSummaryType(int(value));
    }
    TBIPivotSummaryVariation SummaryVariation() const override
    {
        return TBIPivotSummaryVariation(int(f().variation));
    }
    void SetSummaryVariation(TBIPivotSummaryVariation value) override
    {
        f().variation = g::SummaryVariation(int(value));
    }
    TBIPivotTotalsVisibility TotalsVisibility() const override
    {
        return TBIPivotTotalsVisibility(int(f().totals));
    }
    void SetTotalsVisibility(TBIPivotTotalsVisibility value) override
    {
        f().totals = g::TotalsVisibility(int(value));
    }

private:
    g::PivotField &f() const { return m_spec.fields.at(size_t(m_index)); }
    g::PivotSpec &m_spec;
    int m_index;
    QString m_name;
};

// The orders the casts above rely on.
static_assert(int(g::SortOrder::Descending) == soDescending);
static_assert(int(g::SummaryKind::Average) == skAverage);
static_assert(int(g::PivotArea::Data) == faData && int(g::PivotArea::Filter) == faFilter);
static_assert(int(g::PivotSummaryType::Custom) == stCustom);
static_assert(int(g::PivotSummaryType::VarianceP) == stVarianceP);
static_assert(int(g::SummaryVariation::PercentOfRow) == svPercentOfRow);
static_assert(int(g::TotalsVisibility::None) == tvNone);

TBIGridStateView::TBIGridStateView(g::GridState &state) : m_state(state)
{
    for (int i = 0; i < int(state.columns.size()); ++i)
        m_columns.push_back(std::make_unique<TBIGridStateColumn>(state, i));
}

TBIGridStateView::~TBIGridStateView() = default;

int TBIGridStateView::ColumnCount() const
{
    return int(m_columns.size());
}

IBIGridColumn *TBIGridStateView::Column(int index) const
{
    return m_columns.at(size_t(index)).get();
}

IBIGridColumn *TBIGridStateView::ColumnByName(const QString &fieldName) const
{
    const int i = m_state.find(fieldName);
    return i < 0 ? nullptr : m_columns[size_t(i)].get();
}

TBIPivotSpecView::TBIPivotSpecView(g::PivotSpec &spec, const std::vector<QString> &names)
    : m_spec(spec)
{
    for (int i = 0; i < int(spec.fields.size()); ++i)
        m_fields.push_back(std::make_unique<TBIPivotSpecField>(
            spec, i, size_t(i) < names.size() ? names[size_t(i)] : QString()));
}

TBIPivotSpecView::~TBIPivotSpecView() = default;

int TBIPivotSpecView::FieldCount() const
{
    return int(m_fields.size());
}

IBIPivotField *TBIPivotSpecView::Field(int index) const
{
    return m_fields.at(size_t(index)).get();
}

IBIPivotField *TBIPivotSpecView::FieldByName(const QString &fieldName) const
{
    for (const auto &f : m_fields)
        if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

} // namespace ostrivo
