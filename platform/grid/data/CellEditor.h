#pragma once

// What a column's editor is: the kind of a field decides it (text with a character case, a
// number with its formats, a date or date-time that may be empty, a combo of described values,
// a lookup, a check box, a memo or picture). The grid asks it for the text a cell shows; the
// view builds the matching widget from it (view/CellEditorWidget.h).

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

#include <QString>

#include <vector>

namespace platform::grid {

using platform::rtl::Variant;

enum class CellEditorKind { Mask, Currency, Date, ImageCombo, LookupCombo, CheckBox, Blob };
enum class CellCharCase { Normal, Upper, Lower };
enum class CellDateKind { Date, DateTime };
enum class CellBlobKind { Memo, Picture };
// How a blob cell shows: a fixed word, or the memo's first line.
enum class CellBlobPaint { Defined, Text };

struct CellEditorItem
{
    QString description;
    Variant value;
    int imageIndex = -1;
};

struct CellEditor
{
    CellEditorKind kind = CellEditorKind::Mask;
    bool readOnly = true;
    int horizontalAlignment = 0; // 0 left, 1 right, 2 centre
    int verticalAlignment = 0; // 0 top, 1 bottom, 2 centre
    CellCharCase charCase = CellCharCase::Normal;
    int decimalPlaces = -1; // currency: -1 as the display format says
    QString displayFormat; // currency and date: the FormatFloat / FormatDateTime mask
    QString editFormat;
    CellDateKind dateKind = CellDateKind::Date;
    std::vector<CellEditorItem> items; // image and lookup combos
    Variant checkedValue = Variant(true);
    Variant uncheckedValue = Variant(false);
    CellBlobKind blobKind = CellBlobKind::Memo;
    CellBlobPaint blobPaint = CellBlobPaint::Defined;

    // The text a cell of this editor shows for a value. Null, and a date of serial 0 (the
    // empty date), show "". A combo value without an item shows its own text, so nothing is
    // hidden; a check box shows "True" or "False" (a value that is neither shows its text);
    // a blob shows "(MEMO)" or "(PICTURE)" when it holds something, or the memo's first line.
    QString displayText(const Variant &value, const platform::rtl::FormatSettings &fs) const;
    // The date mask when none is set: "dd/mm/yyyy" or "dd/mm/yyyy hh:nn:ss".
    QString dateFormat() const;
};

} // namespace platform::grid
