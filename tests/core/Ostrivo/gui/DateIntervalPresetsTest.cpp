// The ready-made periods of the date-interval drop-down against a fixed clock: week, month and
// year boundaries, leap years, and nothing posted before OK.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "core/Ostrivo/gui/filters/UBIFiltroDateIntervalContainer.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "platform/rtl/DateTimeUtils.h"

using namespace ostrivo::gui;
namespace rtl = platform::rtl;

namespace {

// A date as the double that the editors' dateTimeValue() gives back, so both ends of an interval
// can be compared exactly. The whole part is the day, which is why adding 0.75 below moves the
// clock without moving the date.
double d(int y, int m, int day)
{
    return rtl::EncodeDate(y, m, day);
}

// Searches by object name because the captions repeat: "Semana" occurs once under each of the
// three periods. findChildren descends into the submenus, so their entries are found from the top
// menu. An unknown name gives nullptr.
QAction *action(TBIFiltroDateIntervalContainer &c, const QString &name)
{
    for (QAction *a : c.popupMenuWizard->findChildren<QAction *>())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

} // namespace

TEST(DateIntervalPresets, MenuHasThreeItemsOfThreePeriods)
{
    TBIFiltroDateIntervalContainer c;
    EXPECT_EQ(c.btnWizard->menu(), c.popupMenuWizard);
    // Each top caption is followed at once by those of its submenu, so the flat list checks
    // nesting as well as order: three groups of one plus three captions make twelve.
    QStringList captions;
    for (QAction *item : c.popupMenuWizard->actions()) {
        captions << item->text();
        for (QAction *sub : item->menu()->actions())
            captions << sub->text();
    }
    EXPECT_EQ(captions,
              (QStringList {"en este(a)", "Semana", "Mes", "Año", "Último(a)", "Semana", "Mes",
                            "Año", "Próximo(a)", "Semana", "Mes", "Año"}));
}

TEST(DateIntervalPresets, EachEntryAgainstAFixedClock)
{
    // Weeks run from Sunday to Saturday, but a Sunday as today still belongs to the week that
    // ended the day before. The starts fit today minus its weekday number, counted from Monday 1
    // to Sunday 7: 12 - 3 = 9 and 16 - 7 = 9 June. The last and next weeks lie seven days either
    // side.
    const struct
    {
        double today;
        const char *entry;
        double start, end;
    } cases[] = {
        {d(2024, 6, 12), "popW_Neste_Semana", d(2024, 6, 9), d(2024, 6, 15)}, // Wednesday
        {d(2024, 6, 16), "popW_Neste_Semana", d(2024, 6, 9), d(2024, 6, 15)}, // Sunday
        {d(2024, 6, 15), "popW_Neste_Semana", d(2024, 6, 9), d(2024, 6, 15)}, // Saturday
        {d(2024, 6, 12), "popW_Ultimo_Semana", d(2024, 6, 2), d(2024, 6, 8)},
        {d(2024, 12, 31), "popW_Proximo_Semana", d(2025, 1, 5), d(2025, 1, 11)},
        {d(2024, 3, 1), "popW_Neste_Semana", d(2024, 2, 25), d(2024, 3, 2)},
        {d(2024, 6, 12), "popW_Neste_Mes", d(2024, 6, 1), d(2024, 6, 30)},
        {d(2024, 3, 31), "popW_Ultimo_Mes", d(2024, 2, 1), d(2024, 2, 29)},
        {d(2023, 3, 31), "popW_Ultimo_Mes", d(2023, 2, 1), d(2023, 2, 28)},
        {d(2024, 1, 31), "popW_Proximo_Mes", d(2024, 2, 1), d(2024, 2, 29)},
        {d(2024, 12, 15), "popW_Proximo_Mes", d(2025, 1, 1), d(2025, 1, 31)},
        {d(2024, 1, 10), "popW_Ultimo_Mes", d(2023, 12, 1), d(2023, 12, 31)},
        {d(2024, 2, 29), "popW_Neste_Ano", d(2024, 1, 1), d(2024, 12, 31)},
        {d(2024, 2, 29), "popW_Ultimo_Ano", d(2023, 1, 1), d(2023, 12, 31)},
        {d(2024, 2, 29), "popW_Proximo_Ano", d(2025, 1, 1), d(2025, 12, 31)},
    };
    for (const auto &c : cases) {
        // A new container for each row keeps the dates of one preset from passing as the result of
        // the next.
        TBIFiltroDateIntervalContainer popup;
        popup.Hoje = [&] {
            return c.today + 0.75;
        }; // the time of day plays no part
        QAction *a = action(popup, c.entry);
        // Stops the whole test, since a missing entry could not be triggered.
        ASSERT_TRUE(a) << c.entry;
        a->trigger();
        EXPECT_EQ(popup.edDataInicial->Value().dateTimeValue(), c.start)
            << c.entry << " "
            << rtl::DateToStr(c.today, rtl::FormatSettings::defaults()).toStdString();
        EXPECT_EQ(popup.edDataFinal->Value().dateTimeValue(), c.end)
            << c.entry << " "
            << rtl::DateToStr(c.today, rtl::FormatSettings::defaults()).toStdString();
    }
}

TEST(DateIntervalPresets, APresetIsPostedOnlyByOk)
{
    TBIFiltroDateIntervalContainer popup;
    // The 31st has no counterpart in February, so the preset must clip to the month's real end, 29
    // in 2024.
    popup.Hoje = [] {
        return d(2024, 3, 31);
    };
    // The loaded value has a start and no end, so the end seen in the accepted text can come from
    // the preset alone.
    popup.LoadValues(QStringLiteral("<1:05/06/2024/>"));
    QSignalSpy accepted(&popup, &TBIFiltroDateIntervalContainer::Accepted);
    QSignalSpy cancelled(&popup, &TBIFiltroDateIntervalContainer::Cancelled);

    action(popup, "popW_Ultimo_Mes")->trigger();
    EXPECT_TRUE(accepted.isEmpty());
    QTest::mouseClick(popup.btnCancel, Qt::LeftButton);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(accepted.isEmpty());

    // The same container is used again after Cancel, which must not keep a later OK from posting.
    action(popup, "popW_Ultimo_Mes")->trigger();
    QTest::mouseClick(popup.btnOK, Qt::LeftButton);
    ASSERT_EQ(accepted.size(), 1);
    // Tag 1 carries the start and tag 2 the end, each as day/month/year.
    EXPECT_EQ(accepted.front().front().toString(), "<1:01/02/2024/><2:29/02/2024/>");
}
