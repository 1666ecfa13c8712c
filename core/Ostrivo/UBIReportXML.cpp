/*
 * Turns reports and user configurations into XML text and back, and wraps that XML in two outer
 * forms: Windows-1252 bytes for files and compressed text for the database. The outer functions
 * add their own checks and conversions and leave the XML itself to the four functions that call
 * the RTTI reader and writer. Those four register the classes first, so callers need no setup.
 * Writing a report changes its state for a while, which is why the report is taken by non-const
 * reference.
 */
#include "core/Ostrivo/UBIReportXML.h"

#include <QDir>
#include <QFile>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReport.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "platform/rtl/Cp1252.h"

namespace ostrivo {

using namespace platform::rtti;
namespace rtl = platform::rtl;

namespace {

XmlOptions options(const rtl::FormatSettings &fs)
{
    XmlOptions o;
    // Just the address is kept, so fs must outlive the options. That holds here because the
    // options are used up within the call that received fs.
    o.formatSettings = &fs;
    return o;
}

// Brackets the writing of a report; the flag is cleared also when writing fails.
class ExportGuard
{
public:
    explicit ExportGuard(TBIReport &r) : m_r(r) { m_r.BeginExport(); }
    ~ExportGuard() { m_r.EndExport(); }
    // A copy would call EndExport when it is destroyed and end the export while the writer is
    // still at work.
    ExportGuard(const ExportGuard &) = delete;
    ExportGuard &operator=(const ExportGuard &) = delete;

private:
    TBIReport &m_r;
};

// The XML of a stored text, decompressed no further than the installation's limit.
QString storedXml(const QString &stored)
{
    QString xml = framework::DecompressString(stored, framework::MaxDecompressedChars());
    // A text whose first character that is not blank opens no element holds no object at all;
    // reading it would answer an empty object as if it were the stored one.
    const qsizetype first = [&] {
        qsizetype i = 0;
        while (i < xml.size() && xml[i].isSpace())
            ++i;
        return i;
    }();
    // For "  hello" first is 2 and the message quotes "hello", at most 20 characters of it. An
    // empty or all-blank text has first equal to its size, passes this test and is left to the XML
    // reader.
    if (first < xml.size() && xml[first] != u'<')
        throw platform::rtti::EXmlReadError(
            QStringLiteral("The stored text is not an XML document: it begins with \"%1\"")
                .arg(xml.mid(first, 20)));
    return xml;
}

} // namespace

QString GetXmlFromReport(TBIReport &report, const rtl::FormatSettings &fs)
{
    RegisterReportClasses();
    // The guard lives until the XML text has been made, so the main query is hidden for the whole
    // writing. For an rtDinamico report this also empties FastReportStream in the caller's object.
    ExportGuard guard(report);
    return WriteObjectXml(report, QStringLiteral("BIREPORT"), options(fs));
}

std::unique_ptr<TBIReport> GetReportFromXml(const QString &xml, const rtl::FormatSettings &fs)
{
    RegisterReportClasses();
    auto report = std::make_unique<TBIReport>();
    ReadObjectXml(*report, xml, options(fs));
    return report;
}

QString GetXmlFromConfigUsuario(const TBIConfigUsuario &config, const rtl::FormatSettings &fs)
{
    RegisterReportClasses();
    return WriteObjectXml(config, QStringLiteral("BICONFIG"), options(fs));
}

std::unique_ptr<TBIConfigUsuario> GetConfigUsuarioFromXml(const QString &xml,
                                                          const rtl::FormatSettings &fs)
{
    RegisterReportClasses();
    auto config = std::make_unique<TBIConfigUsuario>();
    ReadObjectXml(*config, xml, options(fs));
    return config;
}

QByteArray ReportToBirBytes(TBIReport &report, const rtl::FormatSettings &fs)
{
    const QString xml = GetXmlFromReport(report, fs);
    bool lossless = true;
    QByteArray bytes = rtl::toCp1252(xml, &lossless);
    if (!lossless) {
        // Find the first character that has no byte, to name it.
        for (qsizetype i = 0; i < xml.size(); ++i) {
            // A surrogate pair is tested as one character, since its halves mean nothing alone.
            // For U+1F600 len is 2, and the step at the loop's end skips the second half. A high
            // surrogate at the very end of the text counts as 1.
            const qsizetype len = xml[i].isHighSurrogate() && i + 1 < xml.size() ? 2 : 1;
            bool ok = true;
            rtl::toCp1252(QStringView(xml).mid(i, len), &ok);
            if (!ok) {
                const int line = static_cast<int>(xml.left(i).count(u'\n')) + 1;
                throw EBIRFileError(
                    QStringLiteral("The report cannot be saved as a .bir file: the character U+%1 "
                                   "on line %2 has no Windows-1252 form")
                        .arg(QString::number(xml.mid(i, len).toUcs4().value(0), 16)
                                 .toUpper()
                                 .rightJustified(4, u'0'))
                        .arg(line));
            }
            i += len - 1;
        }
    }
    return bytes;
}

std::unique_ptr<TBIReport> ReportFromBirBytes(const QByteArray &bytes,
                                              const rtl::FormatSettings &fs)
{
    // Other encodings are named, since read as Windows-1252 they only give a confusing error.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw EBIRFileError(
            QStringLiteral("the file is UTF-16 text; report files are Windows-1252 text"));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw EBIRFileError(
            QStringLiteral("the file starts with a UTF-8 byte-order mark; report files are "
                           "Windows-1252 text without one"));
    if (bytes.isEmpty())
        throw EBIRFileError(QStringLiteral("the file is empty"));
    return GetReportFromXml(rtl::fromCp1252(bytes), fs);
}

std::unique_ptr<TBIReport> ReportFromBirFile(const QString &path, const rtl::FormatSettings &fs)
{
    // Builds the exception but leaves the throw to the caller, so that each failure below gets the
    // same wording with the path in it.
    auto failure = [&path](const QString &what) {
        return EBIRFileError(QStringLiteral("The report file %1 cannot be read: %2")
                                 .arg(QDir::toNativeSeparators(path), what));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(file.errorString());
    // The reader refuses larger texts anyway; a file far beyond that is not read into memory.
    const qint64 limit = XmlOptions().maxInputChars;
    // One Windows-1252 byte becomes one character, so the reader's character limit can be compared
    // with the size in bytes. A file of exactly the limit is still read.
    if (file.size() > limit)
        throw failure(QStringLiteral("the file is larger than %1 bytes").arg(limit));
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself and may return just the part read so far; without this
    // test a cut text would go on to the parser.
    if (file.error() != QFileDevice::NoError)
        throw failure(file.errorString());
    try {
        return ReportFromBirBytes(bytes, fs);
    } catch (const ERttiError &e) {
        // Caught separately so that message() is used directly. An empty file ends here, its short
        // reason placed behind the path in the full message.
        throw failure(e.message());
    } catch (const std::exception &e) {
        throw failure(QString::fromUtf8(e.what()));
    }
}

QString ReportToStoredText(TBIReport &report, const rtl::FormatSettings &fs)
{
    return framework::CompressString(GetXmlFromReport(report, fs));
}

std::unique_ptr<TBIReport> ReportFromStoredText(const QString &stored,
                                                const rtl::FormatSettings &fs)
{
    return GetReportFromXml(storedXml(stored), fs);
}

QString ConfigUsuarioToStoredText(const TBIConfigUsuario &config, const rtl::FormatSettings &fs)
{
    return framework::CompressString(GetXmlFromConfigUsuario(config, fs));
}

std::unique_ptr<TBIConfigUsuario> ConfigUsuarioFromStoredText(const QString &stored,
                                                              const rtl::FormatSettings &fs)
{
    return GetConfigUsuarioFromXml(storedXml(stored), fs);
}

} // namespace ostrivo
