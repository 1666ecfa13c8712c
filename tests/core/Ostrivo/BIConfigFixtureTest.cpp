// A user configuration holding grid and pivot layouts, checked byte for byte against a file
// written by hand from the format's rules.

#include <gtest/gtest.h>

#include <QFile>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "support/TestSupport.h"

using namespace ostrivo;
using platform::rtl::Variant;

namespace {

// Reads the file in binary, so line ends are compared as stored. A file that does not open records
// a failure and gives an empty array.
QByteArray fixtureBytes()
{
    QFile f(testsupport::sourcePath(
        QStringLiteral("tests/core/Ostrivo/fixtures/biconfig_layouts.xml")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

// The stored text is 8-bit; the fixture holds only ASCII.
QByteArray bytesOf(const QString &xml)
{
    // A character outside Latin-1 would turn into a question mark and so show up as a difference
    // from the fixture.
    return xml.toLatin1();
}

TBIColunasValue *coluna(TBIConfigUsuario &c, const QString &nome, bool visivel)
{
    // The column is added with a default position; callers then set the layout through
    // GridColumnPosition().
    TBIGridColumnPosition pos;
    TBIColunasValue *col = c.Colunas()->IncluiColuna(nome, visivel, pos);
    return col;
}

// The model of fixtures/biconfig_layouts.xml, built through the public interface.
std::unique_ptr<TBIConfigUsuario> layoutsConfig()
{
    // The values here, the fixture and the checks of the reading test describe the same model, so
    // a change to one must be made in the others.
    auto c = std::make_unique<TBIConfigUsuario>();

    // Grid layout: grouped and sorted, second band, third place, two lines high.
    TBIGridColumnPosition *g = coluna(*c, "CLIENTE", true)->GridColumnPosition();
    g->SetMinWidth(30);
    g->SetMaxWidth(250);
    g->SetWidth(150);
    g->SetGroupIndex(0);
    g->SetSortOrder(soAscending);
    g->SetBandIndex(1);
    g->SetBandColIndex(2);
    g->SetBandLineCount(2);
    g->SetBandRowIndex(1);

    // Pivot layout: first in the data area, allowed only in rows and data.
    TBIGridColumnPosition *p = coluna(*c, "VALOR", true)->GridColumnPosition();
    p->SetWidth(80);
    p->SetVisibleIndex(3);
    p->SetSortOrder(soDescending);
    // The allowed areas are a bit set in which bit n stands for the area with ordinal n, hence the
    // shifts.
    p->SetPV_AllowedAreas((1u << faRow) | (1u << faData));
    p->SetPV_Area(faData);
    p->SetPV_AreaIndex(0);

    // A hidden column that may go to no pivot area.
    TBIGridColumnPosition *h = coluna(*c, "NOTA FISCAL", false)->GridColumnPosition();
    // Zero is the empty set and must be told apart from a value that was not stored: the reading
    // test expects exactly 0 back.
    h->SetPV_AllowedAreas(0);
    h->SetPV_Area(faRow);
    h->SetPV_AreaIndex(1);

    // The period text contains angle brackets, so writing it as XML and reading it back also
    // exercises escaping.
    TBIFiltrosValue *periodo
        = c->Filtros()->AddValue("Periodo", Variant("<1:01/03/2024/><2:31/03/2024/>"));
    periodo->Visible = true;
    periodo->Focused = true;
    TBIFiltrosValue *cliente = c->Filtros()->AddValue("Cliente", Variant(42));
    cliente->Visible = true;
    cliente->FiltroSearchType = tpTyped;
    // A null value must come back as null, not as empty text; the reading test checks this one by
    // its index, 2.
    c->Filtros()->AddValue("Obs", Variant::null());

    TBIFormConfig *f = c->Form();
    f->Ativo = true;
    f->Width = 1024;
    f->Height = 768;
    // A negative coordinate has to keep its sign.
    f->Left = -8;
    f->Top = 20;
    f->WindowState = wsMaximized;
    f->SplitterState = ssOpened;

    TBIFastReportConfig *fr = c->FastReportConfig();
    // The ampersand must be escaped in the XML and restored on reading.
    fr->Printer = "HP LaserJet & Co";
    fr->EscModel = 3;
    fr->ZoomMode = zmPageWidth;
    // 1.5 has an exact binary form, so the reading test can compare it with plain equality.
    fr->Zoom = 1.5;

    TBIPrintSystemConfig *ps = c->PrintSystemConfig();
    ps->UseNativeStyles = false;
    ps->ReportTitleMode = tmOnEveryTopPage;
    ps->PrinterPage_ScaleMode = smFit;
    ps->PrinterPage_ScaleFactor = 90;
    ps->PrinterPage_FitToPagesByTall = 2;

    TBIPerformanceConfig *perf = c->PerformanceConfig();
    perf->NumeroRegistrosPorFetch = 500;
    perf->AbrirFiltrosAoIniciar = false;
    perf->AplicarFiltrosAoIniciar = true;
    perf->AbrirFiltroJanelaSeparada = false;
    perf->DestinoPosBusca = dpResult;
    perf->TipoImpressao = tiGrafico;
    perf->ExhibirGrandTotal = false;

    c->ExibirTotal = Variant(true);
    return c;
}

} // namespace

TEST(BIConfigFixture, WritingTheModelGivesTheHandWrittenBytes)
{
    // Both tests register the classes themselves, so either can run alone; in a full run the call
    // is repeated in one process and must bear that.
    RegisterReportClasses();
    const QByteArray expected = fixtureBytes();
    // Stops here when the fixture could not be read, instead of reporting the whole text as a
    // difference.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(bytesOf(GetXmlFromConfigUsuario(*layoutsConfig())).toStdString(),
              expected.toStdString());
}

TEST(BIConfigFixture, ReadingAndWritingTheFixtureGivesTheSameBytes)
{
    RegisterReportClasses();
    const QByteArray bytes = fixtureBytes();
    auto c = GetConfigUsuarioFromXml(QString::fromLatin1(bytes));
    // Text to model to text must change nothing, down to spacing and the order of elements. This
    // alone would not show that single values reached the model, hence the checks below.
    EXPECT_EQ(bytesOf(GetXmlFromConfigUsuario(*c)).toStdString(), bytes.toStdString());

    // The layouts are really read, not just passed through.
    ASSERT_EQ(c->Colunas()->Count(), 3);
    const TBIGridColumnPosition *g = c->Colunas()->GetColuna("CLIENTE")->GridColumnPosition();
    EXPECT_EQ(g->BandColIndex(), 2);
    EXPECT_EQ(g->SortOrder(), soAscending);
    const TBIGridColumnPosition *p = c->Colunas()->GetColuna("VALOR")->GridColumnPosition();
    EXPECT_EQ(p->PV_Area(), faData);
    EXPECT_EQ(p->PV_AllowedAreas(), (1u << faRow) | (1u << faData));
    // The empty set must not be replaced by a default on reading.
    EXPECT_EQ(c->Colunas()->GetColuna("NOTA FISCAL")->GridColumnPosition()->PV_AllowedAreas(), 0u);
    EXPECT_EQ(c->Filtros()->Value(0)->Value, Variant("<1:01/03/2024/><2:31/03/2024/>"));
    EXPECT_TRUE(c->Filtros()->Value(2)->Value.isNull());
    EXPECT_EQ(c->FastReportConfig()->Printer, "HP LaserJet & Co");
    EXPECT_EQ(c->FastReportConfig()->Zoom, 1.5);
    EXPECT_EQ(c->PerformanceConfig()->TipoImpressao, tiGrafico);
}
