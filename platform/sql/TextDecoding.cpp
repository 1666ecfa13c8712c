#include "platform/sql/TextDecoding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform::sql::text {

namespace {

constexpr int64_t kSerialEpochDays = -25569; // 1899-12-30 relative to 1970-01-01

bool readDigits(std::string_view s, size_t &pos, size_t count, int &out)
{
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    out = v;
    return true;
}

bool readTime(std::string_view s, size_t &pos, CivilDateTime &out)
{
    if (!readDigits(s, pos, 2, out.hour) || pos >= s.size() || s[pos++] != ':'
        || !readDigits(s, pos, 2, out.minute) || pos >= s.size() || s[pos++] != ':'
        || !readDigits(s, pos, 2, out.second))
        return false;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int us = 0, digits = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            if (digits < 6) {
                us = us * 10 + (s[pos] - '0');
                ++digits;
            }
            ++pos;
        }
        if (digits == 0)
            return false;
        while (digits++ < 6)
            us *= 10;
        out.microsecond = us;
    }
    // Zone offset of timestamptz/timetz: "+03", "-03:30", "+05:30:15".
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        ++pos;
        while (pos < s.size() && ((s[pos] >= '0' && s[pos] <= '9') || s[pos] == ':'))
            ++pos;
    }
    return out.hour <= 24 && out.minute < 60 && out.second <= 60;
}

} // namespace

bool parseInt64(std::string_view s, int64_t &out)
{
    if (s.empty())
        return false;
    const char *b = s.data();
    if (*b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseDouble(std::string_view s, double &out)
{
    if (s.empty())
        return false;
    const char *b = s.data();
    const char *e = s.data() + s.size();
    if (*b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    if (ec == std::errc() && p == e)
        return true;
    if (ec == std::errc::result_out_of_range)
        return false;
    if (s == "NaN") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "Infinity" || s == "+Infinity") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (s == "-Infinity") {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}

bool parseBool(std::string_view s, bool &out)
{
    if (s == "t" || s == "true" || s == "TRUE" || s == "True" || s == "1") {
        out = true;
        return true;
    }
    if (s == "f" || s == "false" || s == "FALSE" || s == "False" || s == "0") {
        out = false;
        return true;
    }
    int64_t n = 0;
    if (parseInt64(s, n)) {
        out = n != 0;
        return true;
    }
    return false;
}

bool parseDateTime(std::string_view s, CivilDateTime &out)
{
    out = CivilDateTime();
    bool bc = false;
    if (s.size() > 3 && s.substr(s.size() - 3) == " BC") {
        bc = true;
        s.remove_suffix(3);
    }
    size_t pos = 0;
    // A time alone: "HH:MM:SS".
    if (s.size() >= 8 && s[2] == ':') {
        if (!readTime(s, pos, out))
            return false;
        return pos == s.size();
    }
    // Years may have more than four digits.
    size_t yearEnd = 0;
    while (yearEnd < s.size() && s[yearEnd] >= '0' && s[yearEnd] <= '9')
        ++yearEnd;
    if (yearEnd < 4 || yearEnd > 7)
        return false;
    if (!readDigits(s, pos, yearEnd, out.year) || pos >= s.size() || s[pos++] != '-'
        || !readDigits(s, pos, 2, out.month) || pos >= s.size() || s[pos++] != '-'
        || !readDigits(s, pos, 2, out.day))
        return false;
    if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > 31)
        return false;
    if (bc)
        out.year = 1 - out.year;
    out.hasDate = true;
    if (pos == s.size())
        return true;
    if (s[pos] != ' ' && s[pos] != 'T')
        return false;
    ++pos;
    return readTime(s, pos, out) && pos == s.size();
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

double toSerial(const CivilDateTime &dt)
{
    const double frac
        = (dt.hour * 3600.0 + dt.minute * 60.0 + dt.second + dt.microsecond / 1e6) / 86400.0;
    if (!dt.hasDate)
        return frac;
    const double days
        = static_cast<double>(daysFromCivil(dt.year, dt.month, dt.day) - kSerialEpochDays);
    return days >= 0 ? days + frac : days - frac;
}

CivilDateTime fromSerial(double serial)
{
    CivilDateTime dt;
    dt.hasDate = true;
    double days = std::trunc(serial);
    double frac = std::fabs(serial - days);
    int64_t totalUs = std::llround(frac * 86400e6);
    if (totalUs >= int64_t(86400) * 1000000) { // rounding reached the next day
        totalUs -= int64_t(86400) * 1000000;
        days += serial >= 0 ? 1 : -1;
    }
    int64_t z = static_cast<int64_t>(days) + kSerialEpochDays + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    dt.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    dt.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    dt.year = static_cast<int>(y + (dt.month <= 2));
    dt.microsecond = static_cast<int>(totalUs % 1000000);
    int64_t secs = totalUs / 1000000;
    dt.second = static_cast<int>(secs % 60);
    dt.minute = static_cast<int>((secs / 60) % 60);
    dt.hour = static_cast<int>(secs / 3600);
    return dt;
}

QDateTime toQDateTime(const CivilDateTime &dt)
{
    const QDate date = dt.hasDate ? QDate(dt.year, dt.month, dt.day) : QDate(1899, 12, 30);
    const int hour = dt.hour == 24 ? 23 : dt.hour;
    return QDateTime(
        date, QTime(hour, dt.minute, dt.second == 60 ? 59 : dt.second, dt.microsecond / 1000));
}

std::string serialToIsoText(double serial)
{
    const CivilDateTime dt = fromSerial(serial);
    char buf[64];
    int y = dt.year;
    const bool bc = y <= 0;
    if (bc)
        y = 1 - y;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d%s", y, dt.month, dt.day,
                  dt.hour, dt.minute, dt.second, dt.microsecond, bc ? " BC" : "");
    return buf;
}

} // namespace platform::sql::text
