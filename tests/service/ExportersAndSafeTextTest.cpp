// The exporter factory, the output path rule and the safe form of error texts.

#include "ServiceTestHelpers.h"

#include "platform/report/PreparedReport.h"
#include "service/Factories/ReportExportFactory.h"
#include "service/Services/IReportExporter.h"

#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace service;

namespace {

// Exercises the export side of the report service at its edges, without a database or a server:
// the choice of an exporter by format, the joining of folder and file name, an export that can't
// be written, and the removal of connection details from error texts. The tests share no state, so
// they can run in any order.
OSTRIVO_TEST_APP(QGuiApplication, "service_export_tests");

TEST(ReportExportFactory, AFormatOutsideTheThreeIsRefused)
{
    // The cast forces in a number that none of the three formats has, as an unchecked value from a
    // caller would.
    EXPECT_TRUE(servicetest::raises<framework::Exception>(
        [] { TReportExportFactory::CreateExporter(static_cast<TReportExportFormat>(7)); },
        QStringLiteral("Unsupported report format.")));
    for (auto format :
         {TReportExportFormat::rfPDF, TReportExportFormat::rfHTML, TReportExportFormat::rfCSV})
        EXPECT_NE(TReportExportFactory::CreateExporter(format), nullptr);
}

TEST(ReportExportFactory, TheFileStaysInsideItsFolder)
{
    EXPECT_EQ(JuntarCaminhoArquivo(QStringLiteral("/out/pdf"), QStringLiteral("A1.pdf")),
              QStringLiteral("/out/pdf/A1.pdf"));
    EXPECT_EQ(JuntarCaminhoArquivo(QStringLiteral("/out/pdf/"), QStringLiteral("A1.pdf")),
              QStringLiteral("/out/pdf/A1.pdf"));
    // Both kinds of slash are refused, on each platform, and so are a null character inside the
    // name and an empty name, which would point at the folder itself.
    for (const QString &name : {QStringLiteral("../A1.pdf"), QStringLiteral(".."),
                                QStringLiteral("a/b.pdf"), QStringLiteral("a\\b.pdf"),
                                QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(JuntarCaminhoArquivo(QStringLiteral("/out"), name), framework::Exception);
    }
}

TEST(ReportExportFactory, AFailedExportLeavesNoFile)
{
    QTemporaryDir dir;
    rpt::PreparedReport report;
    for (auto format :
         {TReportExportFormat::rfPDF, TReportExportFormat::rfHTML, TReportExportFormat::rfCSV}) {
        // The folder does not exist: the export fails and writes nothing anywhere.
        EXPECT_ANY_THROW(TReportExportFactory::CreateExporter(format)->ExportReport(
            report, dir.filePath(QStringLiteral("missing")), QStringLiteral("A1.out")));
    }
    // AllEntries lists folders too, so an exporter that created "missing" before it failed would
    // be caught here.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(SafeErrorText, ConnectionDetailsAreTakenOut)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    // The first case loses everything after the connection's name; the others lose just the
    // address or the password. The last has nothing to hide and must come back unchanged.
    const Case cases[] = {
        {"Cannot connect to \"REMOTO3\": connection to server at \"10.1.2.3\", port 5432 failed: "
         "FATAL:  password authentication failed for user \"bi\"",
         "Cannot connect to \"REMOTO3\"."},
        {"Could not reach the account service: http://auth.internal:8080/ refused",
         "Could not reach the account service: <address> refused"},
        {"host=db.example password=s3cret dbname=bi", "host=db.example password=*** dbname=bi"},
        {"server 192.168.0.10:5432 is down", "server <address> is down"},
        {"ERROR:  relation \"no_such_table\" does not exist",
         "ERROR:  relation \"no_such_table\" does not exist"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SemDadosDeConexao(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

} // namespace
