/*
 * Checks how a statement and its parameters turn into journal text, how that text is cut into
 * slices and how a blob is announced by a marker line. The text functions take plain lists and
 * return new ones, so they are compared directly with expected lines. Further tests cover record
 * operations that raise errors, the service container's lookup by interface and name, and the
 * check on SQL identifiers.
 */
#include "framework/Session/UIntHist.h"
#include "framework/Session/ServiceContainer.h"
#include "framework/Session/KvExceptions.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

using namespace framework;
using namespace framework::UIntHist;
using platform::rtl::Variant;

namespace {
// The pilcrow stands in the journal wherever SQL has a single quote, so the expected texts are put
// together with it.
const QString P = QString(QChar(0x00B6));

// One statement as lines, with its parameters in order. The expected list can be shorter than the
// input, because blank lines at either end are trimmed away.
struct TextCase
{
    const char *what;
    QStringList sql;
    std::vector<TKvQuery::TParam> params;
    QStringList expected;
};
}  // namespace

TEST(JournalText, StatementsBecomeLiteralText)
{
    const QString date = QStringLiteral("DATE");
    // Order matters for array values: A is parameter 0 and takes element 0 (10), while B is
    // parameter 1 and takes element 1 (21). In the :ROW_ID row the marker only loses its colon,
    // :dono. becomes the owner, and the RETURNING clause is dropped.
    const std::vector<TextCase> cases = {
        {"a quote inside a value is doubled, the surrounding quotes are pilcrows",
         {"UPDATE T SET A = :A"},
         {{"A", Variant("O'Neil")}},
         {"UPDATE T SET A = " + P + "O" + P + P + "Neil" + P}},
        {":P1 is not replaced inside :P10",
         {"INSERT INTO T VALUES (:P1, :P10)"},
         {{"P1", Variant(1)}, {"P10", Variant(10)}},
         {"INSERT INTO T VALUES (" + P + "1" + P + ", " + P + "10" + P + ")"}},
        {"a value holding another parameter's name is not replaced again",
         {"UPDATE T SET A = :A, B = :B"},
         {{"A", Variant(":B")}, {"B", Variant(2)}},
         {"UPDATE T SET A = " + P + ":B" + P + ", B = " + P + "2" + P}},
        {"names match without regard to case; null is an empty value",
         {"UPDATE T SET A = :a WHERE K = :K"},
         {{"A", Variant::null()}, {"k", Variant(7)}},
         {"UPDATE T SET A = " + P + P + " WHERE K = " + P + "7" + P}},
        {"floats with comma, non-finite as 0",
         {"SELECT :X, :Y FROM DUAL"},
         {{"X", Variant(2.5)}, {"Y", Variant(std::numeric_limits<double>::infinity())}},
         {"SELECT " + P + "2,5" + P + ", " + P + "0" + P + " FROM DUAL"}},
        {"dates as DD/MM/YYYY HH:NN:SS",
         {"SELECT :D FROM DUAL"},
         {{"D", Variant::fromDateTime(platform::rtl::EncodeDate(2024, 3, 7)
                                      + platform::rtl::EncodeTime(8, 5, 9, 0))}},
         {"SELECT " + P + "07/03/2024 08:05:09" + P + " FROM DUAL"}},
        {":ROW_ID, :DONO. and RETURNING ROWID",
         {"UPDATE :dono.T SET A = 1 WHERE ROWID = :ROW_ID RETURNING ROWID INTO :R"},
         {},
         {"UPDATE ERP.T SET A = 1 WHERE ROWID = ROW_ID"}},
        {"literal quotes become pilcrows and the whole text is trimmed",
         {"  ", "UPDATE T SET A = 'x'", "WHERE B = 1  ", ""},
         {},
         {"UPDATE T SET A = " + P + "x" + P, "WHERE B = 1"}},
        {"an array value gives the element at the parameter's own index",
         {"SELECT :A, :B FROM DUAL"},
         {{"A", Variant::fromArray({Variant(10), Variant(11)})},
          {"B", Variant::fromArray({Variant(20), Variant(21)})}},
         {"SELECT " + P + "10" + P + ", " + P + "21" + P + " FROM DUAL"}},
    };
    // ERP is the owner name that replaces :DONO. in the statements.
    for (const auto &c : cases)
        EXPECT_EQ(JournalText(c.sql, c.params, QStringLiteral("ERP")), c.expected) << c.what;
}

TEST(JournalText, SlicesCutAt1900CharactersAndBlobLines)
{
    // Lines of 500 characters: with a head of 200 the batch reaches 1900 after the 4th line
    // (200+2 + 1+500+2 + 3*502 = 2211 >= 1900 at the 4th; 1709 < 1900 at the 3rd).
    QStringList lines;
    // Each line is made of a different letter, so the last slice can be recognised as holding the
    // ninth line.
    for (int i = 0; i < 9; ++i)
        lines << QString(500, QChar('a' + i));
    const auto slices = JournalSlices(lines, 200);
    // Nine lines split as 4, 4 and 1. The second slice also takes four, which shows that the count
    // starts again from the head length for each slice.
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].size(), 4);
    EXPECT_EQ(slices[1].size(), 4);
    EXPECT_EQ(slices[2].size(), 1);
    EXPECT_EQ(slices[2].first(), lines.last());

    // A short statement is one slice; a blob marker makes every line a slice of its own.
    EXPECT_EQ(JournalSlices({"UPDATE T", "SET A = 1"}, 200).size(), 1u);
    const auto blob = JournalSlices({"<BLOB_UPDATE_FIELD>", "AB", "CD"}, 200);
    EXPECT_EQ(blob.size(), 3u);
    EXPECT_TRUE(JournalSlices({}, 200).empty());
}

TEST(JournalText, BlobMarker)
{
    // Table and field names are put in upper case, and the line break inside the condition becomes
    // one space, so the marker stays on a single line.
    EXPECT_EQ(BlobMarker("bicfgus", "blayout", "WHERE A = 1\r\nAND B = 2", 2000),
              "<BLOB_UPDATE_FIELD><TABLE=BICFGUS/><FIELD=BLAYOUT/><WHERESQL=WHERE A = 1 AND B = 2/>"
              "<SIZE=2000/><BLOB_UPDATE_FIELD/>");
}

TEST(JournalText, RecordOperationsAreNotOffered)
{
    TKvConnection none;
    TKvQuery q(none);
    EXPECT_THROW(InsertRecord(q), Exception);
    EXPECT_THROW(DeleteRecord(q), Exception);
    try {
        UpdateRecord(q);
        FAIL();
    } catch (const EArgumentException &e) {
        EXPECT_EQ(e.message(), "Erro em UIntHist.UpdateRecord()\r\nError Message");
    }
    TKvIntHist h(nullptr, none);
    QString id;
    // Starts as true so that the check below proves ApplyRecord itself sets it to false.
    bool applied = true;
    h.ApplyRecord(q, 'X', id, applied);
    EXPECT_FALSE(applied);
}

namespace {
// A minimal service: InterfaceName is the text expected in the error message, and conn records
// which connection the factory was given.
struct IFoo
{
    static constexpr const char *InterfaceName = "IFoo";
    virtual ~IFoo() = default;
    TKvConnection *conn = nullptr;
};
}  // namespace

TEST(ServiceContainer, ResolvesWithTheConnectionAndNamesWhatIsMissing)
{
    auto &c = GlobalContainer();
    // This has to run before the registration below, while nothing is known for IFoo.
    EXPECT_THROW(c.Resolve<IFoo>(*std::make_unique<TKvConnection>()), EResolveException);
    c.RegisterType<IFoo>([](TKvConnection &cn) {
        auto f = std::make_shared<IFoo>();
        f->conn = &cn;
        return f;
    }, "named");
    TKvConnection conn;
    // Names are matched without regard to case: "NAMED" finds the entry registered as "named".
    EXPECT_EQ(c.Resolve<IFoo>(conn, "NAMED")->conn, &conn);
    // Both pointers live until the comparison is done, so the second object can't reuse the first
    // one's address and look equal.
    EXPECT_NE(c.Resolve<IFoo>(conn, "named"), c.Resolve<IFoo>(conn, "named"));  // new each time
    try {
        c.Resolve<IFoo>(conn, "other");
        FAIL();
    } catch (const EResolveException &e) {
        EXPECT_TRUE(e.message().contains("IFoo"));
        EXPECT_TRUE(e.message().contains("other"));
    }
    // The container is shared by the whole process, so the entry would otherwise still be there
    // for later tests.
    c.Unregister<IFoo>("named");
}

TEST(SqlIdentifier, OnlyPlainNamesPass)
{
    // An accepted name comes back unchanged. Empty text, dots, quotes, blanks and a leading digit
    // are refused.
    EXPECT_EQ(CheckSqlIdentifier("SEQ_X1"), "SEQ_X1");
    for (const char *bad : {"", "a.b", "x'); drop table t; --", "1abc", "a b"})
        EXPECT_THROW(CheckSqlIdentifier(bad), EArgumentException) << bad;
}
