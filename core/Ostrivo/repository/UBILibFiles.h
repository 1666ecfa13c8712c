#pragma once

// File routines of the artefact repository: the hexadecimal form of an archive, its 4000-character
// slices, private work folders, and the RAR archive (written by an outside archiver run as an
// argument list, read in-process). Nothing here touches the database.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <stdexcept>

class QTemporaryDir;

namespace ostrivo {

// A repository step that failed; the text names what failed (never a password).
class ERepositoryError : public std::runtime_error
{
public:
    explicit ERepositoryError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The archive holds no member of the expected name.
class EArchiveMemberMissing : public ERepositoryError
{
    using ERepositoryError::ERepositoryError;
};

// Characters per QVRFRAG slice.
inline constexpr qsizetype kFragmentChars = 4000;

// Every byte as two upper-case hexadecimal digits, in file order. Throws ERepositoryError when
// the file cannot be read.
QString ReadHexFromFile(const QString &fileName);
// Creates or truncates the file and writes the bytes the pairs spell (a trailing odd character
// is ignored); answers whether the file exists afterwards. Not hexadecimal: ERepositoryError.
bool WriteHexToFile(const QString &fileName, const QString &hex);
// The text cut into pieces of kFragmentChars from the start; none for an empty text.
QStringList SliceHex(const QString &hex);
// Size in bytes; 0 when the file cannot be opened.
qint64 GetSizeFile(const QString &fileName);
// The MAC addresses of the workstation's network adapters, one per line, each ended by CR LF.
QString GetMacAddress();

// A private folder (mode 0700) created exclusively under the temporary folder, unique per call,
// removed with everything in it when this object goes.
class TWorkFolder
{
public:
    TWorkFolder(); // throws ERepositoryError when it cannot be created
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder &) = delete;
    TWorkFolder &operator=(const TWorkFolder &) = delete;
    QString path() const;
    QString filePath(const QString &name) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The outside RAR archiver. Its absolute path is the setting OSTRIVO_RAR_ARCHIVER (environment);
// it is run without a shell, with a time limit, and its exit status is checked.
class TRarArchiver
{
public:
    static constexpr const char *kSetting = "OSTRIVO_RAR_ARCHIVER";

    // The configured archiver; throws ERepositoryError naming the setting when it is not set,
    // not absolute or not an executable file.
    static TRarArchiver configured();
    explicit TRarArchiver(QString program) : m_program(std::move(program)) { }

    const QString &program() const { return m_program; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The argument vector that packs `fileName` (without its folder, best compression, solid)
    // into `archiveName`.
    static QStringList packArguments(const QString &archiveName, const QString &fileName);
    // Packs `fileName` into the archive of the same name with the extension ".rar" and answers
    // the archive's name. Throws ERepositoryError when the archiver cannot start, runs past its
    // time, exits with a failure or leaves no archive.
    QString GeraArquivoCompactado(const QString &fileName) const;

private:
    QString m_program;
    std::chrono::milliseconds m_timeout {std::chrono::minutes(2)};
};

// `fileName` with its extension replaced by `extension` (".rar", ".bir").
QString ChangeFileExt(const QString &fileName, const QString &extension);

// The bytes of the member `memberName` (compared by base name) of the archive, read in-process
// (RAR 4 and 5). Other members are never written anywhere. Throws ERepositoryError when the
// archive cannot be read, the member is missing or larger than `maxBytes`.
QByteArray ReadArchiveMember(const QString &archiveName, const QString &memberName,
                             qint64 maxBytes);
// Writes that member into `dirExtract` under its base name and answers the path written.
QString DescompactarArquivo(const QString &archiveName, const QString &dirExtract,
                            const QString &memberName, qint64 maxBytes);

} // namespace ostrivo
