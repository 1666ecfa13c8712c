#include "core/Ostrivo/repository/UBILib.h"

#include "core/Ostrivo/UBIEnums.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "platform/sql/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ostrivo {

using platform::rtl::Variant;
using platform::sql::Connection;
using platform::sql::Params;

namespace {

const QString kBI = QStringLiteral("BI");

TRepositoryHooks &hooks()
{
    static TRepositoryHooks instance;
    return instance;
}

void showMessage(const QString &text)
{
    if (hooks().ShowMessage)
        hooks().ShowMessage(text);
}

void beforeStep(const char *step)
{
    if (hooks().BeforeStep)
        hooks().BeforeStep(step);
}

// The caller's connection, or one of our own to "BI" released at the end.
class ConnectionRef
{
public:
    explicit ConnectionRef(Connection *given)
    {
        if (given) {
            m_connection = given;
        } else {
            m_own.emplace(Connection::open(kBI));
            m_connection = &*m_own;
        }
    }
    Connection &operator*() const { return *m_connection; }
    Connection *operator->() const { return m_connection; }
    bool owned() const { return m_own.has_value(); }

private:
    std::optional<Connection> m_own;
    Connection *m_connection = nullptr;
};

// Stored NSITARQ of a file; nothing when there is no row.
std::optional<int> storedStateNumber(Connection &connection, double arquivo)
{
    auto cursor
        = connection.query(QStringLiteral("SELECT NSITARQ FROM QVRARQ WHERE NCODARQ = :NCODARQ"),
                           {{"NCODARQ", arquivo}});
    if (!cursor.next())
        return std::nullopt;
    return cursor.field(0).asInteger(); // null reads as 0
}

bool exists(Connection &connection, const QString &sql, const Params &params)
{
    auto cursor = connection.query(sql, params);
    return cursor.next();
}

Variant nullWhenBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? Variant::null() : Variant(trimmed);
}

// Restores the report's codes when a publication does not commit, so it does not point at rows
// that were rolled back.
class CodesGuard
{
public:
    explicit CodesGuard(TBIReportConfig &configs)
        : m_configs(configs), m_artefato(configs.CodigoArtefato), m_arquivo(configs.CodigoArquivo)
    {
    }
    ~CodesGuard()
    {
        if (!m_kept) {
            m_configs.CodigoArtefato = m_artefato;
            m_configs.CodigoArquivo = m_arquivo;
        }
    }
    void keep() { m_kept = true; }

private:
    TBIReportConfig &m_configs;
    double m_artefato;
    double m_arquivo;
    bool m_kept = false;
};

const QString &stateMessage(TArtefatoState state)
{
    static const QString texts[] = {
        QStringLiteral("Artifact was saved successfully!"),
        QStringLiteral("Artifact was sent for testing!"),
        QStringLiteral("Artifact was approved in testing!"),
        QStringLiteral("Artifact was rejected in testing!"),
        QStringLiteral("Artifact was cancelled successfully!"),
    };
    return texts[GetStateNumber(state)];
}

// Removes a rejected file's fragments and row and marks its catalogue revisions as coming from
// a removed file (negative code).
void removeRejectedFile(Connection &connection, double arquivo)
{
    const Params p {{"NCODARQ", arquivo}};
    connection.exec(QStringLiteral("DELETE FROM QVRFRAG WHERE NCODARQ = :NCODARQ"), p);
    connection.exec(QStringLiteral("DELETE FROM QVRARQ WHERE NCODARQ = :NCODARQ"), p);
    connection.exec(
        QStringLiteral("UPDATE BIREVRE SET NCODARQ = NCODARQ * -1 WHERE NCODARQ = :NCODARQ"), p);
}

} // namespace

int GetStateNumber(TArtefatoState state)
{
    switch (state) {
    case stTeste:
        return 1;
    case stHomologado:
        return 2;
    case stReprovado:
        return 3;
    case stCancelado:
        return 4;
    case stDesenvolvimento:
    case stNenhum:
        return 0;
    }
    return 0;
}

TArtefatoState StateFromNumber(int number)
{
    switch (number) {
    case 0:
        return stDesenvolvimento;
    case 1:
        return stTeste;
    case 3:
        return stReprovado;
    case 4:
        return stCancelado;
    default:
        return stHomologado;
    }
}

QString StateName(TArtefatoState state)
{
    static const char *names[]
        = {"in development", "in testing", "approved", "rejected", "cancelled", "no state"};
    return QString::fromLatin1(names[state]);
}

bool IsAllowedTransition(TArtefatoState from, TArtefatoState to)
{
    switch (to) {
    case stDesenvolvimento:
        return from == stNenhum || from == stCancelado;
    case stTeste:
        return from == stDesenvolvimento;
    case stHomologado:
    case stReprovado:
        return from == stTeste;
    case stCancelado:
        return from == stDesenvolvimento || from == stTeste;
    case stNenhum:
        return false;
    }
    return false;
}

TRepositoryHooks SetRepositoryHooks(TRepositoryHooks value)
{
    TRepositoryHooks previous = std::move(hooks());
    hooks() = std::move(value);
    return previous;
}

const TRepositoryHooks &RepositoryHooks()
{
    return hooks();
}

double SequenceNext(const QString &sequenceName, Connection &connection)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(sequenceName).hasMatch())
        throw ERepositoryError(QStringLiteral("\"%1\" is not a sequence name.").arg(sequenceName));
    auto cursor = connection.query(QStringLiteral("SELECT nextval('") + sequenceName
                                   + QStringLiteral("') AS PROXIMO"));
    cursor.next();
    return cursor.fieldByName(QStringLiteral("PROXIMO")).asDouble();
}

bool InsereFragmentos(const QString &coluna, const QString &fileName, double codigoPai,
                      Connection &connection, bool apagarFFile, bool apagarRar,
                      const TProgressStep &progress)
{
    // The column's name goes into the statement text: only a plain identifier may.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(coluna).hasMatch())
        throw ERepositoryError(QStringLiteral("\"%1\" is not a column name.").arg(coluna));

    QString archiveName;
    try {
        archiveName = TRarArchiver::configured().GeraArquivoCompactado(fileName);
    } catch (const ERepositoryError &e) {
        showMessage(QStringLiteral("Error generating compressed file!") + QStringLiteral("\r\n")
                    + e.message());
        return false;
    }

    const QStringList slices = SliceHex(ReadHexFromFile(archiveName));
    const QString insert = QStringLiteral("INSERT INTO QVRFRAG (NCODFRAG, ") + coluna
        + QStringLiteral(", NSEQFRAG, CCONTFRAG) VALUES (:NCODFRAG, :PAI, "
                         ":NSEQFRAG, :CCONTFRAG)");
    for (int i = 0; i < slices.size(); ++i) {
        const double codigo = SequenceNext(QStringLiteral("GEN_NCODFRAG"), connection);
        connection.exec(insert,
                        {{"NCODFRAG", codigo},
                         {"PAI", codigoPai},
                         {"NSEQFRAG", i + 1},
                         {"CCONTFRAG", slices[i]}});
        if (progress)
            progress(int(slices[i].size()));
    }
    if (apagarRar)
        QFile::remove(archiveName);
    if (apagarFFile)
        QFile::remove(fileName);
    return true;
}

bool InsereFragmentosArquivo(const QString &fileName, double codigoArquivo, Connection &connection,
                             bool apagarFFile, bool apagarRar)
{
    return InsereFragmentos(QStringLiteral("NCODARQ"), fileName, codigoArquivo, connection,
                            apagarFFile, apagarRar);
}

bool SaveToCloud(Connection &connection, IRepositoryDocument &document, const QString &usuario)
{
    // Refused before anything is written when there is no archiver to pack the file with.
    TRarArchiver::configured();

    TBIReport &report = document.Report();
    TBIReportConfig &configs = *report.Configs();
    CodesGuard codes(configs);
    TWorkFolder work;
    platform::sql::Transaction transaction(connection);

    beforeStep("artefact");
    const QString tipo = enums::TBIReportType().nameOf(configs.Tipo());
    const QString proposito = configs.Proposito()->Text();
    if (configs.CodigoArtefato > 0
        && exists(connection, QStringLiteral("SELECT NCODART FROM QVRART WHERE NCODART = :NCODART"),
                  {{"NCODART", configs.CodigoArtefato}})) {
        connection.exec(
            QStringLiteral("UPDATE QVRART SET CMODART = :CMODART, CTIPOART = :CTIPOART, "
                           "CDESCART = :CDESCART, CPROPART = :CPROPART, "
                           "NIDCONEXAO = :NIDCONEXAO WHERE NCODART = :NCODART"),
            {{"CMODART", configs.Modulo},
             {"CTIPOART", tipo},
             {"CDESCART", configs.Descricao()},
             {"CPROPART", proposito},
             {"NIDCONEXAO", report.IDConexao},
             {"NCODART", configs.CodigoArtefato}});
    } else {
        const double codigo = SequenceNext(QStringLiteral("GEN_NCODART"), connection);
        connection.exec(QStringLiteral("INSERT INTO QVRART (NCODART, CUIDART, CMODART, CTIPOART, "
                                       "CDESCART, CPROPART, NSITART, NIDCONEXAO) VALUES (:NCODART, "
                                       ":CUIDART, :CMODART, :CTIPOART, :CDESCART, :CPROPART, 1, "
                                       ":NIDCONEXAO)"),
                        {{"NCODART", codigo},
                         {"CUIDART", report.UID()},
                         {"CMODART", configs.Modulo},
                         {"CTIPOART", tipo},
                         {"CDESCART", configs.Descricao()},
                         {"CPROPART", proposito},
                         {"NIDCONEXAO", report.IDConexao}});
        configs.CodigoArtefato = codigo;
    }

    beforeStep("file");
    const auto writeBir = [&](double arquivo) {
        const QString name = work.filePath(QStringLiteral("tmp_%1.bir").arg(qint64(arquivo)));
        const QByteArray bytes = ReportToBirBytes(report);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size() || !file.flush())
            throw ERepositoryError(
                QStringLiteral("Cannot write \"%1\": %2").arg(name, file.errorString()));
        document.SetFileName(name);
        return name;
    };
    QString birName;
    if (configs.CodigoArquivo > 0
        && exists(connection,
                  QStringLiteral(
                      "SELECT NCODARQ FROM QVRARQ WHERE NCODARQ = :NCODARQ AND NCODART = :NCODART"),
                  {{"NCODARQ", configs.CodigoArquivo}, {"NCODART", configs.CodigoArtefato}})) {
        birName = writeBir(configs.CodigoArquivo);
        connection.exec(QStringLiteral("UPDATE public.qvrarq SET DDTARQ = CURRENT_TIMESTAMP, "
                                       "NTAMARQ = :NTAMARQ, CVERSARQ = :CVERSARQ "
                                       "WHERE NCODARQ = :NCODARQ"),
                        {{"NTAMARQ", GetSizeFile(birName)},
                         {"CVERSARQ", nullWhenBlank(configs.VersaoMinima())},
                         {"NCODARQ", configs.CodigoArquivo}});
    } else {
        configs.CodigoArquivo = SequenceNext(QStringLiteral("GEN_NCODARQ"), connection);
        birName = writeBir(configs.CodigoArquivo);
        connection.exec(
            QStringLiteral("INSERT INTO QVRARQ (NCODARQ, NCODART, CVERSARQ, DDTARQ, NTAMARQ, "
                           "NPADRARQ, CNOMEARQ, NSITARQ, NORIARQ) VALUES (:NCODARQ, :NCODART, "
                           ":CVERSARQ, CURRENT_TIMESTAMP, :NTAMARQ, 1, :CNOMEARQ, 0, :NORIARQ)"),
            {{"NCODARQ", configs.CodigoArquivo},
             {"NCODART", configs.CodigoArtefato},
             {"CVERSARQ", nullWhenBlank(configs.VersaoMinima())},
             {"NTAMARQ", GetSizeFile(birName)},
             {"CNOMEARQ", QFileInfo(birName).fileName()},
             {"NORIARQ",
              report.CodigoArquivoOrigem > 0 ? Variant(report.CodigoArquivoOrigem)
                                             : Variant::null()}});
    }

    beforeStep("fragments");
    connection.exec(QStringLiteral("DELETE FROM QVRFRAG WHERE NCODARQ = :NCODARQ"),
                    {{"NCODARQ", configs.CodigoArquivo}});
    if (!InsereFragmentosArquivo(birName, configs.CodigoArquivo, connection, true, true)) {
        transaction.rollback();
        return false;
    }

    beforeStep("state");
    ChangeState(&connection, report, stDesenvolvimento, usuario, false, stNenhum, true);
    beforeStep("commit");
    transaction.commit();
    codes.keep();
    document.SetModificado(false);
    return true;
}

void ChangeState(Connection *given, TBIReport &report, TArtefatoState state, const QString &usuario,
                 bool commit, TArtefatoState oldState, bool silentMode)
{
    const double arquivo = report.Configs()->CodigoArquivo;
    const double artefato = report.Configs()->CodigoArtefato;
    if (arquivo <= 0 || artefato <= 0 || state == stNenhum)
        return;

    ConnectionRef connection(given);
    commit = commit || connection.owned();
    const std::optional<int> stored = storedStateNumber(*connection, arquivo);
    const TArtefatoState from = stored ? StateFromNumber(*stored) : stNenhum;
    if (stored && *stored == GetStateNumber(state))
        return;
    if (!IsAllowedTransition(from, state))
        throw EArtefatoStateError(QStringLiteral("The file %1 cannot go from %2 to %3.")
                                      .arg(qint64(arquivo))
                                      .arg(StateName(from), StateName(state)));
    if ((state == stHomologado || state == stReprovado)
        && !(hooks().IsApprover && hooks().IsApprover(usuario)))
        throw EArtefatoStateError(
            QStringLiteral("The account \"%1\" may not approve or reject files.").arg(usuario));

    const auto askComment = [&]() -> std::optional<QString> {
        if (!hooks().RegistraLog)
            throw ERepositoryError(QStringLiteral("No log comment dialog is available."));
        return hooks().RegistraLog(*connection, artefato);
    };
    QString comment;
    if (state == stDesenvolvimento && oldState != stCancelado) {
        comment = QStringLiteral("In development with ") + usuario;
    } else {
        const std::optional<QString> typed = askComment();
        if (!typed)
            return; // Cancel changes nothing
        if (state == stHomologado)
            comment = QStringLiteral("Approved by ") + usuario + QStringLiteral("\r\n") + *typed;
        else if (state == stReprovado)
            comment = QStringLiteral("Rejected by ") + usuario + QStringLiteral("\r\n") + *typed;
        else
            comment = *typed;
    }

    // The removal of a rejected file and the log row are one unit.
    const bool ownTransaction = !connection->inTransaction();
    if (ownTransaction)
        connection->begin();
    try {
        if (state == stReprovado)
            removeRejectedFile(*connection, arquivo);
        const double codigo = SequenceNext(QStringLiteral("GEN_NCODLAR"), *connection);
        connection->exec(QStringLiteral("INSERT INTO QVRLAR (NCODLAR, NCODARQ, CUSULAR, NSITLAR, "
                                        "CMACLAR, COBSLAR) VALUES (:NCODLAR, :NCODARQ, :CUSULAR, "
                                        ":NSITLAR, :CMACLAR, :COBSLAR)"),
                         {{"NCODLAR", codigo},
                          {"NCODARQ", arquivo},
                          {"CUSULAR", usuario},
                          {"NSITLAR", GetStateNumber(state)},
                          {"CMACLAR", hooks().MacAddress ? hooks().MacAddress() : QString()},
                          {"COBSLAR", comment}});
        if (commit || ownTransaction)
            connection->commit();
    } catch (const std::exception &e) {
        if (ownTransaction || commit)
            connection->rollback();
        throw ERepositoryError(QStringLiteral("The state change of file %1 could not be logged: %2")
                                   .arg(qint64(arquivo))
                                   .arg(QString::fromUtf8(e.what())));
    }
    if (!silentMode)
        showMessage(stateMessage(state));
}

TArtefatoState GetState(Connection *given, double arquivo)
{
    ConnectionRef connection(given);
    return StateFromNumber(storedStateNumber(*connection, arquivo).value_or(0));
}

double GetCodigoArtefato(const QString &uid, Connection &connection)
{
    auto cursor = connection.query(QStringLiteral("SELECT NCODART FROM QVRART WHERE CUIDART = :UID "
                                                  "ORDER BY NCODART LIMIT 1"),
                                   {{"UID", uid}});
    return cursor.next() ? cursor.field(0).asDouble() : 0;
}

bool VersaoObsoleta(Connection *given, TBIReport &report)
{
    ConnectionRef connection(given);
    auto cursor = connection->query(QStringLiteral("SELECT MAX(NCODARQ) FROM QVRARQ "
                                                   "WHERE NCODART = :NCODART AND NSITARQ = 2"),
                                    {{"NCODART", report.Configs()->CodigoArtefato}});
    const double newest = cursor.next() ? cursor.field(0).asDouble() : 0;
    return newest > report.CodigoArquivoOrigem;
}

QString CarregaFragmentos(Connection *given, double arquivo)
{
    ConnectionRef connection(given);
    auto cursor = connection->query(QStringLiteral("SELECT NCODFRAG, NCODARQ, NSEQFRAG, CCONTFRAG "
                                                   "FROM QVRFRAG WHERE NCODARQ = :NCODARQ "
                                                   "ORDER BY NSEQFRAG"),
                                    {{"NCODARQ", arquivo}});
    QString text;
    while (cursor.next())
        text += cursor.field(3).asString();
    return text;
}

QByteArray CarregaArquivoBir(Connection *connection, double arquivo, const QString &memberName)
{
    const QString hex = CarregaFragmentos(connection, arquivo);
    if (hex.isEmpty())
        throw ERepositoryError(
            QStringLiteral("The file %1 has no content in the repository.").arg(qint64(arquivo)));
    TWorkFolder work;
    const QString archive = work.filePath(QStringLiteral("tmp_%1.rar").arg(qint64(arquivo)));
    WriteHexToFile(archive, hex);
    const QString member
        = memberName.isEmpty() ? QStringLiteral("tmp_%1.bir").arg(qint64(arquivo)) : memberName;
    // A ".bir" holds one byte per character: the report reader's character limit caps it.
    return ReadArchiveMember(archive, member, framework::MaxDecompressedChars());
}

} // namespace ostrivo
