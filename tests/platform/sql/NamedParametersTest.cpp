#include "platform/sql/NamedParameters.h"

#include <gtest/gtest.h>

using namespace platform::sql;

namespace {

struct Case
{
    const char *sql;
    const char *dollar; // expected text with $n placeholders
    const char *names; // distinct names joined by ","
};

const Case cases[] = {
    {"SELECT * FROM T WHERE A = :A", "SELECT * FROM T WHERE A = $1", "A"},
    // The same name twice is one parameter; names match without regard to case.
    {"WHERE a = :id OR b = :ID", "WHERE a = $1 OR b = $1", "id"},
    // :P1 and :P10 are different parameters.
    {"VALUES (:P1, :P10, :P1)", "VALUES ($1, $2, $1)", "P1,P10"},
    // Casts, assignments and quoted text are no parameters.
    {"SELECT :d::date, x::text", "SELECT $1::date, x::text", "d"},
    {"SELECT ':x', 'it''s :y', :z", "SELECT ':x', 'it''s :y', $1", "z"},
    {"SELECT E'a\\':b', :c", "SELECT E'a\\':b', $1", "c"},
    {"SELECT \"col:x\" FROM t WHERE k = :k", "SELECT \"col:x\" FROM t WHERE k = $1", "k"},
    {"SELECT 1 -- :no\n, :yes", "SELECT 1 -- :no\n, $1", "yes"},
    {"SELECT /* :no /* nested :no */ :no */ :yes", "SELECT /* :no /* nested :no */ :no */ $1",
     "yes"},
    {"DO $$BEGIN x := :no; END$$; SELECT :yes", "DO $$BEGIN x := :no; END$$; SELECT $1", "yes"},
    {"SELECT $tag$ :no $tag$, :yes", "SELECT $tag$ :no $tag$, $1", "yes"},
    {"BEGIN v := 1; END", "BEGIN v := 1; END", ""},
    {"SELECT a FROM t WHERE b=:_x1$", "SELECT a FROM t WHERE b=$1", "_x1$"},
    // A lone colon, a colon before a digit, and an unterminated string are left alone.
    {"SELECT ': ', 1 : 2, arr[1:2]", "SELECT ': ', 1 : 2, arr[1:2]", ""},
    {"SELECT 'open :x", "SELECT 'open :x", ""},
};

TEST(NamedParameters, PlaceholdersAndSkippedRegions)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const ParsedStatement st
            = parseNamedParameters(QString::fromUtf8(c.sql), PlaceholderStyle::Dollar);
        EXPECT_EQ(st.text.toStdString(), c.dollar);
        EXPECT_EQ(st.names.join(u',').toStdString(), c.names);
    }
}

TEST(NamedParameters, QuestionStyleRepeatsPerOccurrence)
{
    const ParsedStatement st = parseNamedParameters(
        QStringLiteral("WHERE a = :x AND b = :y AND c = :X"), PlaceholderStyle::Question);
    EXPECT_EQ(st.text, QStringLiteral("WHERE a = ? AND b = ? AND c = ?"));
    EXPECT_EQ(st.names, (QStringList {QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(st.occurrences, (QList<int> {0, 1, 0}));
}

TEST(NamedParameters, OnlyPlainQueriesCountAsReadOnly)
{
    // What may run a second time after the connection was lost.
    const struct
    {
        const char *sql;
        bool readOnly;
    } cases[] = {
        {"SELECT 1", true},
        {"  -- a comment\n/* another */ (SELECT a FROM t)", true},
        {"with x as (select 1) select * from x", true},
        {"VALUES (1), (2)", true},
        {"SHOW timezone", true},
        {"SELECT * FROM t FOR UPDATE", false},
        {"SELECT a INTO copy FROM t", false},
        {"SELECT nextval('seq')", false},
        {"WITH gone AS (DELETE FROM t RETURNING *) SELECT * FROM gone", false},
        {"INSERT INTO t VALUES (1)", false},
        {"update t set a = 1", false},
        {"SET search_path = x", false},
        {"CALL p()", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isReadOnlyStatement(QString::fromUtf8(c.sql)), c.readOnly) << c.sql;
}

} // namespace
