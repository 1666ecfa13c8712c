/*
 * Checks how a list of edited fields becomes the assignments of an SQL update: which fields are
 * taken, how they are bound and how the text is split into lines. A field adds "NAME = :NAME" to
 * the text and an entry to Params when its old and new values differ, it is a data field and its
 * tag does not exclude it. Because values travel only as parameters, the names are what reaches
 * the text, and a name that is not a plain identifier must raise an exception.
 */
#include "framework/Gui/UIntHistUpdate.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/KvExceptions.h"

#include <gtest/gtest.h>

using namespace framework;
using platform::rtl::Variant;

namespace {
QStringList paramNames(const TSqlUpdateSet &s)
{
    QStringList names;
    for (const auto &p : s.Params)
        names << p.Name;
    return names;
}
} // namespace

TEST(MontaSqlUpdate, OnlyChangedDataFieldsAndTheTagRule)
{
    const std::vector<TUpdateField> fields = {
        {"CNOMEUSUA", Variant(QStringLiteral("Ana")), Variant(QStringLiteral("Bia"))},
        {"NCODIUSUA", Variant(7), Variant(7)}, // unchanged
        {"CCALCULADO", Variant(1), Variant(2), false}, // not a column
        {"CSENHUSUA", Variant(QStringLiteral("a")), Variant(QStringLiteral("b")), true,
         ctag_NAO_GERA_UPDATE | ctag_NAO_MUDA_COR}, // kept out by its tag
        {"DALTEUSUA", Variant(QStringLiteral("x")), Variant::null()}, // set to null
    };

    // The flag turns the tag rule on: with true CSENHUSUA is left out, with false it is taken
    // because its value changed. The other two filters apply both times.
    const TSqlUpdateSet withTag = MontaSqlUpdate(fields, true);
    EXPECT_EQ(withTag.Text(), "CNOMEUSUA = :CNOMEUSUA, DALTEUSUA = :DALTEUSUA");
    EXPECT_EQ(paramNames(withTag), QStringList({"CNOMEUSUA", "DALTEUSUA"}));
    EXPECT_EQ(withTag.Params[0].Value, Variant(QStringLiteral("Bia")));
    // A change to null is still a change, and null is bound like any other value.
    EXPECT_TRUE(withTag.Params[1].Value.isNull());

    const TSqlUpdateSet withoutTag = MontaSqlUpdate(fields, false);
    EXPECT_EQ(paramNames(withoutTag), QStringList({"CNOMEUSUA", "CSENHUSUA", "DALTEUSUA"}));

    // A tag with only some other bit does not keep a field out.
    const TSqlUpdateSet otherBit
        = MontaSqlUpdate({{"A", Variant(1), Variant(2), true, ctag_NAO_MUDA_COR}}, true);
    EXPECT_EQ(otherBit.Text(), "A = :A");

    EXPECT_TRUE(MontaSqlUpdate({{"A", Variant(1), Variant(1)}}, true).IsEmpty());
    // No fields give no line at all, not a single empty one.
    EXPECT_TRUE(MontaSqlUpdate({}, true).Lines.isEmpty());
}

// The quote, the semicolon and the comment sign arrive unaltered in the parameter and leave no
// trace in the text.
TEST(MontaSqlUpdate, ValuesNeverReachTheText)
{
    const QString hostile = QStringLiteral("x'; DELETE FROM CFGUSUA; --");
    const TSqlUpdateSet s
        = MontaSqlUpdate({{"CNOMEUSUA", Variant(QStringLiteral("old")), Variant(hostile)}}, true);
    EXPECT_EQ(s.Text(), "CNOMEUSUA = :CNOMEUSUA");
    ASSERT_EQ(s.Params.size(), 1u);
    EXPECT_EQ(s.Params[0].Value, Variant(hostile));
}

TEST(MontaSqlUpdate, FieldNamesThatAreNotColumnsFail)
{
    // Each name is tried in its own try block, so that one accepted name does not hide the results
    // for the others.
    for (const char *bad : {"A = 1, B", "X;DROP", "", "1ABC", "\"Quoted\""}) {
        try {
            MontaSqlUpdate({{QString::fromUtf8(bad), Variant(1), Variant(2)}}, true);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EArgumentException &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(bad))) << bad;
        }
    }
}

TEST(MontaSqlUpdate, NewLineOnceALinePasses230Characters)
{
    // Each item "NAME = :NAME" with 20-character names is 44 characters, then ", ".
    std::vector<TUpdateField> fields;
    QStringList expectedNames;
    for (int i = 0; i < 30; ++i) {
        const QString name
            = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')).leftJustified(20, 'X');
        fields.push_back({name, Variant(0), Variant(i + 1)});
        expectedNames << name;
    }
    const TSqlUpdateSet s = MontaSqlUpdate(fields, true);
    ASSERT_GT(s.Lines.size(), 1);
    for (qsizetype i = 0; i + 1 < s.Lines.size(); ++i) {
        // Broken only after passing the limit, never one item later.
        EXPECT_GT(s.Lines[i].size(), 230) << i;
        // Five items with their separators take 5 * 46 = 230 characters, which does not pass the
        // limit, so a sixth joins them. The line then ends at 6 * 46 = 276 at most, which is this
        // bound.
        EXPECT_LE(s.Lines[i].size(), 230 + 45 + 1) << i;
        EXPECT_TRUE(s.Lines[i].endsWith(',')) << i;
        EXPECT_FALSE(s.Lines[i + 1].startsWith(' ')) << i;
    }
    EXPECT_FALSE(s.Lines.last().endsWith(','));
    // The lines hold every item exactly once, in order.
    QStringList items;
    for (const QString &line : s.Lines)
        for (const QString &part : line.split(',', Qt::SkipEmptyParts))
            items << part.trimmed();
    ASSERT_EQ(items.size(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(items[i], expectedNames[i] + " = :" + expectedNames[i]);
    EXPECT_EQ(paramNames(s), expectedNames);
}
