/*
 * Checks the helpers that work from their arguments, an environment variable or in-process lists,
 * and the answers of the session functions when nobody is logged in. No database is set up, and
 * the last check of the facade test relies on that. Modules and menu classes go into lists shared
 * by the process, so a test that registers a class has to clear the list before it ends.
 */
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/URotinas.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/KvExceptions.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace framework;

TEST(TextHelpers, MakeFileNameAndCaptalizaNome)
{
    // Each forbidden character becomes its own underscore, so the length is kept: seven in a row
    // give seven underscores. Accents and the euro sign stay.
    const std::vector<std::pair<QString, QString>> files = {
        {"a:b?c", "a_b_c"}, {"x\"*/<>\\|y", "x_______y"}, {"Año €.pdf", "Año €.pdf"}, {"", ""}};
    for (const auto &[in, out] : files)
        EXPECT_EQ(MakeFileName(in), out) << in.toStdString();

    // Particles such as "de" and "do" stay lower case unless they are the first word, even after
    // leading blanks; "La" is not treated as one. An accented initial is lowered but not raised
    // again, so ÉLAN becomes élan.
    const std::vector<std::pair<QString, QString>> names = {
        {"MARIA DE LA CRUZ", "Maria de La Cruz"},
        {"de", "De"},
        {"joão do carmo", "João do Carmo"},
        {"", ""},
        {"  dos santos", "  Dos Santos"},
        {"1abc ÉLAN", "1abc élan"},
    };
    for (const auto &[in, out] : names)
        EXPECT_EQ(CaptalizaNome(in), out) << in.toStdString();
}

TEST(TextHelpers, ValuesAndFlags)
{
    using platform::rtl::Variant;
    EXPECT_EQ(GetBoolValue(true), QChar('S'));
    EXPECT_EQ(GetBoolValue(false), QChar('N'));
    EXPECT_EQ(VariantToString(Variant::null()), "");
    EXPECT_EQ(VariantToString(Variant(12)), "12");
    EXPECT_EQ(VarToDouble(Variant::null()), 0.0);
    EXPECT_EQ(VarToDouble(Variant(2.5)), 2.5);
    EXPECT_FALSE(isGerenciandoPrecos());
    // Halves are cut off: (801 - 200) / 2 is 300.5 and gives 300, and (600 - 101) / 2 gives 249.
    EXPECT_EQ(CentralizaPos(801, 600, 200, 101).Left, 300);
    EXPECT_EQ(CentralizaPos(801, 600, 200, 101).Top, 249);
}

TEST(Registry, SaasChoosesTheRootCaseSensitively)
{
    struct Case
    {
        const char *value;  // null: unset
        bool saas;
    };
    for (const Case &c : std::vector<Case>{{"TRUE", true}, {"true", false}, {"", false}, {nullptr, false}}) {
        // setenv cannot take a null pointer, and an unset variable is a different case from an
        // empty one.
        if (c.value)
            setenv("TESSAMO_SAAS", c.value, 1);
        else
            unsetenv("TESSAMO_SAAS");
        EXPECT_EQ(IsTessamoSaaS(), c.saas) << (c.value ? c.value : "(unset)");
        // Asked again for each case, which also shows that the choice follows the variable while
        // the process runs.
        const auto key = TessamoRegistryKey();
        EXPECT_EQ(key.Root, c.saas ? platform::registry::HKEY_CURRENT_USER
                                   : platform::registry::HKEY_LOCAL_MACHINE);
        EXPECT_EQ(key.Key, c.saas ? "\\Software\\Korvane S.A.\\Korvane ERP\\"
                                  : "\\Software\\Korvane S.R.L\\Tessamo\\");
    }
    unsetenv("TESSAMO_SAAS");
}

TEST(Rights, TagBits)
{
    // True when all bits of the first number are set in the second. 768 is 512 + 256, so it is not
    // contained in 256, but 256 is contained in 768. Zero has no bits and always fits.
    EXPECT_FALSE(TagExists(768, 256));
    EXPECT_TRUE(TagExists(256, 768));
    EXPECT_TRUE(TagExists(0, 0));
}

TEST(Rights, DecisionRule)
{
    TClassesDoMenu open("TFOPEN", nullptr, smNormal, 1, true, 0, 0, false, 0);
    // Differs from the open class only in the seventh argument, 5 instead of 0, and that makes it
    // restricted.
    TClassesDoMenu restricted("TFREST", nullptr, smNormal, 1, true, 0, 5, false, 0);
    const TDiusRow all{"S", "S", "S", "S"};
    const TDiusRow some{"S", "N", "S", "N"};
    const TDiusRow none{"N", "N", "N", "N"};
    struct Case
    {
        const char *what;
        const TClassesDoMenu *cls;
        // No value means that the user has no rights row for the class, which is not the same as a
        // row full of N.
        std::optional<TDiusRow> row;
        bool readOnly;
        TUserPrivSet expected;
    };
    // The order of the rules matters: an unregistered or unrestricted class gives all four rights,
    // 15, before row or read-only mode is looked at. After that a missing row gives nothing, and
    // read-only mode reduces the rest to consult. The flags S, N, S, N give npSelect and npUpdate.
    const std::vector<Case> cases = {
        {"not registered: all, whatever the rows", nullptr, none, true, 15},
        {"registered without restriction: all", &open, none, false, 15},
        {"restricted, no row: nothing", &restricted, std::nullopt, false, 0},
        {"restricted, read-only: consult only", &restricted, all, true, npSelect},
        {"restricted, writable: the row's rights", &restricted, some, false, npSelect | npUpdate},
        {"restricted, all rights", &restricted, all, false, 15},
        {"restricted, no rights", &restricted, none, false, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecideUserPriv(c.cls, c.row, c.readOnly), c.expected) << c.what;
}

TEST(Registries, ModulesMenusAndChildren)
{
    // Modules stay registered after this test, and a repeated id throws, so other tests in the
    // same program need other ids.
    TDModulo::AddModulo(7, "Ventas");
    try {
        TDModulo::AddModulo(7, "Otra");
        FAIL();
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.message, "Já existe um Modulo com este ID!!");
    }
    TDModulo *m = TDModulo::AddModulo(8, "Compras");
    // Returns the parent, not the new module, so calls can be chained. The child is also entered
    // in the global list, under its id as text.
    EXPECT_EQ(m->AddSubModulo(9, "Pedidos"), m);
    EXPECT_EQ(m->SubModulos().at("9")->Caption, "Pedidos");
    EXPECT_EQ(TDModulo::GetModulos().count("9"), 1u);

    EXPECT_EQ(DExFindClass("TFX"), nullptr);
    MenuClassList(0).push_back(
        std::make_unique<TClassesDoMenu>("TFX", nullptr, smModal, 3, false, 1, 0, false, 0));
    // The search ignores case and returns a pointer to the object the list owns, so it must not be
    // used after the clear below.
    EXPECT_EQ(DExFindClass("tfx"), MenuClassList(0).back().get());
    EXPECT_FALSE(DExFindClass("tfx")->PossuiSubClasses());
    MenuClassList(0).clear();

    EXPECT_EQ(IsClassOpenedR("QWidget"), nullptr);
}

TEST(Facade, FixedFactsAndUnavailableServices)
{
    EXPECT_EQ(ActiveUser(), 0u);
    EXPECT_EQ(ActiveUserCod(), 0u);
    EXPECT_FALSE(isAdministrator());
    EXPECT_EQ(FilialLocal(), 0);
    EXPECT_EQ(MoedaContabil(), 0u);
    EXPECT_EQ(GetVersaoAtual(), "1.0.0.0");
    EXPECT_TRUE(isMatriz(nullptr));
    // Both start values are needed: this overload leaves the four flags untouched, and one value
    // alone could not tell that from setting them to it.
    for (bool preset : {true, false}) {
        bool a = preset, b = preset, c = preset, d = preset;
        GetActiveUserPriv("TFX", nullptr, a, b, c, d);
        EXPECT_TRUE(a == preset && b == preset && c == preset && d == preset);
    }
    try {
        SequenciaTESSAMO(1);
        FAIL();
    } catch (const Exception &e) {
        // The exception carries just the name of the routine.
        EXPECT_EQ(e.message(), "SequenciaTESSAMO");
    }
    EXPECT_THROW(AvisoDocumentoLegal("", ""), Exception);
    const QString uid = CriaNovoUID();
    EXPECT_EQ(uid.size(), 32);
    EXPECT_EQ(uid, uid.toUpper());
    EXPECT_TRUE(ValidaCampo_NotNull("0", "Nombre"));
    bool focused = false;
    EXPECT_FALSE(ValidaCampo_NotNull("   ", "Nombre", [&] { focused = true; }));
    EXPECT_TRUE(focused);
    // The delete confirmation reads CFGTRAD: without the database its failure reaches the caller.
    EXPECT_ANY_THROW(ConfirmaExcluir());
}

TEST(WorkingDays, IntervalAndWeekendRule)
{
    using namespace platform::rtl;
    const double monday = EncodeDate(2024, 3, 4);
    // Both ends count, so Monday to Sunday is 7. The next line shows that the order of the dates
    // and the time of day make no difference.
    EXPECT_EQ(DiasIntervalo(monday, monday + 6), 7);
    EXPECT_EQ(DiasIntervalo(monday + 6.9, monday), 7);
    // The flag decides whether Saturdays are listed along with Sundays.
    EXPECT_EQ(DiasFimDeSemana(monday, 7, false).size(), 1u);  // only the Sunday
    EXPECT_EQ(DiasFimDeSemana(monday, 7, true).size(), 2u);
    // The interval has 100001 days, but the result stops at 65535, the largest 16-bit value,
    // instead of wrapping round to 34465.
    EXPECT_EQ(DiasIntervalo(0, 100000), 65535);
}
