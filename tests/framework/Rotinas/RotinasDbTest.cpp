/*
 * Exercises the routines that read ERP tables and sequences against the test database. The fixture
 * registers the connection before each test, and the tests then insert or change the rows the
 * routine will read. There is no TearDown: the last statements of a test undo its changes, and the
 * checks use EXPECT so that a failed one does not skip them.
 */
#include "framework/ErpTestDb.h"

#include "framework/Rotinas/URotinas.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/KvExceptions.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

using namespace framework;

class RotinasDb : public ::testing::Test
{
protected:
    void SetUp() override { erptest::registerDefinition(); }
};

TEST_F(RotinasDb, SequenceNextWithAndWithoutOwner)
{
    // The sequence outlives the run, so its current value is unknown and only the step between two
    // calls can be checked.
    erptest::exec("CREATE SEQUENCE IF NOT EXISTS h9_rot_seq");
    const double a = SequenceNext("h9_rot_seq", "");
    const double b = SequenceNext("h9_rot_seq", "public");
    EXPECT_EQ(b, a + 1);
    // Names that are not plain identifiers are refused with an exception, and so is an owner
    // containing a dot.
    EXPECT_THROW(SequenceNext("x'); DROP TABLE t; --", ""), EArgumentException);
    EXPECT_THROW(SequenceNext("h9_rot_seq", "a.b"), EArgumentException);
}

TEST_F(RotinasDb, WorkingDaysMinusHolidays)
{
    using namespace platform::rtl;
    const int year = QDate::currentDate().year();
    // A Monday of this year in March, then the following Sunday.
    double monday = EncodeDate(year, 3, 1);
    // Day 1 is Sunday, so 2 is Monday; the loop moves at most six days on from the first of March.
    while (DayOfWeek(monday) != 2)
        monday += 1;
    // Seven days less the Sunday: Saturday counts as a working day here.
    EXPECT_EQ(QtdeDiasUteis(monday, monday + 6).toInteger(), 6);
    const QDate wed = toQDate(monday + 2);
    // Holidays are stored as day and month without a year.
    const QString ddmm = wed.toString("dd/MM");
    erptest::exec("INSERT INTO CFGFERI (CDATAFERI, CDESCFERI, CDUTLFERI) VALUES (:D, 'h9', 'N') "
                  "ON CONFLICT (CDATAFERI) DO NOTHING",
                  {{"D", ddmm}});
    EXPECT_EQ(QtdeDiasUteis(monday, monday + 6).toInteger(), 5);
    erptest::exec("DELETE FROM CFGFERI WHERE CDESCFERI = 'h9'");
}

TEST_F(RotinasDb, RightsOfAnUnregisteredClassAreAllAfterTheStatement)
{
    erptest::exec("INSERT INTO CFGDIUS (NCODIUSUA, CCLASDIUS) VALUES (0, 'TFH9') ON CONFLICT DO NOTHING");
    // The class is not in the menu list yet, so the row without any granted right is ignored.
    EXPECT_EQ(GetActiveUserPriv("TFh9", nullptr), AllPrivs);
    MenuClassList(0).push_back(
        std::make_unique<TClassesDoMenu>("TFH9", nullptr, smNormal, 1, true, 1, 0, false, 0));
    EXPECT_EQ(GetActiveUserPriv("TFh9", nullptr), 0);
    erptest::exec("UPDATE CFGDIUS SET CCONSDIUS = 'S', CINCLDIUS = 'S' WHERE CCLASDIUS = 'TFH9'");
    EXPECT_EQ(GetActiveUserPriv("TFh9", nullptr), npSelect) << "read-only mode keeps consult only";
    // The menu list is shared by the whole process, so the class must not stay registered.
    MenuClassList(0).clear();
    erptest::exec("DELETE FROM CFGDIUS WHERE CCLASDIUS = 'TFH9'");
}

TEST_F(RotinasDb, PackageCallAndMaskOfCfggera)
{
    EXPECT_EQ(ViaImpressao("Factura", 2), "Factura - Via 2");
    erptest::exec("INSERT INTO CFGMOED (NCODIMOED, CNOMEMOED, CCIFRMOED, NCASAMOED) VALUES "
                  "(9911, 'h9', 'h$', 3) ON CONFLICT (NCODIMOED) DO NOTHING");
    // CFGGERA holds the general settings, so the original currency is kept to be written back.
    const auto saved = erptest::scalar("SELECT NCDGEMOED FROM CFGGERA").toInteger();
    erptest::exec("UPDATE CFGGERA SET NCDGEMOED = 9911");
    // The currency has 3 decimals and the unit mask adds five optional ones, hence 8.
    // DisplayFormat drops the symbol but keeps the blank after it.
    const TMascaraMoed m = CriaMascara(tmContabGerencial, true, tdUnitario);
    EXPECT_EQ(m.Mascara, "h$ ,0.000#####");
    EXPECT_EQ(m.DisplayFormat, " ,0.000#####");
    EXPECT_EQ(m.Decimais, 8);
    EXPECT_EQ(CriaMascara(tmContabGerencial, false, tdNenhum).Mascara, ",0.000");
    // The setting is restored first so that it does not point to a deleted currency.
    erptest::exec("UPDATE CFGGERA SET NCDGEMOED = :G", {{"G", saved}});
    erptest::exec("DELETE FROM CFGMOED WHERE NCODIMOED = 9911");
}
