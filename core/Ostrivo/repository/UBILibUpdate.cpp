/*
 * Finds, downloads and imports a newer approved report file, and holds the services around it: the
 * reminder click, the SQL trace files and an entity decoder. doUpdate gets a code from
 * NewerApprovedFile, unpacks that file into a work folder, checks it against its database row and
 * passes the text to ImportaRelatorio2, whose exception ends the update. The reminder handler
 * takes its arguments from the shared BILibState and calls OpenDownloader, which does nothing
 * until SetUpdateManagerOpener has supplied a function.
 */
#include "core/Ostrivo/repository/UBILibUpdate.h"

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/repository/UBILib.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "framework/Rotinas/URotinas.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Cp1252.h"
#include "platform/sql/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ostrivo {

using platform::sql::Connection;

namespace {

// Built on first call, so another unit's static initialisation can set it in any order. It starts
// empty, and OpenDownloader tests for that.
TUpdateManagerOpener &opener()
{
    static TUpdateManagerOpener instance;
    return instance;
}

// Whole codes print without a decimal part, others with up to 15 significant digits: 12.0 gives
// "12" and 12.5 gives "12.5". The result becomes part of a trace file name.
QString codeText(double code)
{
    return code == qint64(code) ? QString::number(qint64(code)) : QString::number(code, 'g', 15);
}

} // namespace

TBILibState &BILibState()
{
    static TBILibState state;
    return state;
}

void SetUpdateManagerOpener(TUpdateManagerOpener value)
{
    opener() = std::move(value);
}

// A session passed in is closed as a side effect, so the caller must not count on it being open
// afterwards.
int getNovoArquivo(Connection *AOracleSession, const QString &, const QString &, const QString &)
{
    if (AOracleSession)
        AOracleSession->close();
    return -1;
}

qint64 NewerApprovedFile(Connection &connection, const QString &versaoBanco,
                         const QString &codigoArquivoAtual)
{
    bool ok = false;
    const qint64 atual = codigoArquivoAtual.trimmed().toLongLong(&ok);
    // Surrounding blanks are accepted, but empty or non-numeric text raises an error here instead
    // of reaching the query.
    if (!ok)
        throw ERepositoryError(
            QStringLiteral("\"%1\" is not a repository file code.").arg(codigoArquivoAtual));
    // COALESCE makes a null state count as 0, which fails both state tests. MAX without GROUP BY
    // yields one row even when nothing matches, so "none" arrives as a null field and not as an
    // empty cursor; doUpdate takes any result not above 0 as no update.
    auto cursor = connection.query(
        QStringLiteral(
            "SELECT MAX(F.NCODARQ) AS NCODARQ FROM QVRARQ F "
            "JOIN QVRART A ON A.NCODART = F.NCODART "
            "WHERE COALESCE(F.NSITARQ, 0) = 2 AND COALESCE(A.NSITART, 0) = 1 "
            "AND F.NCODART = (SELECT C.NCODART FROM QVRARQ C WHERE C.NCODARQ = :NCODARQ) "
            "AND qvr_pack.is_versao_tessamo_maior_arq(:VERSAO, F.CVERSARQ) = 1 "
            "AND F.NCODARQ > :NCODARQ"),
        {{"NCODARQ", atual}, {"VERSAO", versaoBanco}});
    return cursor.next() ? cursor.field(0).asInt64() : 0;
}

QString doUpdate(Connection &AOracleSession, const QString &, const QString &VersaoBanco,
                 const QString &CodigoArquivoAtual)
{
    const qint64 novo = NewerApprovedFile(AOracleSession, VersaoBanco, CodigoArquivoAtual);
    if (novo <= 0)
        return {};

    TWorkFolder work;
    const QString birName = QStringLiteral("tmp_%1.bir").arg(novo);
    const QString rar = work.filePath(QStringLiteral("tmp_%1.rar").arg(novo));
    WriteHexToFile(rar, CarregaFragmentos(&AOracleSession, double(novo)));
    QByteArray bir;
    // Only a missing member counts as "no update". Any other error of the reader goes on to the
    // caller.
    try {
        // The reader checks the member's checksum; the size cap is the report reader's limit.
        bir = ReadArchiveMember(rar, birName, framework::MaxDecompressedChars());
    } catch (const EArchiveMemberMissing &) {
        return {};
    }

    // Imported only while approved, and only the file the repository describes.
    auto cursor = AOracleSession.query(
        QStringLiteral("SELECT NSITARQ, NTAMARQ FROM QVRARQ WHERE NCODARQ = :NCODARQ"),
        {{"NCODARQ", novo}});
    // The state is read again after the download, so an approval withdrawn during the fetch stops
    // the import. The value 2 is the one NewerApprovedFile selected on and must stay in step with
    // it.
    if (!cursor.next() || cursor.field(0).asInteger() != 2)
        throw ERepositoryError(QStringLiteral("The file %1 is no longer approved.").arg(novo));
    if (cursor.field(1).asInt64() != bir.size())
        throw ERepositoryError(
            QStringLiteral("The downloaded file %1 has %2 bytes; the repository records %3.")
                .arg(novo)
                .arg(bir.size())
                .arg(cursor.field(1).asInt64()));

    const QString birPath = work.filePath(birName);
    QFile file(birPath);
    // The flush belongs to the test: a buffered write can report full success and fail only when
    // the data goes to disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bir) != bir.size() || !file.flush())
        throw ERepositoryError(
            QStringLiteral("Cannot write \"%1\": %2").arg(birPath, file.errorString()));
    file.close();
    ImportaRelatorio2(platform::rtl::fromCp1252(bir), birPath, AOracleSession,
                      QStringLiteral("Actualizado por Pantalla del Informe - Cod. Archivo: ")
                          + QString::number(novo),
                      novo);
    return birPath;
}

void ImportaRelatorio2(const QString &AXML, const QString &, Connection &ASession, const QString &,
                       qint64)
{
    // Parsing comes first, so an exception from it leaves before the rollback and reaches the
    // caller in place of the fixed message below.
    const std::unique_ptr<TBIReport> report = GetReportFromXml(AXML);
    // The catalogue step is a host operation this product does not provide.
    if (ASession.inTransaction())
        ASession.rollback();
    throw std::runtime_error("Error Message");
}

void OpenDownloader(Connection *AOracleSession, const QString &AEmpresa, const QString &AVersao,
                    const QString &AArquivoSelecionado)
{
    const bool internal = KorvaneConnected();
    // Without the administrator flag or an opener the call ends silently; the user gets no
    // message.
    if (!BILibState().FAdministrador || !opener())
        return;
    try {
        opener()(AOracleSession, AEmpresa, AVersao, AArquivoSelecionado, internal);
    } catch (const std::exception &e) {
        // With no ShowMessage hook set, the error ends here unseen.
        const TRepositoryHooks &hooks = RepositoryHooks();
        if (hooks.ShowMessage)
            hooks.ShowMessage(QStringLiteral("Connection error with QVR server!\r\n\r\n")
                              + QString::fromUtf8(e.what()));
    }
}

bool KorvaneConnected()
{
    try {
        const framework::TTessamoRegKey where = framework::TessamoRegistryKey();
        platform::registry::TRegistry registry(where.Root);
        // Read only: the flag is a reading; nothing here needs the key created.
        if (!registry.OpenKeyReadOnly(where.Key))
            return false;
        // The comparison is case-sensitive, so a stored "s" answers false.
        return registry.ValueExists(QStringLiteral("KorvaneConnected"))
            && registry.ReadString(QStringLiteral("KorvaneConnected")) == QLatin1String("S");
    } catch (...) {
        return false;
    }
}

QString SqlTraceFolder()
{
    QString folder
        = qEnvironmentVariable("OSTRIVO_SQL_TRACE_FOLDER", QString::fromLatin1(FOLDERSQLBI));
    // Callers append file names directly, so the separator is guaranteed here: "/tmp/sql" becomes
    // "/tmp/sql/".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void ClearLogSqlBi()
{
    QDir dir(SqlTraceFolder());
    if (!dir.exists())
        return;
    // Matches by extension alone, so trace files of every artefact in the folder go, while
    // subfolders stay. The name list is complete before the first removal.
    for (const QString &name :
         dir.entryList({QStringLiteral("*") + QLatin1String(SQLFILEEXT)}, QDir::Files))
        dir.remove(name);
}

QString CreateLogSqlBi(const QStringList &chSql, TBIReport &ABIreport, bool ClearOldFiles)
{
    try {
        const QString folder = SqlTraceFolder();
        if (!QDir(folder).exists())
            return {};
        if (ClearOldFiles)
            ClearLogSqlBi();
        // For artefact 12 and file code "345" the names run from "12_345_01.sql" to
        // "12_345_99.sql".
        const QString prefix = folder + codeText(ABIreport.Configs()->CodigoArtefato).trimmed()
            + u'_' + ABIreport.Configs()->CodigoArquivoStr + u'_';
        QString name;
        // The first pass takes the lowest free number, so with 01 and 03 present it picks 02. When
        // all are taken the folder is cleared and the second pass finds 01. If the files could not
        // be removed, the name stays empty and nothing is written.
        for (int pass = 0; pass < 2 && name.isEmpty(); ++pass) {
            for (int y = 1; y <= MAXFILESLOGBISQL; ++y) {
                const QString candidate = prefix
                    + QStringLiteral("%1").arg(y, 2, 10, QLatin1Char('0'))
                    + QLatin1String(SQLFILEEXT);
                if (!QFileInfo::exists(candidate)) {
                    name = candidate;
                    break;
                }
            }
            if (name.isEmpty())
                ClearLogSqlBi(); // all 99 taken: start again at 01
        }
        if (name.isEmpty())
            return {};
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        QString text;
        for (const QString &line : chSql)
            text += line + QStringLiteral("\r\n");
        file.write(platform::rtl::toCp1252(text));
        // The name is returned only after a successful flush, since a caller reads it as proof
        // that the file was written.
        return file.flush() ? name : QString();
    } catch (...) {
        return {};
    }
}

QString EncodeXmlStr(const QString &S)
{
    // Each replacement runs over the whole text left by the one before, so the table's order is
    // part of the result. Entities not listed pass unchanged: "&#65;" stays as it is.
    static const std::pair<const char *, const char *> entities[]
        = {{"&amp;", "&"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"},
           {"&gt;", ">"},  {"&#20;", " "},  {"&#09;", "\t"}};
    QString text = S;
    for (const auto &[entity, character] : entities)
        text.replace(QLatin1String(entity), QLatin1String(character));
    return text;
}

void AbreAnexos(double, double) { }

void TTrayReminderHandler::SysTrayIconMsgHandler(int lParam)
{
    if (lParam == kBalloonClicked) {
        const TBILibState &s = BILibState();
        OpenDownloader(s.FOracleSession, s.FEmpresa, s.FVersao, s.FArquivoSelecionado);
    } else if (lParam != kBalloonTimeout) {
        return;
    }
    // Reached after a click as well as a time-out. OpenDownloader handles standard exceptions
    // itself, so a failed opening still removes the icon.
    if (m_deleteIcon)
        m_deleteIcon();
}

} // namespace ostrivo
