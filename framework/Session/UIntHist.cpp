/*
 * Writes the text of a query, with its values filled in, to INTHIST as numbered rows. GeraHist
 * checks CFGGERA, builds the text with JournalText, draws a statement number, gets package and
 * call number from GetTransactionID and inserts one row per slice from JournalSlices; GeraHistBLOB
 * feeds it a marker and hex lines instead of SQL. EndOFTransaction can mark the rows of the last
 * call and drops the record, so it belongs after the transaction's last GeraHist. Defaults and
 * records are shared between threads, each behind its own mutex.
 */
#include "framework/Session/UIntHist.h"

#include "framework/Session/KvExceptions.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"
#include "platform/sql/SqlError.h"

#include <QMutex>

#include <cmath>
#include <memory>

namespace framework::UIntHist {

using platform::rtl::Variant;
using platform::sql::DriverKind;

namespace {

QMutex g_defaultsMutex;
TIntHistDefaults g_defaults;
// The single-session slot, shared by the jobs of every thread. Record slots (this one and each
// session's own) are read and replaced only under g_recordMutex; a published record is never
// changed in place, so a copy taken under the lock stays whole.
QMutex g_recordMutex;
std::shared_ptr<TTransationsList> g_singleRecord;

const QChar kPilcrow(0x00B6);

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')
        || c == QLatin1Char('#');
}

QString replaceNoCase(QString text, const QString &what, const QString &with)
{
    return text.replace(what, with, Qt::CaseInsensitive);
}

// The owner prefix of ERP objects in Oracle text; on PostgreSQL the stand-in lives on the
// connection's search path and names are written without it.
QString ownerPrefix(TKvConnection &session)
{
    if (session.Driver() != DriverKind::Oracle)
        return QString();
    const QString login = session.Login();
    if (login.isEmpty())
        return QString();
    return CheckSqlIdentifier(login) + QLatin1Char('.');
}

// True when the statement is to be journalled; raises while integration or maintenance runs.
bool checkIntegration(TKvConnection &session)
{
    auto c = session.Open(QStringLiteral("SELECT CINTECFG, CMANUCFG FROM CFGGERA"));
    QString inte, manu;
    // Trimming lets a padded "N " match. Maintenance is tested before integration, so with both
    // flags at S its message is the one raised. With no row in CFGGERA both texts stay empty and
    // the result is false.
    if (c.next()) {
        inte = c[QStringLiteral("CINTECFG")].asString().trimmed();
        manu = c[QStringLiteral("CMANUCFG")].asString().trimmed();
    }
    if (inte == QLatin1String("N") && manu == QLatin1String("N"))
        return true;
    const QString m = QStringLiteral("Sistema esta en Integración!\rNo se puede realizar ninguna "
                                     "operación.\rIntente nuevamente dentro de algunos instantes");
    if (manu == QLatin1String("S"))
        throw Exception(QStringLiteral("%1 ->( %2 )").arg(m, QStringLiteral("EN MANTENIMIENTO")));
    if (inte == QLatin1String("S"))
        throw Exception(m);
    // Neither both "N" nor a flag set: nothing is journalled.
    return false;
}

std::int64_t nextStatementNumber(TKvConnection &session)
{
    const QString sql = session.Driver() == DriverKind::Oracle
                            ? QStringLiteral("SELECT SEQINTHIST.NEXTVAL SEQ FROM DUAL")
                            : QStringLiteral("SELECT nextval('seqinthist') AS SEQ");
    auto c = session.Open(sql);
    if (!c.next())
        throw platform::sql::EDatabaseError(QStringLiteral("SEQINTHIST answered no value"));
    return c[QStringLiteral("SEQ")].asInt64();
}

bool isHeadOffice(const TIntHistDefaults &d)
{
    return d.defCTIPOFILI == QLatin1String("M");
}

}  // namespace

void SetdefValues(int filial, const QString &tipoFilial, const QString &login, bool singleSession,
                  int usuario)
{
    QMutexLocker lock(&g_defaultsMutex);
    g_defaults = {filial, tipoFilial, login, singleSession, usuario};
}

TIntHistDefaults GetdefValues()
{
    QMutexLocker lock(&g_defaultsMutex);
    return g_defaults;
}

QStringList &ConverteAspas(QStringList &lines, QChar character, const QString &replacement)
{
    for (QString &line : lines)
        line.replace(character, replacement);
    return lines;
}

QString JournalValueText(const Variant &value, int paramIndex)
{
    Variant v = value;
    // An array value gives the element at the parameter's own position: index 2 takes element 2,
    // and with a two-element array it takes null, which is written as empty text.
    if (v.isArray())
        v = paramIndex < v.arrayLength() ? v.at(paramIndex) : Variant::null();
    if (v.isNull() || v.isUnassigned())
        return QString();
    switch (v.kind()) {
    case platform::rtl::VarKind::Double:
    case platform::rtl::VarKind::Currency: {
        double d = v.toDouble();
        // NaN and infinity are written as 0; other numbers get a decimal comma, so 1.5 becomes
        // 1,5.
        if (!std::isfinite(d))
            d = 0;
        return platform::rtl::floatToGeneral(d, QLatin1Char(','), 15);
    }
    case platform::rtl::VarKind::DateTime: {
        int y, mo, da, h, mi, s, ms;
        platform::rtl::DecodeDateTime(v.dateTimeValue(), y, mo, da, h, mi, s, ms);
        return QString::asprintf("%02d/%02d/%04d %02d:%02d:%02d", da, mo, y, h, mi, s);
    }
    default:
        return v.toString();
    }
}

QStringList JournalText(const QStringList &sql, const std::vector<TKvQuery::TParam> &params,
                        const QString &login)
{
    QStringList lines;
    for (QString line : sql) {
        // These replacements run before the token pass, which would otherwise look :ROW_ID up as a
        // parameter. The cut at RETURNING ROWID removes the rest of that line; later lines are
        // kept.
        line = replaceNoCase(line, QStringLiteral(":ROW_ID"), QStringLiteral("ROW_ID"));
        line = replaceNoCase(line, QStringLiteral(":DONO."), login + QLatin1Char('.'));
        const int r = line.indexOf(QStringLiteral("RETURNING ROWID"), 0, Qt::CaseInsensitive);
        if (r >= 0)
            line = line.left(r);
        lines << line;
    }

    // Values by upper-case name; a later duplicate name does not override the first.
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < int(params.size()); ++i) {
        QString text = JournalValueText(params[i].Value, i);
        // A quote inside a value is doubled and the value wrapped, so it's becomes ¶it¶¶s¶ and a
        // null becomes ¶¶. The statement's own quotes are left for ConverteAspas below, which
        // turns each into a single pilcrow.
        text.replace(QLatin1Char('\''), QString(2, kPilcrow));
        values.emplace_back(params[i].Name.toUpper(), kPilcrow + text + kPilcrow);
    }
    auto lookup = [&values](const QString &name) -> const QString * {
        const QString up = name.toUpper();
        for (const auto &[n, v] : values)
            if (n == up)
                return &v;
        return nullptr;
    };

    // One pass per line: each ":name" token is replaced once, whole names only.
    for (QString &line : lines) {
        QString out;
        out.reserve(line.size());
        int i = 0;
        while (i < line.size()) {
            const QChar c = line[i];
            // A colon starts a token only before a letter or underscore and not after another
            // colon. In a::int the first colon is followed by a colon and the second preceded by
            // one, so both are copied; in 12:30 a digit follows.
            if (c == QLatin1Char(':') && i + 1 < line.size()
                && (line[i + 1].isLetter() || line[i + 1] == QLatin1Char('_'))
                && (i == 0 || line[i - 1] != QLatin1Char(':'))) {
                int j = i + 1;
                while (j < line.size() && isIdentChar(line[j]))
                    ++j;
                const QString name = line.mid(i + 1, j - i - 1);
                if (const QString *v = lookup(name)) {
                    out += *v;
                    i = j;
                    continue;
                }
                out += line.mid(i, j - i);
                i = j;
                continue;
            }
            out += c;
            ++i;
        }
        line = out;
    }

    ConverteAspas(lines, QLatin1Char('\''), QString(kPilcrow));
    // Trimming the joined text drops blank lines at both ends and keeps those in the middle. An
    // empty statement comes back as one empty line, not an empty list, so GeraHist still writes a
    // row for it.
    const QString whole = lines.join(QStringLiteral("\r\n")).trimmed();
    QStringList result = whole.split(QStringLiteral("\r\n"));
    return result;
}

std::vector<QStringList> JournalSlices(const QStringList &lines, int headLength)
{
    std::vector<QStringList> slices;
    if (lines.isEmpty())
        return slices;
    const bool blob = lines.first().startsWith(QStringLiteral("<BLOB"));
    QStringList batch;
    int batchLength = 0;  // the length of the batch's text, each line ended by CR LF
    for (int i = 0; i < lines.size(); ++i) {
        // With headLength 200 and lines of 800 characters, the first line gives 200 + 2 + 1 + 800
        // + 2 = 1005, the second 1807 and the third 2609, which reaches 1900 and closes the slice
        // after three lines. The line that crosses the limit stays in its slice, so a slice may
        // exceed 1900, and a single line is never divided.
        if (batch.isEmpty()) {
            batchLength = headLength + 2 + 1 + int(lines[i].size()) + 2;  // head line, "'" + line
        } else {
            batchLength += int(lines[i].size()) + 2;
        }
        batch << lines[i];
        if (batchLength >= 1900 || i == lines.size() - 1 || blob) {
            slices.push_back(batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        slices.push_back(batch);
    return slices;
}

static std::shared_ptr<TTransationsList> &recordSlot(TKvConnection &session)
{
    // Gives the slot itself, so that callers can replace the record in it. g_recordMutex is not
    // taken here: lock it before reading or writing through the reference.
    return GetdefValues().defSingleSession ? g_singleRecord : session.TransactionRecord;
}

std::shared_ptr<const TTransationsList> FindTransactionRecord(TKvConnection &session)
{
    auto &slot = recordSlot(session);
    QMutexLocker lock(&g_recordMutex);
    return slot;
}

TTransationsList GetTransactionID(TKvConnection &session)
{
    // Each call counts as a new journal call, so this is no plain read. A first call might give
    // Pacote 7 and NumChamada 1; the next, with the same connection object and session id, gives 7
    // and 2. Another id draws a new package.
    const QString sql = session.Driver() == DriverKind::Oracle
                            ? QStringLiteral("select dbms_session.unique_session_id transatual from dual")
                            : QStringLiteral("select dbms_session.unique_session_id() AS transatual");
    QString id;
    {
        auto c = session.Open(sql);
        if (c.next())
            id = c[QStringLiteral("transatual")].asString();
    }
    std::shared_ptr<TTransationsList> &slot = recordSlot(session);
    std::shared_ptr<TTransationsList> rec;
    {
        QMutexLocker lock(&g_recordMutex);
        // Both the connection object and the database's session id must match. In single-session
        // mode a second connection object therefore replaces the first one's record with its own.
        if (slot && slot->Sessao == &session && slot->TransactionID == id) {
            rec = std::make_shared<TTransationsList>(*slot);
            ++rec->NumChamada;
            slot = rec;
        }
    }
    if (!rec) {
        // A new package number: asked of the database outside the lock.
        rec = std::make_shared<TTransationsList>();
        rec->Sessao = &session;
        rec->TransactionID = id;
        rec->Pacote = std::llround(SequenceNext(QStringLiteral("seq_trans_inthist"), session));
        rec->NumChamada = 1;
        QMutexLocker lock(&g_recordMutex);
        slot = rec;
    }
    // Outside a transaction this releases the connection, and the next call may meet another
    // session id and start a new package. Inside one the release is deferred and the id holds.
    session.Disconnect();
    return *rec;
}

double SequenceNext(const QString &sequenceName, TKvConnection &session)
{
    double value = 0;
    {
        // The lambda lets the cursor be initialised from either of two statements. Oracle takes a
        // sequence name only as part of the text, so it is written in after CheckSqlIdentifier;
        // PostgreSQL takes it as a bound value cast to regclass. Without a row the result stays 0.
        platform::sql::Cursor c = [&] {
            if (session.Driver() == DriverKind::Oracle) {
                const QString sql = QStringLiteral("SELECT %1%2.NEXTVAL PROXIMO FROM DUAL")
                                        .arg(ownerPrefix(session), CheckSqlIdentifier(sequenceName));
                return session.Open(sql);
            }
            CheckSqlIdentifier(sequenceName);
            return session.Open(QStringLiteral("SELECT nextval(CAST(:SEQ AS regclass)) AS PROXIMO"),
                                {{QStringLiteral("SEQ"), sequenceName}});
        }();
        if (c.next())
            value = c[QStringLiteral("PROXIMO")].asDouble();
    }
    session.Disconnect();
    return value;
}

void GeraHist(TKvQuery &query)
{
    TKvConnection &session = query.Session();
    // Comes first, so a skipped or refused statement uses up neither a statement number nor a call
    // number.
    if (!checkIntegration(session))
        return;
    const TIntHistDefaults d = GetdefValues();
    const QString login = session.Login();
    const QStringList text = JournalText(query.SQL, query.Params(), login);

    const std::int64_t numeHist = nextStatementNumber(session);
    const bool head = isHeadOffice(d);
    Variant retorno = Variant::null(), envio = Variant::null();
    if (head) {
        auto c = session.Open(QStringLiteral("SELECT NNUMERETO FROM INTRETO WHERE CSITURETO = 'A'"));
        if (c.next())
            retorno = c[QStringLiteral("NNUMERETO")].value();
    } else {
        auto c = session.Open(QStringLiteral("SELECT NNUMEENVI FROM INTENVI "
                                             "WHERE NCDENFILI = :FILIAL AND CSITUENVI = 'A'"),
                              {{QStringLiteral("FILIAL"), d.defNCODIFILI}});
        if (c.next())
            envio = c[QStringLiteral("NNUMEENVI")].value();
    }
    const TTransationsList rec = GetTransactionID(session);

    const QString prefix = ownerPrefix(session);
    const QString cols = head ? QStringLiteral("NCODIFILI, NNUMEHIST, NNSLIHIST, NNUMERETO, "
                                               "CUSERHIST, NNUTRHIST, NNUCHHIST, CCSQLHIST")
                              : QStringLiteral("NCODIFILI, NNUMEHIST, NNSLIHIST, NCDENFILI, "
                                               "NNUMEENVI, CUSERHIST, NNUTRHIST, NNUCHHIST, "
                                               "CCSQLHIST");
    const QString insert =
        QStringLiteral("INSERT INTO %1INTHIST (%2) VALUES (:NCODIFILI, :NNUMEHIST, :NNSLIHIST, %3"
                       ":CUSERHIST, :NNUTRHIST, :NNUCHHIST, :CCSQLHIST)")
            .arg(prefix, cols,
                 head ? QStringLiteral(":NNUMERETO, ") : QStringLiteral(":NCDENFILI, :NNUMEENVI, "));

    // The batch is measured as the literal INSERT the journal was designed around, so rows are
    // cut at the same places; the values themselves are bound.
    auto asText = [](const Variant &v) { return v.isNull() ? QString() : v.toString(); };
    QStringList headValues{QString::number(d.defNCODIFILI), QString::number(numeHist),
                           QStringLiteral("1")};
    if (head)
        headValues << asText(retorno);
    else
        headValues << QString::number(d.defNCODIFILI) << asText(envio);
    headValues << d.defCLOGIUSUA << QString::number(rec.Pacote) << QString::number(rec.NumChamada);
    // This text is measured, never executed. It counts the login prefix on PostgreSQL too, where
    // prefix above is empty, so the dialect does not shift the cuts.
    const QString headText = QStringLiteral("INSERT INTO %1INTHIST (%2) VALUES ('")
                                 .arg(session.Login().isEmpty() ? QString() : session.Login() + '.',
                                      cols)
                             + headValues.join(QStringLiteral("','")) + QStringLiteral("',");

    // Rows of one statement share NNUMEHIST and are told apart by k, from 1 up; joined in that
    // order with CR LF they give the text back. No transaction is started here, so the rows stand
    // or fall together only inside one the caller opened.
    int k = 1;
    for (const QStringList &slice : JournalSlices(text, int(headText.size()))) {
        platform::sql::Params p{{QStringLiteral("NCODIFILI"), d.defNCODIFILI},
                                {QStringLiteral("NNUMEHIST"), numeHist},
                                {QStringLiteral("NNSLIHIST"), k},
                                {QStringLiteral("CUSERHIST"), d.defCLOGIUSUA},
                                {QStringLiteral("NNUTRHIST"), rec.Pacote},
                                {QStringLiteral("NNUCHHIST"), rec.NumChamada},
                                {QStringLiteral("CCSQLHIST"), slice.join(QStringLiteral("\r\n"))}};
        if (head) {
            p.set(QStringLiteral("NNUMERETO"), retorno);
        } else {
            p.set(QStringLiteral("NCDENFILI"), d.defNCODIFILI);
            p.set(QStringLiteral("NNUMEENVI"), envio);
        }
        session.ExecSQL(insert, p);
        ++k;
    }
}

QString BlobMarker(const QString &tableName, const QString &fieldName, const QString &whereSql,
                   qsizetype size)
{
    // A CR LF left in the condition would make JournalText split the marker into two lines, and
    // JournalSlices would put each in its own row.
    QString where = whereSql;
    where.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return QStringLiteral("<BLOB_UPDATE_FIELD><TABLE=%1/><FIELD=%2/><WHERESQL=%3/><SIZE=%4/>"
                          "<BLOB_UPDATE_FIELD/>")
        .arg(tableName.toUpper(), fieldName.toUpper(), where)
        .arg(size);
}

void GeraHistBLOB(TKvConnection &session, const QString &fieldName, const QByteArray &content,
                  const QString &tableName, const QString &whereSql)
{
    TKvQuery q(session);
    q.SQL << BlobMarker(tableName, fieldName, whereSql, content.size());
    // Each byte takes two hex digits, so a line of 3000 holds 1500 bytes: 4000 bytes give 8000
    // digits in lines of 3000, 3000 and 2000, four rows with the marker. Hex has no quotes or
    // colons for JournalText to change. Empty content writes the marker alone.
    const QString hex = QString::fromLatin1(content.toHex().toUpper());
    for (qsizetype i = 0; i < hex.size(); i += 3000)
        q.SQL << hex.mid(i, 3000);
    GeraHist(q);
    session.Disconnect();
}

void EndOFTransaction(TKvConnection &session, bool close)
{
    const bool single = GetdefValues().defSingleSession;
    std::shared_ptr<TTransationsList> &slot = recordSlot(session);
    std::shared_ptr<const TTransationsList> rec;
    {
        QMutexLocker lock(&g_recordMutex);
        rec = slot;
    }
    // In single-session mode the shared slot may hold another connection object's record, which
    // has to be left alone; otherwise the slot is the session's own.
    if (rec && (!single || rec->Sessao == &session)) {
        if (close) {
            const TIntHistDefaults d = GetdefValues();
            const QString prefix = ownerPrefix(session);
            std::int64_t qtd = 0;
            {
                // The count covers the whole package, the update below just the rows of its last
                // call. With three calls of 1, 2 and 1 rows, QTD is 4 and only the row of call 3
                // is marked.
                auto c = session.Open(
                    QStringLiteral("SELECT /*+ INDEX(INTHIST IND_TRANSACAO) */ COUNT(*) QTD "
                                   "FROM %1INTHIST WHERE NCODIFILI = :FILIAL AND NNUTRHIST = :PACOTE")
                        .arg(prefix),
                    {{QStringLiteral("FILIAL"), d.defNCODIFILI},
                     {QStringLiteral("PACOTE"), rec->Pacote}});
                if (c.next())
                    qtd = c[QStringLiteral("QTD")].asInt64();
            }
            QString versao;
            {
                TKvConnection bi(QStringLiteral("BI"));
                auto c = bi.Open(QStringLiteral("SELECT CVERSCFG FROM CFGGERA"));
                if (c.next())
                    versao = c[QStringLiteral("CVERSCFG")].asString();
            }
            session.ExecSQL(QStringLiteral("UPDATE %1INTHIST SET cutchhist = 'S', nqtrehist = :QTD, "
                                           "cvershist = :VERSAO WHERE nnutrhist = :PACOTE "
                                           "AND nnuchhist = :CHAMADA AND ncodifili = :FILIAL")
                                .arg(prefix),
                            {{QStringLiteral("QTD"), qtd},
                             {QStringLiteral("VERSAO"), versao},
                             {QStringLiteral("PACOTE"), rec->Pacote},
                             {QStringLiteral("CHAMADA"), rec->NumChamada},
                             {QStringLiteral("FILIAL"), d.defNCODIFILI}});
        }
        QMutexLocker lock(&g_recordMutex);
        // The lock was free during the database work, so another thread may have published a new
        // record meanwhile; the slot is cleared only if it still holds the one handled here. If a
        // statement above throws, the record stays.
        if (slot == rec)
            slot.reset();
    }
    session.Disconnect();
}

void InsertRecord(TKvQuery &)
{
    throw Exception(ErrorMessageText());
}

void DeleteRecord(TKvQuery &)
{
    throw Exception(ErrorMessageText());
}

void UpdateRecord(TKvQuery &)
{
    throw EArgumentException(QStringLiteral("Erro em UIntHist.UpdateRecord()\r\n") + ErrorMessageText());
}

}  // namespace framework::UIntHist

namespace framework {

using namespace UIntHist;

// ---------------------------------------------------------------------------------------------

TKvIntHist::TKvIntHist(TKvComponent *, TKvConnection &session) : m_session(&session) {}

TKvIntHist::~TKvIntHist()
{
    // The connection object is not owned and must still exist here; its destructor ensures this
    // for its components by destroying them before it releases m_conn. Errors are swallowed
    // because a destructor must not throw.
    try {
        m_session->Disconnect();
    } catch (...) {
    }
}

void TKvIntHist::GeraHist(TKvQuery &query)
{
    // The qualification is needed: a plain GeraHist would find this member first, not the function
    // of the namespace.
    UIntHist::GeraHist(query);
}

void TKvIntHist::ApplyRecord(TKvQuery &query, QChar action, QString &newRowId, bool &applied)
{
    applied = false;
    if (action == QLatin1Char('D')) {
        DeleteRecord(query);
        applied = true;
    } else if (action == QLatin1Char('I')) {
        InsertRecord(query);
        applied = true;
    } else if (action == QLatin1Char('U')) {
        UpdateRecord(query);
        applied = true;
    }
}

}  // namespace framework
