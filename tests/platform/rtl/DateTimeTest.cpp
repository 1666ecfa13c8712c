/*
 * Exercises date serials, which count days from 30 December 1899 with the time of day as the
 * fraction. The tests go from encoding and Qt conversion through calendar arithmetic to formatting
 * and parsing. Most text checks use the default settings with Spanish names and day-first dates,
 * and a few change separators or field order to show that the settings are obeyed. One sample
 * instant is reused throughout, so its serial and its texts must agree.
 */
#include <gtest/gtest.h>

#include "RtlTestUtil.h"
#include "platform/rtl/DateTimeUtils.h"

using namespace platform::rtl;

namespace {

const FormatSettings &es()
{
    return FormatSettings::defaults();
}

// Thursday 29 February 2024, 13:05:09.007
const double kSample = 45351 + 47109007.0 / 86400000.0;

} // namespace

TEST(DateTime, EncodeAndDecodeDates)
{
    struct Case
    {
        int y, m, d;
        double serial;
    };
    const Case cases[] = {
        {1899, 12, 30, 0},  {1900, 1, 1, 2},    {2024, 2, 29, 45351},
        {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const Case &c : cases) {
        // Exact comparison is fine because whole days are represented exactly in a double.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(std::tie(y, m, d), std::tie(c.y, c.m, c.d));
    }
    EXPECT_EQ(errorOf([] { (void)EncodeDate(2023, 2, 29); }), u"Invalid argument to date encode");
    EXPECT_EQ(errorOf([] { (void)EncodeTime(24, 0, 0, 0); }), u"Invalid argument to time encode");
}

TEST(DateTime, TimeOfDayRoundsToTheMillisecond)
{
    int h, n, s, z;
    // The fraction is not exact in binary, so cutting it off instead of rounding could yield 6 ms.
    DecodeTime(kSample, h, n, s, z);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(s, 9);
    EXPECT_EQ(z, 7);
    // A hair before midnight rounds into the next day.
    EXPECT_EQ(toQDateTime(1.0 - 1e-10), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
}

TEST(DateTime, QtConversions)
{
    struct Case
    {
        double serial;
        QDateTime qt;
        double back; // the serial written for qt
    };
    // For negative serials the whole part selects the day and the size of the fraction the time:
    // -1.25 is day -1 at 06:00. Both -0.5 and 0.5 therefore mean noon on day 0, and the value
    // written back is the positive one.
    const Case cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
        {45351.5, QDateTime(QDate(2024, 2, 29), QTime(12, 0)), 45351.5},
        // Before the epoch the time still counts forward from midnight.
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {-0.5, QDateTime(QDate(1899, 12, 30), QTime(12, 0)), 0.5},
        {kSample, QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9, 7)), kSample},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toQDateTime(c.serial), c.qt) << c.serial;
        EXPECT_NEAR(fromQDateTime(c.qt), c.back, 1e-9) << c.serial;
    }
    // The time is dropped, not rounded: 45351.99 is still the 29th.
    EXPECT_EQ(toQDate(45351.99), QDate(2024, 2, 29));
    EXPECT_EQ(toQTime(0.75), QTime(18, 0));
    EXPECT_EQ(fromQDate(QDate(2024, 2, 29)), 45351);
    EXPECT_EQ(fromQTime(QTime(6, 0)), 0.25);
    // An invalid QDateTime becomes serial 0.
    EXPECT_EQ(fromQDateTime(QDateTime()), 0);
}

TEST(DateTime, CalendarHelpers)
{
    EXPECT_EQ(DayOfWeek(45351), 5); // Thursday
    EXPECT_EQ(DayOfWeek(45354), 1); // Sunday
    // A day the target month lacks is pulled back to its last day: 31 January becomes 29 February
    // 2024, and 13 months before 31 March 2024 is 28 February 2023.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -13), EncodeDate(2023, 2, 28));
    // The time of day survives the move, here 06:00.
    EXPECT_DOUBLE_EQ(IncMonth(45351.25, 12), EncodeDate(2025, 2, 28) + 0.25);
    EXPECT_EQ(DateOf(kSample), 45351);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
}

TEST(DateTime, FormatDateTimeTokens)
{
    struct Case
    {
        const char16_t *format;
        const char16_t *text;
    };
    // Letters are case-insensitive and quoted text is copied as it stands. In "yyyymmdd" no hour
    // token comes before mm, so it is the month. An empty format gives the same text as "c".
    const Case cases[] = {
        {u"dd/mm/yyyy", u"29/02/2024"},
        {u"d/m/yy", u"29/2/24"},
        {u"dddd, d 'de' mmmm", u"jueves, 29 de febrero"},
        {u"ddd mmm", u"jue feb"},
        {u"hh:nn:ss", u"13:05:09"},
        {u"hh:mm", u"13:05"}, // m right after an hour token is minutes
        {u"h:n:s.zzz", u"13:5:9.007"},
        {u"hh:nn am/pm", u"01:05 pm"},
        {u"h:nn AM/PM", u"1:05 PM"},
        {u"h a/p", u"1 p"},
        {u"c", u"29/02/2024 13:05:09"},
        {u"", u"29/02/2024 13:05:09"},
        {u"ddddd", u"29/02/2024"},
        {u"tt", u"13:05:09"},
        {u"t", u"13:05"},
        {u"yyyymmdd", u"20240229"},
        {u"\"dia\" d", u"dia 29"},
        {u"DD/MM/YYYY HH:NN", u"29/02/2024 13:05"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(c.format), kSample, es()),
                  QString::fromUtf16(c.text))
            << QString::fromUtf16(c.format).toStdString();

    // The slash and colon in a format stand for the configured separators, so the output gets '-'
    // and '.' instead.
    FormatSettings iso;
    iso.DateSeparator = u'-';
    iso.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime(u"yyyy/mm/dd hh:nn", kSample, iso), u"2024-02-29 13.05");
}

TEST(DateTime, DateAndTimeTexts)
{
    EXPECT_EQ(DateTimeToStr(45351, es()), u"29/02/2024"); // midnight: no time
    EXPECT_EQ(DateTimeToStr(45351.75, es()), u"29/02/2024 18:00:00");
    EXPECT_EQ(DateToStr(kSample, es()), u"29/02/2024");
    EXPECT_EQ(TimeToStr(kSample, es()), u"13:05:09");
    EXPECT_EQ(DateTimeToStr(-1.25, es()), u"29/12/1899 06:00:00");
}

TEST(DateTime, ParsingWithShortDateFormat)
{
    struct Case
    {
        const char16_t *text;
        bool ok;
        double serial;
    };
    // Separators must be those of the settings, and the day must exist. A time alone is accepted
    // and leaves the date part at 0, so "18:00" gives 0.75. "12:00 am" is midnight, and 1:00 PM
    // adds 13/24.
    const Case cases[] = {
        {u"29/02/2024", true, 45351},
        {u" 29/2/2024 ", true, 45351},
        {u"29/02/2024 12:00", true, 45351.5},
        {u"29/02/2024 18:00:00", true, 45351.75},
        {u"29/02/2024 1:00 PM", true, 45351 + 13.0 / 24},
        {u"29/02/2024 12:00 am", true, 45351},
        {u"29/02/2024 06:00:00.500", true, 45351.25 + 0.5 / 86400},
        {u"18:00", true, 0.75},
        {u"31/02/2024", false, 0},
        {u"29-02-2024", false, 0},
        {u"2024-02-29", false, 0},
        {u"29/02/2024 25:00", false, 0},
        {u"29/02/2024 x", false, 0},
        {u"", false, 0},
    };
    for (const Case &c : cases) {
        double v = -1;
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TryStrToDateTime(text, v, es()), c.ok) << text.toStdString();
        if (c.ok) {
            EXPECT_NEAR(v, c.serial, 1e-9) << text.toStdString();
        }
    }
    EXPECT_EQ(errorOf([] { (void)StrToDate(u"2024-02-29", es()); }),
              u"'2024-02-29' is not a valid date");
    EXPECT_EQ(errorOf([] { (void)StrToDateTime(u"abc", es()); }),
              u"'abc' is not a valid date and time");
    EXPECT_EQ(errorOf([] { (void)StrToTime(u"12", es()); }), u"'12' is not a valid time");
    // StrToDate refuses a trailing time that StrToDateTime would accept.
    EXPECT_EQ(errorOf([] { (void)StrToDate(u"29/02/2024 10:00", es()); }),
              u"'29/02/2024 10:00' is not a valid date");
    EXPECT_EQ(StrToDateDef(u"x", 7, es()), 7);
}

TEST(DateTime, ParsingFollowsTheFormatOrder)
{
    FormatSettings us;
    // The same day is read with the month first, so only the format decides which number is which.
    us.ShortDateFormat = u"mm/dd/yyyy"_qs;
    EXPECT_EQ(StrToDate(u"02/29/2024", us), 45351);
    FormatSettings ymd;
    ymd.ShortDateFormat = u"yyyy.mm.dd"_qs;
    ymd.DateSeparator = u'.';
    EXPECT_EQ(StrToDate(u"2024.02.29", ymd), 45351);
    // Two-digit years fall in the window around the current year.
    const int year = StrToDate(u"01/01/05", es()) >= EncodeDate(2005, 1, 1) ? 2005 : 1905;
    EXPECT_EQ(year, 2005);
}

TEST(DateTime, IsoParsing)
{
    double v = 0;
    EXPECT_TRUE(tryParseIsoDateTime(u"2024-02-29T13:05:09.007", v));
    EXPECT_NEAR(v, kSample, 1e-9);
    EXPECT_TRUE(tryParseIsoDateTime(u"2024-02-29 18:00", v));
    EXPECT_EQ(v, 45351.75);
    // ISO input is strict: the day must exist, and every month, day and hour needs two digits.
    EXPECT_FALSE(tryParseIsoDateTime(u"2024-02-30", v));
    EXPECT_FALSE(tryParseIsoDateTime(u"2024-2-29", v));
    EXPECT_FALSE(tryParseIsoDateTime(u"2024-02-29T1:00", v));
}
