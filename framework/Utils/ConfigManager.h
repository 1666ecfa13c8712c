#pragma once

// Class-level access to "config.ini", the INI file beside the running program: the metadata
// database's address, the API's host and port, the output folders, the export formats and the
// account service's base address. Every read goes to the file on disk; nothing is cached.

#include <QString>

#include <initializer_list>
#include <stdexcept>

namespace framework {

enum TExportFormat { efPdf, efHtml, efCsv, efPreview };

// A set of TExportFormat members.
class TExportFormats
{
public:
    constexpr TExportFormats() = default;
    constexpr TExportFormats(std::initializer_list<TExportFormat> members)
    {
        for (TExportFormat m : members)
            Include(m);
    }

    constexpr bool Contains(TExportFormat f) const { return (m_bits & bit(f)) != 0; }
    constexpr void Include(TExportFormat f) { m_bits |= bit(f); }
    constexpr void Exclude(TExportFormat f) { m_bits &= ~bit(f); }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    friend constexpr bool operator==(TExportFormats, TExportFormats) = default;

private:
    static constexpr unsigned bit(TExportFormat f) { return 1u << static_cast<unsigned>(f); }
    unsigned m_bits = 0;
};

// The file (or a folder under it) could not be written.
class EIniFileException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An output folder could not be created.
class EInOutError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TConfigManager
{
public:
    // The program folder joined with "config.ini" (or the path given to SetConfigFilePath).
    static QString GetConfigFilePath();
    // Replaces the path computed from the program folder, for tests and hosts that keep the
    // file elsewhere. The folder defaults (exports/pdf, temp, ...) follow the file's folder.
    // Drops the shared reader, so the next access starts on the new path.
    static void SetConfigFilePath(const QString &path);

    static void EnsureConfigExists();
    static void CreateDefaultConfig();
    static TConfigManager &Instance();
    static void ReloadConfig();

    static QString GetDbServer();
    static int GetDbPort();
    static QString GetApiHost();
    static int GetApiPort();
    static QString GetAuthUrl();
    static QString GetPdfOutputPath();
    static QString GetHtmlOutputPath();
    static QString GetCsvOutputPath();
    static QString GetTempPath();

    static void SetDbServer(const QString &value);
    static void SetDbPort(int value);
    static void SetApiHost(const QString &value);
    static void SetApiPort(int value);
    static void SetAuthUrl(const QString &value);
    static void SetPdfOutputPath(const QString &value);
    static void SetHtmlOutputPath(const QString &value);
    static void SetCsvOutputPath(const QString &value);
    static void SetTempPath(const QString &value);

    static QString ExportFormatToString(TExportFormat format);
    static TExportFormat StringToExportFormat(const QString &text);
    static TExportFormats GetSupportedFormats();
    static void SetSupportedFormats(TExportFormats formats);
    static TExportFormat GetDefaultExportFormat();
    static void SetDefaultExportFormat(TExportFormat format);
    static bool IsValidExportFormat(const QString &text);
    static QString GetExportPath(TExportFormat format);

    // The account service's base address written into a new file and used when the key is absent.
    static constexpr const char *DefaultAuthUrl = "http://localhost:8080/";

private:
    TConfigManager() = default;
};

} // namespace framework
