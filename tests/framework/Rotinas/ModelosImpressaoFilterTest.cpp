// The print-model filter's condition lines, as the catalogue query receives them.

#include "framework/Rotinas/UPublicoModelosImpressaoFilter.h"

#include <gtest/gtest.h>

using namespace framework;

// Formats each condition alone, so that a wrong line points at one operator and type pair.
TEST(ModelosImpressaoFilter, OneConditionPerCase)
{
    struct Caso
    {
        TConditional c;
        // True puts the condition in the black list, whose line wraps it in NOT (...).
        bool negado;
        QString linha;
    };
    // oNone means equality for numbers but a contains search for strings, so "ab" becomes LIKE
    // '%ab%'. A decimal comma turns into a point, 1,5 to 1.5, and quotes inside strings are
    // doubled.
    const Caso casos[] = {
        {{"X", "5", vtInteger, oNone}, false, "   AND X = 5"},
        {{"X", "5", vtInteger, oDifferent}, true, "   AND NOT (X <> 5)"},
        {{"X", "1,5", vtFloat, oGreaterEqual}, false, "   AND X >= 1.5"},
        {{"X", "-2.25", vtFloat, oLess}, false, "   AND X < -2.25"},
        {{"NOME", "O'Hara", vtString, oGreater}, false, "   AND NOME > 'O''Hara'"},
        {{"NOME", "O'Hara", vtString, oLike}, false, "   AND NOME LIKE '%O''Hara%'"},
        {{"NOME", "ab", vtString, oNone}, false, "   AND NOME LIKE '%ab%'"},
        {{"NOME", "ab", vtString, oEqual}, true, "   AND NOT (NOME = 'ab')"},
        {{"N", "3", vtInteger, oLessEqual}, false, "   AND N <= 3"},
        // A value is never read again as a placeholder of the template.
        {{"NOME", ":OPERATOR:FIELD", vtString, oEqual}, false, "   AND NOME = ':OPERATOR:FIELD'"},
    };
    for (const auto &caso : casos) {
        // The lists accumulate, so each case needs a new filter.
        TModelosImpressaoFilter f;
        (caso.negado ? f.BlackListCondicional() : f.WhiteListCondicional()).push_back(caso.c);
        EXPECT_EQ(caso.negado ? f.getFormatedBlackListCondicional()
                              : f.getFormatedWhiteListCondicional(),
                  caso.linha)
            << caso.linha.toStdString();
    }
}

TEST(ModelosImpressaoFilter, AllConditionsKeepTheirSeparators)
{
    TModelosImpressaoFilter f;
    f.WhiteListCondicional().push_back(
        TModelosImpressaoFilter::getContidional("X", "5", vtInteger, oNone));
    // White list, black list and raw SQL are joined by two line breaks that stay even when a part
    // is empty. One white condition therefore ends in two breaks.
    EXPECT_EQ(f.getAllFormatedCondidional(), "   AND X = 5\r\n\r\n");

    f.WhiteListCondicional().push_back({"Y", "a", vtString, oEqual});
    f.BlackListCondicional().push_back({"Z", "1", vtInteger, oEqual});
    // These lines are copied as they are, so each must bring its own AND.
    f.SQLListCondicional() << "   AND A IS NULL" << "   AND B > 0";
    EXPECT_EQ(f.getAllFormatedCondidional(),
              "   AND X = 5\r\n   AND Y = 'a'\r\n   AND NOT (Z = 1)\r\n"
              "   AND A IS NULL\r\n   AND B > 0");
    EXPECT_EQ(TModelosImpressaoFilter().getAllFormatedCondidional(), "\r\n\r\n");
}

// Numbers go into the statement without quotes, so anything that is not a number of the declared
// type is refused: extra SQL, an empty value, or 1.5 for an integer.
TEST(ModelosImpressaoFilter, NumericConditionRefusesText)
{
    for (const auto &c : {TConditional {"X", "1 OR 1=1", vtInteger, oEqual},
                          TConditional {"X", "", vtFloat, oEqual},
                          TConditional {"X", "1.5", vtInteger, oEqual}}) {
        TModelosImpressaoFilter f;
        f.WhiteListCondicional().push_back(c);
        // The check runs when the text is built; push_back accepts any value.
        EXPECT_THROW(f.getAllFormatedCondidional(), EFiltroModelos) << c.Value.toStdString();
    }
}
