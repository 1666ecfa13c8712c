#include "platform/grid/view/CellEditorWidget.h"

#include "platform/grid/data/CellEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>

namespace platform::grid {

namespace {

Qt::Alignment alignmentOf(const CellEditor &e)
{
    const Qt::Alignment h = e.horizontalAlignment == 1 ? Qt::AlignRight
        : e.horizontalAlignment == 2                   ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
    const Qt::Alignment v = e.verticalAlignment == 1 ? Qt::AlignBottom
        : e.verticalAlignment == 2                   ? Qt::AlignVCenter
                                                     : Qt::AlignTop;
    return h | v;
}

} // namespace

QWidget *createCellEditor(const CellEditor &editor, QWidget *parent)
{
    switch (editor.kind) {
    case CellEditorKind::Mask:
    case CellEditorKind::Currency:
    case CellEditorKind::Date: {
        auto *edit = new QLineEdit(parent);
        edit->setReadOnly(editor.readOnly);
        edit->setAlignment(alignmentOf(editor));
        return edit;
    }
    case CellEditorKind::ImageCombo:
    case CellEditorKind::LookupCombo: {
        auto *combo = new QComboBox(parent);
        for (const CellEditorItem &item : editor.items)
            combo->addItem(item.description);
        combo->setEnabled(!editor.readOnly);
        return combo;
    }
    case CellEditorKind::CheckBox: {
        auto *check = new QCheckBox(parent);
        check->setEnabled(!editor.readOnly);
        return check;
    }
    case CellEditorKind::Blob:
        if (editor.blobKind == CellBlobKind::Picture) {
            auto *label = new QLabel(parent);
            label->setAlignment(alignmentOf(editor));
            return label;
        } else {
            auto *memo = new QPlainTextEdit(parent);
            memo->setReadOnly(editor.readOnly);
            return memo;
        }
    }
    return new QWidget(parent);
}

void setCellEditorValue(QWidget *widget, const CellEditor &editor,
                        const platform::rtl::Variant &value,
                        const platform::rtl::FormatSettings &fs)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(editor.displayText(value, fs));
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        const QString text = editor.displayText(value, fs);
        int index = combo->findText(text);
        if (index < 0 && !text.isEmpty()) {
            combo->addItem(text); // a value without an item still shows
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        check->setChecked(editor.displayText(value, fs) == QLatin1String("True"));
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        memo->setPlainText(value.isNull() ? QString() : value.toString(fs));
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        QImage image;
        if (!value.isNull())
            image.loadFromData(value.toString(fs).toLatin1());
        label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    }
}

} // namespace platform::grid
