// The error dialog's details grid: its statement runs on "BI" when the details are shown.

#include "framework/Forms/UErros.h"

#include "support/ClusterDb.h"
#include "support/QtApp.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace framework;

namespace {
OSTRIVO_QT_TEST_APP();
}

TEST(FormErroDetails, ToggleShowsAndHidesTheStatementsRows)
{
    // The definition must exist before the first click, since that click runs the statement.
    testsupport::registerClusterDefinition();
    TFormErro form(nullptr, QStringLiteral("t"), QStringLiteral("Erro"), QStringLiteral("t"),
                   QStringLiteral("ORA-02292"),
                   QStringLiteral("SELECT 'CFGUSUA' AS TABELA, 3 AS FILHOS UNION ALL "
                                  "SELECT 'CFGDIUS', 5"));
    form.show();
    // A form given a statement does not show the hint for missing details.
    EXPECT_NE(form.BDetalhe->toolTip(), QStringLiteral("No hay información a exhibir!"));

    // The first click expands the form and fills the grid with the union's two rows, so row index
    // 1 holds CFGDIUS.
    QTest::mouseClick(form.BDetalhe, Qt::LeftButton);
    EXPECT_TRUE(form.Exibindo);
    EXPECT_EQ(form.height(), TFormErro::kAlturaDetalhes);
    EXPECT_TRUE(form.DBGrid->isEnabled());
    ASSERT_EQ(form.DBGrid->model()->rowCount(), 2);
    EXPECT_EQ(form.DBGrid->model()->index(1, 0).data().toString(), QStringLiteral("CFGDIUS"));
    // Letter case of a column alias depends on the database, so the header is compared in upper
    // case.
    EXPECT_EQ(form.DBGrid->model()->headerData(1, Qt::Horizontal).toString().toUpper(),
              QStringLiteral("FILHOS"));

    // The second click restores the height and also drops the rows.
    QTest::mouseClick(form.BDetalhe, Qt::LeftButton);
    EXPECT_FALSE(form.Exibindo);
    EXPECT_EQ(form.height(), TFormErro::kAlturaNormal);
    EXPECT_FALSE(form.DBGrid->isEnabled());
    EXPECT_EQ(form.DBGrid->model()->rowCount(), 0);
}
