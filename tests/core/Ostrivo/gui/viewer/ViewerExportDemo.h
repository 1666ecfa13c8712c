#pragma once

// Sales rows for the export tests and the export pictures: an id, a region (grouped when
// asked), an amount with a display format and a footer sum, a date.

#include "platform/grid/view/BandedGridView.h"
#include "platform/rtl/DateTimeUtils.h"

namespace viewertest {

namespace g = platform::grid;

struct Vendas
{
    g::DataModel dm;
    g::BandedGridView view;
    explicit Vendas(int linhas, bool agrupado = false)
    {
        const int id = dm.addColumn("ID", g::ColumnKind::Integer);
        const int reg = dm.addColumn("REGIAO", g::ColumnKind::Text);
        const int val = dm.addColumn("VALOR", g::ColumnKind::Float);
        const int dat = dm.addColumn("DATA", g::ColumnKind::DateTime);
        for (int i = 0; i < linhas; ++i) {
            dm.column(id).appendInt(i + 1);
            dm.column(reg).appendText(i % 2 ? "Sur" : "Norte");
            dm.column(val).appendReal(1234.5 * (i + 1));
            dm.column(dat).appendReal(platform::rtl::EncodeDate(2024, 3, 1 + i % 28));
        }
        g::GridState st;
        for (const char *f : {"ID", "REGIAO", "VALOR", "DATA"}) {
            g::GridColumn c;
            c.fieldName = f;
            c.caption = QString::fromLatin1(f).toLower();
            st.columns.push_back(c);
        }
        st.columns[2].displayFormat = ",0.00";
        st.columns[2].summaries[0].kind = g::SummaryKind::Sum;
        st.columns[2].summaries[0].format = ",0.00";
        st.columns[3].displayFormat = "dd/mm/yyyy";
        if (agrupado)
            st.columns[1].groupIndex = 0;
        st.footerVisible = true;
        view.setData(&dm, st);
        view.resize(900, 500);
    }
};

} // namespace viewertest
