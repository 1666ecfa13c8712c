/*
 * Builds one repeatable set of sales data in three matching pieces: salesModel fills the rows,
 * salesState describes the grid columns over them, and salesPivot describes a cross table. The
 * pieces are tied together by column position: the Col values index the model's columns, the
 * state's columns and the pivot fields, so the order must be the same in all of them. The rows
 * come from a small generator with a fixed start value, so the same row count gives the same data
 * on each call.
 */
#pragma once

// A small sales table for the widget tests and the screenshots: regions, sellers, categories,
// dates, amounts and quantities from a fixed sequence.

#include "platform/grid/data/GridState.h"
#include "platform/grid/data/Pivot.h"
#include "platform/rtl/DateTimeUtils.h"

namespace griddemo {

using namespace platform::grid;

// The order must match the addColumn calls and the fields array in salesState; a new column has to
// be added in the same place in all three.
enum Col { Region, Seller, Category, Day, Amount, Qty };

inline DataModel salesModel(int rows = 60)
{
    DataModel m;
    m.addColumn(QStringLiteral("REGION"), ColumnKind::Text);
    m.addColumn(QStringLiteral("VENDEDOR"), ColumnKind::Text);
    m.addColumn(QStringLiteral("CATEGORIA"), ColumnKind::Text);
    m.addColumn(QStringLiteral("FECHA"), ColumnKind::DateTime);
    m.addColumn(QStringLiteral("IMPORTE"), ColumnKind::Float);
    m.addColumn(QStringLiteral("CANTIDAD"), ColumnKind::Integer);
    const char *regions[] = {"Central", "Norte", "Sur"};
    const char *sellers[] = {"Ana Benítez",   "Marcos Gómez", "Lucía Ortiz",
                             "Pedro Ramírez", "María Duarte", "Jorge Acosta"};
    const char *cats[] = {"Bebidas", "Limpieza", "Almacén", "Lácteos"};
    // The generator lives inside the call and relies on unsigned wrap-around, which is well
    // defined. Adding, removing or moving a draw changes all values after it.
    uint32_t x = 7;
    auto next = [&](uint32_t n) {
        x = x * 1103515245u + 12345u;
        // The high bits are used because the low bits of such a generator repeat after short
        // cycles. n must not be zero.
        return (x >> 16) % n;
    };
    for (int i = 0; i < rows; ++i) {
        const uint32_t r = next(3);
        m.column(Region).appendText(regions[r]);
        // Ties two sellers to each region: region 2, "Sur", picks seller 4 or 5, so no seller
        // appears under two regions.
        m.column(Seller).appendText(sellers[r * 2 + next(2)]);
        m.column(Category).appendText(cats[next(4)]);
        // Gives days 1 to 30, all of which exist in November.
        m.column(Day).appendReal(platform::rtl::EncodeDate(2026, 11, 1 + int(next(30))));
        // Drawn in whole cents, from 0.00 to 4999.99.
        m.column(Amount).appendReal(double(next(500000)) / 100.0);
        m.column(Qty).appendInt(1 + int64_t(next(40)));
    }
    return m;
}

inline GridState salesState()
{
    GridState s;
    const char *fields[] = {"REGION", "VENDEDOR", "CATEGORIA", "FECHA", "IMPORTE", "CANTIDAD"};
    const char *captions[] = {"Región", "Vendedor", "Categoría", "Fecha", "Importe", "Cantidad"};
    const int widths[] = {110, 150, 110, 100, 120, 90};
    for (int i = 0; i < 6; ++i) {
        GridColumn c;
        c.fieldName = QString::fromLatin1(fields[i]);
        // Captions contain accented letters and need UTF-8 decoding; the field names are plain
        // ASCII.
        c.caption = QString::fromUtf8(captions[i]);
        c.width = widths[i];
        s.columns.push_back(c);
    }
    s.columns[Amount].displayFormat = QStringLiteral(",0.00");
    // Puts the same sum and format in three summary positions, whereas the quantity below has a
    // sum in one and an average in the next.
    for (int p : {0, 1, 2})
        s.columns[Amount].summaries[size_t(p)] = {SummaryKind::Sum, QStringLiteral(",0.00")};
    s.columns[Qty].summaries[0] = {SummaryKind::Sum, QStringLiteral(",0")};
    s.columns[Qty].summaries[1] = {SummaryKind::Average, QStringLiteral("0.0")};
    s.columns[Seller].summaries[0] = {SummaryKind::Count, QStringLiteral("0 registros")};
    return s;
}

// Region and seller by category, amounts summed with subtotals and grand totals.
inline PivotSpec salesPivot()
{
    // The index orders fields within one area, so Region at 0 is the outer row level and Seller at
    // 1 the inner one.
    auto field = [](int column, PivotArea area, int index, const char *caption) {
        PivotField f = pivotField(column, area, index);
        f.caption = QString::fromUtf8(caption);
        f.format = QStringLiteral(",0.00");
        return f;
    };
    PivotSpec spec;
    spec.fields
        = {field(Region, PivotArea::Row, 0, "Región"), field(Seller, PivotArea::Row, 1, "Vendedor"),
           field(Category, PivotArea::Column, 0, "Categoría"),
           field(Amount, PivotArea::Data, 0, "Importe")};
    return spec;
}

} // namespace griddemo
