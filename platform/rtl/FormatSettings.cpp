/*
 * Supplies the built-in regional conventions and lets a map of texts replace single fields. The
 * constructor fills in the name lists, the static functions hand out a fresh copy or a shared
 * instance, and applyOverrides changes an instance in place. A name list of the wrong length is
 * reported in the same way as an unknown key.
 */
#include "platform/rtl/FormatSettings.h"

#include <QStringList>

namespace platform::rtl {

// Sets just the name lists; the other fields take their defaults from the class. Day names start
// with Sunday, so DayOfWeek - 1 is the index.
FormatSettings::FormatSettings()
    : ShortMonthNames {u"ene"_qs, u"feb"_qs, u"mar"_qs, u"abr"_qs, u"may"_qs, u"jun"_qs,
                       u"jul"_qs, u"ago"_qs, u"sep"_qs, u"oct"_qs, u"nov"_qs, u"dic"_qs},
      LongMonthNames {u"enero"_qs,      u"febrero"_qs, u"marzo"_qs,     u"abril"_qs,
                      u"mayo"_qs,       u"junio"_qs,   u"julio"_qs,     u"agosto"_qs,
                      u"septiembre"_qs, u"octubre"_qs, u"noviembre"_qs, u"diciembre"_qs},
      ShortDayNames {u"dom"_qs, u"lun"_qs, u"mar"_qs, u"mié"_qs, u"jue"_qs, u"vie"_qs, u"sáb"_qs},
      LongDayNames {u"domingo"_qs, u"lunes"_qs,   u"martes"_qs, u"miércoles"_qs,
                    u"jueves"_qs,  u"viernes"_qs, u"sábado"_qs}
{
}

FormatSettings FormatSettings::installation()
{
    return FormatSettings();
}

const FormatSettings &FormatSettings::defaults()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static thread-safe.
    static const FormatSettings instance;
    return instance;
}

namespace {

template<size_t N> bool applyNames(std::array<QString, N> &target, const QString &text)
{
    const QStringList parts = text.split(u',');
    // The count is checked before anything is written, so a list of eleven months leaves the
    // target as it was.
    if (parts.size() != static_cast<qsizetype>(N))
        return false;
    for (size_t i = 0; i < N; ++i)
        target[i] = parts[static_cast<qsizetype>(i)].trimmed();
    return true;
}

} // namespace

// Keys match exactly, case included. Each sets a different field, so the unspecified order of the
// hash affects just the order of unknownKeys. An integer field becomes 0 when its text is not a
// number, because QString::toInt returns that.
void FormatSettings::applyOverrides(const QHash<QString, QString> &values, QStringList *unknownKeys)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &key = it.key();
        const QString &value = it.value();
        // An empty value keeps the current separator, whereas an empty text does replace a format
        // or string field.
        auto setChar = [&](QChar &c) {
            if (!value.isEmpty())
                c = value.front();
            return true;
        };
        bool known = true;
        if (key == u"DecimalSeparator")
            setChar(DecimalSeparator);
        else if (key == u"ThousandSeparator")
            setChar(ThousandSeparator);
        else if (key == u"DateSeparator")
            setChar(DateSeparator);
        else if (key == u"TimeSeparator")
            setChar(TimeSeparator);
        else if (key == u"ShortDateFormat")
            ShortDateFormat = value;
        else if (key == u"LongDateFormat")
            LongDateFormat = value;
        else if (key == u"ShortTimeFormat")
            ShortTimeFormat = value;
        else if (key == u"LongTimeFormat")
            LongTimeFormat = value;
        else if (key == u"TimeAMString")
            TimeAMString = value;
        else if (key == u"TimePMString")
            TimePMString = value;
        else if (key == u"CurrencyString")
            CurrencyString = value;
        else if (key == u"CurrencyDecimals")
            CurrencyDecimals = value.toInt();
        else if (key == u"TwoDigitYearCenturyWindow")
            TwoDigitYearCenturyWindow = value.toInt();
        else if (key == u"ShortMonthNames")
            known = applyNames(ShortMonthNames, value);
        else if (key == u"LongMonthNames")
            known = applyNames(LongMonthNames, value);
        else if (key == u"ShortDayNames")
            known = applyNames(ShortDayNames, value);
        else if (key == u"LongDayNames")
            known = applyNames(LongDayNames, value);
        else
            known = false;
        if (!known && unknownKeys)
            unknownKeys->append(key);
    }
}

} // namespace platform::rtl
