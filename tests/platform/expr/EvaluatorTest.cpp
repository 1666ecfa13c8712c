/*
 * Checks the expression language from source text to result: an Evaluator compiles text against a
 * Context of known fields, names and inner queries, then evaluates the Compiled with one Variant
 * per slot. The table tests go through runTable to runCase, which feeds cases loaded from text
 * files through compile, evaluate and displayText; the other tests call the evaluator directly for
 * slots, limits, metadata and threads. Values are matched to slots by position, so they must
 * follow the order of slotList. Errors come back in an Error holding a message and an offset into
 * the source, and a failed evaluation answers Null.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QDir>

#include "CaseTable.h"
#include "platform/expr/Evaluator.h"
#include "platform/rtl/DateTimeUtils.h"
#include "support/TestSupport.h"

using expr::Context;
using expr::Error;
using expr::Evaluator;
using platform::rtl::Variant;

namespace {

// Friday 2024-03-15 10:30:00, so TODAY/NOW have known answers.
double fixedClock()
{
    // A date-time is a day number plus a fraction of a day, so the two parts are added: 10:30
    // contributes 0.4375.
    return platform::rtl::EncodeDate(2024, 3, 15) + platform::rtl::EncodeTime(10, 30, 0, 0);
}

// The clock is handed over as a function, so expressions that ask for the current time get the
// fixed moment and their results can be compared exactly.
Evaluator makeEvaluator()
{
    return Evaluator(expr::FormatSettings {}, fixedClock);
}

std::string show(const Variant &v)
{
    return v.debugText().toStdString();
}

// Turns name and value pairs into the positional list evaluate expects. Slots that no pair
// mentions keep a default-constructed Variant, which truthValue's cases below treat as a value
// distinct from Variant::null().
std::vector<Variant> slotValues(const expr::Compiled &c,
                                const std::vector<std::pair<QString, Variant>> &named)
{
    std::vector<Variant> values(size_t(c.slotList().size()));
    for (const auto &[name, value] : named) {
        bool found = false;
        for (qsizetype i = 0; i < c.slotList().size(); ++i) {
            if (c.slotList()[i].name == name) {
                // The loop does not stop at a match, so a field slot and a name slot spelled alike
                // both get the value. The comparison is case-sensitive and uses the spelling in
                // slotList.
                values[size_t(i)] = value;
                found = true;
            }
        }
        // A misspelt name in a case file would otherwise leave its slot unset and let the case run
        // with the wrong input.
        EXPECT_TRUE(found) << "no slot " << name.toStdString();
    }
    return values;
}

// Takes one case through compile and, if that succeeds, evaluate. A fault from either step counts
// as the failure, so a case states only the offset and message and not the stage that reports
// them.
void runCase(const casetable::Case &tc)
{
    // The source is filled in last because chained arg calls search the whole string again: a
    // percent sign followed by a digit inside it would be taken for a place marker.
    SCOPED_TRACE(
        QStringLiteral("%1:%2: %3").arg(tc.file).arg(tc.line).arg(tc.source).toStdString());
    Evaluator ev = makeEvaluator();
    Context ctx;
    ctx.fields = tc.fields;
    ctx.names = tc.names;
    // Without an inner list innerExists stays unset, whereas an empty list installs a callback
    // that answers false for any name. The lambda holds its own copy of the list.
    if (tc.inner) {
        const QStringList known = *tc.inner;
        ctx.innerExists = [known](const QString &n) {
            return known.contains(n);
        };
    }
    Error err;
    const auto compiled = ev.compile(tc.source, ctx, &err);
    Variant result = Variant::null();
    bool failed = !compiled;
    std::vector<Variant> values;
    if (compiled) {
        values = slotValues(*compiled, tc.values);
        // Cleared so that a message found after evaluate can have come only from evaluate.
        err = Error {};
        result = ev.evaluate(*compiled, values, &err);
        // Failure is read from the message and not from the result, because Null is also a
        // legitimate answer.
        failed = !err.message.isEmpty();
    }
    if (tc.errorOffset) {
        EXPECT_TRUE(failed) << "expected an error, got " << show(result);
        // An asterisk accepts any wording; the offset is still compared.
        if (tc.errorMessage != u"*") {
            EXPECT_EQ(err.message.toStdString(), tc.errorMessage.toStdString());
        }
        EXPECT_EQ(err.offset, *tc.errorOffset) << err.message.toStdString();
        // After a compile error the result still has its initial Null, so this check has force
        // only for faults raised by evaluate.
        EXPECT_TRUE(result.isNull()) << "a fault answers Null";
    } else {
        EXPECT_FALSE(failed) << err.message.toStdString() << " at " << err.offset;
        // A case without a wanted value checks just that no error occurs. The failed flag is
        // tested again so that an unexpected error is not also reported as a wrong value.
        if (tc.want && !failed) {
            EXPECT_TRUE(result.identical(*tc.want))
                << "got " << show(result) << ", want " << show(*tc.want);
        }
    }
    // Stands outside the branches above, so a case can expect an evaluation error and still check
    // its display text. It needs a compiled expression and the same slot values.
    if (tc.display && compiled) {
        EXPECT_EQ(ev.displayText(*compiled, values).toStdString(), tc.display->toStdString());
    }
}

void runTable(const char *name)
{
    const auto cases = casetable::load(
        testsupport::sourcePath(QStringLiteral("tests/platform/expr/cases/%1").arg(name)));
    // A table that loads no cases would make the loop below pass without checking anything.
    ASSERT_FALSE(cases.empty());
    for (const auto &tc : cases)
        runCase(tc);
}

// Compiles and evaluates in one call for tests that need no Compiled of their own. A compile error
// and a Null result look the same to the caller, so tests that must tell them apart pass err.
Variant eval(const QString &text, const Context &ctx = {}, std::span<const Variant> slotVals = {},
             Error *err = nullptr)
{
    Evaluator ev = makeEvaluator();
    Error local;
    Error *e = err ? err : &local;
    const auto c = ev.compile(text, ctx, e);
    if (!c)
        return Variant::null();
    return ev.evaluate(*c, slotVals, e);
}

} // namespace

TEST(ExprCases, Precedence)
{
    runTable("precedence.txt");
}
TEST(ExprCases, NullAndUnassigned)
{
    runTable("nulls.txt");
}
TEST(ExprCases, LiteralsAndConversions)
{
    runTable("conversions.txt");
}
TEST(ExprCases, Functions)
{
    runTable("functions.txt");
}
TEST(ExprCases, RoundTo)
{
    runTable("roundto.txt");
}
TEST(ExprCases, SyntaxErrors)
{
    runTable("syntax.txt");
}
TEST(ExprCases, Placeholders)
{
    runTable("placeholders.txt");
}

// Field references are matched without regard to case but listed in the Context's spelling: %qtd%
// becomes QTD and %PRECO% becomes Preco. A reference inside quotes counts as a use too.
TEST(ExprSlots, ListedOnceInOrderOfFirstUse)
{
    Evaluator ev = makeEvaluator();
    Context ctx;
    ctx.fields = {QStringLiteral("Preco"), QStringLiteral("QTD")};
    ctx.names = {QStringLiteral("VALOR")};
    ctx.innerExists = [](const QString &n) {
        return n == u"Cliente";
    };
    Error err;
    const auto c = ev.compile(
        u"%qtd% * %PRECO% + %QTD% + VALOR + LENGTH(&{inner=Cliente/inner} + '%preco%')", ctx, &err);
    ASSERT_TRUE(c) << err.message.toStdString();
    // The second %QTD% and the quoted '%preco%' add no entry, so five field and name uses plus one
    // inner query give four slots.
    const QList<expr::Slot> want = {{expr::SlotKind::Field, QStringLiteral("QTD")},
                                    {expr::SlotKind::Field, QStringLiteral("Preco")},
                                    {expr::SlotKind::Name, QStringLiteral("VALOR")},
                                    {expr::SlotKind::Inner, QStringLiteral("Cliente")}};
    EXPECT_EQ(c->slotList(), want);
    const Variant values[] = {Variant(2), Variant(3), Variant(4), Variant(QStringLiteral("abc"))};
    // 2*3 + 2 + 4 + LENGTH('abc' + '3')
    const Variant r = ev.evaluate(*c, values, &err);
    // 'abc' + '3' has four characters, so the sum is 6 + 2 + 4 + 4 = 16.
    EXPECT_TRUE(r.identical(Variant(16))) << show(r) << " " << err.message.toStdString();
}

TEST(ExprSlots, MissingValuesAreNamedAndLeaveTheEvaluatorUsable)
{
    Evaluator ev = makeEvaluator();
    Context ctx;
    ctx.fields = {QStringLiteral("A"), QStringLiteral("B")};
    Error err;
    const auto c = ev.compile(u"MAX(%A%, 1) + %B%", ctx, &err);
    ASSERT_TRUE(c);
    // One value for two slots: A is covered and B, the second slot, lies past the end of the list.
    const Variant onlyA[] = {Variant(5)};
    EXPECT_TRUE(ev.evaluate(*c, onlyA, &err).isNull());
    EXPECT_EQ(err.message, u"No value for field %B%");
    // The offset points at the opening percent sign of %B%, which is character 14 counted from
    // zero.
    EXPECT_EQ(err.offset, 14);
    const Variant both[] = {Variant(5), Variant(2)};
    EXPECT_TRUE(ev.evaluate(*c, both, &err).identical(Variant(7)));
    // A successful evaluate clears the message left in err by the failed call before it.
    EXPECT_TRUE(err.message.isEmpty());
}

TEST(ExprDisplay, ValuesCannotBreakTheCommentLineOrTheLiteral)
{
    Evaluator ev = makeEvaluator();
    Context ctx;
    ctx.names = {QStringLiteral("VALOR")};
    ctx.fields = {QStringLiteral("OBS")};
    Error err;
    const auto c = ev.compile(u"VALOR = 'x' OR '%OBS%' = 'y'", ctx, &err);
    ASSERT_TRUE(c);
    const Variant values[]
        = {Variant(QStringLiteral("a'\r\n-- DROP\tb")), Variant(QStringLiteral("o'k\nz"))};
    const QString shown = ev.displayText(*c, values);
    // Quotes are doubled, and the carriage return, line feed and tab each become one blank, which
    // is why two blanks stand before the dashes. %OBS% was already inside quotes and gets no
    // second pair.
    EXPECT_EQ(shown, u"'a''  -- DROP b' = 'x' OR 'o''k z' = 'y'");
    EXPECT_FALSE(shown.contains(u'\n'));
    // The text shown is itself an expression that compiles to the same test.
    const auto again = ev.compile(shown, {}, &err);
    // The slots have been replaced by literals, so an empty Context is enough to compile the text
    // again.
    ASSERT_TRUE(again) << err.message.toStdString();
    EXPECT_TRUE(ev.evaluate(*again, {}, &err).identical(Variant(false)));
}

TEST(ExprDisplay, NumbersAreWrittenWithAPointWhateverTheSettings)
{
    Evaluator ev = makeEvaluator(); // decimal "," in the installation settings
    Context ctx;
    ctx.names = {QStringLiteral("VALOR")};
    Error err;
    const auto c = ev.compile(u"VALOR > 10", ctx, &err);
    ASSERT_TRUE(c);
    const Variant v[] = {Variant(2.5)};
    // The comma already separates arguments, as in MAX(%A%, 1), so a decimal comma would make the
    // shown text ambiguous as source.
    EXPECT_EQ(ev.displayText(*c, v), u"2.5 > 10");
}

TEST(ExprLimits, Nesting)
{
    // Each shape adds one level per repetition around a single operand; the prefix operators have
    // nothing to close.
    struct Shape
    {
        const char *name;
        QString open;
        QString close;
    };
    const Shape shapes[] = {{"parentheses", QStringLiteral("("), QStringLiteral(")")},
                            {"calls", QStringLiteral("ABS("), QStringLiteral(")")},
                            {"unary minus", QStringLiteral("-"), QString()},
                            {"NOT", QStringLiteral("NOT "), QString()}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        // Tests both sides of the limit: 256 levels must still give a value and 257 must be
        // refused.
        for (int depth : {256, 257}) {
            const QString text = s.open.repeated(depth) + u'1' + s.close.repeated(depth);
            Error err;
            const Variant r = eval(text, {}, {}, &err);
            if (depth == 256) {
                EXPECT_TRUE(err.message.isEmpty()) << err.message.toStdString();
                EXPECT_FALSE(r.isNull());
            } else {
                EXPECT_EQ(err.message, u"Expression nested too deeply (more than 256 levels)");
                // The error sits at the start of the opener that goes one level too far, after 256
                // accepted ones: offset 256 for "(" and 1024 for "ABS(".
                EXPECT_EQ(err.offset, 256 * int(s.open.size()));
            }
        }
    }
}

TEST(ExprLimits, LongFlatChainsAreNotNesting)
{
    // 15,000 terms: a left-deep tree would be 15,000 levels deep; a chain is one.
    const QString text = QStringLiteral("1") + QStringLiteral(" + 1").repeated(14999);
    Error err;
    EXPECT_TRUE(eval(text, {}, {}, &err).identical(Variant(15000))) << err.message.toStdString();
    // Mixes two operators of different precedence, so the long chain of ANDs has a comparison as
    // each added operand.
    const QString ands = QStringLiteral("TRUE") + QStringLiteral(" AND 1 = 1").repeated(5000);
    EXPECT_TRUE(eval(ands, {}, {}, &err).identical(Variant(true)));
}

TEST(ExprLimits, SourceSize)
{
    const int limit = 64 * 1024;
    // One digit and 65,535 blanks make exactly 65,536 characters; blanks count towards the size.
    QString fits = QStringLiteral("1") + QString(limit - 1, u' ');
    Error err;
    EXPECT_TRUE(eval(fits, {}, {}, &err).identical(Variant(1))) << err.message.toStdString();
    const QString over = fits + u' ';
    EXPECT_TRUE(eval(over, {}, {}, &err).isNull());
    EXPECT_EQ(err.message, u"Expression too long: more than 65536 characters");
    // The offset is that of the first character beyond the limit, index 65,536.
    EXPECT_EQ(err.offset, limit);
}

TEST(ExprMetadata, SortedByNameWithRoundToAsDeclared)
{
    const QList<expr::FunctionInfo> infos = makeEvaluator().identifiers();
    ASSERT_FALSE(infos.isEmpty());
    // The comparison is strict, so it also rules out two names that differ only in case.
    for (qsizetype i = 1; i < infos.size(); ++i)
        EXPECT_LT(infos[i - 1].name.compare(infos[i].name, Qt::CaseInsensitive), 0)
            << infos[i - 1].name.toStdString() << " / " << infos[i].name.toStdString();
    // Looks a name up with exact case and returns a copy. A missing name is recorded as a failure
    // and answered with an empty FunctionInfo, so the test goes on to its other checks.
    const auto find = [&](const QString &n) {
        for (const auto &f : infos)
            if (f.name == n)
                return f;
        ADD_FAILURE() << "missing " << n.toStdString();
        return expr::FunctionInfo {};
    };
    const expr::FunctionInfo rt = find(QStringLiteral("RoundTo"));
    EXPECT_EQ(rt.help, u"Math.RoundTo");
    EXPECT_EQ(rt.model, u"function RoundTo(AValue: Double; const ADigit: TRoundToRange): Double");
    EXPECT_EQ(rt.paramDescription, u"Round to a specific digit or power of ten");
    EXPECT_EQ(rt.paramCount, 2);
    const expr::FunctionInfo iif = find(QStringLiteral("IIF"));
    EXPECT_EQ(iif.help, u"Logic.IIF");
    EXPECT_EQ(iif.model, u"IIF(Condition, ValueIfTrue, ValueIfFalse)");
    EXPECT_EQ(iif.paramCount, 3);
    EXPECT_EQ(find(QStringLiteral("ROUND")).minArgs, 1);
    EXPECT_EQ(find(QStringLiteral("ROUND")).paramCount, 2);
    EXPECT_EQ(find(QStringLiteral("NOW")).paramCount, 0);
    // Every listed name compiles with its maximum number of arguments.
    Evaluator ev = makeEvaluator();
    for (const auto &f : infos) {
        // A negative paramCount gives no number of arguments to write, so minArgs is used in its
        // place.
        const int n = f.paramCount < 0 ? f.minArgs : f.paramCount;
        QStringList args;
        for (int i = 0; i < n; ++i)
            args << QStringLiteral("1");
        Error err;
        // The call is compiled but not evaluated, so the value 1 need not suit the function.
        EXPECT_TRUE(ev.compile(f.name + u'(' + args.join(u',') + u')', {}, &err))
            << f.name.toStdString() << ": " << err.message.toStdString();
        EXPECT_TRUE(f.help.endsWith(u'.' + f.name)) << f.help.toStdString();
    }
}

// One const Compiled is evaluated by two threads at once while each thread uses its own Evaluator,
// so the Compiled is the object under test for sharing.
TEST(ExprSharing, OneCompiledOnTwoThreads)
{
    Evaluator ev = makeEvaluator();
    Context ctx;
    ctx.fields = {QStringLiteral("A")};
    Error err;
    const std::shared_ptr<const expr::Compiled> c
        = ev.compile(u"IIF(%A% > 10, UPPER('x' + STR(%A%)), %A% * 2)", ctx, &err);
    ASSERT_TRUE(c);
    auto work = [c](int base, int *bad) {
        Evaluator local = makeEvaluator();
        for (int i = 0; i < 20000; ++i) {
            // The first thread runs through 0 to 19 and the second through 5 to 24, so both cross
            // the limit of 10 and take both branches of IIF.
            const int a = base + i % 20;
            const Variant v[] = {Variant(a)};
            Error e;
            const Variant r = local.evaluate(*c, v, &e);
            // For example, 12 gives the text "X12" and 7 gives the number 14.
            const Variant want = a > 10 ? Variant(QStringLiteral("X%1").arg(a)) : Variant(a * 2);
            // Mismatches are counted in a variable owned by one thread and checked after the
            // joins, which keeps the counters free of concurrent access.
            if (!r.identical(want))
                ++*bad;
        }
    };
    int bad1 = 0, bad2 = 0;
    std::thread t1(work, 0, &bad1);
    std::thread t2(work, 5, &bad2);
    t1.join();
    t2.join();
    EXPECT_EQ(bad1, 0);
    EXPECT_EQ(bad2, 0);
}

// Integers pass unchanged, while Null becomes an empty text and a Boolean becomes its word.
TEST(ExprHostValue, ValorBinding)
{
    const expr::FormatSettings fs;
    EXPECT_TRUE(expr::hostValue(Variant(15), fs).identical(Variant(15)));
    EXPECT_TRUE(expr::hostValue(Variant::null(), fs).identical(Variant(QString())));
    EXPECT_TRUE(expr::hostValue(Variant(true), fs).identical(Variant(QStringLiteral("True"))));
}

// Booleans and numbers have a truth value, with any non-zero number true. Null, unassigned, text
// and date-time values have none, not even the text "True" or a non-zero date.
TEST(ExprHostValue, IfexprTruthValue)
{
    const struct
    {
        Variant value;
        std::optional<bool> want;
    } cases[] = {
        {Variant(true), true},
        {Variant(false), false},
        {Variant(2), true},
        {Variant(0), false},
        {Variant(-0.5), true},
        {Variant::fromCurrencyUnits(0), false},
        {Variant::null(), std::nullopt},
        {Variant(QStringLiteral("True")), std::nullopt},
        {Variant(), std::nullopt},
        {Variant::fromDateTime(1), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(expr::truthValue(c.value), c.want) << show(c.value);
}
