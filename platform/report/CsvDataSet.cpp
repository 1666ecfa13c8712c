#include "platform/report/CsvDataSet.h"

#include <stdexcept>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QTextStream>

namespace rpt {

namespace {

QStringList splitCsvLine(const QString &line, QChar sep)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    cur += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == sep) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

Value typed(const QString &cell)
{
    if (cell.isEmpty())
        return {};
    bool ok = false;
    const qint64 i = cell.toLongLong(&ok);
    if (ok)
        return i;
    const double d = cell.toDouble(&ok);
    if (ok)
        return d;
    // Only text shaped like yyyy-mm-dd can be a date: skip the costly parse for the rest.
    if (cell.size() < 10 || cell[4] != u'-' || cell[7] != u'-' || !cell[0].isDigit())
        return cell;
    QDateTime dt = QDateTime::fromString(cell, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(cell, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return dt;
    return cell;
}

} // namespace

std::shared_ptr<DataSet> csvDataSet(const QString &name, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read '%1': %2").arg(path, f.errorString()).toStdString());
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString header = in.readLine();
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    const QChar sep = header.contains(u';') ? u';' : u',';
    const QStringList fields = splitCsvLine(header, sep);
    auto rows = std::make_shared<std::vector<QStringList>>();
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty())
            rows->push_back(splitCsvLine(line, sep));
    }
    auto ds = std::make_shared<UserDataSet>(name, fields);
    auto pos = std::make_shared<size_t>(0);
    ds->onFirst = [pos] {
        *pos = 0;
    };
    ds->onNext = [pos] {
        ++*pos;
    };
    ds->onEof = [pos, rows] {
        return *pos >= rows->size();
    };
    ds->onValue = [pos, rows, fields](const QString &field) -> Value {
        const int i = int(fields.indexOf(field));
        const QStringList &row = (*rows)[*pos];
        return i >= 0 && i < row.size() ? typed(row[i]) : Value();
    };
    return ds;
}

} // namespace rpt
