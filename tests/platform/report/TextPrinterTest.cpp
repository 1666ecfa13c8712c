// Raw printing of dot-matrix reports on a text printer: the job's bytes against a golden file,
// the same job through a spool command, the printer setting's forms, and every way a printer
// fails.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ReportFixtures.h"
#include "platform/report/Report.h"
#include "platform/report/export/TextPrinter.h"

using namespace rpt;

namespace {

// The bank-file fixture over rows of account and amount; four rows fill a page.
std::shared_ptr<const PreparedReport> bankReport(int rowCount)
{
    Report report(Layout::fromXml(reporttest::fixture(QStringLiteral("dotmatrix-bank.xml"))));
    report.dataSets().add(reporttest::bankRows(rowCount));
    return report.prepare().report;
}

// Bytes shown with escapes, so a failing comparison reads.
std::string shown(const QByteArray &bytes)
{
    std::string out;
    for (char c : bytes) {
        const auto u = uchar(c);
        if (u == '\n')
            out += "\\n\n";
        else if (u < 0x20 || u >= 0x7F)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0')).toStdString();
        else
            out += c;
    }
    return out;
}

// Compares with fixtures/<name> byte for byte; UPDATE_GOLDEN=1 rewrites the file instead.
void expectGoldenBytes(const QString &name, const QByteArray &actual)
{
    const QString path = reporttest::fixturePath(name);
    if (qEnvironmentVariableIsSet("UPDATE_GOLDEN")) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        return;
    }
    const QByteArray golden = reporttest::readFile(path);
    EXPECT_EQ(shown(actual), shown(golden))
        << "golden " << name.toStdString() << " (UPDATE_GOLDEN=1 rewrites it)";
}

DotMatrixPrintSettings condensedEightLines()
{
    DotMatrixPrintSettings s;
    s.exporter.escapeModel = 1;
    s.condensed = true;
    s.linesPerInch = 8;
    return s;
}

QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ExportError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(TextPrinter, JobOnAFileMatchesTheGoldenBytesAndASpoolCommandGetsTheSame)
{
    // Six rows: two pages, each ending in a page-end line; condensed print and 8 lines an
    // inch set before the job and undone after it, bold and underline in escape model 1.
    const auto report = bankReport(6);
    ASSERT_EQ(report->pages.size(), 2u);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lp0"));
    EXPECT_EQ(printDotMatrix(*report, TextPrinter::parse(file), condensedEightLines()), 2);
    const QByteArray printed = reporttest::readFile(file);
    expectGoldenBytes(QStringLiteral("dotmatrix-job.prn"), printed);
    EXPECT_TRUE(printed.startsWith("\x0F\x1B"
                                   "0\x1B"
                                   "EBanco S\xE3o"))
        << shown(printed);
    EXPECT_TRUE(printed.endsWith("\f\r\n\x12\x1B"
                                 "2"))
        << shown(printed);
    EXPECT_EQ(printed.count("\f\r\n"), 2);

    // The same job fed to a command on its standard input, run without a shell in between.
    const QString spooled = dir.filePath(QStringLiteral("spooled.prn"));
    const TextPrinter spool
        = TextPrinter::parse(QStringLiteral("|/bin/sh -c 'cat > \"$0\"' '%1'").arg(spooled));
    ASSERT_EQ(spool.kind(), TextPrinter::Kind::Command);
    EXPECT_EQ(printDotMatrix(*report, spool, condensedEightLines()), 2);
    EXPECT_EQ(shown(reporttest::readFile(spooled)), shown(printed));

    // A second print replaces the file, and only the chosen page goes out.
    EXPECT_EQ(printDotMatrix(*report, TextPrinter::parse(file), condensedEightLines(), "2"), 1);
    const QByteArray second = reporttest::readFile(file);
    EXPECT_EQ(second.count("\f\r\n"), 1);
    EXPECT_TRUE(second.contains("006")) << shown(second);
    EXPECT_FALSE(second.contains("001")) << shown(second);
}

TEST(TextPrinter, PlainTextModelSendsTheExportAloneAndNoPagesSendNothing)
{
    const auto report = bankReport(2);
    DotMatrixPrintSettings plain = condensedEightLines();
    plain.exporter.escapeModel = 0;
    const QByteArray job = dotMatrixPrintJob(*report, plain);
    EXPECT_EQ(shown(job),
              shown("Banco S\xE3o | N\xBA\r\n"
                    "--------------------\r\n"
                    "001             1,50\r\n"
                    "002            \xD1\x61nd\xFA\r\n"
                    "\f\r\n"));
    // Other line spacings go as ESC 3 n (n/216 inch).
    DotMatrixPrintSettings five;
    five.exporter.escapeModel = 1;
    five.linesPerInch = 5;
    EXPECT_TRUE(dotMatrixPrintJob(*report, five)
                    .startsWith("\x1B"
                                "3\x2B"));
    // An empty report: nothing reaches the printer, not even set-up codes.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.prn"));
    EXPECT_EQ(printDotMatrix(*bankReport(0), TextPrinter::parse(file), condensedEightLines()), 0);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(TextPrinter, SettingFormsAndPrinterNamesStayOneArgument)
{
    struct Case
    {
        const char *setting;
        const char *printerName;
        TextPrinter::Kind kind;
        QStringList expected; // the path, or the command's arguments
    };
    const Case cases[] = {
        {"/dev/usb/lp0", "", TextPrinter::Kind::Device, {QStringLiteral("/dev/usb/lp0")}},
        {" /srv/spool/caja 1.prn ",
         "",
         TextPrinter::Kind::Device,
         {QStringLiteral("/srv/spool/caja 1.prn")}},
        {"lp -d %p -o raw",
         "Caja 1; rm -rf ~ $(reboot)",
         TextPrinter::Kind::Command,
         {QStringLiteral("lp"), QStringLiteral("-d"), QStringLiteral("Caja 1; rm -rf ~ $(reboot)"),
          QStringLiteral("-o"), QStringLiteral("raw")}},
        {"lp -d 'Sala de ventas' -t \"a \\\"b\\\"\" x\\ y",
         "",
         TextPrinter::Kind::Command,
         {QStringLiteral("lp"), QStringLiteral("-d"), QStringLiteral("Sala de ventas"),
          QStringLiteral("-t"), QStringLiteral("a \"b\""), QStringLiteral("x y")}},
        {"|/usr/bin/lp -o raw -d %p",
         "EPSON",
         TextPrinter::Kind::Command,
         {QStringLiteral("/usr/bin/lp"), QStringLiteral("-o"), QStringLiteral("raw"),
          QStringLiteral("-d"), QStringLiteral("EPSON")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        const TextPrinter p
            = TextPrinter::parse(QString::fromUtf8(c.setting), QString::fromUtf8(c.printerName));
        EXPECT_EQ(p.kind(), c.kind);
        if (c.kind == TextPrinter::Kind::Device)
            EXPECT_EQ(QStringList {p.path()}, c.expected);
        else
            EXPECT_EQ(p.command(), c.expected);
    }
    const struct
    {
        const char *setting;
        const char *message;
    } bad[] = {
        {"", "No text printer is set up: set OSTRIVO_TEXT_PRINTER"},
        {"   ", "No text printer is set up"},
        {"|", "names no program"},
        {"lp -d 'Caja 1 -o raw", "has an unclosed quote"},
        {"lp -d %p -o raw", "needs a printer name, and none was chosen"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.setting);
        EXPECT_TRUE(errorOf([&] {
                        TextPrinter::parse(QString::fromUtf8(b.setting));
                    }).contains(QString::fromUtf8(b.message)));
    }
    qunsetenv("OSTRIVO_TEXT_PRINTER");
    EXPECT_TRUE(errorOf([] {
                    TextPrinter::fromEnvironment();
                }).contains(QStringLiteral("OSTRIVO_TEXT_PRINTER")));
    qputenv("OSTRIVO_TEXT_PRINTER", "lp -d %p -o raw");
    EXPECT_EQ(TextPrinter::fromEnvironment(QStringLiteral("EPSON")).command().at(2),
              QStringLiteral("EPSON"));
    qunsetenv("OSTRIVO_TEXT_PRINTER");
}

TEST(TextPrinter, FailuresAreErrorsNamingThePrinter)
{
    const QByteArray job = dotMatrixPrintJob(*bankReport(1), condensedEightLines());
    QTemporaryDir dir;
    const QString missingDevice = QStringLiteral("/dev/ostrivo-test-no-such-lp");
    const struct
    {
        QString setting;
        QString message;
    } cases[] = {
        // A missing device is never created as a plain file.
        {missingDevice, missingDevice + QStringLiteral(" is not connected (no such device)")},
        {dir.path(), dir.path() + QStringLiteral(" is a folder")},
        {dir.filePath(QStringLiteral("no/such/folder.prn")), QStringLiteral("cannot be opened")},
        {QStringLiteral("ostrivo-no-such-spooler -o raw"),
         QStringLiteral("ostrivo-no-such-spooler -o raw could not be started")},
        {QStringLiteral("false"), QStringLiteral("false failed with exit code 1")},
        {QStringLiteral("sh -c 'cat >/dev/null; echo out of paper >&2; exit 3'"),
         QStringLiteral("failed with exit code 3: out of paper")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        const QString message = errorOf([&] { TextPrinter::parse(c.setting).send(job); });
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missingDevice));
    // A spooler that hangs is stopped and reported.
    const QString hung
        = errorOf([&] { TextPrinter::parse(QStringLiteral("sleep 30")).send(job, 300); });
    EXPECT_TRUE(hung.contains(QStringLiteral("sleep 30 did not finish within 0.3 s")))
        << hung.toStdString();
}
