#pragma once

#include <cstdint>

#include <QString>
#include <QStringView>

#include "platform/rtl/FormatSettings.h"

namespace platform::rtl {

// Number text forms and rounding as the original runtime had them, on explicit settings.

// General format: at most 15 significant digits, no trailing zeros, -0 -> "0", exponent form
// ("1.5E-6", "1E15") only below 1e-5 or from 1e15 in magnitude.
QString FloatToStr(double value, const FormatSettings &fs);
// The same with a chosen decimal separator and number of significant digits (1..17).
QString floatToGeneral(double value, QChar decimalSeparator, int significantDigits = 15);
// Fixed notation with `decimals` places (ties away from zero), optional digit grouping.
QString floatToFixed(double value, int decimals, QChar decimalSeparator,
                     QChar thousandSeparator = QChar());
// Scientific notation "-d.dddE+ddd" with `precision` significant digits (exponent signed, at least
// three digits).
QString floatToExponent(double value, int precision, QChar decimalSeparator);
// Parses an optionally signed decimal number with the settings' decimal separator (no thousands
// separators), optional exponent; surrounding blanks are allowed.
bool TryStrToFloat(QStringView text, double &value, const FormatSettings &fs);
double StrToFloat(QStringView text,
                  const FormatSettings &fs); // "'x' is not a valid floating point value"
double StrToFloatDef(QStringView text, double fallback, const FormatSettings &fs);
// Parses with "." as decimal separator (the implicit conversions).
bool tryParseDotNumber(QStringView text, double &value);

// Currency (value x 10^4): at most 4 decimals, no trailing zeros.
QString CurrToStr(std::int64_t units, const FormatSettings &fs);
QString currencyToText(std::int64_t units, QChar decimalSeparator);
bool TryStrToCurr(QStringView text, std::int64_t &units, const FormatSettings &fs);
std::int64_t StrToCurr(QStringView text, const FormatSettings &fs);

// Masks "0", "#", ".", "," (grouping), quoted literals, "pos;neg;zero" sections, E+00 / E-00;
// ties round away from zero. An empty mask gives FloatToStr.
QString FormatFloat(QStringView format, double value, const FormatSettings &fs);

QString IntToStr(std::int64_t value);
// Upper-case hexadecimal, at least `digits` digits; negatives as 64-bit two's complement.
QString IntToHex(std::int64_t value, int digits);
// Decimal with optional sign and surrounding blanks, or "$"/"0x" hexadecimal.
bool TryStrToInt64(QStringView text, std::int64_t &value);
std::int64_t StrToInt64(QStringView text); // "'x' is not a valid integer value"
std::int32_t StrToInt(QStringView text); // also range-checked to 32 bits
std::int64_t StrToInt64Def(QStringView text, std::int64_t fallback);
std::int32_t StrToIntDef(QStringView text, std::int32_t fallback);

QString BoolToStr(bool value); // "True" / "False"
bool TryStrToBool(QStringView text, bool &value);
bool StrToBool(QStringView text); // "'x' is not a valid boolean value"

// Banker's rounding to an integer-valued double.
double roundHalfEven(double value);
// Round(X): half to even, as Int64; "Range check error: ... does not fit Int64" outside.
std::int64_t roundToInt64(double value);
// RoundTo(AValue, ADigit): ADigit in -20..20 else
// "Range check error in RoundTo: ADigit must lie in -20..20 (got 21)".
double RoundTo(double value, int digit);
// SimpleRoundTo: ties away from zero.
double SimpleRoundTo(double value, int digit = -2);

} // namespace platform::rtl
