// rpt-dump: runs a layout over CSV-backed data sets and writes the display-list dump or an
// export in any registered format.
//   rpt-dump layout.xml [--data Name=file.csv]... [--var Name=value]... [--out dump|<format>]
//            [-o file] [--pages 1,3-5]
// CSV as read by rpt::csvDataSet.

#include <cstdio>
#include <memory>

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include "platform/report/CsvDataSet.h"
#include "platform/report/DataSet.h"
#include "platform/report/Report.h"
#include "platform/report/export/Exporter.h"

namespace {

int usage()
{
    QStringList ids;
    for (const rpt::ExportFormat &f : rpt::exportFormats())
        ids << f.id;
    std::fprintf(stderr,
                 "usage: rpt-dump layout.xml [--data Name=file.csv]... [--var Name=value]...\n"
                 "                [--out dump|%s] [-o file] [--pages 1,3-5]\n"
                 "an export format needs -o\n",
                 qPrintable(ids.join(u'|')));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString layoutPath, out = QStringLiteral("dump"), outFile, pages;
    QList<std::pair<QString, QString>> data, vars;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&]() -> QString {
            return i + 1 < args.size() ? args[++i] : QString();
        };
        auto pair = [](const QString &s) {
            const qsizetype eq = s.indexOf(u'=');
            return std::pair<QString, QString>(s.left(eq), eq < 0 ? QString() : s.mid(eq + 1));
        };
        if (a == u"--data")
            data << pair(value());
        else if (a == u"--var")
            vars << pair(value());
        else if (a == u"--out")
            out = value();
        else if (a == u"-o")
            outFile = value();
        else if (a == u"--pages")
            pages = value();
        else if (a.startsWith(u'-'))
            return usage();
        else
            layoutPath = a;
    }
    const rpt::ExportFormat *format = out == u"dump" ? nullptr : rpt::findExportFormat(out);
    if (layoutPath.isEmpty() || (out != u"dump" && !format) || (format && outFile.isEmpty()))
        return usage();
    try {
        QFile f(layoutPath);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot read '%1': %2")
                                         .arg(layoutPath, f.errorString())
                                         .toStdString());
        QStringList warnings;
        rpt::Report report(rpt::Layout::fromXml(f.readAll(), &warnings));
        for (const auto &[name, path] : data)
            report.dataSets().add(rpt::csvDataSet(name, path));
        // Values from the command line are constants: never compiled as expressions.
        for (const auto &[name, value] : vars)
            report.variables().setConstant(name, value);
        const rpt::PrepareResult result = report.prepare();
        warnings << result.warnings;
        for (const QString &w : warnings)
            std::fprintf(stderr, "warning: %s\n", qPrintable(w));
        if (format) {
            const int n = format->factory()->writeFile(*result.report, outFile, pages);
            std::fprintf(stderr, "%d page(s) written to %s\n", n, qPrintable(outFile));
            return 0;
        }
        const QByteArray text = rpt::dump(*result.report).toUtf8();
        if (outFile.isEmpty()) {
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        } else {
            QFile o(outFile);
            if (!o.open(QIODevice::WriteOnly) || o.write(text) != text.size())
                throw std::runtime_error(
                    QStringLiteral("Cannot write '%1'").arg(outFile).toStdString());
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rpt-dump: %s\n", e.what());
        return 1;
    }
}
