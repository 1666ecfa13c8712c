// The typed-in kinds' cell editors: the text kind's mask, letter case and length rule, the
// number editor, and the bar-code drop-down with its keys.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "platform/rtl/FormatSettings.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;

namespace {

template<typename T> T *make(TBIFiltros &fs)
{
    return static_cast<T *>(fs.AddFiltro(T::StaticClass()));
}

struct Written
{
    std::vector<Variant> values;
    void bind(TBIFiltroCellEditor &e)
    {
        e.Bind([] { return Variant::null(); }, [this](const Variant &v) { values.push_back(v); });
    }
};

} // namespace

TEST(QtInputMask, EditMasksBecomeQtMasks)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"!99/99/0000;1;_", "00/00/9999;_"},
        {">LL-000;0; ", ">AA-999; "},
        {"aaa;1;_", "nnn;_"},
        {"CC\\A", "XX\\A"},
        {"<>cc", "!xx"},
        {"(000) 0000-0000;1;_", "(999) 9999-9999;_"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtInputMask(c.in), c.out) << c.in;
}

TEST(FiltroTextEditor, CaseLengthAndMask)
{
    TBIFiltros fs;
    auto *f = make<TBIFiltroCompTextEdit>(fs);
    {
        TBIFiltroTextEditor e(*f, nullptr);
        Written w;
        w.bind(e);
        EXPECT_EQ(f->Comprimento, 50u); // 0 means 50, and the filter keeps it
        EXPECT_EQ(e.Edit()->maxLength(), 50);
        QTest::keyClicks(e.Edit(), " ana ");
        EXPECT_EQ(e.Edit()->text(), " ANA ");
        EXPECT_EQ(e.EditValue().toString(), "ANA");
        ASSERT_FALSE(w.values.empty());
        EXPECT_EQ(w.values.back().toString(), "ANA");
        e.Edit()->clear();
        EXPECT_TRUE(e.EditValue().isNull());
    }
    f->CharCase = ecNormal;
    f->Comprimento = 3;
    f->Mascara = "LL-00;1;_";
    TBIFiltroTextEditor e(*f, nullptr);
    QTest::keyClicks(e.Edit(), "ab12");
    EXPECT_EQ(e.Edit()->text(), "ab-12");
    EXPECT_EQ(f->Comprimento, 3u);
}

TEST(FiltroNumEditor, DecimalsAndEmpty)
{
    TBIFiltros fs;
    auto *f = make<TBIFiltroCompNumEdit>(fs);
    TBIFiltroNumEditor e(*f, nullptr);
    QTest::keyClicks(e.Edit(), "-12x,505");
    EXPECT_EQ(e.Edit()->text(), "-12,50"); // two decimals at most, no letters
    EXPECT_DOUBLE_EQ(e.EditValue().toDouble(), -12.5);
    e.SetEditValue(Variant::null());
    EXPECT_TRUE(e.EditValue().isNull());
    f->Mascara.clear(); // the bare number
    TBIFiltroNumEditor bare(*f, nullptr);
    bare.SetEditValue(Variant(3.25));
    EXPECT_EQ(bare.Edit()->text(), "3.25");
}

TEST(FiltroNumEditor, ShowsItsDisplayFormatUnlessBeingTyped)
{
    TBIFiltros fs;
    auto *f = make<TBIFiltroCompNumEdit>(fs);
    ASSERT_EQ(f->Mascara, ",0.00;,0.00");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *e = new TBIFiltroNumEditor(*f, &window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(e);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    const auto &regional = platform::rtl::FormatSettings::defaults();
    const auto shown = [&](const char *whole, const char *thousands, const char *cents) {
        return QString::fromLatin1(whole)
            + (*thousands ? regional.ThousandSeparator + QString::fromLatin1(thousands) : QString())
            + regional.DecimalSeparator + QString::fromLatin1(cents);
    };

    e->SetEditValue(Variant(1234.5));
    EXPECT_EQ(e->Edit()->text(), shown("1", "234", "50"));
    EXPECT_DOUBLE_EQ(e->EditValue().toDouble(), 1234.5);
    e->Edit()->setFocus();
    QTRY_VERIFY(e->Edit()->hasFocus());
    EXPECT_EQ(e->Edit()->text(), "1234.50") << "typing starts from the bare number";
    e->Edit()->selectAll();
    QTest::keyClicks(e->Edit(), "99,5");
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    EXPECT_EQ(e->Edit()->text(), shown("99", "", "50"));
    EXPECT_DOUBLE_EQ(e->EditValue().toDouble(), 99.5);
    e->SetEditValue(Variant::null());
    EXPECT_EQ(e->Edit()->text(), "");
    EXPECT_TRUE(e->EditValue().isNull());
}

TEST(FiltroBarCodeEditor, EnterTakesTheTrimmedCodeEscapeEmptiesTheBox)
{
    TBIFiltros fs;
    auto *f = make<TBIFiltroBarCodeEdit>(fs);
    TBIFiltroBarCodeEditor e(*f, nullptr);
    Written w;
    w.bind(e);
    e.show();
    e.ShowPopup();
    TBIFiltroBarCodeContainer *p = e.Popup();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->lbCodigo->text(), "Captured Code");
    QTest::keyClicks(p->edCodigo, " 78912ab ");
    QTest::keyClick(p->edCodigo, Qt::Key_Escape);
    EXPECT_EQ(p->edCodigo->text(), "");
    EXPECT_TRUE(w.values.empty());
    QTest::keyClicks(p->edCodigo, " 78912ab ");
    QTest::keyClick(p->edCodigo, Qt::Key_Return);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(e.EditValue().toString(), "78912AB");
    EXPECT_EQ(e.LineEdit()->text(), "78912AB");
    ASSERT_EQ(w.values.size(), 1u);

    // The closed editor: Backspace changes nothing, Delete clears, reopening shows the value.
    QTest::keyClick(e.LineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(e.EditValue().toString(), "78912AB");
    e.ShowPopup();
    EXPECT_EQ(p->edCodigo->text(), "78912AB");
    p->hide();
    QTest::keyClick(e.LineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(e.EditValue().isNull());
}
