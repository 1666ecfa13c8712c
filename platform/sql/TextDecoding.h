#pragma once

#include <QDateTime>

#include <cstdint>
#include <string_view>

// Fast readers for values in PostgreSQL's text output format (datestyle ISO). They avoid
// QString and QDateTime parsing: a report of a million rows reads a timestamp per row.
namespace platform::sql::text {

struct CivilDateTime
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    bool hasDate = false;
};

bool parseInt64(std::string_view s, int64_t &out);
// Accepts integers, decimals, exponents, "NaN", "Infinity" and "-Infinity".
bool parseDouble(std::string_view s, double &out);
// "t"/"f" as PostgreSQL writes them, plus "true"/"false" and integers.
bool parseBool(std::string_view s, bool &out);
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.ffffff][+-TZ]", "HH:MM:SS[.ffffff][+-TZ]", optional " BC".
// A zone offset is dropped: the text already carries the session's wall time.
bool parseDateTime(std::string_view s, CivilDateTime &out);

// Serial date-time: days since 1899-12-30, the time as the fraction of a day (for days before
// the epoch the fraction still counts forwards, as that serial form has it).
double toSerial(const CivilDateTime &dt);
CivilDateTime fromSerial(double serial);
QDateTime toQDateTime(const CivilDateTime &dt);

// ISO text "YYYY-MM-DD HH:MM:SS[.ffffff]" of a serial date-time, for binding parameters.
std::string serialToIsoText(double serial);

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);

} // namespace platform::sql::text
