#pragma once

// The widget of a cell editor (platform/grid/data/CellEditor.h): a line edit for texts,
// numbers and dates, a combo box for described values and lookups, a check box, a text box for
// memos and a label for pictures. Read-only editors show their value and take no changes.

#include <QWidget>

namespace platform::rtl {
struct FormatSettings;
class Variant;
} // namespace platform::rtl

namespace platform::grid {

struct CellEditor;

QWidget *createCellEditor(const CellEditor &editor, QWidget *parent = nullptr);
// Shows a value in a widget made by createCellEditor for the same editor.
void setCellEditorValue(QWidget *widget, const CellEditor &editor,
                        const platform::rtl::Variant &value,
                        const platform::rtl::FormatSettings &fs);

} // namespace platform::grid
