/*
 * Runs the dotted date functions and compares their answers with the timestamp the database
 * reports. The database definition and the standard functions are registered first, then the clock
 * is read once for all comparisons.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Ostrivo/expressions/UBIFuncoesSimples.h"
#include "framework/ErpTestDb.h"

using namespace ostrivo;
using platform::rtl::Variant;

// The date functions read the "BI" database's clock.
TEST(FuncoesSimplesDb, DateFunctionsReadTheDatabase)
{
    erptest::registerDefinition();
    RegistraFuncoesSimplesPadrao();
    const double db = erptest::scalar("SELECT CURRENT_TIMESTAMP").toDateTime();
    // A text, so a function that fell back to the default would fail the isDateTime checks.
    const Variant def(u"padrão");

    for (const char *tag : {".SYSDATE", ".DataHoraBanco", ".sysdate"}) {
        const Variant v = ExecFuncaoSimples(QString::fromLatin1(tag), def);
        ASSERT_TRUE(v.isDateTime()) << tag << " " << v.debugText().toStdString();
        // Date values count days, so 60.0 / 86400 allows one minute between the two reads.
        EXPECT_NEAR(v.toDateTime(), db, 60.0 / 86400) << tag;
    }
    const Variant day = ExecFuncaoSimples(QStringLiteral(".DataBanco"), def);
    ASSERT_TRUE(day.isDateTime()) << day.debugText().toStdString();
    EXPECT_EQ(day.toDateTime(), std::floor(day.toDateTime())); // the time part is cut off
    // One day of tolerance covers a midnight that falls between the reads.
    EXPECT_NEAR(day.toDateTime(), std::floor(db), 1.0);

    // Without the dot the text stays itself.
    EXPECT_EQ(ExecFuncaoSimples(QStringLiteral("SYSDATE"), Variant(u"SYSDATE")).debugText(),
              Variant(u"SYSDATE").debugText());
}
