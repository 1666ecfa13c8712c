// User configurations and lookup lists against the test cluster.

#include "StorageTestDb.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/storage/UBILista.h"
#include "core/Ostrivo/storage/UBIRelatCFGUsua.h"
#include "framework/Compression/UStringCompressionUtil.h"

#include <gtest/gtest.h>

using namespace ostrivo;
using framework::TKvGenericDAO;
using storagetest::exec;
using storagetest::scalar;

namespace {

// Exercises the storage of user configurations and lookup lists, and the cached list of models,
// against a real database. Objects are written through TKvGenericDAO with the matching DAO class
// and read back through that DAO's searches, so both the column mapping and the state left on the
// object are checked. Each fixture registers the "BI" connection first and marks its rows with a
// key of its own, by which it deletes them: a fresh report uid for configurations, a constant
// connection id for lists.
class ConfigDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storagetest::registerBI();
        m_relat = storagetest::newUid();
    }
    void TearDown() override
    {
        exec(QStringLiteral("DELETE FROM BICFGUS WHERE UIDRELAT = :U"), {{"U", m_relat}});
    }

    // Builds a configuration and stores it at once. The three flags decide which search will find
    // it: default, public or template. The caller owns the returned object and may change it and
    // save it again.
    std::unique_ptr<TBIRelatCFGUsua> config(const QString &descricao, std::uint32_t usuario,
                                            bool padrao, bool publica, bool modelo = false)
    {
        auto c = std::make_unique<TBIRelatCFGUsua>();
        c->SetUIDCFGUS(storagetest::newUid());
        c->SetUIDRELAT(m_relat);
        c->SetNCODIUSUA(usuario);
        c->SetDescricao(descricao);
        c->SetPadrao(padrao);
        c->SetPublica(publica);
        c->SetTemplate(modelo);
        TBIConfigUsuario cfg;
        cfg.ExibirTotal = true;
        // The XML comes from the real writer, so a test can parse it back and look for the
        // ExibirTotal set above.
        c->SetXMLConfiguracoes(GetXmlFromConfigUsuario(cfg));
        TKvGenericDAO::DoInternalGrava<TBIRelatCFGUsuaDAO>(QStringLiteral("BI"), *c);
        return c;
    }

    QString m_relat;
};

} // namespace

TEST_F(ConfigDb, SavedConfigurationReadsBackAndParses)
{
    auto salvo = config(QStringLiteral("Minha"), 7, true, false);
    salvo->SetGranTotal(true);
    // config() has already stored this object, so this save goes over an existing row; GranTotal
    // is read back below to prove that it arrived.
    TKvGenericDAO::DoInternalGrava<TBIRelatCFGUsuaDAO>(QStringLiteral("BI"), *salvo);

    const QString stored
        = scalar(QStringLiteral("SELECT BCONFCFGUS FROM BICFGUS WHERE UIDCFGUS = :U"),
                 {{"U", salvo->UIDCFGUS()}})
              .toString();
    // Reads the column directly, past the DAO: the table holds the compressed form, while the
    // loaded object hands out the same plain XML that was set.
    EXPECT_TRUE(framework::IsCompressedString(stored));

    TBIRelatCFGUsuaDAO dao;
    auto lido = dao.BuscaConfigPadrao(m_relat, 7);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->UIDCFGUS(), salvo->UIDCFGUS());
    // The identity of a loaded configuration is the uid of its report, not its own UIDCFGUS.
    EXPECT_EQ(lido->InternalID(), m_relat);
    EXPECT_EQ(lido->InternalState(), framework::oasCLEAN);
    EXPECT_TRUE(lido->Padrao());
    EXPECT_FALSE(lido->Publica());
    EXPECT_TRUE(lido->GranTotal());
    EXPECT_EQ(lido->XMLConfiguracoes(), salvo->XMLConfiguracoes());
    TBIConfigUsuario *cfg = lido->CarregaConfigUsuario();
    ASSERT_TRUE(cfg);
    // The parsed configuration is kept by lido, which returns the same pointer here; the test does
    // not delete it.
    EXPECT_EQ(lido->RefConfigUsuario(), cfg);
    EXPECT_TRUE(cfg->ExibirTotal.toBoolean());

    // Another user has no default of this report.
    EXPECT_EQ(dao.BuscaConfigPadrao(m_relat, 8), nullptr);

    TKvGenericDAO::DoInternalDelete<TBIRelatCFGUsuaDAO>(QStringLiteral("BI"), *lido);
    EXPECT_EQ(dao.BuscaConfigPadrao(m_relat, 7), nullptr);
}

TEST_F(ConfigDb, EachSearchPicksItsKindOfConfiguration)
{
    // Six rows of one report, so that every search has wrong candidates to pass over. For user 7
    // the layouts are "layout 7" and "layout 8 publico"; the shared default is the row of user 9
    // and the template that of user 0. "padrao 7" and "layout 8" must not turn up in any of the
    // three.
    auto padrao = config(QStringLiteral("padrao 7"), 7, true, false);
    auto compartilhadaPadrao = config(QStringLiteral("padrao publico"), 9, true, true);
    auto minha = config(QStringLiteral("layout 7"), 7, false, false);
    auto deOutro = config(QStringLiteral("layout 8"), 8, false, false);
    auto publicaDeOutro = config(QStringLiteral("layout 8 publico"), 8, false, true);
    auto modelo = config(QStringLiteral("modelo"), 0, false, false, true);

    TBIRelatCFGUsuaDAO dao;
    auto layouts = dao.BuscaConfigsUsuario(m_relat, 7);
    QStringList nomes;
    for (int i = 0; i < layouts->Count(); ++i)
        nomes << layouts->GetItem(i)->Descricao();
    // Sorted because the order in which the search returns layouts is not under test.
    nomes.sort();
    // Own and shared layouts; never a default, nor another user's private layout or template.
    EXPECT_EQ(nomes,
              (QStringList {QStringLiteral("layout 7"), QStringLiteral("layout 8 publico")}));
    EXPECT_EQ(dao.BuscaConfigShared(m_relat)->UIDCFGUS(), compartilhadaPadrao->UIDCFGUS());
    EXPECT_EQ(dao.BuscaConfigTemplate(m_relat)->UIDCFGUS(), modelo->UIDCFGUS());
    EXPECT_EQ(dao.BuscaConfigTemplate(storagetest::newUid()), nullptr);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Cleans before each test as well as after it: the connection id is the same on every run, so rows
// left by an interrupted run would clash with the list names used here.
class ListaDb : public ::testing::Test
{
protected:
    static constexpr int kConexao = 987001;
    void SetUp() override
    {
        storagetest::registerBI();
        limpa();
    }
    void TearDown() override { limpa(); }
    static void limpa()
    {
        exec(QStringLiteral("DELETE FROM BILISTA WHERE NIDCONEXAO = :C"), {{"C", kConexao}});
    }

    // Builds a list in memory only; the test saves it. The flags follow from the field name:
    // CODIGO becomes the key, NOME the search field, and both are shown. A repeated name is
    // accepted here and fails only on saving, which the failure test relies on.
    static std::unique_ptr<TBILista> novaLista(const QString &nome, const QStringList &campos)
    {
        auto l = std::make_unique<TBILista>();
        l->SetNome(nome);
        l->SetSQL(QStringLiteral("SELECT CODIGO, NOME FROM CLIENTES"));
        l->SetIDConexao(kConexao);
        for (const QString &c : campos) {
            TBIListaCampo *f = l->Campos()->AddCampo();
            f->SetNome(c);
            f->SetCaption(c.toLower());
            f->SetFlag(TBICampo::fKey, c == QLatin1String("CODIGO"));
            f->SetFlag(TBICampo::fList, true);
            f->SetFlag(TBICampo::fSearch, c == QLatin1String("NOME"));
        }
        return l;
    }

    // Counts the rows in the table itself, so the result does not depend on how the DAO loads
    // fields.
    static std::int64_t camposGravados(int id)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM BICAMPL WHERE NIDLISTA = :I"),
                      {{"I", id}})
            .toInt64();
    }
};

} // namespace

TEST_F(ListaDb, ListAndFieldsRoundTrip)
{
    auto lista
        = novaLista(QStringLiteral("Clientes"), {QStringLiteral("CODIGO"), QStringLiteral("NOME")});
    TKvGenericDAO::DoInternalGrava<TBIListaDAO>(QStringLiteral("BI"), *lista);
    // novaLista sets no id; the save assigns it and repeats it as text in InternalID.
    ASSERT_GT(lista->ID(), 0);
    EXPECT_EQ(lista->InternalID(), QString::number(lista->ID()));
    EXPECT_EQ(lista->InternalState(), framework::oasCLEAN);

    TBIListaDAO dao;
    auto lida = dao.BuscaLista(QStringLiteral("Clientes"), kConexao);
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->ID(), lista->ID());
    EXPECT_EQ(lida->SQL(), lista->SQL());
    EXPECT_EQ(lida->Situacao(), QStringLiteral("A"));
    ASSERT_EQ(lida->Campos()->Count(), 2);
    const TBIListaCampo *codigo = lida->Campos()->GetItem(0);
    EXPECT_EQ(codigo->Nome(), QStringLiteral("CODIGO"));
    EXPECT_EQ(codigo->Descricao(), QStringLiteral("codigo"));
    // A field's ID is that of the list it belongs to.
    EXPECT_EQ(codigo->ID, lista->ID());
    EXPECT_TRUE(codigo->IsKeyField());
    EXPECT_FALSE(codigo->IsSearchField());
    EXPECT_TRUE(lida->Campos()->GetItem(1)->IsSearchField());
    // A search by id finds the list even with connection 0, whereas a search by name must match
    // the connection, as the next check shows.
    EXPECT_EQ(dao.BuscaLista(lista->ID(), 0)->Nome(), QStringLiteral("Clientes"));
    EXPECT_EQ(dao.BuscaLista(QStringLiteral("Clientes"), kConexao + 1), nullptr);

    // Fields are replaced on update, in their new order.
    lida->SetSQL(QStringLiteral("SELECT CODIGO, NOME, CIDADE FROM CLIENTES"));
    // Moves NOME before CODIGO; with CIDADE added at the end, the stored order must be NOME,
    // CODIGO, CIDADE.
    lida->Campos()->Move(1, 0);
    lida->Campos()->AddCampo()->SetNome(QStringLiteral("CIDADE"));
    TKvGenericDAO::DoInternalGrava<TBIListaDAO>(QStringLiteral("BI"), *lida);
    auto relida = dao.BuscaLista(lista->ID(), kConexao);
    EXPECT_EQ(relida->SQL(), lida->SQL());
    ASSERT_EQ(relida->Campos()->Count(), 3);
    EXPECT_EQ(relida->Campos()->GetItem(0)->Nome(), QStringLiteral("NOME"));
    EXPECT_EQ(relida->Campos()->GetItem(2)->Nome(), QStringLiteral("CIDADE"));
}

TEST_F(ListaDb, ListsOfAConnectionComeByNameWithPositionsAsIdentity)
{
    // Saved out of alphabetical order, so the sorted result below must come from the search. The
    // temporary list lives until the end of the statement, long enough for the save.
    for (const char *nome : {"Produtos", "Clientes", "Marcas"})
        TKvGenericDAO::DoInternalGrava<TBIListaDAO>(QStringLiteral("BI"),
                                                    *novaLista(QString::fromLatin1(nome), {}));
    TBIListaDAO dao;
    auto listas = dao.BuscaListas(kConexao);
    ASSERT_EQ(listas->Count(), 3);
    const char *esperado[] = {"Clientes", "Marcas", "Produtos"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listas->GetItem(i)->Nome(), QString::fromLatin1(esperado[i]));
        // Lists read together are identified by their position from 1, not by the stored id as
        // after a single save.
        EXPECT_EQ(listas->GetItem(i)->InternalID(), QString::number(i + 1));
    }
    EXPECT_EQ(listas->Pesquisa(QStringLiteral("Marcas")), listas->GetItem(1));
    // Unlike the search in the model list further down, this one is case-sensitive.
    EXPECT_EQ(listas->Pesquisa(QStringLiteral("marcas")), nullptr);
}

TEST_F(ListaDb, AFailingFieldLeavesTheStoredListUntouched)
{
    // A new list whose second field cannot be written is not stored at all.
    auto nova = novaLista(QStringLiteral("Duplicada"),
                          {QStringLiteral("CODIGO"), QStringLiteral("CODIGO")});
    // A field name may occur only once per list in BICAMPL, so the second CODIGO is refused.
    EXPECT_ANY_THROW(TKvGenericDAO::DoInternalGrava<TBIListaDAO>(QStringLiteral("BI"), *nova));
    // The object must fall back along with the database: still a ghost with id 0, so it does not
    // pass for a stored list.
    EXPECT_EQ(nova->InternalState(), framework::oasGHOST);
    EXPECT_EQ(nova->ID(), 0);
    TBIListaDAO dao;
    EXPECT_EQ(dao.BuscaLista(QStringLiteral("Duplicada"), kConexao), nullptr);

    // A stored list keeps its SQL and all its fields when the update fails part-way.
    auto lista
        = novaLista(QStringLiteral("Clientes"), {QStringLiteral("CODIGO"), QStringLiteral("NOME")});
    TKvGenericDAO::DoInternalGrava<TBIListaDAO>(QStringLiteral("BI"), *lista);
    lista->SetSQL(QStringLiteral("SELECT 1"));
    lista->Campos()->AddCampo()->SetNome(QStringLiteral("NOME"));
    EXPECT_ANY_THROW(TKvGenericDAO::DoInternalGrava<TBIListaDAO>(QStringLiteral("BI"), *lista));
    // Read afresh, because lista in memory still carries the new SQL and the third field.
    auto lida = dao.BuscaLista(lista->ID(), kConexao);
    EXPECT_EQ(lida->SQL(), QStringLiteral("SELECT CODIGO, NOME FROM CLIENTES"));
    // An update replaces the fields, so a failure that was not rolled back would show here as lost
    // or extra rows.
    EXPECT_EQ(camposGravados(lista->ID()), 2);
}

// ---------------------------------------------------------------------------------------------

#include "core/Ostrivo/storage/UBIObjetosBanco.h"

TEST(ObjetosBancoDb, ModelListIsReadOnceAndServesTheObjectListToo)
{
    storagetest::registerBI();
    exec(QStringLiteral("INSERT INTO CFGTPDI (NCODITPDI, CNOMETPDI) VALUES (990101, 'ZZ MODELO "
                        "CACHE') ON CONFLICT DO NOTHING"));
    // An earlier test may have filled the cache before the row above existed.
    LimpaCache();
    // Whatever definition is named, the models come through "BI".
    TBIObjetosBancoList *modelos = GetListaModelos(QStringLiteral("REMOTO1"));
    ASSERT_TRUE(modelos);
    // Lower case on purpose: this search ignores case.
    TBIObjetosBanco *m = modelos->Pesquisa(QStringLiteral("zz modelo cache"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FTipoObj, QStringLiteral("M"));

    // With the row gone from the table, only the cached list can still contain the model.
    exec(QStringLiteral("DELETE FROM CFGTPDI WHERE NCODITPDI = 990101"));
    EXPECT_EQ(GetListaModelos(QStringLiteral("BI")), modelos); // no second query
    EXPECT_TRUE(modelos->Pesquisa(QStringLiteral("ZZ MODELO CACHE")));
    EXPECT_EQ(GetListaObjetos(QStringLiteral("BI")), modelos);
    // Keeps the deleted model from reaching later tests; modelos is not used after this point.
    LimpaCache();
}
