// The headless runner's pure rules, in a binary that links the runner's library alone.

#include "core/Ostrivo/render/UBIFastReportBase.h"

#include <gtest/gtest.h>

#include <QFile>

using ostrivo::TFBIFastReportBase;

TEST(FastReportBase, QueryComponentNames)
{
    EXPECT_EQ(TFBIFastReportBase::NomeComponenteQuery(QStringLiteral("Vendas por mes")),
              QStringLiteral("ODS_Vendas_por_mes"));
    EXPECT_EQ(TFBIFastReportBase::NomeComponenteQuery(QStringLiteral("Año")), QString());
    EXPECT_EQ(TFBIFastReportBase::NomeComponenteQuery(QStringLiteral("a-b")), QString());
}

TEST(FastReportBase, QuotedTextsDoubleTheirQuotes)
{
    EXPECT_EQ(TFBIFastReportBase::Quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(TFBIFastReportBase::Quoted(QString()), QStringLiteral("''"));
}

// The report service runs reports on machines without a display: nothing of the runner's
// library may bring Qt Widgets along.
TEST(FastReportBase, TheRunnerDoesNotLinkQtWidgets)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Gui"));
    EXPECT_FALSE(mapped.contains("libQt6Widgets"));
}
