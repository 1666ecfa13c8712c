// The columnar model: dictionary encoding, Null masks and the ordered keys grouping works on.

#include "platform/grid/data/DataModel.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

using namespace platform::grid;
using platform::rtl::EncodeDate;
using platform::rtl::EncodeTime;

// Ten thousand rows repeat three texts, so the dictionary must stay at three entries while the row
// count grows.
TEST(DataModel, TextsAreStoredOncePerDistinctValue)
{
    DataModel m;
    const int c = m.addColumn(QStringLiteral("Region"), ColumnKind::Text);
    for (int i = 0; i < 10000; ++i)
        m.column(c).appendText(i % 3 == 0 ? "Norte" : (i % 3 == 1 ? "Sur" : "Este"));
    EXPECT_EQ(m.rowCount(), 10000);
    EXPECT_EQ(m.column(c).dictionary().size(), 3u);
    // Row 4 leaves remainder 1 and row 5 remainder 2 when divided by 3, which select "Sur" and
    // "Este".
    EXPECT_EQ(m.column(c).textAt(4), "Sur");
    EXPECT_EQ(m.value(5, c).toString(), QStringLiteral("Este"));
    // Column names are found without regard to case, and an unknown name answers -1.
    EXPECT_EQ(m.columnIndex(QStringLiteral("REGION")), c);
    EXPECT_EQ(m.columnIndex(QStringLiteral("other")), -1);
}

// Numbers are handed out from zero in order of first use, so text i must get number i. They must
// not change as the dictionary grows.
TEST(DataModel, DictionarySurvivesGrowthWithManyDistinctTexts)
{
    Dictionary d;
    for (int i = 0; i < 50000; ++i)
        ASSERT_EQ(d.intern(std::to_string(i)), uint32_t(i));
    // Interning a known text again has to return its first number; a step of 997 samples the whole
    // range.
    for (int i = 0; i < 50000; i += 997)
        EXPECT_EQ(d.intern(std::to_string(i)), uint32_t(i));
    EXPECT_EQ(d.text(12345), "12345");
    // The empty text is an ordinary entry and takes the next free number.
    EXPECT_EQ(d.intern(""), 50000u);
}

TEST(DataModel, NullsReadBackAndSortFirstInKeys)
{
    DataModel m;
    const int t = m.addColumn(QStringLiteral("t"), ColumnKind::Text);
    const int n = m.addColumn(QStringLiteral("n"), ColumnKind::Integer);
    const char *texts[] = {"beta", nullptr, "Alpha", "alpha", "", "beta"};
    // The 0 at index 2 is not stored, because nullNum marks that row as Null; the key for 0 comes
    // from row 5.
    const int64_t nums[] = {5, -3, 0, 5, 70, 0};
    const bool nullNum[] = {false, false, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        texts[i] ? m.column(t).appendText(texts[i]) : m.column(t).appendNull();
        nullNum[i] ? m.column(n).appendNull() : m.column(n).appendInt(nums[i]);
    }
    // A null written after many rows beyond the mask's first word still reads back.
    for (int i = 0; i < 200; ++i) {
        m.column(t).appendText("z");
        m.column(n).appendInt(1);
    }
    // The first 6 rows and the 200 added ones occupy 0 to 205, so this Null lands in row 206. The
    // text column gets a row as well to keep both the same length.
    m.column(n).appendNull();
    m.column(t).appendText("z");
    EXPECT_TRUE(m.value(1, t).isNull());
    EXPECT_FALSE(m.value(4, t).isNull()); // the empty text is not Null
    EXPECT_TRUE(m.value(2, n).isNull());
    EXPECT_FALSE(m.column(n).isNull(150));
    EXPECT_TRUE(m.column(n).isNull(206));

    const KeyIndex &tk = m.column(t).keys();
    ASSERT_TRUE(tk.hasNull);
    // Null, "", then "alpha"/"Alpha" ignoring case (upper first by code point), "beta", "z".
    std::vector<QString> shown;
    for (const auto &v : tk.values)
        shown.push_back(v.isNull() ? QStringLiteral("<null>") : v.toString());
    EXPECT_EQ(shown,
              (std::vector<QString> {QStringLiteral("<null>"), QString(), QStringLiteral("Alpha"),
                                     QStringLiteral("alpha"), QStringLiteral("beta"),
                                     QStringLiteral("z")}));
    // rowKeys gives, for a row, its position in the sorted values. With a Null present, Null takes
    // position 0.
    EXPECT_EQ(tk.rowKeys[1], 0u);
    EXPECT_EQ(tk.rowKeys[0], tk.rowKeys[5]);

    const KeyIndex &nk = m.column(n).keys();
    ASSERT_EQ(nk.size(), 6u); // Null, -3, 0, 1, 5, 70
    EXPECT_EQ(nk.values[1].intValue(), -3);
    EXPECT_EQ(nk.rowKeys[2], 0u);
    // Row 4 holds 70, the largest of the six distinct keys, so its position is the last one.
    EXPECT_EQ(nk.rowKeys[4], 5u);
}

// The same column is asked for keys twice: with the time kept, 08:00 and 17:30 are different keys,
// and by date they fall together.
TEST(DataModel, DateTimeKeysByDateDropTheTime)
{
    DataModel m;
    const int c = m.addColumn(QStringLiteral("d"), ColumnKind::DateTime);
    const double day = EncodeDate(2026, 12, 17);
    m.column(c).appendReal(day + EncodeTime(8, 0, 0, 0));
    m.column(c).appendReal(day + EncodeTime(17, 30, 0, 0));
    m.column(c).appendReal(day - 1);
    EXPECT_EQ(m.column(c).keys(false).size(), 3u);
    const KeyIndex &byDate = m.column(c).keys(true);
    ASSERT_EQ(byDate.size(), 2u);
    EXPECT_EQ(byDate.rowKeys[0], byDate.rowKeys[1]);
    // Position 0 is the day before, so the shared date is at 1. It remains a date-time, reduced to
    // the whole day.
    EXPECT_TRUE(byDate.values[1].isDateTime());
    EXPECT_EQ(byDate.values[1].dateTimeValue(), day);
}
