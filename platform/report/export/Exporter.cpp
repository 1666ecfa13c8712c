#include "platform/report/export/Exporter.h"

#include <algorithm>
#include <set>

#include <QSaveFile>

namespace rpt {

PageSelection PageSelection::currentPage(int pageNumber)
{
    // A number outside the report selects nothing rather than everything.
    return PageSelection(QString::number(std::max(0, pageNumber)));
}

std::vector<int> PageSelection::resolve(int pageCount) const
{
    return parsePageSelection(m_ranges, pageCount);
}

std::vector<int> parsePageSelection(const QString &selection, int pageCount)
{
    std::set<int> pages;
    if (selection.trimmed().isEmpty()) {
        for (int i = 0; i < pageCount; ++i)
            pages.insert(i);
        return {pages.begin(), pages.end()};
    }
    for (const QString &part : selection.split(u',')) {
        const QString p = part.trimmed();
        bool ok1 = false, ok2 = false;
        int from, to;
        const qsizetype dash = p.indexOf(u'-');
        if (dash > 0) {
            from = p.left(dash).trimmed().toInt(&ok1);
            to = p.mid(dash + 1).trimmed().toInt(&ok2);
        } else {
            from = to = p.toInt(&ok1);
            ok2 = ok1;
        }
        if (!ok1 || !ok2)
            continue;
        for (int n = std::max(1, from); n <= std::min(to, pageCount); ++n)
            pages.insert(n - 1);
    }
    return {pages.begin(), pages.end()};
}

int Exporter::writeFile(const PreparedReport &report, const QString &path,
                        const PageSelection &pages) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    const int n = write(report, file, pages); // on a throw, QSaveFile discards the temporary
    if (!file.commit())
        throw ExportError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    return n;
}

void writeAll(QIODevice &out, const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size())
        throw ExportError(QStringLiteral("The export could not be written: %1")
                              .arg(out.errorString()));
}

} // namespace rpt
