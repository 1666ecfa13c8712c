#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include "platform/rtl/FormatSettings.h"

namespace platform::rtl {

// TDateTime: a double counting days since 1899-12-30; the fraction is the time of day. Before the
// epoch the integer part is negative and the fraction still counts forward from midnight
// (-1.25 = 1899-12-29 06:00).
using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime &result);
TDateTime EncodeDate(int year, int month, int day); // "Invalid argument to date encode"
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result);
TDateTime EncodeTime(int hour, int minute, int second,
                     int msec); // "Invalid argument to time encode"
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);
void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &minute,
                    int &second, int &msec);
int DayOfWeek(TDateTime value); // 1 = Sunday
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
TDateTime IncMonth(TDateTime value, int months = 1); // clamps the day

// Qt conversions; the time of day is rounded to the millisecond. An invalid QDate/QDateTime gives
// 0; local wall-clock time of a QDateTime is used as is (no zone shifting).
QDate toQDate(TDateTime value);
QTime toQTime(TDateTime value);
QDateTime toQDateTime(TDateTime value);
TDateTime fromQDate(const QDate &date);
TDateTime fromQTime(const QTime &time);
TDateTime fromQDateTime(const QDateTime &dateTime);

// Tokens d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt c am/pm a/p
// ampm, "/" (DateSeparator), ":" (TimeSeparator), '...' and "..." literals; "m" right after an
// hour token is minutes. An empty format is "c".
QString FormatDateTime(QStringView format, TDateTime value, const FormatSettings &fs);
QString DateTimeToStr(TDateTime value,
                      const FormatSettings &fs); // short date (+ long time if not midnight)
QString DateToStr(TDateTime value, const FormatSettings &fs);
QString TimeToStr(TDateTime value, const FormatSettings &fs);

// Dates in the order of the short date format with the date separator (two-digit
// years by the century window); times as h[:n[:s[.zzz]]] with optional AM/PM.
bool TryStrToDate(QStringView text, TDateTime &value, const FormatSettings &fs);
bool TryStrToTime(QStringView text, TDateTime &value, const FormatSettings &fs);
bool TryStrToDateTime(QStringView text, TDateTime &value, const FormatSettings &fs);
TDateTime StrToDate(QStringView text, const FormatSettings &fs); // "'x' is not a valid date"
TDateTime StrToTime(QStringView text, const FormatSettings &fs); // "'x' is not a valid time"
TDateTime StrToDateTime(QStringView text,
                        const FormatSettings &fs); // "'x' is not a valid date and time"
TDateTime StrToDateDef(QStringView text, TDateTime fallback, const FormatSettings &fs);
// ISO yyyy-mm-dd[(T| )hh:nn[:ss[.zzz]]]
bool tryParseIsoDateTime(QStringView text, TDateTime &value);

} // namespace platform::rtl
