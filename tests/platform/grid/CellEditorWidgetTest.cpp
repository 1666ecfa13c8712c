// The widgets of the cell editors: read-only ones show the value and take no input.

#include "platform/grid/view/CellEditorWidget.h"
#include "platform/grid/data/CellEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace platform::grid;

// For each kind, createCellEditor builds the widget from the description and setCellEditorValue
// fills it from a Variant. The widgets have no parent, so the unique_ptr owns them.
TEST(CellEditorWidget, EachKindShowsItsValue)
{
    const auto &fs = platform::rtl::FormatSettings::defaults();
    CellEditor money;
    money.kind = CellEditorKind::Currency;
    money.displayFormat = QStringLiteral(",0.00");
    // The value 1 stands for right alignment, as the check on the line edit shows.
    money.horizontalAlignment = 1;
    std::unique_ptr<QWidget> w(createCellEditor(money));
    auto *edit = qobject_cast<QLineEdit *>(w.get());
    ASSERT_NE(edit, nullptr);
    setCellEditorValue(edit, money, Variant(1500.0), fs);
    EXPECT_EQ(edit->text(), QStringLiteral("1.500,00"));
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    // readOnly was left at its default, so the typed digit must not reach the text.
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), QStringLiteral("1.500,00"));

    CellEditor combo;
    combo.kind = CellEditorKind::ImageCombo;
    combo.items = {{QStringLiteral("Activo"), Variant(QStringLiteral("A"))},
                   {QStringLiteral("Baja"), Variant(QStringLiteral("B"))}};
    std::unique_ptr<QWidget> c(createCellEditor(combo));
    auto *box = qobject_cast<QComboBox *>(c.get());
    ASSERT_NE(box, nullptr);
    // The stored value is "B"; the box has to show the caption of the matching item.
    setCellEditorValue(box, combo, Variant(QStringLiteral("B")), fs);
    EXPECT_EQ(box->currentText(), QStringLiteral("Baja"));
    EXPECT_FALSE(box->isEnabled());
    // A value that matches no item is shown as its own text, so unexpected data stays visible
    // instead of leaving the previous caption in place.
    setCellEditorValue(box, combo, Variant(QStringLiteral("Z")), fs);
    EXPECT_EQ(box->currentText(), QStringLiteral("Z"));

    CellEditor check;
    check.kind = CellEditorKind::CheckBox;
    std::unique_ptr<QWidget> k(createCellEditor(check));
    // No checkedValue is set here, so this relies on the default under which true checks the box.
    setCellEditorValue(k.get(), check, Variant(true), fs);
    EXPECT_TRUE(qobject_cast<QCheckBox *>(k.get())->isChecked());

    CellEditor memo;
    memo.kind = CellEditorKind::Blob;
    // Overrides the read-only default, and the last check confirms that the widget follows it.
    memo.readOnly = false; // the memo kind edits
    std::unique_ptr<QWidget> m(createCellEditor(memo));
    auto *text = qobject_cast<QPlainTextEdit *>(m.get());
    ASSERT_NE(text, nullptr);
    setCellEditorValue(text, memo, Variant(QStringLiteral("uno\ndos")), fs);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("uno\ndos"));
    EXPECT_FALSE(text->isReadOnly());
}
