// The coded message box of the shared routines and the error pipeline (unit URotinas).

#include "framework/Rotinas/URotinas.h"

#include "framework/Rotinas/UPersonalError.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvPresenter.h"
#include "framework/Session/TKvConnection.h"
#include "framework/Session/UKvLockTables.h"
#include "platform/sql/SqlError.h"

#include <QRegularExpression>

namespace framework {

namespace {

// Numero is the code without its leading zeros, because BuscaMensErro parses the digits before the
// lookup: "ORA-00054" is searched as 54. Texto is decoded as UTF-8, so the literals must be stored
// in that encoding.
struct TKnownCode
{
    int Numero;
    const char *Texto;
};

// Resource strings of the program, keyed by the number after "ORA-".
constexpr TKnownCode kKnownCodes[] = {
    {1, "Este registro ya esta registrado."},
    {54, "Este registro esta siendo utilizado por otro usuario."},
    {904, "Nombre de campo invalido."},
    {942, "La Tabla o Vista fue eliminada y/o no existe."},
    {1007, "Nombre y/o contraseña de usuario inválida."},
    {1012, "Conexión no establecida!"},
    {1031, "Privilegios insuficientes para operar este programa."},
    {1400, "¡El campo debe ser informado!"},
    {1438, "Campo no soporta la cantidad de caracteres informado."},
    {2289, "¡Secuencia no existe!"},
    {2292,
     "Este registro no puede ser excluido porque existen otros registros dependientes del "
     "mismo que aun no fueron excluidos."},
    {12203,
     "La Base de Datos esta fuera línea. Favor entrar en contacto con el responsable o "
     "intente de nuevo."},
};

// Oracle must keep the form "ORA-" plus five digits: MensagemErro compares all nine characters,
// and BuscaMensErro cuts the number out from the fifth character on.
struct TSqlStateCode
{
    const char *SqlState;
    const char *Oracle;
};

// PostgreSQL conditions with the Oracle error of the same meaning.
constexpr TSqlStateCode kSqlStates[] = {
    {"23505", "ORA-00001"}, // unique_violation
    {"55P03", "ORA-00054"}, // lock_not_available
    {"42703", "ORA-00904"}, // undefined_column
    {"42P01", "ORA-00942"}, // undefined_table
    {"28P01", "ORA-01005"}, // invalid_password
    {"28000", "ORA-01005"}, // invalid_authorization_specification
    {"42501", "ORA-01031"}, // insufficient_privilege
    {"23502", "ORA-01400"}, // not_null_violation
    {"22001", "ORA-01438"}, // string_data_right_truncation
    {"22003", "ORA-01438"}, // numeric_value_out_of_range
    {"08000", "ORA-12203"}, // connection_exception and its class
    {"08001", "ORA-12203"}, {"08003", "ORA-12203"}, {"08004", "ORA-12203"}, {"08006", "ORA-12203"},
};

// Without a presenter this does nothing, and the caller gets no sign that no dialog appeared.
void showErrorForm(const TKvErrorForm &form)
{
    if (auto presenter = KvPresenter())
        presenter->ShowErrorForm(form);
}

} // namespace

int Mensagens(double _CodigoMens, double _CodigoTitulo, int Flag)
{
    QString texto;
    QString titulo;
    bool achouTexto = false;
    bool achouTitulo = false;
    {
        // The inner block ends the life of the query and its connection before a box opens, so
        // neither is held while the user reads the message.
        TKvConnection bi(QStringLiteral("BI"));
        TKvQuery query(bi);
        // The filter leaves out zero, negative and null codes, so asking for one of them ends in
        // the error box.
        query.SQL
            = QStringList {QStringLiteral("SELECT NCODIMENS, CTEXTTRAD"),
                           QStringLiteral("FROM CFGTRAD"), QStringLiteral("WHERE NCODIMENS > 0")};
        query.Open();
        // The first row of each code wins, as a search from the first row finds it.
        for (; !query.Eof(); query.Next()) {
            const double codigo = query.FieldByName(QStringLiteral("NCODIMENS")).asDouble();
            const QString text = query.FieldByName(QStringLiteral("CTEXTTRAD")).asString();
            // The flags, not the texts, shut out later rows: a first row with an empty text still
            // counts as the match and then leads to the error box. The two tests are independent,
            // so one row can fill both when the codes are equal.
            if (!achouTexto && codigo == _CodigoMens) {
                texto = text;
                achouTexto = true;
            }
            if (!achouTitulo && codigo == _CodigoTitulo) {
                titulo = text;
                achouTitulo = true;
            }
        }
        query.Close();
    }
    if (texto.isEmpty() || titulo.isEmpty()) {
        MsgTessamo(QStringLiteral("Código de Mensaje no válido\rLlame a KORVANE"), tmErro, nullptr);
        return mrCancel;
    }
    return MessageBoxFlags(titulo, texto, Flag);
}

QString CodigoErroOracle(const QString &E)
{
    // "ORA-00001: unique constraint" gives "ORA-00001". "Connection lost" has no marker and gives
    // "Connectio", which matches none of the codes MensagemErro tests for.
    const qsizetype at = E.indexOf(QLatin1String("ORA-"));
    return E.mid(at < 0 ? 0 : at, 9);
}

QString FormatarMensagemErroInternoOracle(int numero)
{
    for (const TKnownCode &known : kKnownCodes)
        if (known.Numero == numero)
            return QString::fromUtf8(known.Texto);
    return {};
}

QString BuscaMensErro(const QString &E)
{
    // For "ORA-00942: table or view" the digits are "00942" and numero becomes 942. Base 10 is
    // fixed, so the leading zeros do not turn the number into an octal one.
    const QString digits = CodigoErroOracle(E).mid(4, 5);
    bool ok = false;
    const int numero = digits.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    const QString text = FormatarMensagemErroInternoOracle(numero);
    return text.isEmpty() ? TryTranslate(E) : text;
}

QString TryTranslate(const QString &Str)
{
    // The word "field " is translated only in texts that hold the whole phrase; other messages
    // pass through untouched. "Field 'X' must have a value" becomes "campo 'X' Debe contener algun
    // valor".
    if (!Str.contains(QLatin1String("must have a value"), Qt::CaseInsensitive))
        return Str;
    QString out = Str;
    out.replace(QStringLiteral("must have a value"), QStringLiteral("Debe contener algun valor"),
                Qt::CaseInsensitive);
    out.replace(QStringLiteral("field "), QStringLiteral("campo "), Qt::CaseInsensitive);
    return out;
}

bool CriarMensagemPersonalizada(const QString &pErro,
                                const std::vector<platform::rtl::Variant> &pPks,
                                const QObject *pForm)
{
    // The work happens while the temporary is constructed. Only MsgOk is kept from it, and true
    // tells MensagemErro that the error needs no further dialog.
    return TPersonalError(pErro, pPks, pForm).MsgOk;
}

void MensagemErro(const QString &E, const std::vector<platform::rtl::Variant> &Pks,
                  const QObject *pForm)
{
    // The login and lock codes are answered before a custom text is looked for, so such a text
    // cannot replace these two boxes. The order of the three steps decides which one the user
    // sees.
    const QString code = CodigoErroOracle(E);
    if (code == QLatin1String("ORA-01005")) {
        MsgTessamo(QStringLiteral("Nombre de usuario y/o contraseña no válidos"), tmErro, nullptr);
        return;
    }
    if (code == QLatin1String("ORA-00054")) {
        ShowDlgWhoLockedMyRecord(QString(), QString());
        return;
    }
    if (CriarMensagemPersonalizada(E, Pks, pForm))
        return;
    // An error text without a numeric code makes BuscaMensErro throw. The handler then shows the
    // raw text, so the user still learns of the original error instead of a conversion failure.
    try {
        showErrorForm({BuscaMensErro(E), QStringLiteral("Erro"), E, code, QString()});
    } catch (const std::exception &) {
        showErrorForm({E, QStringLiteral("Erro"), E, code, QString()});
    }
}

QString OracleCodeForSqlState(const QString &sqlState, const QString &message)
{
    // PostgreSQL uses 23503 for both sides of a foreign key, so the message wording has to tell
    // them apart. "insert or update on table" yields no code.
    if (sqlState == QLatin1String("23503")) {
        // Deleting a row others still reference; a missing parent has no text of its own.
        return message.contains(QLatin1String("update or delete on table"))
            ? QStringLiteral("ORA-02292")
            : QString();
    }
    // States are compared whole, not by class, so each 08 state that should map needs its own row:
    // 08006 is found, 08007 is not.
    for (const TSqlStateCode &entry : kSqlStates)
        if (sqlState == QLatin1String(entry.SqlState))
            return QString::fromLatin1(entry.Oracle);
    return {};
}

QString TextoErroParaExibir(const std::exception &error)
{
    // The database type is tested first because it alone carries the SQLSTATE. With 23505 and
    // "duplicate key" the result is "ORA-00001: duplicate key", from which CodigoErroOracle can
    // take the code again.
    if (const auto *db = dynamic_cast<const platform::sql::EDatabaseError *>(&error)) {
        const QString message = db->message();
        if (message.contains(QLatin1String("ORA-")))
            return message;
        const QString code = OracleCodeForSqlState(db->sqlState(), message);
        return code.isEmpty() ? message : code + QStringLiteral(": ") + message;
    }
    if (const auto *plain = dynamic_cast<const Exception *>(&error))
        return plain->message();
    return QString::fromUtf8(error.what());
}

} // namespace framework
