// Loading a definition stays close to linear: names are found through indexes kept by the
// collections, and the sizes a hostile text can ask for are capped with clear errors.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBILimites.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/UBIVariaveis.h"
#include "platform/rtti/MiddleXml.h"

using namespace ostrivo;
using platform::rtti::EXmlReadError;

namespace {

QString reportWithVariables(const QStringList &names)
{
    QString xml = "<BIREPORT><Variaveis TYPE=\"TBIVariaveis\">";
    for (const QString &n : names)
        xml += "<BIVariavel TYPE=\"TBIVariavel\"><Nome>" + n + "</Nome></BIVariavel>";
    return xml + "</Variaveis></BIREPORT>";
}

} // namespace

TEST(LoadLimits, VariablesNamedAlikeGetSuffixesUpToTheNameCap)
{
    // Each clash appends "_V2": the 342nd "x" would need a name of 1,024 + 3 characters.
    const int fit = (kBIMaxNome - 1) / 3 + 1;
    auto r = GetReportFromXml(reportWithVariables(QStringList(fit, "x")));
    ASSERT_EQ(r->Variaveis()->Count(), fit);
    EXPECT_EQ(r->Variaveis()->GetItem(1)->Nome(), "x_V2");
    EXPECT_EQ(r->Variaveis()->GetItem(fit - 1)->Nome().size(), 1 + 3 * (fit - 1));
    EXPECT_EQ(r->Variaveis()->GetVariavel("X_v2_V2"), r->Variaveis()->GetItem(2));
    try {
        GetReportFromXml(reportWithVariables(QStringList(fit + 1, "x")));
        FAIL() << "no error";
    } catch (const EXmlReadError &e) {
        EXPECT_TRUE(e.message().contains("is longer than 1024 characters")) << e.what();
        EXPECT_TRUE(e.message().contains(QString("BIVariavel[%1]/Nome").arg(fit))) << e.what();
    }
    EXPECT_THROW(TBIVariaveis().AdicionaVariavel(QString(kBIMaxNome + 1, 'v')), EBILimiteExcedido);
}

// The name index follows every way a name comes and goes.
TEST(LoadLimits, VariableNameIndexFollowsRenamesDeletesAndCopies)
{
    TBIVariaveis v;
    v.AdicionaVariavel("cliente");
    auto *b = v.AdicionaVariavel("CLIENTE");
    EXPECT_EQ(b->Nome(), "CLIENTE_V2");
    b->SetNome("outro"); // frees CLIENTE_V2
    EXPECT_EQ(v.AdicionaVariavel("cliente_v2")->Nome(), "cliente_v2");
    v.Delete(0); // frees cliente
    EXPECT_EQ(v.AdicionaVariavel("Cliente")->Nome(), "Cliente");
    auto *same = v.GetVariavel("outro");
    same->SetNome("outro"); // its own name is no clash
    EXPECT_EQ(same->Nome(), "outro");

    TBIVariaveis copy;
    copy.Assign(v);
    EXPECT_EQ(copy.AdicionaVariavel("OUTRO")->Nome(), "OUTRO_V2");
    copy.Clear();
    EXPECT_EQ(copy.AdicionaVariavel("OUTRO")->Nome(), "OUTRO");
}

TEST(LoadLimits, FilterCaptionsAreCapped)
{
    TBIFiltros f;
    TBIFiltro *a = f.AddFiltro(TBIFiltroCompTextEdit::StaticClass());
    EXPECT_NO_THROW(a->SetCaption(QString(kBIMaxNome, 'c')));
    try {
        a->SetCaption(QString(kBIMaxNome + 1, 'c'));
        FAIL() << "no error";
    } catch (const EBILimiteExcedido &e) {
        EXPECT_TRUE(e.message().startsWith("The filter caption \"cccc")) << e.what();
        EXPECT_TRUE(e.message().endsWith("is longer than 1024 characters")) << e.what();
    }
    EXPECT_EQ(a->Caption().size(), kBIMaxNome);
}

// A rename reaches the lookup lists that name the old caption, however their master was set,
// and nothing that has left the collection.
TEST(LoadLimits, MasterRenamesReachReferringListsOnly)
{
    TBIFiltros g;
    TBIFiltro *master = g.AddFiltro(TBIFiltroCompLista::StaticClass());
    master->SetCaption("A");
    auto lista = [&g] {
        return static_cast<TBIFiltroListaGenerica *>(
            g.AddFiltro(TBIFiltroCompLista::StaticClass()));
    };
    TBIFiltroListaGenerica *d1 = lista(), *d2 = lista(), *d3 = lista(), *gone = lista();
    d1->SetMestre("A");
    d2->SetMestre("X");
    d2->SetMestre("A"); // moved from X to A
    d3->SetMestre("A");
    d3->SetMestre("Z"); // moved away
    gone->SetMestre("A");
    g.Delete(g.IndexOf(gone));
    master->SetCaption("B");
    EXPECT_EQ(d1->Mestre(), "B");
    EXPECT_EQ(d2->Mestre(), "B");
    EXPECT_EQ(d3->Mestre(), "Z");
    master->SetCaption("C"); // the renamed references are followed again
    EXPECT_EQ(d1->Mestre(), "C");
    TBIFiltro *z = g.AddFiltro(TBIFiltroCompTextEdit::StaticClass());
    z->SetCaption("Z");
    z->SetCaption("Z2");
    EXPECT_EQ(d3->Mestre(), "Z2");
}

// Read from a text, a filter renames from its default caption as it is read, so an earlier list
// naming that default follows it, as when the designer renamed it.
TEST(LoadLimits, ReadingKeepsTheRenameOfDefaultCaptions)
{
    const QString xml = "<BIREPORT><Filtros TYPE=\"TBIFiltros\">"
                        "<BIFiltro TYPE=\"TBIFiltroCompLista\"><Caption>Barrio</Caption>"
                        "<Mestre>filtro002</Mestre></BIFiltro>"
                        "<BIFiltro TYPE=\"TBIFiltroCompLista\"><Caption>Ciudad</Caption></BIFiltro>"
                        "</Filtros></BIREPORT>";
    auto r = GetReportFromXml(xml);
    EXPECT_EQ(static_cast<TBIFiltroListaGenerica *>(r->Filtros()->Filtro(0))->Mestre(), "Ciudad");
}

TEST(LoadLimits, CollectionsReadAtMostTheItemCap)
{
    EXPECT_EQ(platform::rtti::XmlOptions().maxItems, 100000);
    platform::rtti::XmlOptions opt;
    opt.maxItems = 3;
    TBIReport r;
    EXPECT_NO_THROW(platform::rtti::ReadObjectXml(r, reportWithVariables({"a", "b", "c"}), opt));
    EXPECT_EQ(r.Variaveis()->Count(), 3);
    try {
        platform::rtti::ReadObjectXml(r, reportWithVariables({"a", "b", "c", "d"}), opt);
        FAIL() << "no error";
    } catch (const EXmlReadError &e) {
        EXPECT_EQ(e.message(),
                  "The collection holds more than 3 items (element BIREPORT/Variaveis)");
    }
}
