/*
 * Handles dates held as a double that counts days from 1899-12-30, with the time of day as the
 * fraction. Serials are read through splitSerial, which rounds to the millisecond, so the date and
 * time taken from one value agree. Before the epoch the fraction still runs forward from midnight,
 * so joining a day and a time subtracts it there. Formatting breaks a value into Parts and walks
 * the format string; parsing runs a Scanner over the text and ends in the range checks of
 * TryEncodeDate and TryEncodeTime. The Try functions leave their result alone on failure.
 */
#include "platform/rtl/DateTimeUtils.h"

#include <cmath>

#include "platform/rtl/RtlError.h"

namespace platform::rtl {

namespace {

// Julian day number of serial 0. Adding it turns a serial day into what QDate takes, subtracting
// it goes back: 1900-01-01 becomes serial 2.
constexpr qint64 kEpochJulianDay = 2415019; // 1899-12-30
constexpr qint64 kMSecsPerDay = 86400000;

[[noreturn]] void fail(const QString &text)
{
    throw EVariantError(text);
}

// Splits a serial into its calendar day (relative to the epoch) and the millisecond of that day.
void splitSerial(double value, qint64 &day, qint64 &msec)
{
    // NaN and the infinities have no calendar day; they read as serial 0, midnight of 1899-12-30.
    if (!std::isfinite(value)) {
        day = 0;
        msec = 0;
        return;
    }
    // Truncation goes toward zero and the fraction loses its sign, so -1.25 is day -1 at 06:00,
    // not day -2 at 18:00. A value between -1 and 0 therefore reads like its positive twin: -0.25
    // and 0.25 are both day 0 at 06:00.
    const double whole = std::trunc(value);
    msec = std::llround(std::fabs(value - whole) * MSecsPerDay);
    day = static_cast<qint64>(whole);
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which has to become midnight
    // of day 1, since the callers rely on msec staying below one day.
    if (msec >= kMSecsPerDay) {
        msec -= kMSecsPerDay;
        day += 1;
    }
}

// The inverse of splitSerial: day -1 with 21600000 ms gives -1 - 0.25 = -1.25, while day 1 with
// the same time gives 1.25.
double joinSerial(qint64 day, qint64 msec)
{
    const double t = static_cast<double>(msec) / MSecsPerDay;
    return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Answers 0 for a month outside 1..12, which also keeps the table index in range.
int DaysInAMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    // The month is tested before DaysInAMonth is asked, and the years are limited to 1..9999. A
    // date such as 29 February 2023 fails on the last test.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > DaysInAMonth(year, month))
        return false;
    result = static_cast<double>(QDate(year, month, day).toJulianDay() - kEpochJulianDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        fail(QStringLiteral("Invalid argument to date encode"));
    return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return false;
    // The largest accepted time, 23:59:59.999, is 86399999 ms, so the sum fits an int and the
    // result stays below 1. 18:00 gives 64800000 ms, or 0.75.
    result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        fail(QStringLiteral("Invalid argument to time encode"));
    return r;
}

void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &minute,
                    int &second, int &msec)
{
    qint64 d = 0;
    qint64 ms = 0;
    // Date and clock fields come from this one split, so a time that rounds up to midnight also
    // moves the date.
    splitSerial(value, d, ms);
    const QDate date = QDate::fromJulianDay(d + kEpochJulianDay);
    year = date.year();
    month = date.month();
    day = date.day();
    // Each field is cut out of the milliseconds of the day. For 49530250: hour 13, minute 825 % 60
    // = 45, second 49530 % 60 = 30, msec 250.
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    int h, n, s, z;
    DecodeDateTime(value, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec)
{
    int y, m, d;
    DecodeDateTime(value, y, m, d, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    splitSerial(value, d, ms);
    // QDate counts Monday as 1 to Sunday as 7; the remainder and the shift make Sunday 1, Monday 2
    // and Saturday 7. Serial 0 was a Saturday and gives 7.
    return QDate::fromJulianDay(d + kEpochJulianDay).dayOfWeek() % 7 + 1;
}

TDateTime DateOf(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    splitSerial(value, d, ms);
    // Taken after rounding, so a value within half a millisecond of the next midnight already
    // answers the next day.
    return static_cast<double>(d);
}

TDateTime TimeOf(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    splitSerial(value, d, ms);
    // Not negative even before the epoch: -1.25 gives 0.25.
    return static_cast<double>(ms) / MSecsPerDay;
}

TDateTime IncMonth(TDateTime value, int months)
{
    qint64 d = 0;
    qint64 ms = 0;
    splitSerial(value, d, ms);
    const QDate date = QDate::fromJulianDay(d + kEpochJulianDay);
    // Counting in months from year 0 lets the division carry across years in both directions.
    // March 2023 less 3 is 24276 + 2 - 3 = 24275, which gives year 2022 and remainder 11, so
    // December.
    int total = date.year() * 12 + (date.month() - 1) + months;
    const int y = total / 12;
    const int m = total % 12 + 1;
    // The day is cut to the length of the target month: 31 January 2023 plus one month is 28
    // February. Adding a month back afterwards does not restore the 31st.
    const int day = std::min(date.day(), DaysInAMonth(y, m));
    return joinSerial(QDate(y, m, day).toJulianDay() - kEpochJulianDay, ms);
}

// ---------------------------------------------------------------- Qt conversions

QDate toQDate(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    splitSerial(value, d, ms);
    return QDate::fromJulianDay(d + kEpochJulianDay);
}

QTime toQTime(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    splitSerial(value, d, ms);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime toQDateTime(TDateTime value)
{
    // Both halves split the same value with the same rounding, so a time that rounds up to
    // midnight comes with the following date.
    return QDateTime(toQDate(value), toQTime(value));
}

TDateTime fromQDate(const QDate &date)
{
    // An invalid date gives 0, the same serial as 1899-12-30, so a caller who must tell them apart
    // has to test the date first.
    return date.isValid() ? static_cast<double>(date.toJulianDay() - kEpochJulianDay) : 0.0;
}

TDateTime fromQTime(const QTime &time)
{
    return time.isValid() ? static_cast<double>(time.msecsSinceStartOfDay()) / MSecsPerDay : 0.0;
}

TDateTime fromQDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const QTime t = dateTime.time();
    // Uses the date and clock time as the QDateTime shows them, without a time zone conversion;
    // joinSerial supplies the sign rule for days before the epoch.
    return joinSerial(dateTime.date().toJulianDay() - kEpochJulianDay,
                      t.isValid() ? t.msecsSinceStartOfDay() : 0);
}

// ---------------------------------------------------------------- FormatDateTime

namespace {

// A value broken down once for a whole formatting run, nested formats included. dow runs from 1
// for Sunday to 7, so the name tables are indexed with dow - 1; hasTime is false exactly at
// midnight.
struct Parts
{
    int year, month, day, hour, minute, second, msec, dow;
    bool hasTime;
};

Parts partsOf(TDateTime value)
{
    Parts p {};
    DecodeDateTime(value, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
    p.dow = DayOfWeek(value);
    p.hasTime = p.hour || p.minute || p.second || p.msec;
    return p;
}

QString pad(int v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// Is an am/pm marker somewhere after position `from`? Then hours use the 12-hour clock.
bool hasAmPmAfter(QStringView f, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < f.size(); ++i) {
        const QChar c = f[i];
        // Quoted text is skipped, so an "am/pm" inside quotes is a literal and does not switch the
        // hours to the 12-hour clock.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        const QStringView rest = f.mid(i);
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)
            || rest.startsWith(u"a/p", Qt::CaseInsensitive)
            || rest.startsWith(u"ampm", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void appendFormat(QString &out, QStringView f, const Parts &p, const FormatSettings &fs, int depth)
{
    // The formats in FormatSettings may name each other or themselves, such as a ShortDateFormat
    // holding "ddddd". The caller's format is depth 0 and two nested levels are expanded; anything
    // deeper adds nothing, which ends the recursion.
    if (depth > 2)
        return;
    // The last field letter handled, kept to tell minutes from months. Quotes, separators,
    // literals and am/pm markers continue past its update, so in "hh:mm" it is still H when the m
    // is reached. Nested formats start with their own.
    QChar lastToken;
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar c = f[i];
        const QChar u = c.toUpper();
        // Length of the run of one letter from i, ignoring case; the length selects the form of
        // the field.
        auto run = [&](QChar letter) {
            qsizetype n = 0;
            while (i + n < f.size() && f[i + n].toUpper() == letter)
                ++n;
            return int(n);
        };
        if (c == u'\'' || c == u'"') {
            qsizetype end = f.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            if (end < 0)
                end = f.size();
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == u'/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == u':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (u == u'Y') {
            const int n = run(u'Y');
            // One or two letters give the last two digits, so 2024 prints as 24; three or more
            // give at least four digits.
            out += n <= 2 ? pad(p.year % 100, 2) : pad(p.year, 4);
            i += n;
        } else if (u == u'M') {
            const int n = run(u'M');
            // Directly after an hour field m means minutes. That m then becomes the last token, so
            // a second m in "h:mm m" is the month.
            if (lastToken == u'H') {
                out += n == 1 ? QString::number(p.minute) : pad(p.minute, 2);
            } else if (n == 1) {
                out += QString::number(p.month);
            } else if (n == 2) {
                out += pad(p.month, 2);
            } else if (n == 3) {
                out += fs.ShortMonthNames[size_t(p.month - 1)];
            } else {
                out += fs.LongMonthNames[size_t(p.month - 1)];
            }
            i += n;
        } else if (u == u'D') {
            const int n = run(u'D');
            // One to four letters print the day itself, five expand the short date format and six
            // or more the long one.
            switch (n) {
            case 1:
                out += QString::number(p.day);
                break;
            case 2:
                out += pad(p.day, 2);
                break;
            case 3:
                out += fs.ShortDayNames[size_t(p.dow - 1)];
                break;
            case 4:
                out += fs.LongDayNames[size_t(p.dow - 1)];
                break;
            case 5:
                appendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
                break;
            default:
                appendFormat(out, fs.LongDateFormat, p, fs, depth + 1);
                break;
            }
            i += n;
        } else if (u == u'H') {
            const int n = run(u'H');
            int h = p.hour;
            if (hasAmPmAfter(f, i + n)) {
                // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : pad(h, 2);
            i += n;
        } else if (u == u'N') {
            const int n = run(u'N');
            out += n == 1 ? QString::number(p.minute) : pad(p.minute, 2);
            i += n;
        } else if (u == u'S') {
            const int n = run(u'S');
            out += n == 1 ? QString::number(p.second) : pad(p.second, 2);
            i += n;
        } else if (u == u'Z') {
            const int n = run(u'Z');
            // One or two letters print the plain number, three or more pad it: 7 ms is "7" with z
            // and "007" with zzz.
            out += n < 3 ? QString::number(p.msec) : pad(p.msec, 3);
            i += n;
        } else if (u == u'T') {
            const int n = run(u'T');
            appendFormat(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
            i += n;
        } else if (u == u'C') {
            appendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
            // At midnight the time is left out, so a pure date prints without zeros behind it.
            if (p.hasTime) {
                out += u' ';
                appendFormat(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
            // Each c is a field of its own, not part of a run, so "cc" prints the value twice.
            i += 1;
        } else if (u == u'A') {
            const QStringView rest = f.mid(i);
            const bool pm = p.hour >= 12;
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                // The case of the marker's first letter decides the case of the output. Only the
                // "ampm" form below takes its text from the settings.
                const bool lower = rest[0].isLower();
                out += pm ? (lower ? u"pm"_qs : u"PM"_qs) : (lower ? u"am"_qs : u"AM"_qs);
                i += 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                const bool lower = rest[0].isLower();
                out += pm ? (lower ? u"p"_qs : u"P"_qs) : (lower ? u"a"_qs : u"A"_qs);
                i += 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                // An a that starts no marker is copied as it stands.
                out += c;
                i += 1;
            }
            continue;
        } else {
            out += c;
            ++i;
            continue;
        }
        lastToken = u;
    }
}

} // namespace

QString FormatDateTime(QStringView format, TDateTime value, const FormatSettings &fs)
{
    QString out;
    const Parts p = partsOf(value);
    // An empty format means "c": the short date, plus the long time unless it is midnight.
    appendFormat(out, format.isEmpty() ? QStringView(u"c") : format, p, fs, 0);
    return out;
}

QString DateTimeToStr(TDateTime value, const FormatSettings &fs)
{
    return FormatDateTime(u"c", value, fs);
}

QString DateToStr(TDateTime value, const FormatSettings &fs)
{
    return FormatDateTime(u"ddddd", value, fs);
}

QString TimeToStr(TDateTime value, const FormatSettings &fs)
{
    return FormatDateTime(u"tt", value, fs);
}

// ---------------------------------------------------------------- parsing

namespace {

// A cursor over the text being parsed. Its reading methods skip blanks first and do not go back
// over them on a miss; the text must outlive the scanner, which holds only a view.
struct Scanner
{
    QStringView s;
    qsizetype pos = 0;

    void skipBlanks()
    {
        while (pos < s.size() && s[pos] == u' ')
            ++pos;
    }
    bool atEnd() const { return pos >= s.size(); }
    bool number(int &value, int &digits)
    {
        skipBlanks();
        digits = 0;
        qint64 v = 0;
        while (pos < s.size() && s[pos].unicode() >= '0' && s[pos].unicode() <= '9') {
            v = v * 10 + (s[pos].unicode() - '0');
            // The limit stops a long run of digits before it can overflow; value is then left
            // unset by this call.
            if (v > 99999)
                return false;
            ++pos;
            // Leading zeros count too, which lets expandYear tell "0024", meaning year 24, from
            // "24".
            ++digits;
        }
        value = static_cast<int>(v);
        return digits > 0;
    }
    bool skipChar(QChar c)
    {
        skipBlanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool skipText(QStringView t)
    {
        skipBlanks();
        // An empty marker from the settings must not match, or it would be accepted at any
        // position.
        if (!t.isEmpty() && s.mid(pos).startsWith(t, Qt::CaseInsensitive)) {
            pos += t.size();
            return true;
        }
        return false;
    }
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y in the short date format decides the order of the input fields: "MM/dd/yyyy"
// reads as month, day, year. A format with none of them falls back to day first.
DateOrder orderOf(const QString &shortDate)
{
    for (const QChar c : shortDate) {
        const QChar u = c.toUpper();
        if (u == u'D')
            return DateOrder::DMY;
        if (u == u'M')
            return DateOrder::MDY;
        if (u == u'Y')
            return DateOrder::YMD;
    }
    return DateOrder::DMY;
}

int expandYear(int year, int digits, const FormatSettings &fs)
{
    if (digits > 2)
        return year;
    const int current = QDate::currentDate().year();
    // First year of the hundred-year window that short years fall into. With 2025 as the current
    // year and a window of 50 it is 1975: 75 becomes 1975, while 74 becomes 1974, lies before the
    // window and moves to 2074. With a window of 0 the year stays in the current century.
    const int century = current - fs.TwoDigitYearCenturyWindow;
    year += century / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && year < century)
        year += 100;
    return year;
}

bool scanDate(Scanner &sc, TDateTime &value, const FormatSettings &fs)
{
    int n[3];
    int digits[3];
    // All three numbers and both separators are required. The scanner is left right behind the
    // date, so TryStrToDateTime can go on with the time.
    if (!sc.number(n[0], digits[0]) || !sc.skipChar(fs.DateSeparator) || !sc.number(n[1], digits[1])
        || !sc.skipChar(fs.DateSeparator) || !sc.number(n[2], digits[2]))
        return false;
    int y = 0, m = 0, d = 0, yDigits = 0;
    switch (orderOf(fs.ShortDateFormat)) {
    case DateOrder::DMY:
        d = n[0];
        m = n[1];
        y = n[2];
        yDigits = digits[2];
        break;
    case DateOrder::MDY:
        m = n[0];
        d = n[1];
        y = n[2];
        yDigits = digits[2];
        break;
    case DateOrder::YMD:
        y = n[0];
        m = n[1];
        d = n[2];
        yDigits = digits[0];
        break;
    }
    return TryEncodeDate(expandYear(y, yDigits, fs), m, d, value);
}

bool scanTime(Scanner &sc, TDateTime &value, const FormatSettings &fs)
{
    int h = 0, n = 0, s = 0, z = 0, digits = 0;
    if (!sc.number(h, digits))
        return false;
    bool hasMinutes = false;
    if (sc.skipChar(fs.TimeSeparator)) {
        if (!sc.number(n, digits))
            return false;
        hasMinutes = true;
        if (sc.skipChar(fs.TimeSeparator)) {
            if (!sc.number(s, digits))
                return false;
            // A dot is accepted before the milliseconds whatever the decimal separator of the
            // settings is.
            if (sc.skipChar(u'.') || sc.skipChar(fs.DecimalSeparator)) {
                if (!sc.number(z, digits) || digits > 3)
                    return false;
                // The digits are a fraction of a second, so short ones are scaled up: ".5" is 500
                // ms and ".05" is 50 ms.
                for (int i = digits; i < 3; ++i)
                    z *= 10;
            }
        }
    }
    int half = 0; // 1 = am, 2 = pm
    // The longer "AM" is tried before "A"; the other way round the M would stay unread and the
    // text would fail as not fully consumed.
    if (sc.skipText(u"AM") || sc.skipText(fs.TimeAMString) || sc.skipText(u"A"))
        half = 1;
    else if (sc.skipText(u"PM") || sc.skipText(fs.TimePMString) || sc.skipText(u"P"))
        half = 2;
    // A lone number is not a time, but an hour with a marker is: "5 pm" is 17:00.
    if (!hasMinutes && half == 0)
        return false;
    if (half != 0) {
        if (h < 1 || h > 12)
            return false;
        // 12 am becomes 0 and 12 pm becomes 12; the other afternoon hours gain 12.
        h %= 12;
        if (half == 2)
            h += 12;
    }
    return TryEncodeTime(h, n, s, z, value);
}

// The whole text is one date or one time, blanks allowed after it; value is left alone otherwise.
bool scanWhole(QStringView text, TDateTime &value, const FormatSettings &fs,
               bool (*scan)(Scanner &, TDateTime &, const FormatSettings &))
{
    Scanner sc {text};
    TDateTime v = 0;
    if (!scan(sc, v, fs))
        return false;
    sc.skipBlanks();
    if (!sc.atEnd())
        return false;
    value = v;
    return true;
}

} // namespace

bool TryStrToDate(QStringView text, TDateTime &value, const FormatSettings &fs)
{
    return scanWhole(text, value, fs, scanDate);
}

bool TryStrToTime(QStringView text, TDateTime &value, const FormatSettings &fs)
{
    return scanWhole(text, value, fs, scanTime);
}

bool TryStrToDateTime(QStringView text, TDateTime &value, const FormatSettings &fs)
{
    Scanner sc {text};
    TDateTime d = 0;
    // Without a leading date the whole text is tried again from its start as a time alone, giving
    // a serial on day 0.
    if (!scanDate(sc, d, fs))
        return TryStrToTime(text, value, fs);
    sc.skipBlanks();
    if (sc.atEnd()) {
        value = d;
        return true;
    }
    // Whatever follows the date must be a valid time; the date alone is not returned when it is
    // not.
    TDateTime t = 0;
    if (!scanTime(sc, t, fs))
        return false;
    sc.skipBlanks();
    if (!sc.atEnd())
        return false;
    // The same sign rule as joinSerial: 06:00 on 1899-12-29 is -1 - 0.25 = -1.25.
    value = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime StrToDate(QStringView text, const FormatSettings &fs)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v, fs))
        fail(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}

TDateTime StrToTime(QStringView text, const FormatSettings &fs)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v, fs))
        fail(QStringLiteral("'%1' is not a valid time").arg(text));
    return v;
}

TDateTime StrToDateTime(QStringView text, const FormatSettings &fs)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, fs))
        fail(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return v;
}

TDateTime StrToDateDef(QStringView text, TDateTime fallback, const FormatSettings &fs)
{
    TDateTime v = 0;
    return TryStrToDate(text, v, fs) ? v : fallback;
}

// Reads yyyy-mm-dd, optionally followed by T or a blank and hh:nn, seconds and up to three
// fraction digits. It uses no FormatSettings, so the result does not depend on local separators or
// field order.
bool tryParseIsoDateTime(QStringView text, TDateTime &value)
{
    const QStringView t = text.trimmed();
    // Reads exactly count digits at a fixed position and checks the length itself, so it may be
    // called before the size tests.
    auto digitsAt = [&](qsizetype at, int count, int &out) {
        if (at + count > t.size())
            return false;
        out = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = t[at + i].unicode();
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int y, m, d;
    if (!digitsAt(0, 4, y) || t.size() < 10 || t[4] != u'-' || !digitsAt(5, 2, m) || t[7] != u'-'
        || !digitsAt(8, 2, d))
        return false;
    TDateTime date = 0;
    if (!TryEncodeDate(y, m, d, date))
        return false;
    if (t.size() == 10) {
        value = date;
        return true;
    }
    if (t[10] != u'T' && t[10] != u' ')
        return false;
    int h, n, s = 0, z = 0;
    if (!digitsAt(11, 2, h) || t.size() < 16 || t[13] != u':' || !digitsAt(14, 2, n))
        return false;
    // The seconds are optional and start at index 16; without them s and z keep their 0.
    qsizetype pos = 16;
    if (pos < t.size() && t[pos] == u':') {
        if (!digitsAt(pos + 1, 2, s))
            return false;
        pos += 3;
        if (pos < t.size() && t[pos] == u'.') {
            int count = 0;
            ++pos;
            while (pos < t.size() && t[pos].isDigit() && count < 3) {
                z = z * 10 + (t[pos].unicode() - '0');
                ++pos;
                ++count;
            }
            if (count == 0)
                return false;
            for (; count < 3; ++count)
                z *= 10;
        }
    }
    // Refuses leftovers, among them a fourth fraction digit and a zone suffix such as Z.
    if (pos != t.size())
        return false;
    TDateTime time = 0;
    if (!TryEncodeTime(h, n, s, z, time))
        return false;
    value = date >= 0 ? date + time : date - time;
    return true;
}

} // namespace platform::rtl
