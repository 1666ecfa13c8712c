#include "platform/sql/NamedParameters.h"

#include <gtest/gtest.h>

using namespace platform::sql;

namespace {

// The one scanner that every rewriter of ":name" parameters and every backend shares.
struct ScanCase
{
    const char *sql;
    const char *found; // "offset+length=name" per parameter, joined by " "
};

const ScanCase scanCases[] = {
    {":a", "0+2=a"},
    {"x=:a$b, :c_1", "2+4=a$b 8+4=c_1"},
    // A colon right after a word still starts a parameter, exactly as the backend binds it.
    {"a:b", "1+2=b"},
    // Casts and assignments take both characters; the type name after a cast is plain text.
    {"x::int, y:=1, ::z", ""},
    {":a::text", "0+2=a"},
    {":1 : ", ""},
    // A line comment ends at either line break character, as on the server.
    {"-- :no\r:yes", "7+4=yes"},
    {"-- :no\n:yes", "7+4=yes"},
    {"/* /* :no */ :no */ :yes", "20+4=yes"},
    {"'a'':no' \":no\" E'\\':no' :yes", "24+4=yes"},
    // Not E'' when the E ends a longer word: the backslash does not escape.
    {"TE'\\' :yes", "6+4=yes"},
    {"$$ :no $$ $q$ :no $q$ :yes", "22+4=yes"},
    // "$1" is no dollar quote; "a$" neither, since '$' continues a word.
    {"$1 :yes a$ :yes2", "3+4=yes 11+5=yes2"},
    {"'open :no", ""},
    {"/* open :no", ""},
    {"$t$ open :no", ""},
};

TEST(NamedParameterScan, FindsParametersOutsideSkippedRegions)
{
    for (const ScanCase &c : scanCases) {
        const QString sql = QString::fromUtf8(c.sql);
        QStringList found;
        forEachNamedParameter(sql, [&](qsizetype at, qsizetype length, QStringView name) {
            found << QStringLiteral("%1+%2=%3").arg(at).arg(length).arg(name);
        });
        EXPECT_EQ(found.join(u' ').toStdString(), c.found) << c.sql;
    }
}

TEST(NamedParameterScan, ReplacementKeepsEverythingElse)
{
    const QString sql = QStringLiteral("SELECT ':x' -- :y\r\n, :z::int, :Z FROM t");
    EXPECT_EQ(
        replaceNamedParameters(sql, [](QStringView name) { return u'<' + name.toString() + u'>'; }),
        QStringLiteral("SELECT ':x' -- :y\r\n, <z>::int, <Z> FROM t"));
    EXPECT_EQ(replaceNamedParameters(QString(), [](QStringView) { return QStringLiteral("?"); }),
              QString());
}

} // namespace
