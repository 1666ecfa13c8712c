#include "platform/sql/TextDecoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::sql::text;

namespace {

struct DateCase
{
    const char *text;
    double serial; // days since 1899-12-30, time as fraction
};

TEST(TextDecoding, DatesAndTimesToSerial)
{
    const DateCase cases[] = {
        {"1899-12-30", 0.0},
        {"1900-01-01", 2.0},
        {"2024-03-15", 45366.0},
        {"2024-03-15 12:00:00", 45366.5},
        {"2024-03-15 06:00:00.5", 45366.25 + 0.5 / 86400},
        {"2024-03-15 18:00:00.123456-03", 45366.75 + 0.123456 / 86400}, // zone dropped
        {"2024-03-15 18:00:00+05:30", 45366.75},
        {"1899-12-29 06:00:00", -1.25}, // before the epoch the fraction still counts forwards
        {"12:00:00", 0.5},
        {"23:59:59.999999", (86400 - 0.000001) / 86400},
        {"2000-02-29", 36585.0},
        {"10000-01-01", 2958466.0},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.text);
        CivilDateTime dt;
        ASSERT_TRUE(parseDateTime(c.text, dt));
        EXPECT_NEAR(toSerial(dt), c.serial, 1e-9);
    }
}

TEST(TextDecoding, RejectsMalformedDates)
{
    for (const char *bad : {"", "2024", "2024-13-01", "2024-01-32", "2024-01-01X", "24-01-01",
                            "2024-01-01 25:00:00", "12:61:00", "2024-01-01 10:00:00.", "abc"}) {
        SCOPED_TRACE(bad);
        CivilDateTime dt;
        EXPECT_FALSE(parseDateTime(bad, dt));
    }
}

TEST(TextDecoding, SerialRoundTripsToIsoText)
{
    for (double serial : {0.0, 45366.75, -1.25, 36585.5 + 1.0 / 86400, 2.000001}) {
        SCOPED_TRACE(serial);
        CivilDateTime dt;
        ASSERT_TRUE(parseDateTime(serialToIsoText(serial), dt));
        EXPECT_NEAR(toSerial(dt), serial, 1e-9);
    }
    EXPECT_EQ(serialToIsoText(45366.5), "2024-03-15 12:00:00.000000");
    EXPECT_EQ(serialToIsoText(-1.25), "1899-12-29 06:00:00.000000");
}

TEST(TextDecoding, Numbers)
{
    int64_t n = 0;
    EXPECT_TRUE(parseInt64("-9223372036854775808", n));
    EXPECT_EQ(n, INT64_MIN);
    EXPECT_TRUE(parseInt64("+42", n));
    EXPECT_EQ(n, 42);
    EXPECT_FALSE(parseInt64("1.5", n));
    EXPECT_FALSE(parseInt64("9223372036854775808", n));
    EXPECT_FALSE(parseInt64("", n));

    struct
    {
        const char *text;
        double value;
    } doubles[] = {{"1.5", 1.5},   {"-0.001", -0.001}, {"123456789012.3456", 123456789012.3456},
                   {"1e-5", 1e-5}, {"-12", -12},       {"0", 0}};
    for (const auto &c : doubles) {
        double d = 0;
        ASSERT_TRUE(parseDouble(c.text, d)) << c.text;
        EXPECT_DOUBLE_EQ(d, c.value) << c.text;
    }
    double d = 0;
    EXPECT_TRUE(parseDouble("NaN", d));
    EXPECT_TRUE(std::isnan(d));
    EXPECT_TRUE(parseDouble("-Infinity", d));
    EXPECT_TRUE(std::isinf(d) && d < 0);
    EXPECT_FALSE(parseDouble("1,5", d));
    EXPECT_FALSE(parseDouble("abc", d));
}

TEST(TextDecoding, Booleans)
{
    bool b = false;
    EXPECT_TRUE(parseBool("t", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(parseBool("f", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(parseBool("2", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(parseBool("yes?", b));
}

} // namespace
