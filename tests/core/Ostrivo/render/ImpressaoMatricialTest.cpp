// Printing printed reports on a text printer without a database: the printer choice and the
// escape model of a run, and a dot-matrix job with the runner's accent translation.

#include "core/Ostrivo/render/UBIImpressaoMatricial.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace ostrivo;

namespace {

std::shared_ptr<const rpt::PreparedReport> bankReport()
{
    rpt::Report report(
        rpt::Layout::fromXml(reporttest::fixture(QStringLiteral("dotmatrix-bank.xml"))));
    report.dataSets().add(reporttest::bankRows(2));
    return report.prepare().report;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ImpressaoMatricial, PrinterChoiceAndEscapeModel)
{
    const QStringList instaladas {QStringLiteral("Epson-Caja"), QStringLiteral("Oficina"),
                                  QStringLiteral("PDF")};
    TBIFastReportConfig guardada;
    guardada.Printer = QStringLiteral("oficina");
    guardada.EscModel = 2;
    TBIFastReportConfig semModelo;
    semModelo.Printer = QStringLiteral("Desinstalada");
    semModelo.EscModel = 0;
    const struct
    {
        const char *name;
        QString tipoModelo;
        QString doTipo; // what the type's lookup answers
        const TBIFastReportConfig *config;
        QString impressora;
        int escModel;
    } cases[] = {
        {"the type's printer, installed spelling", QStringLiteral("Factura"),
         QStringLiteral("EPSON-CAJA"), &guardada, QStringLiteral("Epson-Caja"), 2},
        {"type printer not installed: stored", QStringLiteral("Factura"), QStringLiteral("Ausente"),
         &guardada, QStringLiteral("Oficina"), 2},
        {"type without printer: stored", QStringLiteral("Factura"), QString(), &guardada,
         QStringLiteral("Oficina"), 2},
        {"no type: stored", QString(), QStringLiteral("EPSON-CAJA"), &guardada,
         QStringLiteral("Oficina"), 2},
        {"stored not installed: current, model 0 read as 1", QString(), QString(), &semModelo,
         QStringLiteral("PDF"), 1},
        {"no stored configuration", QStringLiteral("  "), QStringLiteral("EPSON-CAJA"), nullptr,
         QStringLiteral("PDF"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        const TConfigImpressora r = CarregaConfigImpressora(
            c.tipoModelo, c.config, instaladas, QStringLiteral("PDF"), [&](const QString &tipo) {
                asked << tipo;
                return c.doTipo;
            });
        EXPECT_EQ(r.Impressora, c.impressora);
        EXPECT_EQ(r.EscModel, c.escModel);
        // The type's printer is looked up only for a report with a document type.
        EXPECT_EQ(asked.size(), c.tipoModelo.trimmed().isEmpty() ? 0 : 1);
    }
}

TEST(ImpressaoMatricial, PrintsWithTheChosenModelAndTheAccentTranslation)
{
    const auto report = bankReport();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lp0"));
    // Escape model 1: bold and underline codes, the bar and the ordinal sign as the printer's
    // own characters, accents dropped (Ñ kept), in Windows-1252.
    TConfigImpressora config;
    config.Impressora = QStringLiteral("EPSON");
    config.EscModel = 1;
    EXPECT_EQ(ImprimeMatricial(*report, config, rpt::TextPrinter::parse(file)), 1);
    EXPECT_EQ(readAll(file),
              QByteArray("\x1B"
                         "EBanco Sao \xB3 N\xF8\x1B"
                         "F\r\n"
                         "--------------------\r\n"
                         "001             \x1B-11,50\x1B-0\r\n"
                         "002            \x1B-1\xD1\x61ndu\x1B-0\r\n"
                         "\f\r\n"));
    // Escape model 0: plain text that keeps its accents.
    config.EscModel = 0;
    EXPECT_EQ(ImprimeMatricial(*report, config, rpt::TextPrinter::parse(file)), 1);
    EXPECT_TRUE(readAll(file).startsWith("Banco S\xE3o | N\xBA\r\n"));

    // Through the setting: the chosen printer's name reaches the spool command as one argument.
    const QString spooled = dir.filePath(QStringLiteral("spooled.prn"));
    qputenv("OSTRIVO_TEXT_PRINTER",
            QStringLiteral(R"(|/bin/sh -c 'echo "$0" > "$1"; cat >> "$1"' %p )").toUtf8()
                + spooled.toUtf8());
    config.Impressora = QStringLiteral("Caja 1; echo x");
    EXPECT_EQ(ImprimeMatricial(*report, config), 1);
    EXPECT_TRUE(readAll(spooled).startsWith("Caja 1; echo x\nBanco S\xE3o"))
        << readAll(spooled).toStdString();
    qunsetenv("OSTRIVO_TEXT_PRINTER");
    EXPECT_THROW(ImprimeMatricial(*report, config), rpt::ExportError);
}
