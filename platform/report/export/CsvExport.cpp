#include "platform/report/export/CsvExport.h"

#include <algorithm>
#include <map>

#include <QIODevice>

#include "platform/rtl/Cp1252.h"

namespace rpt {

bool isPageFrameBand(const QString &bandClass)
{
    static const QStringList frame {QStringLiteral("PageHeader"), QStringLiteral("PageFooter"),
                                    QStringLiteral("ColumnHeader"),
                                    QStringLiteral("ColumnFooter"), QStringLiteral("Overlay")};
    return bandClass.isEmpty() || frame.contains(bandClass);
}

bool isDataBand(const QString &bandClass)
{
    return bandClass == u"MasterData" || bandClass == u"DetailData"
        || bandClass == u"SubdetailData";
}

std::vector<QStringList> CsvExporter::rows(const PreparedReport &report,
                                           const std::vector<int> &pages, bool dataOnly)
{
    struct Cell
    {
        int page;
        int32_t y, x;
        QString text;
    };
    // Band instances in the order they were first printed; one that splits over pages stays
    // one row.
    std::map<std::pair<QString, int>, size_t> index;
    std::vector<std::vector<Cell>> instances;
    for (int p : pages) {
        for (const Item &it : report.pages[size_t(p)].items) {
            if (it.kind != ItemKind::Text || it.source < 0)
                continue;
            const SourceObject &src = report.objects[size_t(it.source)];
            if (src.reprint || isPageFrameBand(src.bandClass)
                || (dataOnly && !isDataBand(src.bandClass)))
                continue;
            const auto key = std::make_pair(src.band, src.instance);
            auto [pos, added] = index.try_emplace(key, instances.size());
            if (added)
                instances.emplace_back();
            QStringList lines;
            for (const TextLine &l : it.lines)
                lines << l.text;
            instances[pos->second].push_back({p, it.y, it.x, lines.join(QStringLiteral("\r\n"))});
        }
    }
    std::vector<QStringList> out;
    out.reserve(instances.size());
    for (auto &cells : instances) {
        std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
            return std::tie(a.page, a.y, a.x) < std::tie(b.page, b.y, b.x);
        });
        QStringList row;
        for (const Cell &c : cells)
            row << c.text;
        out.push_back(std::move(row));
    }
    return out;
}

QString CsvExporter::cell(const QString &text) const
{
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        // Control characters would break the readers of the file; CR and LF stay, quoted.
        if ((c.unicode() < 0x20 && c != u'\r' && c != u'\n') || c.unicode() == 0x7F)
            continue;
        clean += c;
    }
    const bool quote = m_settings.forceQuotes || clean.contains(m_settings.separator)
        || clean.contains(u'"') || clean.contains(u'\r') || clean.contains(u'\n');
    if (!quote)
        return clean;
    clean.replace(u'"', QStringLiteral("\"\""));
    return u'"' + clean + u'"';
}

int CsvExporter::write(const PreparedReport &report, QIODevice &out,
                       const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    if (selected.empty())
        return 0;
    QString text;
    for (const QStringList &row : rows(report, selected, m_settings.dataOnly)) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString &c : row)
            cells << cell(c);
        text += cells.join(m_settings.separator);
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes;
    switch (m_settings.encoding) {
    case Encoding::Utf8Bom:
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case Encoding::Utf8:
        bytes = text.toUtf8();
        break;
    case Encoding::Windows1252:
        bytes = platform::rtl::toCp1252(text);
        break;
    }
    writeAll(out, bytes);
    return int(selected.size());
}

} // namespace rpt
