#pragma once

#include <array>

#include <QChar>
#include <QHash>
#include <QString>

namespace platform::rtl {

// Regional conventions used by the explicit formatting and parsing routines. Always passed
// explicitly; never read from the process locale.
struct FormatSettings
{
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("a.m.");
    QString TimePMString = QStringLiteral("p.m.");
    QString CurrencyString = QStringLiteral("$");
    int CurrencyDecimals = 2;
    // Two-digit years are placed within this many years before and after the current century's
    // pivot, as the original runtime did (0 = current century only).
    int TwoDigitYearCenturyWindow = 50;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // Sunday first
    std::array<QString, 7> LongDayNames; // Sunday first

    FormatSettings();

    // The compiled-in conventions of the system's home installation (decimal ",", thousands ".",
    // dd/mm/yyyy, hh:nn:ss, Spanish names).
    static FormatSettings installation();
    // Shared immutable copy of installation(), used where a routine is called without settings.
    static const FormatSettings &defaults();

    // Applies overrides by field name ("DecimalSeparator" -> ",", "ShortDateFormat" -> ...,
    // "LongMonthNames" -> twelve names separated by ","). Unknown keys are reported in
    // *unknownKeys when given and otherwise ignored.
    void applyOverrides(const QHash<QString, QString> &values, QStringList *unknownKeys = nullptr);
};

} // namespace platform::rtl
