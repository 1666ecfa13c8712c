#pragma once

// The demo grid report "Ventas por vendedor" over DEMO_VENTAS (db/bi/920-demo-ventas.sql): the
// rows of a sale with the optional filter Region, the footer and group sums of quantity and
// total, and the calculated field PRECIO_MEDIO (total over quantity) whose summaries the viewer
// computes from the other columns' sums. db/bi/940-demo-grid-report.sql stores this definition
// (written by viewer_demo_report_sql); the tests build the same one.
//
// The demo record list "Registro de ventas" (report type 3) is the same query with the sale's
// number as its key and the filter "Venta" referring to it, so a host positions on a sale;
// db/bi/950-demo-record-report.sql stores it (viewer_demo_report_sql record).

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/UBIReport.h"

namespace viewertest {

inline constexpr const char *kDemoGridUid = "7D2E4F6A8B0C1D3E5F7A9B1C3D5E7F90";
inline constexpr const char *kDemoRecordUid = "3B5D7F9A1C2E4F6A8B0D2F4A6C8E0A12";

inline void DemoField(ostrivo::TBIQuerie &q, const char *nome, const char *descricao,
                      ostrivo::TBITipo tipo, bool visivel, ostrivo::TcxSummaryKind footer,
                      ostrivo::TcxSummaryKind group, const char *format = "")
{
    using namespace ostrivo;
    TBICampoQuery *c = q.Campos()->AddCampo(QString::fromLatin1(nome));
    c->SetCaption(QString::fromUtf8(descricao));
    c->SetFlag(TBICampo::fVisivel, visivel);
    c->SetTipoCampo(std::make_unique<TBICamposTipo>(tipo, true));
    TBIGridColumnSummary *s = c->TipoCampo()->GridColumnSummary();
    s->FooterKind = footer;
    s->FooterFormat = QString::fromLatin1(format);
    s->GroupKind = group;
    s->GroupFormat = QString::fromLatin1(format);
    if (auto *n = dynamic_cast<TBICamposTipoOpcoesNumero *>(c->TipoCampo()->Opcoes()))
        n->DisplayFormat = QString::fromLatin1(format);
    c->TipoCampo()->GridColumnPosition()->SetWidth(120);
}

inline std::unique_ptr<ostrivo::TBIReport> DemoGridReport()
{
    using namespace ostrivo;
    auto report = std::make_unique<TBIReport>();
    report->SetUID(QString::fromLatin1(kDemoGridUid));
    report->Configs()->SetDescricao(QStringLiteral("Ventas por vendedor"));
    report->Configs()->Proposito()->SetText(
        QStringLiteral("Las ventas en una grilla: agrupe por región o vendedor y vea los totales."));
    report->Configs()->Modulo = QStringLiteral("Ventas");
    report->Configs()->SetTipo(rtDinamico);
    report->Configs()->Layout = rlGrideSimples;
    report->Configs()->GridFooter = true;
    report->Configs()->GridGroupFooters = gfInvisible;
    report->SetAutor(QStringLiteral("demo"));
    TBIQuerie *q = report->GetMainQuerie();
    q->SetNome(QStringLiteral("Ventas"));
    q->SQL()->SetText(QStringLiteral(
        "SELECT V.ID, V.FECHA, V.REGION, V.VENDEDOR, V.PRODUCTO, V.CANTIDAD, V.TOTAL\n"
        "  FROM DEMO_VENTAS V\n WHERE 1 = 1\n"
        "   &<name=\"Region\" filtro=\"V.REGION\"/>\n ORDER BY V.ID"));
    DemoField(*q, "ID", "Venta", tcNumero, false, skNone, skNone);
    DemoField(*q, "FECHA", "Fecha", tcDataHora, true, skNone, skNone);
    DemoField(*q, "REGION", "Región", tcTexto, true, skNone, skNone);
    DemoField(*q, "VENDEDOR", "Vendedor", tcTexto, true, skCount, skNone);
    DemoField(*q, "PRODUCTO", "Producto", tcTexto, true, skNone, skNone);
    DemoField(*q, "CANTIDAD", "Cantidad", tcNumero, true, skSum, skSum, ",0");
    DemoField(*q, "TOTAL", "Total", tcNumero, true, skSum, skSum, ",0.00");
    DemoField(*q, "PRECIO_MEDIO", "Precio medio", tcNumero, true, skNone, skNone, ",0.00");
    TBICampoQuery *medio = q->Campos()->GetCampoQuery(QStringLiteral("PRECIO_MEDIO"));
    medio->SetFlag(TBICampo::fCalculado, true);
    medio->TipoCampo()->Expressoes()->CalcFieldExpression = QStringLiteral("%TOTAL% / %CANTIDAD%");
    medio->TipoCampo()->Expressoes()->GroupExpression = QStringLiteral("%TOTAL% / %CANTIDAD%");
    // Place in the grid: the field order.
    for (int i = 0; i < q->Campos()->Count(); ++i)
        q->Campos()->CampoQuery(i)->TipoCampo()->GridColumnPosition()->SetBandColIndex(i);

    auto *region = report->Filtros()->AddFiltro(TBIFiltroCompTextEdit::StaticClass());
    region->SetCaption(QStringLiteral("Region"));
    region->SetDescricao(QStringLiteral("Región (CENTRO, ESTE, NORTE, OESTE o SUR)"));
    return report;
}

inline std::unique_ptr<ostrivo::TBIReport> DemoRecordReport()
{
    using namespace ostrivo;
    auto report = DemoGridReport();
    report->SetUID(QString::fromLatin1(kDemoRecordUid));
    report->Configs()->SetDescricao(QStringLiteral("Registro de ventas"));
    report->Configs()->Proposito()->SetText(
        QStringLiteral("Las ventas como lista de registros: busque una venta por su número."));
    report->Configs()->SetTipo(rtCadastroDinamico);
    TBIQuerie *q = report->GetMainQuerie();
    q->SQL()->SetText(QStringLiteral(
        "SELECT V.ID, V.FECHA, V.REGION, V.VENDEDOR, V.PRODUCTO, V.CANTIDAD, V.TOTAL\n"
        "  FROM DEMO_VENTAS V\n WHERE 1 = 1\n"
        "   &<name=\"Region\" filtro=\"V.REGION\"/>\n"
        "   &<name=\"Venta\" filtro=\"V.ID\"/>\n ORDER BY V.ID"));
    TBICampoQuery *id = q->Campos()->GetCampoQuery(QStringLiteral("ID"));
    id->SetFlag(TBICampo::fKey, true);
    id->SetFlag(TBICampo::fVisivel, true);
    auto *venta = report->Filtros()->AddFiltro(TBIFiltroCompNumEdit::StaticClass());
    venta->SetCaption(QStringLiteral("Venta"));
    venta->SetDescricao(QStringLiteral("Número de la venta"));
    venta->CampoReferencia = QStringLiteral("ID");
    return report;
}

} // namespace viewertest
