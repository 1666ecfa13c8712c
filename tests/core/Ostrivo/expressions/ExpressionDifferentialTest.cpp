// Random arithmetic, comparison and string expressions must give the same Variant in both
// engines (and/or/not are left out: their precedence differs between the two languages).

#include <gtest/gtest.h>

#include <random>

#include "core/Ostrivo/expressions/UBIExpressionService.h"

namespace {

using namespace ostrivo;
using platform::rtl::Variant;

// Builds expression texts from a fixed seed, so one build draws the same 600 texts on every run.
// Another compiler or standard library may draw others: the distribution's algorithm and the order
// in which operands of + are evaluated are not fixed.
class Generator
{
public:
    explicit Generator(unsigned seed) : m_rng(seed) { }

    QString top()
    {
        // Both sides of a comparison come from the same generator, and comparisons stand only at
        // the top, so a Boolean never becomes an operand.
        switch (pick(4)) {
        case 0:
            return number(3);
        case 1:
            return number(2) + comparison() + number(2);
        case 2:
            return text(3);
        default:
            return text(2) + comparison() + text(2);
        }
    }

private:
    // The bounds are inclusive, hence n - 1. Callers pass the exact length of their table.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    QString comparison()
    {
        static const char *const ops[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
        return QString::fromLatin1(ops[pick(6)]);
    }

    // Small operands keep products inside the script's 32-bit Integer.
    QString number(int depth)
    {
        // Depth falls on each call, which ends the recursion. Depth 3 gives at most 8 leaves, so
        // the largest whole product is 9^8 = 43046721, well below 2^31.
        if (depth == 0 || pick(3) == 0) {
            static const char *const leaves[]
                = {"0", "1", "2", "7", "9", "2.5", "0.25", "%I%", "%D%", "%T%", "%Z%", "%N%"};
            return QString::fromLatin1(leaves[pick(12)]);
        }
        // A sign uses up a level too, so at most three can stand in a row.
        if (pick(6) == 0)
            return QStringLiteral("-") + number(depth - 1);
        static const char *const ops[] = {" + ", " - ", " * ", " / "};
        const QString inner
            = number(depth - 1) + QString::fromLatin1(ops[pick(4)]) + number(depth - 1);
        // Half the compounds go without parentheses, which puts precedence to the test: "1 + 2"
        // followed by " * 7" must give 15, not 21.
        return pick(2) ? QStringLiteral("(") + inner + QStringLiteral(")") : inner;
    }

    QString text(int depth)
    {
        if (depth == 0 || pick(2) == 0) {
            static const char *const leaves[] = {"''", "'a'", "'B'", "'x''y'", "'%S%'", "'<%S%>'"};
            return QString::fromLatin1(leaves[pick(6)]);
        }
        return text(depth - 1) + QStringLiteral(" + ") + text(depth - 1);
    }

    std::mt19937 m_rng;
};

TEST(ExpressionDifferential, BothEnginesAgree)
{
    TBIExprFieldsValues fv;
    // The values cover an integer, a fraction, a zero divisor, Null and a text holding a quote,
    // which would end a literal if it were pasted into the source.
    fv.AddFieldValue(QStringLiteral("I"), Variant(3));
    fv.AddFieldValue(QStringLiteral("D"), Variant(1.75));
    fv.AddFieldValue(QStringLiteral("T"), Variant(u"2,5")); // numeric text with a decimal comma
    fv.AddFieldValue(QStringLiteral("Z"), Variant(0));
    fv.AddFieldValue(QStringLiteral("N"), Variant::null());
    fv.AddFieldValue(QStringLiteral("S"), Variant(u"it's"));

    TBIExpressionSERVICE service;
    Generator gen(20240611);
    int nonNull = 0;
    for (int i = 0; i < 600; ++i) {
        const QString text = gen.top();
        const Variant a = service.EvaluateExpr(text, &fv, eeEvaluator);
        const Variant b = service.EvaluateExpr(text, &fv, eePascalScript);
        // debugText names the type as well as the value, so Integer(7) and Double(7) count as a
        // difference.
        EXPECT_EQ(a.debugText(), b.debugText()) << text.toStdString();
        nonNull += a.isNull() ? 0 : 1;
    }
    // Most cases must give a value, or the comparison would prove little.
    EXPECT_GT(nonNull, 500);
}

} // namespace
