/*
 * Turns a file into hexadecimal text slices and back, and packs it into a RAR archive or reads it
 * out again, with files on disk between the steps. On the way out, the archiver leaves an archive
 * beside its source, which is then read as hexadecimal and sliced. On the way back, the joined
 * text is written out as an archive and one member is read from it by base name. The functions
 * share no mutable state, and nearly every failure surfaces as ERepositoryError or a subclass.
 */
#include "core/Ostrivo/repository/UBILibFiles.h"

#include "framework/Compression/UStringCompressionUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace ostrivo {
namespace {

// Lets unique_ptr free the libarchive reader on every way out of ReadArchiveMember, the throwing
// ones included.
struct ArchiveRelease
{
    void operator()(archive *a) const { archive_read_free(a); }
};

} // namespace

QString ReadHexFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ERepositoryError(
            QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()));
    // Bytes 0A FF become "0AFF". The whole file is held in memory, and an empty file gives an
    // empty text, hence no slices.
    return QString::fromLatin1(file.readAll().toHex().toUpper());
}

bool WriteHexToFile(const QString &fileName, const QString &hex)
{
    // The framework's own exception is translated here, so callers need to handle only
    // ERepositoryError for text that is not hexadecimal.
    try {
        return framework::WriteHexToFile(fileName, hex);
    } catch (const framework::EBrassikError &e) {
        throw ERepositoryError(e.message());
    }
}

QStringList SliceHex(const QString &hex)
{
    QStringList slices;
    // 9000 characters give slices of 4000, 4000 and 1000, as mid() stops at the end of the text.
    // The slice length is even, so no byte's pair is split; joining must keep this order.
    for (qsizetype at = 0; at < hex.size(); at += kFragmentChars)
        slices << hex.mid(at, kFragmentChars);
    return slices;
}

qint64 GetSizeFile(const QString &fileName)
{
    QFile file(fileName);
    // An empty file also answers 0, so the result alone cannot tell it from one that will not
    // open.
    return file.open(QIODevice::ReadOnly) ? file.size() : 0;
}

QString GetMacAddress()
{
    QString text;
    const QDir net(QStringLiteral("/sys/class/net"));
    // Sorting by name keeps the order of the lines stable between calls. Without this folder the
    // list is empty and so is the answer.
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(net.filePath(name + QStringLiteral("/address")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The line end must go before the length test: six digit pairs and five separators make 17
        // characters.
        const QString mac = QString::fromLatin1(file.readAll().trimmed()).toUpper();
        // Loopback and tunnels have no hardware address worth naming.
        if (mac.size() != 17 || mac == QLatin1String("00:00:00:00:00:00"))
            continue;
        text += QString(mac).replace(u':', u'-') + QStringLiteral("\r\n");
    }
    return text;
}

TWorkFolder::TWorkFolder()
    : m_dir(
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ostrivo-repo-XXXXXX")))
{
    // QTemporaryDir creates the folder exclusively (mkdtemp) with mode 0700.
    if (!m_dir->isValid())
        throw ERepositoryError(QStringLiteral("Cannot create a work folder under \"%1\": %2")
                                   .arg(QDir::tempPath(), m_dir->errorString()));
}

// Defined here because the header only forward-declares QTemporaryDir, and unique_ptr needs the
// complete type to delete it.
TWorkFolder::~TWorkFolder() = default;

QString TWorkFolder::path() const
{
    return m_dir->path();
}

QString TWorkFolder::filePath(const QString &name) const
{
    // Only builds the path; no file is created.
    return m_dir->filePath(name);
}

QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // "tmp_12.bir" has 10 characters and a suffix of 3, so the first 6 stay: "tmp_12". A name
    // ending in a dot loses just the dot, and one without a dot is kept whole. Only the last
    // suffix is replaced.
    const QString stem = suffix.isEmpty() && !fileName.endsWith(u'.')
        ? fileName
        : fileName.left(fileName.size() - suffix.size() - 1);
    return stem + extension;
}

TRarArchiver TRarArchiver::configured()
{
    const QString program = qEnvironmentVariable(kSetting);
    if (program.isEmpty())
        throw ERepositoryError(QStringLiteral("No RAR archiver is configured: set %1 to the "
                                              "absolute path of the archiver program.")
                                   .arg(QLatin1String(kSetting)));
    // Requiring an absolute path keeps the choice of program independent of the search path and
    // the current folder.
    const QFileInfo info(program);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        throw ERepositoryError(QStringLiteral("The RAR archiver \"%1\" named by %2 is not an "
                                              "executable file given by its absolute path.")
                                   .arg(program, QLatin1String(kSetting)));
    return TRarArchiver(program);
}

QStringList TRarArchiver::packArguments(const QString &archiveName, const QString &fileName)
{
    // Dropping the folder stores the member under its base name, the form ReadArchiveMember looks
    // for. Each list item reaches the archiver as one argument, so spaces in names need no
    // quoting.
    return {QStringLiteral("a"),  QStringLiteral("-ep"), QStringLiteral("-m5"),
            QStringLiteral("-s"), archiveName,           fileName};
}

QString TRarArchiver::GeraArquivoCompactado(const QString &fileName) const
{
    const QString archiveName = ChangeFileExt(fileName, QStringLiteral(".rar"));
    // A leftover archive would be updated, not replaced: always start from none.
    QFile::remove(archiveName);
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(packArguments(archiveName, fileName));
    process.setWorkingDirectory(QFileInfo(fileName).absolutePath());
    // An archiver that asks a question reads end of file instead of waiting for an answer nobody
    // can give.
    process.setStandardInputFile(QProcess::nullDevice());
    // Error output joins standard output, so the readAll() in the failure message below carries
    // both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted())
        throw ERepositoryError(QStringLiteral("The RAR archiver \"%1\" could not be started: %2")
                                   .arg(m_program, process.errorString()));
    if (!process.waitForFinished(int(m_timeout.count()))) {
        process.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        process.waitForFinished();
        throw ERepositoryError(QStringLiteral("The RAR archiver \"%1\" did not finish within %2 s.")
                                   .arg(m_program)
                                   .arg(m_timeout.count() / 1000.0));
    }
    // Any non-zero exit code counts as failure, even if an archive was written.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw ERepositoryError(
            QStringLiteral("The RAR archiver \"%1\" failed (exit code %2): %3")
                .arg(m_program)
                .arg(process.exitCode())
                .arg(QString::fromLocal8Bit(process.readAll().left(2000)).trimmed()));
    if (!QFileInfo::exists(archiveName))
        throw ERepositoryError(QStringLiteral("The RAR archiver \"%1\" made no archive \"%2\".")
                                   .arg(m_program, archiveName));
    return archiveName;
}

QByteArray ReadArchiveMember(const QString &archiveName, const QString &memberName, qint64 maxBytes)
{
    std::unique_ptr<archive, ArchiveRelease> a(archive_read_new());
    // Only the two RAR formats are enabled, so a file of another kind is refused.
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    const QByteArray path = QFile::encodeName(archiveName);
    if (archive_read_open_filename(a.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        throw ERepositoryError(
            QStringLiteral("Cannot read the archive \"%1\": %2")
                .arg(archiveName, QString::fromLocal8Bit(archive_error_string(a.get()))));
    const QString wanted = QFileInfo(memberName).fileName();
    archive_entry *entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        // RAR names may carry either separator.
        QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry)
                                             ? archive_entry_pathname_utf8(entry)
                                             : archive_entry_pathname(entry));
        name.replace(u'\\', u'/');
        if (archive_entry_filetype(entry) != AE_IFREG || QFileInfo(name).fileName() != wanted)
            continue;
        // The declared size allows an early refusal before unpacking, but it may be absent.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maxBytes)
            throw ERepositoryError(
                QStringLiteral("\"%1\" in the archive \"%2\" is larger than %3 bytes.")
                    .arg(wanted, archiveName)
                    .arg(maxBytes));
        QByteArray data;
        char buffer[64 * 1024];
        la_ssize_t n;
        while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
            // Counts the bytes really unpacked, whatever the header declared. With a cap of
            // 100000, a first block of 65536 passes and a second would make 131072, so it throws
            // before appending. Exactly maxBytes is accepted.
            if (data.size() + n > maxBytes)
                throw ERepositoryError(
                    QStringLiteral("\"%1\" in the archive \"%2\" is larger than %3 bytes.")
                        .arg(wanted, archiveName)
                        .arg(maxBytes));
            data.append(buffer, n);
        }
        if (n < 0)
            throw ERepositoryError(
                QStringLiteral("Cannot unpack \"%1\" from the archive \"%2\": %3")
                    .arg(wanted, archiveName,
                         QString::fromLocal8Bit(archive_error_string(a.get()))));
        // The first regular file with the wanted base name wins; later ones are not looked at.
        return data;
    }
    // The loop also stops on a warning or an error, which must not be reported as a missing
    // member.
    if (rc != ARCHIVE_EOF)
        throw ERepositoryError(
            QStringLiteral("Cannot read the archive \"%1\": %2")
                .arg(archiveName, QString::fromLocal8Bit(archive_error_string(a.get()))));
    throw EArchiveMemberMissing(
        QStringLiteral("The archive \"%1\" holds no \"%2\".").arg(archiveName, wanted));
}

QString DescompactarArquivo(const QString &archiveName, const QString &dirExtract,
                            const QString &memberName, qint64 maxBytes)
{
    // Reading comes first, so a missing or oversized member leaves an existing target untouched.
    const QByteArray data = ReadArchiveMember(archiveName, memberName, maxBytes);
    // Taking the base name drops any folders in memberName: "x/tmp_1.bir" is written as
    // "tmp_1.bir" directly in dirExtract.
    const QString target = QDir(dirExtract).filePath(QFileInfo(memberName).fileName());
    QFile out(target);
    // QFile buffers writes, so a full disk may show only at flush(); checking it keeps a truncated
    // file from passing as success.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size()
        || !out.flush())
        throw ERepositoryError(
            QStringLiteral("Cannot write \"%1\": %2").arg(target, out.errorString()));
    return target;
}

} // namespace ostrivo
