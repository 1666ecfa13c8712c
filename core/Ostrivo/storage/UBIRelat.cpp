/*
 * Moves reports between BIRELAT rows and TBIRelat objects, picks the print models that fit an ERP
 * document, and writes the PL/SQL script that carries one report version to another database.
 * Reads funnel through buscaLista, which runs a statement, turns each row into an object with
 * leRelat and then, on request, loads the revisions. Writes go the other way through
 * colunasParams, with the report row and its revisions inside one UnitOfWork. The Changed flag
 * ties the two together: setters raise it, leRelat clears it after loading, and Update skips the
 * report row when it is down. Script generation needs no database: it fills a text template, and
 * shares only the author name, which a mutex guards.
 */
#include "core/Ostrivo/storage/UBIRelat.h"

#include "core/Ostrivo/storage/StorageSql.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "framework/Rotinas/URotinasPub.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtti/ClassBuilder.h"

#include <QMutex>
#include <QRegularExpression>

namespace ostrivo {

using namespace platform::rtti;
using platform::rtl::Variant;
using platform::sql::DriverKind;
using platform::sql::Params;
using namespace storage_detail;

// The class description is built on the first call and kept in a function-local static, whose
// initialisation C++ makes thread-safe. TipoStr is registered with a getter alone because it is
// computed from Tipo. UIDRELAT is not registered, so code that walks these properties does not
// meet the key.
const ClassInfo &TBIRelat::StaticClass()
{
    using T = TBIRelat;
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBIRelat"), TKvGenericABS::StaticClass())
                        .string(QStringLiteral("Descricao"), &T::Descricao, &T::SetDescricao)
                        .string(QStringLiteral("Proposito"), &T::Proposito, &T::SetProposito)
                        .string(QStringLiteral("Situacao"), &T::Situacao, &T::SetSituacao)
                        .string(QStringLiteral("TipoStr"), &T::TipoStr)
                        .integer(QStringLiteral("Tipo"), QStringLiteral("Byte"), OrdType::U8,
                                 &T::Tipo, &T::SetTipo)
                        .string(QStringLiteral("TipoModelo"), &T::TipoModelo, &T::SetTipoModelo)
                        .string(QStringLiteral("Modulo"), &T::Modulo, &T::SetModulo)
                        .string(QStringLiteral("Classe"), &T::Classe, &T::SetClasse)
                        .floating(QStringLiteral("CodigoArquivo"), QStringLiteral("Double"),
                                  &T::CodigoArquivo, &T::SetCodigoArquivo)
                        .integer(QStringLiteral("Opcoes"), QStringLiteral("Cardinal"), OrdType::U32,
                                 &T::Opcoes, &T::SetOpcoes));
    return *info;
}

TBIRelat::TBIRelat() = default;
TBIRelat::~TBIRelat() = default;

// Each generated setter raises the changed flag even when the new value equals the old one. Code
// that fills an object from the database therefore has to lower the flag afterwards, or the next
// Update would rewrite an untouched row.
#define OSTRIVO_SETTER(Name, Field, Type)                                                          \
    void TBIRelat::Set##Name(Type v)                                                               \
    {                                                                                              \
        Field = v;                                                                                 \
        SetChanged(true);                                                                          \
    }
OSTRIVO_SETTER(UIDRELAT, FUIDRELAT, const QString &)
OSTRIVO_SETTER(Descricao, FCDESCRELAT, const QString &)
OSTRIVO_SETTER(Proposito, FCPROPRELAT, const QString &)
OSTRIVO_SETTER(Situacao, FCSITURELAT, const QString &)
OSTRIVO_SETTER(Modulo, FCMODURELAT, const QString &)
OSTRIVO_SETTER(Tipo, FNTIPORELAT, std::uint8_t)
OSTRIVO_SETTER(Classe, FCCLASRELAT, const QString &)
OSTRIVO_SETTER(Opcoes, FNOPCFRELAT, std::uint32_t)
OSTRIVO_SETTER(TipoModelo, FCNOTMRELAT, const QString &)
OSTRIVO_SETTER(CodigoArquivo, FNCODARQ, double)
#undef OSTRIVO_SETTER

QString TBIRelat::TipoStr() const
{
    // The position in this table is the stored type number, so entries may not be reordered: 0
    // gives "Dinâmico", 2 gives "Modelo" and 5 gives "Arquivo Banco". The bound 6 below must
    // follow the table's length; a stored 6 or more gives a null string instead of reading past
    // the end.
    static const char16_t *const names[]
        = {u"Dinâmico", u"Relatório", u"Modelo", u"Cadastro Dinâmico", u"Cheque", u"Arquivo Banco"};
    return FNTIPORELAT < 6 ? QString::fromUtf16(names[FNTIPORELAT]) : QString();
}

// Replacing the list destroys the former one, so pointers into it die here. The changed flag is
// left alone: Update looks at the revisions separately and writes them even when the report's own
// columns are unchanged.
void TBIRelat::SetRevisoes(std::unique_ptr<TBIRelatRevisaoList> list)
{
    FRevisoes = std::move(list);
}

// The reference stays good until SetRevisoes replaces the list. Calling this on a report without
// revisions makes Revisoes() non-null from then on, so Insert and Update will hand the list, even
// an empty one, to GravaLista.
TBIRelatRevisaoList &TBIRelat::GetOrCreateRevisoes()
{
    if (!FRevisoes)
        FRevisoes = std::make_unique<TBIRelatRevisaoList>();
    return *FRevisoes;
}

// ---------------------------------------------------------------------------------------------

TBIRelatList::~TBIRelatList()
{
    // LimpaLista empties the list first. PurgeDelCache then hands back one removed report per call
    // and null when none is left, and ownership passes to this loop, which must delete each one.
    LimpaLista();
    while (auto *e = PurgeDelCache())
        delete e;
}

// A linear, case-sensitive scan that does not depend on the list being sorted. The result still
// belongs to the list and must not be deleted by the caller.
TBIRelat *TBIRelatList::Pesquisa(const QString &uid) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->UIDRELAT() == uid)
            return GetItem(i);
    return nullptr;
}

// Orders by UID with QString's plain comparison, which is case-sensitive and independent of the
// locale. CompareKey has to use the same ordering, or a lookup by key would disagree with the
// sorted order.
int TBIRelatList::Compare(const framework::TKvGenericABS &a,
                          const framework::TKvGenericABS &b) const
{
    return QString::compare(static_cast<const TBIRelat &>(a).UIDRELAT(),
                            static_cast<const TBIRelat &>(b).UIDRELAT());
}

int TBIRelatList::CompareKey(const framework::TKvGenericABS &entity,
                             std::span<const Variant> key) const
{
    // Only the first key value counts. An empty key becomes an empty string, which sorts before
    // any non-empty UID. The key is the left operand, so a negative result means that the key
    // comes before the entity.
    const QString k = key.empty() ? QString() : key[0].toString();
    return QString::compare(k, static_cast<const TBIRelat &>(entity).UIDRELAT());
}

// ---------------------------------------------------------------------------------------------

QString NormalizaModulo(const QString &stored)
{
    // Capitalising comes first, and the empty test looks at its result. leRelat applies this
    // function on loading, so a report that is later changed and saved writes the normalised name
    // back: an empty stored module becomes "General" in the table as well.
    QString m = framework::CaptalizaNome(stored);
    if (m.isEmpty())
        return QStringLiteral("General");
    m.replace(QString::fromUtf16(u"Resolução 173"), QStringLiteral("Resolución 173"),
              Qt::CaseInsensitive);
    // The lookahead leaves names that are already plural alone: "Contrato" becomes "Contratos",
    // while "Contratos" does not match. Without it a second pass would give "Contratoss", and
    // names do pass through here again after being saved and reloaded.
    static const QRegularExpression contrato(QStringLiteral("Contrato(?!s)"),
                                             QRegularExpression::CaseInsensitiveOption);
    m.replace(contrato, QStringLiteral("Contratos"));
    return m;
}

namespace {

// The shared select list, put into each query through %1. Its columns carry the alias R, so a
// query that uses it must name the table BIRELAT R. A column that leRelat reads has to be listed
// here.
const QString kColunas = QStringLiteral(
    "R.UIDRELAT, R.CDESCRELAT, R.CPROPRELAT, R.CSITURELAT, R.CMODURELAT, R.NTIPORELAT, "
    "R.CCLASRELAT, R.NOPCFRELAT, R.CNOTMRELAT");

// Builds one report from the cursor's current row; the caller advances the cursor and takes
// ownership. CodigoArquivo is not read and stays at 0, and the revisions stay null until
// buscaLista asks for them.
std::unique_ptr<TBIRelat> leRelat(platform::sql::Cursor &c)
{
    auto r = std::make_unique<TBIRelat>();
    r->SetUIDRELAT(c[QStringLiteral("UIDRELAT")].asString());
    r->SetDescricao(c[QStringLiteral("CDESCRELAT")].asString());
    r->SetProposito(c[QStringLiteral("CPROPRELAT")].asString());
    r->SetSituacao(c[QStringLiteral("CSITURELAT")].asString());
    r->SetModulo(NormalizaModulo(c[QStringLiteral("CMODURELAT")].asString()));
    // The cast keeps the low eight bits, so a stored 256 would read as type 0.
    r->SetTipo(std::uint8_t(c[QStringLiteral("NTIPORELAT")].asInteger()));
    r->SetClasse(c[QStringLiteral("CCLASRELAT")].asString());
    // Read as 64 bits because the options fill an unsigned 32-bit value: 4000000000 does not fit a
    // signed 32-bit integer.
    r->SetOpcoes(std::uint32_t(c[QStringLiteral("NOPCFRELAT")].asInt64()));
    r->SetTipoModelo(c[QStringLiteral("CNOTMRELAT")].asString());
    r->SetInternalID(r->UIDRELAT());
    // Must stay after the setters, since each of them raises the flag.
    r->SetChanged(false);
    return r;
}

// Binds the same names for INSERT and UPDATE, so a new column needs an entry here and a place in
// both statements. The type is widened to int so that it binds as a number and not as a character,
// and the options to 64 bits so that values above 2147483647 stay positive.
Params colunasParams(const TBIRelat &r)
{
    return {{QStringLiteral("UIDRELAT"), r.UIDRELAT()},
            {QStringLiteral("CDESCRELAT"), r.Descricao()},
            {QStringLiteral("CPROPRELAT"), r.Proposito()},
            {QStringLiteral("CSITURELAT"), r.Situacao()},
            {QStringLiteral("CMODURELAT"), r.Modulo()},
            {QStringLiteral("NTIPORELAT"), int(r.Tipo())},
            {QStringLiteral("CCLASRELAT"), r.Classe()},
            {QStringLiteral("NOPCFRELAT"), std::int64_t(r.Opcoes())},
            {QStringLiteral("CNOTMRELAT"), r.TipoModelo()}};
}

} // namespace

// Writes the report whatever its changed flag says, then its revisions if it has a list. The
// internal ID is set only after the unit of work has returned, so an exception inside it leaves
// the old ID in place.
bool TBIRelatDAO::Insert(framework::TKvGenericABS &entity)
{
    auto &r = static_cast<TBIRelat &>(entity);
    BeginDAO();
    UnitOfWork(Session(), [&] {
        Session().ExecSQL(
            QStringLiteral("INSERT INTO BIRELAT (UIDRELAT, CDESCRELAT, CPROPRELAT, CSITURELAT, "
                           "CMODURELAT, NTIPORELAT, CCLASRELAT, NOPCFRELAT, CNOTMRELAT) VALUES "
                           "(:UIDRELAT, :CDESCRELAT, :CPROPRELAT, :CSITURELAT, :CMODURELAT, "
                           ":NTIPORELAT, :CCLASRELAT, :NOPCFRELAT, :CNOTMRELAT)"),
            colunasParams(r));
        // The versions go on this connection, in this transaction: a report is never stored
        // without the versions it was saved with, nor the other way round.
        if (r.Revisoes())
            RevisaoStorage::GravaLista(Session(), *r.Revisoes());
    });
    r.SetInternalID(r.UIDRELAT());
    return true;
}

bool TBIRelatDAO::Update(framework::TKvGenericABS &entity)
{
    auto &r = static_cast<TBIRelat &>(entity);
    BeginDAO();
    UnitOfWork(Session(), [&] {
        // An unchanged report skips only its own row; the revisions below are still handed over,
        // which lets a new version be added without touching BIRELAT. The UID serves as the search
        // key and is not among the updated columns, so changing it on a loaded object makes the
        // statement look for a different row.
        if (r.Changed())
            Session().ExecSQL(
                QStringLiteral("UPDATE BIRELAT SET CDESCRELAT = :CDESCRELAT, CPROPRELAT = "
                               ":CPROPRELAT, CSITURELAT = :CSITURELAT, CMODURELAT = :CMODURELAT, "
                               "NTIPORELAT = :NTIPORELAT, CCLASRELAT = :CCLASRELAT, NOPCFRELAT = "
                               ":NOPCFRELAT, CNOTMRELAT = :CNOTMRELAT WHERE UIDRELAT = :UIDRELAT"),
                colunasParams(r));
        if (r.Revisoes())
            RevisaoStorage::GravaLista(Session(), *r.Revisoes());
    });
    return true;
}

bool TBIRelatDAO::Delete(framework::TKvGenericABS &)
{
    return true;
}

// The common path of the reading methods. Each object is released into the list, which owns it
// from then on. No match gives an empty list, not null. With revisions requested, BuscaRevisoes is
// called once per report, so the cost grows with the length of the list.
std::unique_ptr<TBIRelatList> TBIRelatDAO::buscaLista(const QString &sql, const Params &params,
                                                      bool buscaRevisoes, bool buscaSoUltima)
{
    BeginDAO();
    auto lista = std::make_unique<TBIRelatList>();
    {
        // The inner block ends the cursor's life before EndDAO and before the revisions are read
        // through a second DAO on the same connection name.
        auto c = Session().Open(sql, params);
        while (c.next())
            lista->Add(leRelat(c).release());
    }
    EndDAO();
    if (buscaRevisoes && lista->Count() > 0) {
        TBIRelatRevisaoDAO revisoes(Session().ConnectionName());
        for (int i = 0; i < lista->Count(); ++i)
            revisoes.BuscaRevisoes(*lista->GetItem(i), buscaSoUltima);
    }
    return lista;
}

std::unique_ptr<TBIRelat> TBIRelatDAO::BuscaRelatorio(const QString &uid, bool buscaRevisoes,
                                                      bool buscaSoUltima)
{
    auto lista = buscaLista(
        QStringLiteral("SELECT %1 FROM BIRELAT R WHERE R.UIDRELAT = :UIDRELAT").arg(kColunas),
        {{QStringLiteral("UIDRELAT"), uid}}, buscaRevisoes, buscaSoUltima);
    if (lista->Count() == 0)
        return nullptr;
    // For a moment both the list and r hold the report. Remove must run before lista goes out of
    // scope, because the list's destructor frees what it still holds and the caller would receive
    // a dangling pointer.
    std::unique_ptr<TBIRelat> r(lista->GetItem(0));
    lista->Remove(r.get());
    return r;
}

std::unique_ptr<TBIRelatList> TBIRelatDAO::BuscaRelatorios()
{
    return buscaLista(
        QStringLiteral("SELECT %1 FROM BIRELAT R ORDER BY R.CDESCRELAT").arg(kColunas), {}, false,
        false);
}

// Types 0 and 1 are the first two names in TipoStr, "Dinâmico" and "Relatório"; models, cheques
// and bank files stay out of the menu. Status 'A' is also what a new TBIRelat starts with.
std::unique_ptr<TBIRelatList> TBIRelatDAO::BuscaRelatoriosMenu()
{
    return buscaLista(QStringLiteral("SELECT %1 FROM BIRELAT R WHERE R.NTIPORELAT IN (0, 1) "
                                     "AND R.CSITURELAT = 'A' ORDER BY R.CDESCRELAT")
                          .arg(kColunas),
                      {}, false, false);
}

// Builds the statement and adds its values to params without clearing what is already there. The
// branches are tried in order: a bank code wins over everything else, then invoices without a
// transfer, then transfer invoices of type 8 or 9, then the general case. Each branch binds only
// the names that its own SQL mentions, plus CCLASRELAT.
QString TBIRelatDAO::SQLRelatoriosModelos(DriverKind driver, const QString &classe,
                                          double tipoDocumento, int tipoFactura,
                                          bool facturaPossuiTranslado, int codigoBanco,
                                          const TModelosImpressaoFilter *filter, Params &params)
{
    // Only the bound value is upper-cased, not the column: "TFormFaturas" is searched as
    // TFORMFATURAS, so a row is found only if its class is stored in capitals.
    params.set(QStringLiteral("CCLASRELAT"), classe.toUpper());
    QString sql = QStringLiteral("SELECT %1\n  FROM BIRELAT R\n WHERE R.CSITURELAT = 'A'\n"
                                 "   AND R.CCLASRELAT = :CCLASRELAT\n")
                      .arg(kColunas);
    // The session's operation code: a package variable on Oracle, a function of the stand-in
    // schema on PostgreSQL.
    const QString operacao = driver == DriverKind::Oracle
        ? QStringLiteral("TESSAMO_PACK.CODIGOOPERACAO")
        : QStringLiteral("tessamo_pack.codigooperacao()");
    // Yields a condition that holds when the model's type name belongs to a document type set up
    // for the current operation and for the report's class. tipoCond narrows it further and may be
    // empty. It refers to R, so it works only inside the outer query.
    auto tipoDoc = [&](const QString &tipoCond) {
        return QStringLiteral("EXISTS (SELECT 1\n"
                              "                 FROM CFGTPDI T\n"
                              "                 JOIN CFGTDOP O ON O.NCODITPDI = T.NCODITPDI\n"
                              "                 JOIN CFGCLDO C ON C.NCODICLDO = O.NCODICLDO\n"
                              "                WHERE T.CNOMETPDI = R.CNOTMRELAT\n"
                              "                  AND UPPER(C.CCLASCLDO) = UPPER(R.CCLASRELAT)\n"
                              "                  AND O.NCODIOPER = %1%2)")
            .arg(operacao, tipoCond);
    };
    // "No model type" is tested with NULLIF: Oracle stores '' as NULL, PostgreSQL keeps it.
    const bool faturas = classe.toUpper() == QLatin1String("TFORMFATURAS") && tipoDocumento > 0;
    // Type 5 is "Arquivo Banco". The bank row names its report, and the subquery is compared with
    // =, so it may return at most one row.
    if (codigoBanco != 0) {
        params.set(QStringLiteral("NCODIBANC"), codigoBanco);
        sql += QStringLiteral("   AND R.NTIPORELAT = 5\n"
                              "   AND R.UIDRELAT = (SELECT F.UIDRELAT FROM FINBANC F "
                              "WHERE F.NCODIBANC = :NCODIBANC)\n");
    } else if (faturas && !facturaPossuiTranslado) {
        params.set(QStringLiteral("NCODITPDI"), tipoDocumento);
        sql += QStringLiteral("   AND R.NTIPORELAT = 2\n"
                              "   AND (NULLIF(R.CNOTMRELAT, '') IS NULL OR %1)\n")
                   .arg(
                       tipoDoc(QStringLiteral("\n                  AND O.NCODITPDI = :NCODITPDI")));
    } else if (faturas && facturaPossuiTranslado && (tipoFactura == 8 || tipoFactura == 9)) {
        // The document type is widened here to accept type 8 as well: with tipoDocumento 3, models
        // set up for 8 or for 3 both qualify, as do those with no model type.
        params.set(QStringLiteral("NCODITPDI"), tipoDocumento);
        sql += QStringLiteral("   AND R.NTIPORELAT = 2\n"
                              "   AND (NULLIF(R.CNOTMRELAT, '') IS NULL OR %1)\n")
                   .arg(tipoDoc(
                       QStringLiteral("\n                  AND O.NCODITPDI IN (8, :NCODITPDI)")));
    } else {
        params.set(QStringLiteral("TIPODOCUMENTO"), tipoDocumento);
        sql += QStringLiteral("   AND R.NTIPORELAT = 2\n");
        if (filter && !filter->Condicao.trimmed().isEmpty()) {
            // The condition lands after existing WHERE terms, so it has to begin with its own AND.
            // It is appended by concatenation and not passed through arg(), so percent signs in
            // it, as in a LIKE pattern, are left as they are. Its parameter names should differ
            // from CCLASRELAT and TIPODOCUMENTO, which are already bound.
            sql += filter->Condicao + QLatin1Char('\n');
            for (const auto &[name, value] : filter->Params.items())
                params.set(name, value);
        }
        // The last alternative accepts any model of the invoice class for document type 5. A
        // transfer invoice with tipoDocumento 5 and tipoFactura 1 gets here and sees them all; the
        // same document without a transfer is handled by the earlier invoice branch.
        sql += QStringLiteral(
                   "   AND (%1\n"
                   "        OR NULLIF(R.CNOTMRELAT, '') IS NULL\n"
                   "        OR (R.CCLASRELAT = 'TFORMFATURAS' AND :TIPODOCUMENTO = 5))\n")
                   .arg(tipoDoc(QString()));
    }
    // The bank branch is narrowed to a single UID, so it has nothing to sort.
    if (codigoBanco == 0)
        sql += QStringLiteral(" ORDER BY R.CDESCRELAT");
    return sql;
}

std::unique_ptr<TBIRelatList>
TBIRelatDAO::BuscaRelatoriosModelos(const QString &classe, bool buscaRevisoes, bool buscaSoUltima,
                                    double tipoDocumento, int tipoFactura,
                                    bool facturaPossuiTranslado, int codigoBanco,
                                    const TModelosImpressaoFilter *modelosImpressaoFilter)
{
    Params params;
    const QString sql
        = SQLRelatoriosModelos(Session().Driver(), classe, tipoDocumento, tipoFactura,
                               facturaPossuiTranslado, codigoBanco, modelosImpressaoFilter, params);
    return buscaLista(sql, params, buscaRevisoes, buscaSoUltima);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Guards g_autor. The getter copies the string while the lock is held, so a script being generated
// keeps its author even if another thread sets a new one.
QMutex g_autorMutex;
QString g_autor = QStringLiteral("KORVANE S.A");

// Turns text into an SQL string literal. Inner quotes are doubled before the outer ones are added;
// in the other order the delimiters would be doubled too. For example, d'obra becomes 'd''obra',
// and empty text becomes ''.
QString literal(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The block takes the highest stored version plus one: with versions up to 4 it writes 5. MAX over
// no rows is NULL, which makes it insert the report and start at 1. The UPDATE branch leaves
// CSITURELAT out, so an existing report keeps its status. The version row starts with an empty
// CLOB whose locator comes back through RETURNING; the AddRev calls append to it and must precede
// the COMMIT, which releases the row lock they need.
const char16_t kTemplate[]
    = u"-- %_V_CDESCRELAT_%\n"
      u"DECLARE\n"
      u"  V_UIDRELAT   BIRELAT.UIDRELAT%TYPE   := %_V_UIDRELAT_%;\n"
      u"  V_CDESCRELAT BIRELAT.CDESCRELAT%TYPE := %_V_CDESCRELAT_%;\n"
      u"  V_CMODURELAT BIRELAT.CMODURELAT%TYPE := %_V_CMODURELAT_%;\n"
      u"  V_CCLASRELAT BIRELAT.CCLASRELAT%TYPE := %_V_CCLASRELAT_%;\n"
      u"  V_CPROPRELAT BIRELAT.CPROPRELAT%TYPE := %_V_CPROPRELAT_%;\n"
      u"  V_NTIPORELAT BIRELAT.NTIPORELAT%TYPE := %_V_NTIPORELAT_%;\n"
      u"  V_CSITURELAT BIRELAT.CSITURELAT%TYPE := %_V_CSITURELAT_%;\n"
      u"  V_NOPCFRELAT BIRELAT.NOPCFRELAT%TYPE := %_V_NOPCFRELAT_%;\n"
      u"  V_CNOTMRELAT BIRELAT.CNOTMRELAT%TYPE := %_V_CNOTMRELAT_%;\n"
      u"  V_NNUMEREVRE BIREVRE.NNUMEREVRE%TYPE;\n"
      u"  V_CAUTOREVRE BIREVRE.CAUTOREVRE%TYPE := %_CAUTOREVRE_%;\n"
      u"  V_DDATAREVRE BIREVRE.DDATAREVRE%TYPE := %_DDATAREVRE_%;\n"
      u"  V_CHISTREVRE BIREVRE.CHISTREVRE%TYPE := %_CHISTREVRE_%;\n"
      u"  V_NCODARQ    BIREVRE.CHISTREVRE%TYPE := %_NCODARQ_%;\n"
      u"  V_BRELAREVRE CLOB;\n"
      u"\n"
      u"  PROCEDURE AddRev(AData IN VARCHAR2) IS\n"
      u"  BEGIN\n"
      u"    DBMS_LOB.append(V_BRELAREVRE, TO_CLOB(AData));\n"
      u"  END;\n"
      u"BEGIN\n"
      u"  SELECT MAX(NNUMEREVRE) + 1 INTO V_NNUMEREVRE\n"
      u"    FROM BIREVRE\n"
      u"   WHERE UIDRELAT = V_UIDRELAT;\n"
      u"\n"
      u"  IF V_NNUMEREVRE IS NULL THEN\n"
      u"    V_NNUMEREVRE := 1;\n"
      u"    INSERT INTO BIRELAT (UIDRELAT, CDESCRELAT, CMODURELAT, CCLASRELAT, CPROPRELAT,\n"
      u"                         NTIPORELAT, CSITURELAT, NOPCFRELAT, CNOTMRELAT)\n"
      u"    VALUES (V_UIDRELAT, V_CDESCRELAT, V_CMODURELAT, V_CCLASRELAT, V_CPROPRELAT,\n"
      u"            V_NTIPORELAT, V_CSITURELAT, V_NOPCFRELAT, V_CNOTMRELAT);\n"
      u"  ELSE\n"
      u"    UPDATE BIRELAT\n"
      u"       SET CDESCRELAT = V_CDESCRELAT,\n"
      u"           CMODURELAT = V_CMODURELAT,\n"
      u"           CCLASRELAT = V_CCLASRELAT,\n"
      u"           CPROPRELAT = V_CPROPRELAT,\n"
      u"           NTIPORELAT = V_NTIPORELAT,\n"
      u"           NOPCFRELAT = V_NOPCFRELAT,\n"
      u"           CNOTMRELAT = V_CNOTMRELAT\n"
      u"     WHERE UIDRELAT = V_UIDRELAT;\n"
      u"  END IF;\n"
      u"\n"
      u"  INSERT INTO BIREVRE (UIDRELAT, NNUMEREVRE, CAUTOREVRE, DDATAREVRE, CHISTREVRE,\n"
      u"                       NCODARQ, BRELAREVRE)\n"
      u"  VALUES (V_UIDRELAT, V_NNUMEREVRE, V_CAUTOREVRE, V_DDATAREVRE, V_CHISTREVRE,\n"
      u"          V_NCODARQ, EMPTY_CLOB())\n"
      u"  RETURNING BRELAREVRE INTO V_BRELAREVRE;\n"
      u"\n"
      u"%_AddRev_%\n"
      u"  COMMIT;\n"
      u"  -- %_PRIVILEGIOS_%\n"
      u"END;\n"
      u"/\n";

// Writes the date as a TO_DATE call with an explicit format, so the script does not depend on the
// target session's date settings. Parts are zero-padded, day 5 as 05 and hour 7 as 07, and
// milliseconds are dropped.
QString dataScript(double data)
{
    int y, m, d, h, n, s, ms;
    platform::rtl::DecodeDateTime(data, y, m, d, h, n, s, ms);
    const QString text = QStringLiteral("%1/%2/%3 %4:%5:%6")
                             .arg(d, 2, 10, QLatin1Char('0'))
                             .arg(m, 2, 10, QLatin1Char('0'))
                             .arg(y, 4, 10, QLatin1Char('0'))
                             .arg(h, 2, 10, QLatin1Char('0'))
                             .arg(n, 2, 10, QLatin1Char('0'))
                             .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("TO_DATE(%1, %2)")
        .arg(literal(text), literal(QStringLiteral("DD/MM/YYYY HH24:MI:SS")));
}

} // namespace

QString AutorScriptVersao()
{
    QMutexLocker lock(&g_autorMutex);
    return g_autor;
}

void SetAutorScriptVersao(const QString &autor)
{
    QMutexLocker lock(&g_autorMutex);
    g_autor = autor;
}

QStringList GeraPDCRevisao(const QString &uid, const QString &descricao, const QString &proposito,
                           const QString &modulo, const QString &classe, std::uint8_t tipo,
                           std::uint32_t opcoes, const QString &xml, const QString &tipoModelo,
                           double data, double codigoArquivo,
                           const TPedeClassePrivilegios &pedeClasse)
{
    // Lines are padded to 80 columns with CR LF, as the script always was; the padding is
    // stripped again at the end.
    QString texto;
    QStringList modelo = QString::fromUtf16(kTemplate).split(QLatin1Char('\n'));
    modelo.removeLast(); // after the final line break
    for (const QString &line : modelo)
        texto += line.leftJustified(80, QLatin1Char(' ')) + QStringLiteral("\r\n");

    const QString marcaPriv = QStringLiteral("-- %_PRIVILEGIOS_%");
    // The class is asked for only for type 1, "Relatório", and only if a callback was given. A
    // blank answer leaves the marker where it is, a harmless PL/SQL comment. Otherwise it gives
    // way to an update with its own COMMIT, since it stands after the script's main one.
    if (tipo == 1 && pedeClasse) {
        const QString cls = pedeClasse().trimmed();
        if (!cls.isEmpty())
            texto.replace(marcaPriv,
                          QStringLiteral("UPDATE CFGDIUS\r\n     SET CCLASDIUS = V_UIDRELAT\r\n"
                                         "   WHERE CCLASDIUS = %1;\r\n  COMMIT;")
                              .arg(literal(cls.toUpper())));
    }

    // Removes one final line break only; a purpose ending in two keeps the first.
    QString prop = proposito;
    if (prop.endsWith(QStringLiteral("\r\n")))
        prop.chop(2);
    QString addRev;
    if (!xml.isEmpty()) {
        const QString bz = framework::CompressString(xml);
        // The compressed text goes out in pieces of 500 characters: 1200 characters give calls of
        // 500, 500 and 200. Quotes are doubled after the cut, so a doubled pair cannot be split
        // between two calls. An empty XML produces no calls and the CLOB stays empty.
        for (qsizetype i = 0; i < bz.size(); i += 500) {
            QString piece = bz.mid(i, 500);
            piece.replace(QLatin1Char('\''), QStringLiteral("''"));
            addRev += QStringLiteral("  AddRev('%1');\r\n").arg(piece);
        }
    }

    // Each value arrives as finished SQL, quoted or numeric. The description's marker occurs
    // twice, in the heading comment and in the declaration, and replace fills both. The file code
    // passes through qint64, so 12.0 is written as '12' without decimals or an exponent.
    const std::pair<QString, QString> marcas[] = {
        {QStringLiteral("%_V_UIDRELAT_%"), literal(uid)},
        {QStringLiteral("%_V_CDESCRELAT_%"), literal(descricao)},
        {QStringLiteral("%_V_CMODURELAT_%"), literal(modulo)},
        {QStringLiteral("%_V_CCLASRELAT_%"), literal(classe)},
        {QStringLiteral("%_V_CNOTMRELAT_%"), literal(tipoModelo)},
        {QStringLiteral("%_V_CPROPRELAT_%"), literal(prop)},
        {QStringLiteral("%_V_NTIPORELAT_%"), QString::number(tipo)},
        {QStringLiteral("%_V_NOPCFRELAT_%"), QString::number(opcoes)},
        {QStringLiteral("%_V_CSITURELAT_%"), literal(QStringLiteral("A"))},
        {QStringLiteral("%_CAUTOREVRE_%"), literal(AutorScriptVersao())},
        {QStringLiteral("%_DDATAREVRE_%"), dataScript(data)},
        {QStringLiteral("%_CHISTREVRE_%"),
         literal(QString::fromUtf16(u"Importado por Script de versión."))},
        {QStringLiteral("%_NCODARQ_%"), literal(QString::number(qint64(codigoArquivo)))},
    };
    for (const auto &[marca, valor] : marcas)
        texto.replace(marca, valor);
    // The marker's own line (with its padding) gives way to the AddRev lines, or to nothing.
    static const QRegularExpression addRevLine(QStringLiteral("%_AddRev_% *\r\n"));
    // Done after the marker loop, so the compressed text is not itself searched for markers.
    texto.replace(addRevLine, addRev);

    QStringList out = texto.split(QStringLiteral("\r\n"));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast(); // after the final line break
    // Removes the padding from the end of each line, spaces only. Values are already in the text
    // when it is split, so a purpose with inner line breaks spans several entries and loses its
    // trailing spaces too.
    for (QString &line : out) {
        qsizetype n = line.size();
        while (n > 0 && line.at(n - 1) == QLatin1Char(' '))
            --n;
        line.truncate(n);
    }
    return out;
}

} // namespace ostrivo
