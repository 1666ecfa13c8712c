/*
 * Serves typed settings from one INI file shared by the whole process, and creates that file with
 * defaults when it is missing. The getters and setters go through a few helpers that take the
 * mutex, let ensureLocked provide the file and its reader, and then read or write one key.
 * Functions ending in Locked, and folderDefault, expect the mutex to be held already. Folder
 * getters also create the folder they return, and the format functions translate between names and
 * enum values on top of the string helpers.
 */
#include "framework/Utils/ConfigManager.h"

#include "framework/Utils/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>

namespace framework {

namespace {

// createDefaultLocked tells sections apart by the addresses of these constants, so its table must
// refer to them directly and not to copies.
const QString kDatabase = QStringLiteral("DATABASE");
const QString kApi = QStringLiteral("API");
const QString kPaths = QStringLiteral("PATHS");
const QString kExport = QStringLiteral("EXPORT");
const QString kAuth = QStringLiteral("AUTH");

const QString kAllFormats = QStringLiteral("PDF,HTML,CSV,PREVIEW");
constexpr int kDefaultDbPort = 5432;
constexpr int kDefaultApiPort = 9000;

struct FormatName
{
    TExportFormat format;
    const char *name;
};
// The order here is also the order in which SetSupportedFormats writes the names.
constexpr FormatName kFormatNames[]
    = {{efPdf, "PDF"}, {efHtml, "HTML"}, {efCsv, "CSV"}, {efPreview, "PREVIEW"}};

// Process-wide state. Pool threads reach the folder getters, so every access to the shared
// reader, its creation and ReloadConfig included, goes through this mutex.
struct State
{
    // Not recursive: code that holds it must not call readString, writeString or the public
    // functions, which lock it themselves.
    std::mutex mutex;
    QString path; // empty until first computed or set
    // Null until the first access, and again after SetConfigFilePath, so that ensureLocked builds
    // a reader on the current path.
    std::unique_ptr<IniFile> ini;
    std::unique_ptr<TConfigManager> instance;
};

State &state()
{
    // A local static is built on first use, and the language makes that safe when several threads
    // arrive at once.
    static State s;
    return s;
}

QString programFolder()
{
    // applicationDirPath needs a QCoreApplication. Before one exists, the Linux link
    // /proc/self/exe leads to the running program instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString pathLocked(State &s)
{
    // Computed once and then kept. A program in /opt/app gets /opt/app/config.ini unless
    // SetConfigFilePath was called first.
    if (s.path.isEmpty())
        s.path = QDir(programFolder()).filePath(QStringLiteral("config.ini"));
    return s.path;
}

// The folder the default folder values hang from: the folder of the file.
QString baseFolderLocked(State &s)
{
    return QFileInfo(pathLocked(s)).absolutePath();
}

// With the file at /opt/app/config.ini, "exports/pdf" becomes /opt/app/exports/pdf, and
// finalSeparator adds a closing slash. The folder is not created here.
QString folderDefault(State &s, const char *relative, bool finalSeparator)
{
    QString p = QDir(baseFolderLocked(s)).filePath(QString::fromLatin1(relative));
    if (finalSeparator)
        p += u'/';
    return p;
}

// Works in two ways: an existing file has its values rewritten key by key, while a new file is
// composed in memory and written in one go.
void createDefaultLocked(State &s)
{
    const QString path = pathLocked(s);
    struct Entry
    {
        // A reference, not a copy, because the loop below compares addresses to notice a new
        // section.
        const QString &section;
        const char *key;
        QString value;
    };
    // Entries of one section must stay together. A section split in two would get two headers, and
    // IniFile reads only the first section of a name.
    const Entry entries[] = {
        {kDatabase, "Server", QStringLiteral("localhost")},
        {kDatabase, "Port", QString::number(kDefaultDbPort)},
        {kApi, "Host", QStringLiteral("localhost")},
        {kApi, "Port", QString::number(kDefaultApiPort)},
        {kPaths, "PdfOutput", folderDefault(s, "exports/pdf", false)},
        {kPaths, "HtmlOutput", folderDefault(s, "exports/html", false)},
        {kPaths, "CsvOutput", folderDefault(s, "exports/csv", false)},
        {kPaths, "Temp", folderDefault(s, "temp", false)},
        {kExport, "SupportedFormats", kAllFormats},
        {kExport, "DefaultFormat", QStringLiteral("PDF")},
        {kAuth, "AUTH_URL", QString::fromLatin1(TConfigManager::DefaultAuthUrl)},
    };

    QFile existing(path);
    if (existing.exists()) {
        // Called directly on an existing file: the eleven values are rewritten in place, the
        // rest of the file stays.
        IniFile ini(path);
        for (const Entry &e : entries)
            ini.write(e.section, QString::fromLatin1(e.key), e.value);
        return;
    }

    QByteArray content;
    const QString *current = nullptr;
    for (const Entry &e : entries) {
        // Starts a header when the section changes. The inner test puts a blank line between
        // sections but none before the first.
        if (current != &e.section) {
            if (current)
                content += '\n';
            content += '[' + e.section.toUtf8() + "]\n";
            current = &e.section;
        }
        content += QByteArray(e.key) + '=' + e.value.toUtf8() + '\n';
    }

    // Another process that created the file first wins, and its file is never overwritten with
    // defaults.
    IniFile::WriteText(path, content, false);
}

// Existence is tested on every access, so a file deleted while the program runs comes back with
// default values. The reader can stay, since it loads the file afresh for each read.
IniFile &ensureLocked(State &s)
{
    const QString path = pathLocked(s);
    if (!QFile::exists(path))
        createDefaultLocked(s);
    if (!s.ini)
        s.ini = std::make_unique<IniFile>(path);
    return *s.ini;
}

// The default stands in only for an absent key. A key present with nothing after the equals sign
// gives an empty string.
QString readString(const QString &section, const char *key, const QString &def)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return ensureLocked(s).readString(section, QString::fromLatin1(key), def);
}

// Text that is not a whole number in the range of int also gives the default: "Port=abc" under
// DATABASE reads as 5432.
int readInteger(const QString &section, const char *key, int def)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return ensureLocked(s).readInteger(section, QString::fromLatin1(key), def);
}

void writeString(const QString &section, const char *key, const QString &value)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ensureLocked(s).write(section, QString::fromLatin1(key), value);
}

// finalSeparator shapes only the fallback. A path found in the file is returned as written there,
// so callers should not count on a closing slash.
QString readFolder(const char *key, const char *relative, bool finalSeparator)
{
    QString value;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        value = ensureLocked(s).readString(kPaths, QString::fromLatin1(key),
                                           folderDefault(s, relative, finalSeparator));
    }
    // Runs after the mutex is released, so slow disk work does not hold up other threads. mkpath
    // creates missing parents too; a plain file in the folder's place makes it fail and raises
    // EInOutError.
    if (!QFileInfo(value).isDir() && !QDir().mkpath(value))
        throw EInOutError(("Unable to create directory " + value).toStdString());
    return value;
}

} // namespace

QString TConfigManager::GetConfigFilePath()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return pathLocked(s);
}

void TConfigManager::SetConfigFilePath(const QString &path)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Made absolute at once, so a later change of the working directory does not move the file.
    s.path = QFileInfo(path).absoluteFilePath();
    s.ini.reset();
}

void TConfigManager::EnsureConfigExists()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    ensureLocked(s);
}

void TConfigManager::CreateDefaultConfig()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    createDefaultLocked(s);
}

TConfigManager &TConfigManager::Instance()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.instance) {
        // Comes before the instance is made: if the default file cannot be written, the exception
        // leaves no instance behind and the next call tries again.
        ensureLocked(s);
        // The constructor is private, so std::make_unique could not reach it.
        s.instance.reset(new TConfigManager);
    }
    return *s.instance;
}

void TConfigManager::ReloadConfig()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Does nothing before the first access, when there is no reader to replace.
    if (s.ini)
        s.ini = std::make_unique<IniFile>(s.ini->path());
}

QString TConfigManager::GetDbServer()
{
    return readString(kDatabase, "Server", QStringLiteral("localhost"));
}
int TConfigManager::GetDbPort()
{
    return readInteger(kDatabase, "Port", kDefaultDbPort);
}
QString TConfigManager::GetApiHost()
{
    return readString(kApi, "Host", QStringLiteral("localhost"));
}
int TConfigManager::GetApiPort()
{
    return readInteger(kApi, "Port", kDefaultApiPort);
}
QString TConfigManager::GetAuthUrl()
{
    return readString(kAuth, "AUTH_URL", QString::fromLatin1(DefaultAuthUrl));
}
QString TConfigManager::GetPdfOutputPath()
{
    return readFolder("PdfOutput", "exports/pdf", true);
}
QString TConfigManager::GetHtmlOutputPath()
{
    return readFolder("HtmlOutput", "exports/html", true);
}
QString TConfigManager::GetCsvOutputPath()
{
    return readFolder("CsvOutput", "exports/csv", true);
}
QString TConfigManager::GetTempPath()
{
    // Unlike the three output folders, the default here has no closing slash.
    return readFolder("Temp", "temp", false);
}

// This and the other text setters let std::invalid_argument through when the value holds a line
// break or a control character other than a tab.
void TConfigManager::SetDbServer(const QString &value)
{
    writeString(kDatabase, "Server", value);
}
void TConfigManager::SetDbPort(int value)
{
    writeString(kDatabase, "Port", QString::number(value));
}
void TConfigManager::SetApiHost(const QString &value)
{
    writeString(kApi, "Host", value);
}
void TConfigManager::SetApiPort(int value)
{
    writeString(kApi, "Port", QString::number(value));
}
void TConfigManager::SetAuthUrl(const QString &value)
{
    writeString(kAuth, "AUTH_URL", value);
}
// Stores the path without creating the folder; the matching getter does that when next called.
void TConfigManager::SetPdfOutputPath(const QString &value)
{
    writeString(kPaths, "PdfOutput", value);
}
void TConfigManager::SetHtmlOutputPath(const QString &value)
{
    writeString(kPaths, "HtmlOutput", value);
}
void TConfigManager::SetCsvOutputPath(const QString &value)
{
    writeString(kPaths, "CsvOutput", value);
}
void TConfigManager::SetTempPath(const QString &value)
{
    writeString(kPaths, "Temp", value);
}

QString TConfigManager::ExportFormatToString(TExportFormat format)
{
    for (const FormatName &f : kFormatNames)
        if (f.format == format)
            return QString::fromLatin1(f.name);
    // Reached only for a value outside the enum, such as a cast integer.
    return QStringLiteral("PDF");
}

// Ignores case but not blanks: "csv" gives efCsv, while " csv" matches no name and falls back to
// efPdf.
TExportFormat TConfigManager::StringToExportFormat(const QString &text)
{
    for (const FormatName &f : kFormatNames)
        if (text.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.format;
    return efPdf;
}

TExportFormats TConfigManager::GetSupportedFormats()
{
    const QString text = readString(kExport, "SupportedFormats", kAllFormats);
    TExportFormats result;
    for (const QString &piece : text.split(u',')) {
        // Blanks around names are dropped and unknown names skipped, so "csv, XLS ,html" gives CSV
        // and HTML.
        const QString name = piece.trimmed();
        for (const FormatName &f : kFormatNames)
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                result.Include(f.format);
    }
    // Callers can rely on at least one format, even when the value is empty or names nothing
    // known.
    if (result.IsEmpty())
        result.Include(efPdf);
    return result;
}

// Names follow the table, not the caller: a set of efCsv and efPdf is written as "PDF,CSV". An
// empty set is written as an empty value, which reads back as PDF alone.
void TConfigManager::SetSupportedFormats(TExportFormats formats)
{
    QStringList names;
    for (const FormatName &f : kFormatNames)
        if (formats.Contains(f.format))
            names << QString::fromLatin1(f.name);
    writeString(kExport, "SupportedFormats", names.join(u','));
}

TExportFormat TConfigManager::GetDefaultExportFormat()
{
    return StringToExportFormat(readString(kExport, "DefaultFormat", QStringLiteral("PDF")));
}

void TConfigManager::SetDefaultExportFormat(TExportFormat format)
{
    writeString(kExport, "DefaultFormat", ExportFormatToString(format));
}

bool TConfigManager::IsValidExportFormat(const QString &text)
{
    return GetSupportedFormats().Contains(StringToExportFormat(text));
}

QString TConfigManager::GetExportPath(TExportFormat format)
{
    // Previews go to the temporary folder. Whichever branch is taken, the getter creates the
    // folder if needed and may throw EInOutError.
    switch (format) {
    case efHtml:
        return GetHtmlOutputPath();
    case efCsv:
        return GetCsvOutputPath();
    case efPreview:
        return GetTempPath();
    case efPdf:
    default:
        return GetPdfOutputPath();
    }
}

} // namespace framework
