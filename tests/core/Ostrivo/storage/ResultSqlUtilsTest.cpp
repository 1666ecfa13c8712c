// Lookup result sets and the restriction of a lookup list by its master value.

#include "core/Ostrivo/storage/UBILista.h"
#include "core/Ostrivo/storage/UBIObjetosBanco.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "core/Ostrivo/storage/UBISQLUtils.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

using namespace ostrivo;
using platform::rtl::EncodeDate;
using platform::rtl::EncodeTime;
using platform::rtl::Variant;

namespace {

// Builds a record whose key fields come from chaves, in the order given. A non-empty outro puts a
// plain DESCRICAO field in front of them, so that the keys do not start at the first position.
std::unique_ptr<TBIResultRecord> registro(std::initializer_list<std::pair<QString, Variant>> chaves,
                                          const QString &outro = QString())
{
    auto r = std::make_unique<TBIResultRecord>();
    if (!outro.isEmpty())
        r->AddField(QStringLiteral("DESCRICAO"), Variant(outro));
    // The trailing true marks a field as part of the key; DESCRICAO leaves that argument at its
    // default.
    for (const auto &[nome, valor] : chaves)
        r->AddField(nome, valor, QString(), nullptr, true);
    return r;
}

} // namespace

TEST(ResultList, KeyTextsFollowTheFilterForm)
{
    // Each inner vector of linhas holds the key values of one record, so {1, "X"} is a single
    // record with a two-part key. Numbers appear bare, while texts are quoted with inner quotes
    // doubled: O'B becomes 'O''B'.
    const struct
    {
        std::vector<std::vector<Variant>> linhas;
        const char *esperado;
    } cases[] = {
        {{}, ""},
        {{{7}}, "7"},
        {{{1}, {2}}, "1,2"},
        {{{QStringLiteral("A")}, {QStringLiteral("O'B")}}, "'A','O''B'"},
        {{{1, QStringLiteral("X")}, {2, QStringLiteral("Y")}}, "(1,'X'),(2,'Y')"},
        {{{Variant::null()}, {3}}, "3"}, // an empty key text is skipped
    };
    for (const auto &c : cases) {
        TBIResultList lista;
        for (const auto &linha : c.linhas) {
            auto r = std::make_unique<TBIResultRecord>();
            // A field outside the key goes in first. If RecordsToString went by position or
            // ignored the key flag, "nao chave" would turn up in the result.
            r->AddField(QStringLiteral("NOME"), Variant(QStringLiteral("nao chave")));
            for (std::size_t i = 0; i < linha.size(); ++i)
                r->AddField(QStringLiteral("K%1").arg(i), linha[i], QString(), nullptr, true);
            // release() gives up this owner, so from here on the record belongs to the list.
            lista.Add(r.release());
        }
        EXPECT_EQ(lista.RecordsToString(), QString::fromLatin1(c.esperado));
    }
}

TEST(ResultList, FieldsAreFoundByNameAndUpdatedInPlace)
{
    TBIResultRecord r;
    // The spelling "Codigo" differs on purpose from the later "CODIGO" and "codigo": names match
    // without regard to case. The second AddField therefore returns the same field and changes its
    // value from 1 to 2, and the count stays at 1.
    TBIResultField *f = r.AddField(QStringLiteral("Codigo"), 1, QString(), nullptr, true);
    EXPECT_EQ(f->Descricao(), QStringLiteral("Codigo")); // caption defaults to the name
    EXPECT_EQ(r.AddField(QStringLiteral("CODIGO"), 2, QString(), nullptr, true), f);
    EXPECT_EQ(r.Count(), 1);
    EXPECT_EQ(r.GetFieldValue(QStringLiteral("codigo")).toInt64(), 2);
    // A name that is not found reads as null, or as the default when the caller passes one, here
    // 9.
    EXPECT_TRUE(r.GetFieldValue(QStringLiteral("outro")).isNull());
    EXPECT_EQ(r.GetFieldValue(QStringLiteral("outro"), 9).toInt64(), 9);

    // A field may hold null; its typed getters then fall back to zero or to a null text instead of
    // failing.
    TBIResultField *nulo = r.AddField(QStringLiteral("NULO"), Variant::null());
    EXPECT_EQ(nulo->AsInteger(), 0);
    EXPECT_EQ(nulo->AsFloat(), 0.0);
    EXPECT_EQ(nulo->AsString(), QString());

    // GetPKs gives a record of just the key fields, so NULO is left out. The field was first added
    // as "Codigo", yet its name now reads "CODIGO", the spelling of the second AddField.
    auto pks = r.GetPKs();
    ASSERT_EQ(pks->Count(), 1);
    EXPECT_EQ(pks->GetField(0)->Campo(), QStringLiteral("CODIGO"));
    EXPECT_TRUE(pks->GetField(0)->Chave());
    // r also holds NULO, which the key record lacks, so the two differ. A record with a null field
    // still equals itself.
    EXPECT_FALSE(r.Igual(*pks));
    EXPECT_TRUE(r.Igual(r));
}

TEST(ResultList, ValuesCompareAcrossKinds)
{
    // The result is -1, 0 or 1, but 1 also stands for pairs without an order: "abc" against 15
    // gives 1 both ways round. Swapping the arguments therefore does not always flip the sign.
    // Text that reads as a number compares as one, so "15" equals 15, and two nulls are equal.
    const struct
    {
        Variant a, b;
        int esperado;
    } cases[] = {
        {1, 2, -1},
        {2.5, 2, 1},
        {3, 3.0, 0},
        {QStringLiteral("a"), QStringLiteral("b"), -1},
        {QStringLiteral("15"), 15, 0},
        {QStringLiteral("abc"), 15, 1}, // cannot be ordered
        {15, QStringLiteral("abc"), 1},
        {Variant::null(), 1, 1},
        {Variant::null(), Variant::null(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComparaVariant(c.a, c.b), c.esperado)
            << c.a.debugText().toStdString() << " " << c.b.debugText().toStdString();
}

TEST(ResultList, SortedListIsSearchedByKey)
{
    TBIResultList lista;
    int index = 42;
    // The search key is given by position, without names: first N, then S, the order in which
    // registro adds them below.
    const Variant chave[] = {5, QStringLiteral("B")};
    EXPECT_EQ(lista.Pesquisa(chave, index), nullptr);
    EXPECT_EQ(index, 42); // untouched on an empty list

    // The arguments are built before Add runs, so Count() is 3 while the fourth record is made,
    // and that one gets S = "A". The two records with N = 5 thus differ in S: the first has "B",
    // the second "A". Sorted, the keys run (1,B), (5,A), (5,B), (7,B), (9,B).
    for (int n : {9, 5, 1, 5, 7})
        lista.Add(registro({{QStringLiteral("N"), n},
                            {QStringLiteral("S"),
                             Variant(n == 5 && lista.Count() == 3 ? QStringLiteral("A")
                                                                  : QStringLiteral("B"))}},
                           QStringLiteral("x"))
                      .release());
    lista.Sort();
    // Comparing neighbours is enough to prove the whole order for these number and text keys.
    for (int i = 1; i < lista.Count(); ++i)
        EXPECT_LE(lista.GetItem(i - 1)->ComparaRecord(*lista.GetItem(i)), 0);

    // N = 5 matches two records, so the search has to go on to S to tell (5,B) from (5,A).
    TBIResultRecord *achado = lista.Pesquisa(chave, index);
    ASSERT_TRUE(achado);
    EXPECT_EQ(achado->GetFieldValue(QStringLiteral("N")).toInt64(), 5);
    EXPECT_EQ(achado->GetFieldValue(QStringLiteral("S")).toString(), QStringLiteral("B"));
    // (6,A) would fall between the fives and the seven. A miss in a filled list sets index to -1,
    // unlike the search of the empty list above.
    const Variant ausente[] = {6, QStringLiteral("A")};
    EXPECT_EQ(lista.Pesquisa(ausente, index), nullptr);
    EXPECT_EQ(index, -1);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Makes a list definition with the key CODIGO and one filter field for each name, in the order
// given. It has no connection, as the tests look just at the SQL text and parameters made from it.
std::unique_ptr<TBILista> listaComFiltro(const QString &sql, const QStringList &filtros)
{
    auto l = std::make_unique<TBILista>();
    l->SetSQL(sql);
    TBIListaCampo *chave = l->Campos()->AddCampo();
    chave->SetNome(QStringLiteral("CODIGO"));
    chave->SetFlag(TBICampo::fKey, true);
    for (const QString &f : filtros) {
        TBIListaCampo *c = l->Campos()->AddCampo();
        c->SetNome(f);
        c->SetFlag(TBICampo::fFiltro, true);
    }
    return l;
}

} // namespace

TEST(SQLUtils, IntervalTextsGiveTheirEnds)
{
    // Dates are doubles counting days, with the time of day as the fraction, so a date and a time
    // can simply be added.
    const double dia1 = EncodeDate(2026, 3, 1);
    const double dia31 = EncodeDate(2026, 3, 31);
    // Tag 1 carries the start and tag 2 the end, written day/month/year. When both are given the
    // end moves to 23:59:59 of its day; an end on its own stays at midnight. A side that is not
    // given is 0, and text without tags gives tiNaoInformado.
    const struct
    {
        const char *texto;
        double inicio, fim;
        TTipoIntervalo tipo;
    } cases[] = {
        {"<1:01/03/2026/><2:31/03/2026/>", dia1, dia31 + EncodeTime(23, 59, 59, 0), tiCompleto},
        {"<1:01/03/2026/>", dia1, 0, tiInicio},
        {"<2:31/03/2026/>", 0, dia31, tiFim},
        {"15", 0, 0, tiNaoInformado},
    };
    for (const auto &c : cases) {
        const Variant v[] = {Variant(QString::fromLatin1(c.texto))};
        const TIntervalo iv = GetIntervalo(v);
        EXPECT_DOUBLE_EQ(iv.Inicio, c.inicio) << c.texto;
        // Adding the time fraction may round, hence the tolerance; 1e-8 of a day is just under one
        // millisecond.
        EXPECT_NEAR(iv.Fim, c.fim, 1e-8) << c.texto;
        EXPECT_EQ(iv.TipoIntervalo(), c.tipo) << c.texto;
    }
    // The tags are well formed but the date does not exist. That has to throw, not pass as an
    // interval that was not given.
    const Variant ruim[] = {Variant(QStringLiteral("<1:99/99/2026/>"))};
    EXPECT_ANY_THROW(GetIntervalo(ruim));
}

TEST(SQLUtils, MasterValueRestrictsTheListWithBoundValues)
{
    const QString semWhere = QStringLiteral("SELECT CODIGO FROM CIDADES");
    const QString comWhere = QStringLiteral("SELECT CODIGO FROM CIDADES where ATIVO = 'S'");
    // sufixo is the exact text added behind the list's own SQL, trailing space and line break
    // included. It starts with WHERE, or with AND when the statement already has a where, which is
    // recognised in lower case too. A null value keeps the condition and its parameter.
    const struct
    {
        QString sql;
        Variant valor;
        QString sufixo;
        QStringList parametros;
    } cases[] = {
        {semWhere,
         Variant(QStringLiteral("<1:01/03/2026/><2:31/03/2026/>")),
         QStringLiteral(" WHERE UF BETWEEN :INICIO AND :FIM \r\n"),
         {QStringLiteral("INICIO"), QStringLiteral("FIM")}},
        {semWhere,
         Variant(QStringLiteral("<2:31/03/2026/>")),
         QStringLiteral(" WHERE UF <= :FIM \r\n"),
         {QStringLiteral("FIM")}},
        {comWhere, Variant(15), QStringLiteral(" AND UF IN (:UF) \r\n"), {QStringLiteral("UF")}},
        {comWhere,
         Variant::null(),
         QStringLiteral(" AND UF IN (:UF) \r\n"),
         {QStringLiteral("UF")}},
    };
    for (const auto &c : cases) {
        auto lista = listaComFiltro(c.sql, {QStringLiteral("UF")});
        const Variant v[] = {c.valor};
        const TSQLComFiltros r = MontaSQLComFiltros(*lista, v);
        EXPECT_EQ(r.SQL, c.sql + c.sufixo);
        // The names are compared in order, so INICIO has to come before FIM, and an extra
        // parameter would fail as well.
        QStringList nomes;
        for (const auto &[nome, valor] : r.Params.items())
            nomes << nome;
        EXPECT_EQ(nomes, c.parametros);
    }

    // The loop above checks names; from here on the bound values are checked.
    auto lista = listaComFiltro(semWhere, {QStringLiteral("UF")});
    const Variant completo[] = {Variant(QStringLiteral("<1:01/03/2026/><2:31/03/2026/>"))};
    const TSQLComFiltros iv = MontaSQLComFiltros(*lista, completo);
    EXPECT_NEAR(iv.Params.find(QStringLiteral("FIM"))->toDateTime(),
                EncodeDate(2026, 3, 31) + EncodeTime(23, 59, 59, 0), 1e-8);
    // With no start given, the end is bound as midnight, not as 23:59:59 like the complete
    // interval before it.
    const Variant so_fim[] = {Variant(QStringLiteral("<2:31/03/2026/>"))};
    EXPECT_DOUBLE_EQ(
        MontaSQLComFiltros(*lista, so_fim).Params.find(QStringLiteral("FIM"))->toDateTime(),
        EncodeDate(2026, 3, 31));
    // The number 15 is bound as the text "15".
    const Variant quinze[] = {15};
    EXPECT_EQ(*MontaSQLComFiltros(*lista, quinze).Params.find(QStringLiteral("UF")),
              Variant(QStringLiteral("15")));
    const Variant vazio[] = {Variant(QString())};
    EXPECT_TRUE(MontaSQLComFiltros(*lista, vazio).Params.find(QStringLiteral("UF"))->isNull());

    QStringList filtros;
    // Without a filter field the value has nothing to restrict: the SQL comes back unchanged and
    // no filter name is collected.
    EXPECT_EQ(GetSQLFormatado(*listaComFiltro(semWhere, {}), filtros, quinze), semWhere);
    EXPECT_TRUE(filtros.isEmpty());
}

TEST(SQLUtils, FurtherFilterFieldsAreBoundOnlyWhenTheListDeclaresThem)
{
    // One value for two filter fields: PAIS has none of its own. It is bound when the statement
    // itself mentions :PAIS, and otherwise stays out of both the SQL and the parameters.
    const Variant v[] = {3};
    auto declara = listaComFiltro(QStringLiteral("SELECT CODIGO FROM C WHERE PAIS = :PAIS"),
                                  {QStringLiteral("UF"), QStringLiteral("PAIS")});
    EXPECT_TRUE(MontaSQLComFiltros(*declara, v).Params.contains(QStringLiteral("PAIS")));
    auto naoDeclara = listaComFiltro(QStringLiteral("SELECT CODIGO FROM C"),
                                     {QStringLiteral("UF"), QStringLiteral("PAIS")});
    const TSQLComFiltros r = MontaSQLComFiltros(*naoDeclara, v);
    EXPECT_FALSE(r.SQL.contains(QStringLiteral("PAIS")));
    EXPECT_FALSE(r.Params.contains(QStringLiteral("PAIS")));
}

TEST(SQLUtils, ParametersBecomeNullsWithoutTouchingTheRest)
{
    // A parameter becomes NULL and its name is kept in a comment. A colon inside quotes, a quoted
    // identifier or a comment stays as it is, and so do the cast :: and the assignment :=. Names
    // are read whole, so :P10 is not taken for :P1 followed by a 0.
    const struct
    {
        const char *sql;
        const char *esperado;
    } cases[] = {
        {"SELECT * FROM T WHERE A = :P1 AND B = :P10",
         "SELECT * FROM T WHERE A = NULL /*P1*/ AND B = NULL /*P10*/"},
        {"SELECT ':P1' AS X, A FROM T WHERE B = :P1",
         "SELECT ':P1' AS X, A FROM T WHERE B = NULL /*P1*/"},
        {"SELECT 'it''s :X' FROM T WHERE C = :X", "SELECT 'it''s :X' FROM T WHERE C = NULL /*X*/"},
        {"SELECT A::date, B::text FROM T WHERE D = :data::date",
         "SELECT A::date, B::text FROM T WHERE D = NULL /*data*/::date"},
        {"SELECT \":Q\" FROM T -- :C\nWHERE E = :_e1 /* :D */",
         "SELECT \":Q\" FROM T -- :C\nWHERE E = NULL /*_e1*/ /* :D */"},
        {"BEGIN X := :V; END;", "BEGIN X := NULL /*V*/; END;"},
        {"SELECT TO_CHAR(D, 'HH24:MI') FROM T", "SELECT TO_CHAR(D, 'HH24:MI') FROM T"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParametrosComoNulos(QString::fromLatin1(c.sql)), QString::fromLatin1(c.esperado));
}

// ---------------------------------------------------------------------------------------------

TEST(ObjetosBanco, ModelsAreFoundOnlyWhenStoredInUpperCase)
{
    TBIObjetosBancoList lista;
    EXPECT_EQ(lista.Pesquisa(QStringLiteral("X")), nullptr);
    for (const char *nome : {"Fatura Mista", "RECIBO", "boleta", "NOTA"}) {
        auto o = std::make_unique<TBIObjetosBanco>();
        o->FNomeObj = QString::fromLatin1(nome);
        lista.Add(o.release());
    }
    // The order ignores case: boleta, Fatura Mista, NOTA, RECIBO. By character code, boleta would
    // come last.
    lista.Sort();
    EXPECT_EQ(lista.GetItem(0)->FNomeObj, QStringLiteral("boleta"));
    EXPECT_EQ(lista.GetItem(3)->FNomeObj, QStringLiteral("RECIBO"));
    // The name asked for may be in any case, but it matches just names stored in upper case.
    // "boleta" is therefore not found even by its exact stored spelling.
    EXPECT_EQ(lista.Pesquisa(QStringLiteral("recibo"))->FNomeObj, QStringLiteral("RECIBO"));
    EXPECT_EQ(lista.Pesquisa(QStringLiteral("Nota"))->FNomeObj, QStringLiteral("NOTA"));
    EXPECT_EQ(lista.Pesquisa(QStringLiteral("Fatura Mista")), nullptr);
    EXPECT_EQ(lista.Pesquisa(QStringLiteral("boleta")), nullptr);
}

TEST(ObjetosBanco, UnservedLookUpsFailAndLeaveTheCacheEmpty)
{
    LimpaCache();
    LimpaCache(); // an empty cache is fine
    // Gives the text of the exception the call throws, or a null text when it throws nothing,
    // which then fails the comparison with the expected message.
    auto mensagem = [](auto &&call) {
        try {
            call();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_EQ(mensagem([] { GetListaObjetos(QStringLiteral("BI")); }),
              QStringLiteral("Error Message"));
    EXPECT_EQ(mensagem([] { GetTabelas(QStringLiteral("T"), QStringLiteral("BI")); }),
              QStringLiteral("Error Message"));
    TBIObjetosBanco tabela;
    EXPECT_EQ(mensagem([&] { GetColunas(tabela, QStringLiteral("BI")); }),
              QStringLiteral("Error Message"));
    // Once the table has its sub-objects, GetColunas returns that very list without looking
    // anything up; the same call failed just before.
    tabela.FSubObjetos = std::make_unique<TBIObjetosBancoList>();
    EXPECT_EQ(GetColunas(tabela, QStringLiteral("BI")), tabela.FSubObjetos.get());
    // The cache outlives the test, so it is emptied again for whatever runs next.
    LimpaCache();
}
