/*
 * Provides the shared host context and routines for sequences, currency masks, working days and
 * stored-routine calls. Each routine that needs the database opens its own "BI" connection for the
 * length of the call, so it does not take part in a caller's transaction. HostContext() supplies
 * the schema owner put before table and sequence names and the Saturday rule, both read at call
 * time, so start-up code must set them before the first use. Where Oracle and the other driver
 * differ in syntax, the routine asks the connection which one it has.
 */
#include "framework/Rotinas/URotinas.h"

#include "framework/Rotinas/THostContext.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/TKvConnection.h"
#include "framework/Session/UKvSessionContext.h"
#include "platform/rtl/DateTimeUtils.h"

#include <QDate>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace framework {

using platform::rtl::Variant;
using platform::sql::DriverKind;

namespace {
const QString kBI = QStringLiteral("BI");

// Gives "OWNER." for use as a prefix, or nothing for an empty owner, which leaves the name to the
// database's own schema search. The owner ends up in SQL text, so it passes CheckSqlIdentifier
// first.
QString ownerDot(const QString &owner)
{
    return owner.isEmpty() ? QString() : CheckSqlIdentifier(owner) + QLatin1Char('.');
}
}  // namespace

// A function-local static is built on first use, so other static initialisers can call this too.
// Callers get a reference to the one object, and a change made through it is seen everywhere.
THostContext &HostContext()
{
    static THostContext context;
    return context;
}

// Only the exact value TRUE counts; "true" or "1" do not.
bool IsTessamoSaaS()
{
    const char *v = std::getenv("TESSAMO_SAAS");
    return v && QString::fromUtf8(v) == QLatin1String("TRUE");
}

TTessamoRegKey TessamoRegistryKey()
{
    if (IsTessamoSaaS())
        return {platform::registry::HKEY_CURRENT_USER,
                QStringLiteral("\\Software\\Korvane S.A.\\Korvane ERP\\")};
    return {platform::registry::HKEY_LOCAL_MACHINE,
            QStringLiteral("\\Software\\Korvane S.R.L\\Tessamo\\")};
}

// An empty UserDono falls back to the host context's UserQuery. Each call uses up a sequence
// value, even if the caller then drops it. A result of 0.0 means that no row came back.
double SequenceNext(const QString &SequenceName, const QString &UserDono)
{
    const QString owner = UserDono.isEmpty() ? HostContext().UserQuery : UserDono;
    // The name reaches nextval as a bound value: regclass parses it as a name, nothing else.
    const QString qualified = ownerDot(owner) + CheckSqlIdentifier(SequenceName);
    TKvConnection session(kBI);
    auto c = session.Open(QStringLiteral("SELECT nextval(CAST(:SEQ AS regclass)) AS PROXIMO"),
                          {{QStringLiteral("SEQ"), qualified}});
    return c.next() ? c[QStringLiteral("PROXIMO")].asDouble() : 0.0;
}

// Reads the symbol and decimal places of the currency that the general configuration assigns to
// Tipo, then builds the masks. With symbol "$", 2 places, Cifrao true and tdNenhum, Mascara is "$
// ,0.00" and DisplayFormat " ,0.00".
TMascaraMoed CriaMascara(TTipoMask Tipo, bool Cifrao, TTipoDecimais TipoDecimais)
{
    QString column;
    switch (Tipo) {
    case tmContabilidade:
        column = QStringLiteral("NCDCOMOED");
        break;
    case tmContabGerencial:
        column = QStringLiteral("NCDGEMOED");
        break;
    case tmCustoOperacional:
        column = QStringLiteral("NCDCUMOED");
        break;
    case tmFaturamento:
        column = QStringLiteral("NCDFAMOED");
        break;
    }
    // Column and owner are put into the SQL text because identifiers cannot be bound as
    // parameters; the column comes from the fixed names above.
    const QString owner = ownerDot(HostContext().UserQuery);
    TKvConnection session(kBI);
    auto c = session.Open(QStringLiteral("SELECT CCIFRMOED, NCASAMOED FROM %1CFGMOED, %1CFGGERA "
                                         "WHERE CFGGERA.%2 = CFGMOED.NCODIMOED")
                              .arg(owner, column));
    QString symbol;
    // Without a matching row the symbol stays empty and the currency has no decimal places.
    int n = 0;
    if (c.next()) {
        symbol = c[QStringLiteral("CCIFRMOED")].asString();
        n = c[QStringLiteral("NCASAMOED")].asInteger();
    }
    TMascaraMoed m;
    m.Mascara = Cifrao ? symbol + QStringLiteral(" ,0.") : QStringLiteral(",0.");
    m.DisplayFormat = QStringLiteral(" ,0.");
    m.Cifrao = symbol;
    // Places the currency itself has are shown even when zero ('0'), and the rest up to total only
    // when needed ('#'). With n = 2 and a total of 4 this appends "00##". The max keeps the count
    // of '#' from going negative when n exceeds total.
    auto digits = [&](int total) {
        const QString part = QString(n, QLatin1Char('0')) + QString(std::max(0, total - n), QLatin1Char('#'));
        m.Mascara += part;
        m.DisplayFormat += part;
        m.Decimais = total;
    };
    switch (TipoDecimais) {
    case tdNenhum:
        m.Mascara += QString(n, QLatin1Char('0'));
        m.DisplayFormat += QString(n, QLatin1Char('0'));
        m.Decimais = n;
        break;
    case tdUnitario:
        digits(C_CASAS_UNITARIO);
        break;
    case tdUnitario12:
        digits(C_CASAS_UNITARIO12);
        break;
    case tdCustoMedio:
        digits(C_CASAS_CUSTOMEDIO);
        break;
    default:
        break;
    }
    return m;
}

TMascaraMoed CriaMascaraMoed(double Moeda, bool Cifrao, TTipoDecimais TipoDecimais)
{
    const double t = std::trunc(Moeda);
    // Written as a negated range test so that NaN fails it as well; converting NaN or an
    // out-of-range double to int is undefined.
    if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
        throw Exception(QStringLiteral("Range check error"));
    TKvConnection session(kBI);
    return GetContext(session).GetMoedaMoedaCtrl()->MascaraMoeda(int(t), Cifrao, TipoDecimais);
}

// Runs a call inside an anonymous block. AMethod is placed in it as SQL text, arguments included,
// and the closing semicolon is added here. Outside Oracle the block is a DO statement, where
// PERFORM calls a function and discards its result.
void ExecutaRotina(const QString &AMethod)
{
    TKvConnection session(kBI);
    if (session.Driver() == DriverKind::Oracle)
        session.ExecSQL(QStringLiteral("begin\n  ") + AMethod + QStringLiteral("; \nend;"));
    else
        session.ExecSQL(QStringLiteral("DO $kv$ begin\n  PERFORM ") + AMethod
                        + QStringLiteral("; \nend $kv$"));
}

// Counts both ends: 10 to 12 gives 3, and equal dates give 1. The order of the dates does not
// matter, and the result is capped at 65535.
int DiasIntervalo(double ADataInicio, double ADataFinal)
{
    const double diff = std::trunc(std::fabs(ADataFinal - ADataInicio)) + 1;
    return int(std::min(diff, 65535.0));
}

// Walks `intervalo` days forward from the start date, whose time of day is dropped first. Sundays
// are always listed, Saturdays only when sabadoNaoUtil is set.
std::vector<double> DiasFimDeSemana(double ADataInicio, int intervalo, bool sabadoNaoUtil)
{
    std::vector<double> days;
    const double first = std::trunc(ADataInicio);
    for (int i = 0; i < intervalo; ++i) {
        const double d = first + i;
        const int dow = platform::rtl::DayOfWeek(d);  // 1 = Sunday
        if (dow == 1 || (dow == 7 && sabadoNaoUtil))
            days.push_back(d);
    }
    return days;
}

// Working days are all days less weekend days less holidays that do not fall on a weekend. Monday
// to Sunday with Saturday off and a holiday on Wednesday gives 7 - (2 + 1) = 4.
Variant QtdeDiasUteis(double ADataInicio, double ADataFinal)
{
    const int intervalo = DiasIntervalo(ADataInicio, ADataFinal);
    const auto weekend = DiasFimDeSemana(ADataInicio, intervalo,
                                         HostContext().CSBDUCFG == QLatin1String("N"));
    TKvConnection session(kBI);
    const bool ora = session.Driver() == DriverKind::Oracle;
    const QString owner = ownerDot(HostContext().UserQuery);
    // Holidays are kept as "dd/mm"; this year's and next year's dates are compared.
    const QString feriado =
        ora ? QStringLiteral("(SELECT TO_DATE(CDATAFERI || '/' || TO_CHAR(SYSDATE, 'YYYY'), "
                             "'DD/MM/YYYY') CDATAFERI, CDUTLFERI FROM %1CFGFERI UNION ALL "
                             "SELECT TO_DATE(CDATAFERI || '/' || TO_CHAR(ADD_MONTHS(SYSDATE, 12), "
                             "'YYYY'), 'DD/MM/YYYY') CDATAFERI, CDUTLFERI FROM %1CFGFERI) FERIADO")
                  .arg(owner)
            : QStringLiteral("(SELECT to_date(CDATAFERI || '/' || extract(year FROM current_date)::int, "
                             "'DD/MM/YYYY') AS CDATAFERI, CDUTLFERI FROM CFGFERI UNION ALL "
                             "SELECT to_date(CDATAFERI || '/' || (extract(year FROM current_date)::int + 1), "
                             "'DD/MM/YYYY') AS CDATAFERI, CDUTLFERI FROM CFGFERI) AS FERIADO");
    // Only holidays marked 'N' are taken off. The start is cut to midnight because holiday dates
    // carry no time; a start at 10:00 would otherwise miss a holiday on that same day.
    QStringList lines{QStringLiteral("SELECT CDATAFERI"), QStringLiteral("  FROM ") + feriado,
                      QStringLiteral("  WHERE FERIADO.CDUTLFERI = 'N'"),
                      ora ? QStringLiteral("    AND FERIADO.CDATAFERI between TRUNC(:DATAINI) AND :DATAFIM")
                          : QStringLiteral("    AND FERIADO.CDATAFERI between date_trunc('day', "
                                           "CAST(:DATAINI AS timestamp)) AND :DATAFIM")};
    platform::sql::Params params{{QStringLiteral("DATAINI"), Variant::fromDateTime(ADataInicio)},
                                 {QStringLiteral("DATAFIM"), Variant::fromDateTime(ADataFinal)}};
    // Weekend days are already counted, so a holiday on one must not be subtracted again. The
    // clause is left out for an empty list because NOT IN () is not valid SQL. Each day gets its
    // own parameter, :FDS1, :FDS2 and so on.
    if (!weekend.empty()) {
        QStringList names;
        for (size_t i = 0; i < weekend.size(); ++i) {
            const QString n = QStringLiteral("FDS%1").arg(i + 1);
            names << QLatin1Char(':') + n;
            params.set(n, Variant::fromDateTime(weekend[i]));
        }
        lines << QStringLiteral("    AND FERIADO.CDATAFERI NOT IN (%1)").arg(names.join(QStringLiteral(", ")));
    }
    int feriados = 0;
    auto c = session.Open(lines.join(QLatin1Char('\n')), params);
    while (c.next())
        ++feriados;
    return Variant(intervalo - (int(weekend.size()) + feriados));
}

// Both drivers call the same packaged function with named arguments and return its text, or an
// empty string when no row comes back.
QString ViaImpressao(const QString &ATipoMOdelo, double AVia)
{
    TKvConnection session(kBI);
    platform::sql::Params p{{QStringLiteral("ptipomodelo"), ATipoMOdelo},
                            {QStringLiteral("pvia"), AVia}};
    if (session.Driver() == DriverKind::Oracle) {
        // The Oracle block answers through its :result variable; read as a row here.
        auto c = session.Open(QStringLiteral("SELECT TESSAMO_PACK.fdescricaoviaimpressao("
                                             "ptipomodelo => :ptipomodelo, pvia => :pvia) RESULT "
                                             "FROM DUAL"),
                              p);
        return c.next() ? c[QStringLiteral("RESULT")].asString() : QString();
    }
    // The casts give the bound values definite types, which PostgreSQL needs to find the function
    // by its argument types.
    auto c = session.Open(QStringLiteral("SELECT tessamo_pack.fdescricaoviaimpressao(ptipomodelo "
                                         "=> CAST(:ptipomodelo AS text), pvia => CAST(:pvia AS "
                                         "double precision)) AS RESULT"),
                          p);
    return c.next() ? c[QStringLiteral("RESULT")].asString() : QString();
}

QString AvisoDocumentoLegal(const QString &, const QString &)
{
    throw Exception(ErrorMessageText());
}

}  // namespace framework
