#pragma once

// The XML texts of report definitions ("BIREPORT") and user configurations ("BICONFIG"), the
// ".bir" file bytes and the compressed "BZ" form kept in the database.

#include <memory>

#include <QByteArray>
#include <QString>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtti/MiddleXml.h"

namespace ostrivo {

class TBIReport;
class TBIConfigUsuario;

// A character the ".bir" file's code page cannot hold, or a file that is not a report file.
class EBIRFileError : public platform::rtti::ERttiError
{
    using ERttiError::ERttiError;
};

QString GetXmlFromReport(TBIReport &report,
                         const platform::rtl::FormatSettings &fs
                         = platform::rtl::FormatSettings::defaults());
std::unique_ptr<TBIReport> GetReportFromXml(const QString &xml,
                                            const platform::rtl::FormatSettings &fs
                                            = platform::rtl::FormatSettings::defaults());
QString GetXmlFromConfigUsuario(const TBIConfigUsuario &config,
                                const platform::rtl::FormatSettings &fs
                                = platform::rtl::FormatSettings::defaults());
std::unique_ptr<TBIConfigUsuario>
GetConfigUsuarioFromXml(const QString &xml,
                        const platform::rtl::FormatSettings &fs
                        = platform::rtl::FormatSettings::defaults());

// ".bir" file bytes: the report's XML in Windows-1252. A character outside the code page is
// refused (naming it and its position) instead of silently becoming "?".
QByteArray ReportToBirBytes(TBIReport &report,
                            const platform::rtl::FormatSettings &fs
                            = platform::rtl::FormatSettings::defaults());
// Refuses bytes that are not a whole report text (cut short, another encoding, no XML).
std::unique_ptr<TBIReport> ReportFromBirBytes(const QByteArray &bytes,
                                              const platform::rtl::FormatSettings &fs
                                              = platform::rtl::FormatSettings::defaults());
// Reads a ".bir" file; every failure is an EBIRFileError naming the file and what is wrong.
std::unique_ptr<TBIReport> ReportFromBirFile(const QString &path,
                                             const platform::rtl::FormatSettings &fs
                                             = platform::rtl::FormatSettings::defaults());

// The stored database form: the XML compressed to "BZ" text; reading accepts plain XML too.
// Reading stops decompressing at framework::MaxDecompressedChars() (EBrassikError), and a stored
// text that holds no XML at all is refused with EXmlReadError instead of giving an empty object.
QString ReportToStoredText(TBIReport &report,
                           const platform::rtl::FormatSettings &fs
                           = platform::rtl::FormatSettings::defaults());
std::unique_ptr<TBIReport> ReportFromStoredText(const QString &stored,
                                                const platform::rtl::FormatSettings &fs
                                                = platform::rtl::FormatSettings::defaults());
QString ConfigUsuarioToStoredText(const TBIConfigUsuario &config,
                                  const platform::rtl::FormatSettings &fs
                                  = platform::rtl::FormatSettings::defaults());
std::unique_ptr<TBIConfigUsuario>
ConfigUsuarioFromStoredText(const QString &stored,
                            const platform::rtl::FormatSettings &fs
                            = platform::rtl::FormatSettings::defaults());

} // namespace ostrivo
