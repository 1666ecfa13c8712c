// The toolkit's Spanish texts: the table's shape, rows that must read exactly as users know
// them, and what the installed translators make of Qt's and the grid's own texts.

#include "hosts/desktop/src/UResourceDevExpress.h"
#include "platform/grid/view/BandedGridView.h"

#include "support/QtApp.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace desktop;

namespace {

OSTRIVO_QT_TEST_APP();

// "%s", "%d", "%0:s", "%%"... in the order the text holds them.
std::vector<std::string> placeholders(const std::string &text)
{
    // Example: "%s (%d%%)" gives "%s", "%d", "%%". Comparing two such lists therefore checks the
    // order as well as the number of placeholders.
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // j skips index, width and precision characters: in "%0:s" it moves over "0:" and stops at
        // "s". The cast is needed because bytes of accented UTF-8 letters can be negative as char,
        // which isdigit does not accept.
        size_t j = i + 1;
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ':'
                                   || text[j] == '-' || text[j] == '.'))
            ++j;
        // A percent sign that leads to none of these letters is plain text: "50% of" stops at the
        // space and a final "%" runs out of text, so neither is recorded.
        if (j < text.size() && std::string("sdfgxnmpu%").find(text[j]) != std::string::npos) {
            found.push_back(text.substr(i, j - i + 1));
            // Continues after the placeholder. Without this, the second sign of "%%d" would start
            // another one and add a false "%d".
            i = j;
        }
    }
    return found;
}

// Counts bytes, which is exact for an ASCII character such as the line break, since UTF-8 never
// uses ASCII bytes inside a longer character.
size_t count(const std::string &text, char c)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// The totals are exact, so adding, removing or merging a row means updating them. Rows and
// distinct defaults differ because defaults repeat: 1312 - 1191 = 121 repeats. The 12 empty rows
// share one default and make up 11 of these, which leaves 110 repeats among the non-empty rows.
TEST(SpanishTextTable, HasEveryRowOfTheToolkit)
{
    const auto rows = TabelaResourceDevExpress();
    std::set<std::string> defaults;
    int equal = 0;
    int empty = 0;
    for (const TTextoRecurso &r : rows) {
        const std::string padrao = r.Padrao;
        defaults.insert(padrao);
        if (padrao.empty()) {
            ++empty;
            EXPECT_STREQ(r.Espanhol, "") << "a row on an empty resource string stays empty";
        } else if (padrao == r.Espanhol) {
            // Counts rows, not distinct texts, so a default that repeats and stays untranslated is
            // counted each time.
            ++equal;
        }
    }
    EXPECT_EQ(rows.size(), 1312u);
    EXPECT_EQ(defaults.size(), 1191u);
    EXPECT_EQ(equal, 123) << "non-empty rows whose Spanish text is the default itself";
    EXPECT_EQ(empty, 12);
    // The table opens and closes in the toolkit's order.
    EXPECT_STREQ(rows.front().Padrao, "<No data to display>");
    EXPECT_STREQ(rows.back().Padrao, "Invalid Date");
}

TEST(SpanishTextTable, EveryRowKeepsPlaceholdersAndLineBreaks)
{
    int withPlaceholders = 0;
    int withBreaks = 0;
    for (const TTextoRecurso &r : TabelaResourceDevExpress()) {
        const std::string padrao = r.Padrao;
        const std::string espanhol = r.Espanhol;
        // Order matters because arguments are matched to plain placeholders by position: a
        // translation that swapped "%s" and "%d" would format the wrong values.
        EXPECT_EQ(placeholders(espanhol), placeholders(padrao)) << padrao;
        EXPECT_EQ(count(espanhol, '\n'), count(padrao, '\n')) << padrao;
        EXPECT_EQ(espanhol.empty(), padrao.empty()) << padrao;
        withPlaceholders += placeholders(padrao).empty() ? 0 : 1;
        withBreaks += count(padrao, '\n') ? 1 : 0;
    }
    // The check above must have had something to check.
    EXPECT_GT(withPlaceholders, 40);
    // Both minimums guard against an empty table or a scan that finds nothing, where the
    // comparisons in the loop would pass without proving anything.
    EXPECT_GT(withBreaks, 15);
}

TEST(SpanishTextTable, TellingRowsReadExactly)
{
    const struct
    {
        const char *padrao;
        const char *espanhol;
    } cases[] = {
        {"<No data to display>", "<No hay datos para mostrar>"},
        {"Yesterday", "Ayer"},
        {"Today", "Hoy"},
        {"Tomorrow", "Mañana"},
        {"Last 30 days", "Últimos 30 días"},
        {"Next 30 days", "Próximos 30 días"},
        {"&Yes", "&Si"},
        {"&No", "&No"},
        {"Yes To &All", "Si para &Todos"},
        {"&Default...", "&Padrón..."},
        {"P&roperties...", "P&ropriedades..."},
        {"Drag a column header here to group by that column",
         "Arrastre un encabezado de la columna aqui para agrupar por esa columna"},
        {"Filter builder", "Constructor del filtro"},
        {"Custom Filter", "Personalizar Filtro"},
        {"Print Preview", "Visualización de Impresión"},
        {"There are no pages to display", "No hay páginas para exhibir"},
        {"Page numbers out of range (%d - %d)", "Números de página fuera del rango (%d - %d)"},
        {"Footer", "Rodapié"},
        {"Find", "Localizar"},
        {"Summary", "Sumário"},
        // A line break kept in its place.
        {"Printer is currently printing.\nPlease wait.",
         "La impresora está imprimiendo.\nPor favor, espere."},
    };
    // Each case is checked against every table row with that default and then through the lookup.
    // A default whose rows carry different Spanish texts cannot be listed here, since one of its
    // rows would fail.
    for (const auto &c : cases) {
        bool inTable = false;
        for (const TTextoRecurso &r : TabelaResourceDevExpress()) {
            if (std::string(r.Padrao) == c.padrao) {
                inTable = true;
                EXPECT_STREQ(r.Espanhol, c.espanhol) << c.padrao;
            }
        }
        // Needed besides the lookup check, which returns an unknown text unchanged: "&No" would
        // still pass there if its row were gone.
        EXPECT_TRUE(inTable) << c.padrao;
        EXPECT_EQ(TextoEspanhol(QString::fromUtf8(c.padrao)), QString::fromUtf8(c.espanhol));
    }
}

// Row order is part of the table's meaning: moving rows that share a default can change the text
// the lookup returns.
TEST(SpanishTextTable, LaterRowOnTheSameDefaultWinsTheLookup)
{
    // "Clear" is a colour name first and the date editor's button last.
    EXPECT_EQ(TextoEspanhol(QStringLiteral("Clear")), QStringLiteral("Limpiar"));
}

class InstalledSpanishTexts : public ::testing::Test
{
protected:
    // Runs once, before the first test of this fixture, so the widgets these tests create are
    // built with the Spanish texts already installed.
    static void SetUpTestSuite() { SetaResourceDevExpress(); }
};

TEST_F(InstalledSpanishTexts, MessageBoxYesAndNoButtons)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    // button() gives null for a button the box does not have, so this must hold before the texts
    // are read.
    ASSERT_NE(box.button(QMessageBox::Yes), nullptr);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Si"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&No"));
}

TEST_F(InstalledSpanishTexts, EmptyGroupByBoxOfTheGrid)
{
    platform::grid::BandedGridView grid;
    auto *box = grid.findChild<QWidget *>(QStringLiteral("groupByBox"));
    ASSERT_NE(box, nullptr);
    QStringList texts;
    // Gathers every label at any depth, so the check does not depend on the box's layout, and a
    // failure prints all the texts found.
    for (const QLabel *label : box->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Arrastre un encabezado de la columna aqui para agrupar por esa columna")))
        << texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(InstalledSpanishTexts, TextsNotInTheTableKeepTheirDefault)
{
    EXPECT_EQ(TextoEspanhol(QStringLiteral("Not in the table")), QStringLiteral("Not in the table"));
    // A text of the grid the table does not hold.
    const char *hint = "Click to change the order; right-click to ungroup";
    // translate returns the source text when no translator answers, so an unlisted text must be
    // left unanswered rather than turned into an empty string.
    EXPECT_EQ(QCoreApplication::translate("platform::grid::BandedGridView", hint),
              QString::fromUtf8(hint));
    // The opposite case, under a context of Qt's own: a text that is in the table does come back
    // in Spanish.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Si"));
}

} // namespace
