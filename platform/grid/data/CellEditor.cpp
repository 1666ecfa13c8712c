#include "platform/grid/data/CellEditor.h"

#include "platform/grid/data/Grouping.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"

namespace platform::grid {

namespace {

bool sameValue(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return compareValues(a, b) == 0 && a.toString() == b.toString();
}

} // namespace

QString CellEditor::dateFormat() const
{
    if (!displayFormat.isEmpty())
        return displayFormat;
    return dateKind == CellDateKind::DateTime ? QStringLiteral("dd/mm/yyyy hh:nn:ss")
                                              : QStringLiteral("dd/mm/yyyy");
}

QString CellEditor::displayText(const Variant &value, const platform::rtl::FormatSettings &fs) const
{
    if (value.isNull() || value.isUnassigned())
        return QString();
    switch (kind) {
    case CellEditorKind::Mask: {
        const QString text = value.toString(fs);
        return charCase == CellCharCase::Upper ? text.toUpper()
            : charCase == CellCharCase::Lower  ? text.toLower()
                                               : text;
    }
    case CellEditorKind::Currency: {
        if (!(value.isNumeric() || value.isBoolean()))
            return value.toString(fs);
        QString format = displayFormat;
        if (format.isEmpty() && decimalPlaces >= 0)
            format = decimalPlaces == 0
                ? QStringLiteral(",0")
                : QStringLiteral(",0.") + QString(decimalPlaces, QLatin1Char('0'));
        return platform::rtl::FormatFloat(format, value.toDouble(), fs);
    }
    case CellEditorKind::Date: {
        const double serial = value.isDateTime() ? value.dateTimeValue() : value.toDateTime(fs);
        if (serial == 0)
            return QString();
        return platform::rtl::FormatDateTime(dateFormat(), serial, fs);
    }
    case CellEditorKind::ImageCombo:
    case CellEditorKind::LookupCombo:
        for (const CellEditorItem &item : items)
            if (sameValue(item.value, value))
                return item.description;
        return value.toString(fs);
    case CellEditorKind::CheckBox:
        if (sameValue(value, checkedValue))
            return QStringLiteral("True");
        if (sameValue(value, uncheckedValue))
            return QStringLiteral("False");
        return value.toString(fs);
    case CellEditorKind::Blob: {
        const QString text = value.toString(fs);
        if (text.isEmpty())
            return QString();
        if (blobKind == CellBlobKind::Picture)
            return QStringLiteral("(PICTURE)");
        if (blobPaint == CellBlobPaint::Defined)
            return QStringLiteral("(MEMO)");
        return text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    }
    }
    return value.toString(fs);
}

} // namespace platform::grid
