#include "platform/report/export/OfficeExport.h"

#include <list>
#include <map>

#include <QXmlStreamWriter>

#include <zip.h>

#include "platform/report/export/CsvExport.h"
#include "platform/report/export/SheetGrid.h"

namespace rpt {

namespace {

// An in-memory zip archive; "mimetype" must be the first entry and stored.
class ZipWriter
{
public:
    explicit ZipWriter(time_t mtime) : m_mtime(mtime)
    {
        zip_error_t error;
        zip_error_init(&error);
        m_source = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (m_source)
            m_zip = zip_open_from_source(m_source, ZIP_TRUNCATE, &error);
        if (!m_zip) {
            const QString message = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            if (m_source)
                zip_source_free(m_source);
            throw ExportError(
                QStringLiteral("The document archive could not be made: %1").arg(message));
        }
        zip_error_fini(&error);
        zip_source_keep(m_source); // read back after zip_close
    }
    ~ZipWriter()
    {
        if (m_zip)
            zip_discard(m_zip);
        zip_source_free(m_source);
    }
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    void add(const char *name, QByteArray data, bool stored = false)
    {
        m_data.push_back(std::move(data));
        const QByteArray &bytes = m_data.back();
        zip_source_t *src
            = zip_source_buffer(m_zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = src ? zip_file_add(m_zip, name, src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            fail(name);
        }
        if (zip_set_file_compression(m_zip, zip_uint64_t(index),
                                     stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0)
                != 0
            || zip_file_set_mtime(m_zip, zip_uint64_t(index), m_mtime, 0) != 0)
            fail(name);
    }

    QByteArray finish()
    {
        if (zip_close(m_zip) != 0)
            fail("the archive");
        m_zip = nullptr;
        zip_stat_t st;
        if (zip_source_stat(m_source, &st) != 0 || zip_source_open(m_source) != 0)
            throw ExportError(QStringLiteral("The document archive could not be read back"));
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_source_read(m_source, out.data(), st.size);
        zip_source_close(m_source);
        if (n != zip_int64_t(st.size))
            throw ExportError(QStringLiteral("The document archive could not be read back"));
        return out;
    }

private:
    [[noreturn]] void fail(const char *what)
    {
        throw ExportError(
            QStringLiteral("The document archive could not be written (%1): %2")
                .arg(QString::fromUtf8(what), QString::fromUtf8(zip_strerror(m_zip))));
    }

    time_t m_mtime;
    zip_source_t *m_source = nullptr;
    zip_t *m_zip = nullptr;
    std::list<QByteArray> m_data; // zip_source_buffer borrows until zip_close
};

QString inches(double units)
{
    return QString::number(units / 96.0, 'f', 4) + QStringLiteral("in");
}

const char *const officeNs[][2] = {
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"xlink", "http://www.w3.org/1999/xlink"},
};

void startDocument(QXmlStreamWriter &w, const char *root)
{
    w.writeStartDocument();
    w.writeStartElement(QString::fromLatin1(root));
    for (const auto &ns : officeNs)
        w.writeAttribute(QStringLiteral("xmlns:") + QString::fromLatin1(ns[0]),
                         QString::fromLatin1(ns[1]));
    w.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
}

void textProperties(QXmlStreamWriter &w, const TextStyle &s)
{
    w.writeEmptyElement(QStringLiteral("style:text-properties"));
    w.writeAttribute(QStringLiteral("fo:font-family"), s.family);
    w.writeAttribute(QStringLiteral("fo:font-size"),
                     QString::number(s.pointSize) + QStringLiteral("pt"));
    w.writeAttribute(QStringLiteral("fo:color"),
                     (s.color.isValid() ? s.color : QColor(Qt::black)).name());
    if (s.style & fontstyle::Bold)
        w.writeAttribute(QStringLiteral("fo:font-weight"), QStringLiteral("bold"));
    if (s.style & fontstyle::Italic)
        w.writeAttribute(QStringLiteral("fo:font-style"), QStringLiteral("italic"));
    if (s.style & fontstyle::Underline) {
        w.writeAttribute(QStringLiteral("style:text-underline-style"), QStringLiteral("solid"));
        w.writeAttribute(QStringLiteral("style:text-underline-width"), QStringLiteral("auto"));
    }
}

QString textAlign(HAlign h)
{
    static const char *names[] = {"start", "center", "end", "justify"};
    return QString::fromLatin1(names[int(h)]);
}

QString borderOf(const PreparedReport &r, int pen)
{
    const PenStyle &p = r.pens[size_t(pen)];
    static const char *styles[] = {"solid", "dashed", "dotted", "dashed", "double"};
    return QStringLiteral("%1 %2 %3")
        .arg(inches(fromStored(p.width)), QString::fromLatin1(styles[int(p.style)]),
             (p.color.isValid() ? p.color : QColor(Qt::black)).name());
}

// The pictures a document shows, each stored once under Pictures/ and named by its place in
// the report's image store, so the same report gives the same archive.
class PictureFiles
{
public:
    explicit PictureFiles(const PreparedReport &report) : m_report(report) { }

    // The archive path of image i; empty for bytes that are neither PNG nor JPEG (the build
    // stores only those).
    QString path(int image)
    {
        if (auto it = m_paths.find(image); it != m_paths.end())
            return it->second;
        const QByteArray &bytes = m_report.images[size_t(image)];
        QString path;
        if (bytes.startsWith("\x89PNG"))
            path = QStringLiteral("Pictures/image%1.png").arg(image + 1);
        else if (bytes.startsWith("\xFF\xD8"))
            path = QStringLiteral("Pictures/image%1.jpg").arg(image + 1);
        m_paths.emplace(image, path);
        return path;
    }

    // Path -> image index, for the archive and its manifest.
    std::map<QString, int> files() const
    {
        std::map<QString, int> out;
        for (const auto &[image, path] : m_paths) {
            if (!path.isEmpty())
                out.emplace(path, image);
        }
        return out;
    }

    static QString mediaType(const QString &path)
    {
        return path.endsWith(QStringLiteral(".png")) ? QStringLiteral("image/png")
                                                     : QStringLiteral("image/jpeg");
    }

    // The frame's draw:image: embedded, shown as the document loads.
    static void image(QXmlStreamWriter &w, const QString &path)
    {
        w.writeEmptyElement(QStringLiteral("draw:image"));
        w.writeAttribute(QStringLiteral("xlink:href"), path);
        w.writeAttribute(QStringLiteral("xlink:type"), QStringLiteral("simple"));
        w.writeAttribute(QStringLiteral("xlink:show"), QStringLiteral("embed"));
        w.writeAttribute(QStringLiteral("xlink:actuate"), QStringLiteral("onLoad"));
    }

private:
    const PreparedReport &m_report;
    std::map<int, QString> m_paths;
};

// ---- spreadsheet ----

class SpreadsheetContent
{
public:
    SpreadsheetContent(const PreparedReport &report, const SheetGrid &grid, bool background,
                       PictureFiles &pictures)
        : m_report(report), m_grid(grid), m_background(background), m_pictures(pictures)
    {
        // Pictures sit in the cell they start in, placed from the sheet's top left corner.
        double x = 0;
        for (double width : grid.columnWidths) {
            m_columnLeft.push_back(x);
            x += width;
        }
        m_columnLeft.push_back(x);
        double y = 0;
        for (const SheetRow &row : grid.rows) {
            m_rowTop.push_back(y);
            y += row.height;
        }
        m_rowTop.push_back(y);
        for (const SheetImage &image : grid.images)
            m_anchored[image.row][image.col].push_back(&image);
    }

    QByteArray xml()
    {
        // The styles precede the body but are collected while writing it: a dry run first.
        {
            QString scratch;
            QXmlStreamWriter dry(&scratch);
            table(dry);
        }
        QByteArray out;
        QXmlStreamWriter w(&out);
        startDocument(w, "office:document-content");
        w.writeStartElement(QStringLiteral("office:automatic-styles"));
        for (size_t i = 0; i < m_grid.columnWidths.size(); ++i) {
            w.writeStartElement(QStringLiteral("style:style"));
            w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("co%1").arg(i));
            w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-column"));
            w.writeEmptyElement(QStringLiteral("style:table-column-properties"));
            w.writeAttribute(QStringLiteral("style:column-width"), inches(m_grid.columnWidths[i]));
            w.writeEndElement();
        }
        for (const auto &[key, name] : m_rowStyles) {
            w.writeStartElement(QStringLiteral("style:style"));
            w.writeAttribute(QStringLiteral("style:name"), name);
            w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-row"));
            w.writeEmptyElement(QStringLiteral("style:table-row-properties"));
            w.writeAttribute(QStringLiteral("style:row-height"), inches(key.first / 100.0));
            w.writeAttribute(QStringLiteral("style:use-optimal-row-height"),
                             QStringLiteral("false"));
            if (key.second)
                w.writeAttribute(QStringLiteral("fo:break-before"), QStringLiteral("page"));
            w.writeEndElement();
        }
        for (const auto &[format, name] : m_dataStyles)
            dataStyle(w, format, name);
        for (const auto &[key, entry] : m_cellStyles)
            cellStyle(w, entry.first, entry.second);
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("office:body"));
        w.writeStartElement(QStringLiteral("office:spreadsheet"));
        table(w);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
        return out;
    }

private:
    void table(QXmlStreamWriter &w)
    {
        m_frames = 0; // the dry run counted them too
        w.writeStartElement(QStringLiteral("table:table"));
        w.writeAttribute(QStringLiteral("table:name"),
                         m_report.title.isEmpty() ? QStringLiteral("Report") : m_report.title);
        for (size_t i = 0; i < m_grid.columnWidths.size(); ++i) {
            w.writeEmptyElement(QStringLiteral("table:table-column"));
            w.writeAttribute(QStringLiteral("table:style-name"), QStringLiteral("co%1").arg(i));
        }
        if (m_grid.columnWidths.empty())
            w.writeEmptyElement(QStringLiteral("table:table-column"));
        for (size_t r = 0; r < m_grid.rows.size(); ++r) {
            const SheetRow &row = m_grid.rows[r];
            const auto anchoredHere = m_anchored.find(int(r));
            const std::map<int, std::vector<const SheetImage *>> none;
            const auto &frames = anchoredHere == m_anchored.end() ? none : anchoredHere->second;
            w.writeStartElement(QStringLiteral("table:table-row"));
            const std::pair<int, bool> key {int(row.height * 100 + 0.5), row.pageBreakBefore};
            auto [it, added] = m_rowStyles.try_emplace(key, QString());
            if (added)
                it->second = QStringLiteral("ro%1").arg(m_rowStyles.size() - 1);
            w.writeAttribute(QStringLiteral("table:style-name"), it->second);
            int col = 0;
            for (const SheetCell &c : row.cells) {
                emptyCells(w, col, c.col, frames);
                cell(w, c, frames);
                col = c.col + c.colSpan;
            }
            const int end = frames.empty() ? col : std::max(col, frames.rbegin()->first + 1);
            emptyCells(w, col, end, frames);
            if (row.cells.empty() && frames.empty())
                w.writeEmptyElement(QStringLiteral("table:table-cell"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    // Empty cells from column `from` up to `to`, repeated where no picture starts.
    void emptyCells(QXmlStreamWriter &w, int from, int to,
                    const std::map<int, std::vector<const SheetImage *>> &frames)
    {
        while (from < to) {
            const auto next = frames.lower_bound(from);
            if (next != frames.end() && next->first == from) {
                w.writeStartElement(QStringLiteral("table:table-cell"));
                pictureFrames(w, next->second);
                w.writeEndElement();
                ++from;
                continue;
            }
            const int stop = next != frames.end() ? std::min(to, next->first) : to;
            w.writeEmptyElement(QStringLiteral("table:table-cell"));
            if (stop - from > 1)
                w.writeAttribute(QStringLiteral("table:number-columns-repeated"),
                                 QString::number(stop - from));
            from = stop;
        }
    }

    const std::vector<const SheetImage *> *
    framesAt(const std::map<int, std::vector<const SheetImage *>> &frames, int col)
    {
        const auto it = frames.find(col);
        return it == frames.end() ? nullptr : &it->second;
    }

    void pictureFrames(QXmlStreamWriter &w, const std::vector<const SheetImage *> &images)
    {
        for (const SheetImage *image : images) {
            const QString path = m_pictures.path(image->image);
            if (path.isEmpty())
                continue;
            w.writeStartElement(QStringLiteral("draw:frame"));
            w.writeAttribute(QStringLiteral("draw:z-index"), QString::number(m_frames));
            w.writeAttribute(QStringLiteral("draw:name"),
                             QStringLiteral("Picture%1").arg(++m_frames));
            w.writeAttribute(QStringLiteral("svg:width"), inches(image->width));
            w.writeAttribute(QStringLiteral("svg:height"), inches(image->height));
            w.writeAttribute(QStringLiteral("svg:x"),
                             inches(m_columnLeft[size_t(image->col)] + image->dx));
            w.writeAttribute(QStringLiteral("svg:y"),
                             inches(m_rowTop[size_t(image->row)] + image->dy));
            PictureFiles::image(w, path);
            w.writeEndElement();
        }
    }

    void cell(QXmlStreamWriter &w, const SheetCell &c,
              const std::map<int, std::vector<const SheetImage *>> &frames)
    {
        const bool date = c.type() == SheetCell::Type::Date;
        const bool number = c.type() == SheetCell::Type::Number;
        QString dataStyle;
        if (number || date) {
            QString format = spreadsheetFormat(c.valueKind, c.valueFormat, c.value);
            if (date)
                format.prepend(u'D');
            auto [it, added] = m_dataStyles.try_emplace(format, QString());
            if (added)
                it->second = QStringLiteral("N%1").arg(m_dataStyles.size() - 1);
            dataStyle = it->second;
        }
        w.writeStartElement(QStringLiteral("table:table-cell"));
        w.writeAttribute(QStringLiteral("table:style-name"), cellStyleName(c, dataStyle));
        if (date) {
            w.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("date"));
            w.writeAttribute(QStringLiteral("office:date-value"),
                             c.value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        } else if (number) {
            w.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("float"));
            w.writeAttribute(QStringLiteral("office:value"),
                             QString::number(c.value.toDouble(), 'g', 17));
        } else {
            w.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
        }
        if (c.colSpan > 1)
            w.writeAttribute(QStringLiteral("table:number-columns-spanned"),
                             QString::number(c.colSpan));
        if (const auto *here = framesAt(frames, c.col))
            pictureFrames(w, *here);
        for (const QString &line : c.text.split(u'\n'))
            w.writeTextElement(QStringLiteral("text:p"), line);
        w.writeEndElement();
        for (int i = 1; i < c.colSpan; ++i) {
            if (const auto *here = framesAt(frames, c.col + i)) {
                w.writeStartElement(QStringLiteral("table:covered-table-cell"));
                pictureFrames(w, *here);
                w.writeEndElement();
            } else {
                w.writeEmptyElement(QStringLiteral("table:covered-table-cell"));
            }
        }
    }

    QString cellStyleName(const SheetCell &c, const QString &dataStyle)
    {
        const QString key = c.formatKey(dataStyle);
        auto [it, added] = m_cellStyles.try_emplace(key);
        if (added) {
            it->second.first = QStringLiteral("ce%1").arg(m_cellStyles.size() - 1);
            it->second.second = c;
            it->second.second.text = dataStyle; // the data style travels in the copy
        }
        return it->second.first;
    }

    void cellStyle(QXmlStreamWriter &w, const QString &name, const SheetCell &c)
    {
        w.writeStartElement(QStringLiteral("style:style"));
        w.writeAttribute(QStringLiteral("style:name"), name);
        w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-cell"));
        if (!c.text.isEmpty())
            w.writeAttribute(QStringLiteral("style:data-style-name"), c.text);
        w.writeEmptyElement(QStringLiteral("style:table-cell-properties"));
        static const char *v[] = {"top", "middle", "bottom"};
        w.writeAttribute(QStringLiteral("style:vertical-align"),
                         QString::fromLatin1(v[int(c.vAlign)]));
        if (m_background && c.fill.isValid() && c.fill.alpha() > 0)
            w.writeAttribute(QStringLiteral("fo:background-color"), c.fill.name());
        if (c.frameLines && c.pen >= 0) {
            const QString b = borderOf(m_report, c.pen);
            const std::pair<int, const char *> sides[] = {{framelines::Left, "fo:border-left"},
                                                          {framelines::Top, "fo:border-top"},
                                                          {framelines::Right, "fo:border-right"},
                                                          {framelines::Bottom, "fo:border-bottom"}};
            for (const auto &[bit, attr] : sides) {
                if (c.frameLines & bit)
                    w.writeAttribute(QString::fromLatin1(attr), b);
            }
        }
        w.writeEmptyElement(QStringLiteral("style:paragraph-properties"));
        w.writeAttribute(QStringLiteral("fo:text-align"), textAlign(c.hAlign));
        if (c.style >= 0)
            textProperties(w, m_report.textStyles[size_t(c.style)]);
        w.writeEndElement();
    }

    static void dataStyle(QXmlStreamWriter &w, const QString &format, const QString &name)
    {
        if (format.startsWith(u'D')) {
            w.writeStartElement(QStringLiteral("number:date-style"));
            w.writeAttribute(QStringLiteral("style:name"), name);
            const bool hasDate = format.contains(u'y', Qt::CaseInsensitive)
                || format.contains(QStringLiteral("dd"), Qt::CaseInsensitive);
            const bool hasTime = format.contains(u'h', Qt::CaseInsensitive);
            auto part = [&](const char *element, bool isLong) {
                w.writeEmptyElement(QStringLiteral("number:") + QString::fromLatin1(element));
                if (isLong)
                    w.writeAttribute(QStringLiteral("number:style"), QStringLiteral("long"));
            };
            auto sep = [&](const char *text) {
                w.writeTextElement(QStringLiteral("number:text"), QString::fromLatin1(text));
            };
            if (hasDate || !hasTime) {
                part("day", true);
                sep("/");
                part("month", true);
                sep("/");
                part("year", true);
            }
            if (hasTime) {
                if (hasDate || !hasTime)
                    sep(" ");
                part("hours", true);
                sep(":");
                part("minutes", true);
                sep(":");
                part("seconds", true);
            }
            w.writeEndElement();
            return;
        }
        w.writeStartElement(QStringLiteral("number:number-style"));
        w.writeAttribute(QStringLiteral("style:name"), name);
        w.writeEmptyElement(QStringLiteral("number:number"));
        const qsizetype dot = format.indexOf(u'.');
        const qsizetype decimals = dot < 0 ? 0 : format.size() - dot - 1;
        if (!format.isEmpty())
            w.writeAttribute(QStringLiteral("number:decimal-places"), QString::number(decimals));
        w.writeAttribute(QStringLiteral("number:min-integer-digits"), QStringLiteral("1"));
        if (format.contains(u','))
            w.writeAttribute(QStringLiteral("number:grouping"), QStringLiteral("true"));
        w.writeEndElement();
    }

    const PreparedReport &m_report;
    const SheetGrid &m_grid;
    bool m_background;
    PictureFiles &m_pictures;
    std::vector<double> m_columnLeft, m_rowTop; // units from the sheet's top left
    std::map<int, std::map<int, std::vector<const SheetImage *>>> m_anchored; // row, col
    int m_frames = 0;
    std::map<std::pair<int, bool>, QString> m_rowStyles;
    std::map<QString, QString> m_dataStyles;
    std::map<QString, std::pair<QString, SheetCell>> m_cellStyles;
};

// ---- text document ----

class TextContent
{
public:
    TextContent(const PreparedReport &report, const std::vector<int> &pages,
                const OdfExporter::Settings &settings, PictureFiles &pictures)
        : m_report(report), m_pages(pages), m_settings(settings), m_pictures(pictures)
    {
    }

    QByteArray xml()
    {
        QByteArray out;
        QXmlStreamWriter w(&out);
        startDocument(w, "office:document-content");
        w.writeStartElement(QStringLiteral("office:automatic-styles"));
        // One graphic style for text frames (no border, no padding, text runs through).
        w.writeStartElement(QStringLiteral("style:style"));
        w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("fr"));
        w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("graphic"));
        w.writeEmptyElement(QStringLiteral("style:graphic-properties"));
        w.writeAttribute(QStringLiteral("fo:padding"), QStringLiteral("0in"));
        w.writeAttribute(QStringLiteral("fo:border"), QStringLiteral("none"));
        w.writeAttribute(QStringLiteral("style:wrap"), QStringLiteral("run-through"));
        w.writeAttribute(QStringLiteral("draw:fill"), QStringLiteral("none"));
        w.writeAttribute(QStringLiteral("draw:stroke"), QStringLiteral("none"));
        w.writeEndElement();
        for (size_t i = 0; i < m_report.textStyles.size(); ++i) {
            for (int a = 0; a < 4; ++a) {
                w.writeStartElement(QStringLiteral("style:style"));
                w.writeAttribute(QStringLiteral("style:name"),
                                 QStringLiteral("P%1_%2").arg(i).arg(a));
                w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("paragraph"));
                w.writeEmptyElement(QStringLiteral("style:paragraph-properties"));
                w.writeAttribute(QStringLiteral("fo:text-align"), textAlign(HAlign(a)));
                w.writeAttribute(QStringLiteral("fo:margin"), QStringLiteral("0in"));
                textProperties(w, m_report.textStyles[i]);
                w.writeEndElement();
            }
        }
        for (size_t i = 0; i < m_report.pens.size(); ++i) {
            const PenStyle &p = m_report.pens[i];
            w.writeStartElement(QStringLiteral("style:style"));
            w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("g%1").arg(i));
            w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("graphic"));
            w.writeEmptyElement(QStringLiteral("style:graphic-properties"));
            w.writeAttribute(QStringLiteral("svg:stroke-width"), inches(fromStored(p.width)));
            w.writeAttribute(QStringLiteral("svg:stroke-color"),
                             (p.color.isValid() ? p.color : QColor(Qt::black)).name());
            w.writeAttribute(QStringLiteral("draw:stroke"), QStringLiteral("solid"));
            w.writeAttribute(QStringLiteral("style:wrap"), QStringLiteral("run-through"));
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("style:style"));
        w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Break"));
        w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("paragraph"));
        w.writeEmptyElement(QStringLiteral("style:paragraph-properties"));
        w.writeAttribute(QStringLiteral("fo:break-before"), QStringLiteral("page"));
        w.writeEndElement();
        w.writeEndElement(); // automatic-styles

        w.writeStartElement(QStringLiteral("office:body"));
        w.writeStartElement(QStringLiteral("office:text"));
        int pageNumber = 0;
        for (int index : m_pages) {
            ++pageNumber;
            int fillNumber = 0;
            for (const Item &it : m_report.pages[size_t(index)].items) {
                if (!keep(it))
                    continue;
                // A barcode keeps its human-readable text; shapes, bars and check marks have
                // no frame of their own here yet.
                if (it.kind == ItemKind::Text || it.kind == ItemKind::Bars)
                    text(w, it, pageNumber);
                else if (it.kind == ItemKind::Image)
                    picture(w, it, pageNumber);
                else if (it.kind == ItemKind::Line)
                    line(w, it.pen, pageNumber, it.x, it.y, it.x + it.w, it.y + it.h);
                else if (it.kind == ItemKind::Rect)
                    rect(w, it, pageNumber, fillNumber++);
            }
        }
        // Page-anchored frames need the pages to exist: one empty paragraph per page.
        for (int i = 0; i < std::max<int>(1, int(m_pages.size())); ++i) {
            w.writeEmptyElement(QStringLiteral("text:p"));
            if (i > 0)
                w.writeAttribute(QStringLiteral("text:style-name"), QStringLiteral("Break"));
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
        return out;
    }

private:
    bool keep(const Item &it) const
    {
        if (m_settings.pageHeadersFooters || it.source < 0)
            return true;
        const QString &band = m_report.objects[size_t(it.source)].bandClass;
        return band.isEmpty() || !isPageFrameBand(band);
    }

    void anchor(QXmlStreamWriter &w, int page)
    {
        w.writeAttribute(QStringLiteral("text:anchor-type"), QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("text:anchor-page-number"), QString::number(page));
    }

    // A page-anchored frame over the item's box.
    void startFrame(QXmlStreamWriter &w, const Item &it, int page)
    {
        w.writeStartElement(QStringLiteral("draw:frame"));
        w.writeAttribute(QStringLiteral("draw:style-name"), QStringLiteral("fr"));
        anchor(w, page);
        w.writeAttribute(QStringLiteral("svg:x"), inches(fromStored(it.x)));
        w.writeAttribute(QStringLiteral("svg:y"), inches(fromStored(it.y)));
        w.writeAttribute(QStringLiteral("svg:width"), inches(fromStored(it.w)));
        w.writeAttribute(QStringLiteral("svg:height"), inches(fromStored(it.h)));
    }

    void text(QXmlStreamWriter &w, const Item &it, int page)
    {
        if (it.lines.empty() && !m_settings.emptyLines)
            return;
        startFrame(w, it, page);
        w.writeStartElement(QStringLiteral("draw:text-box"));
        const QString style = QStringLiteral("P%1_%2").arg(it.style).arg(int(it.hAlign));
        for (const TextLine &l : it.lines) {
            w.writeStartElement(QStringLiteral("text:p"));
            w.writeAttribute(QStringLiteral("text:style-name"), style);
            w.writeCharacters(l.text);
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    }

    void picture(QXmlStreamWriter &w, const Item &it, int page)
    {
        if (it.image < 0 || it.w <= 0 || it.h <= 0)
            return;
        const QString path = m_pictures.path(it.image);
        if (path.isEmpty())
            return;
        startFrame(w, it, page);
        PictureFiles::image(w, path);
        w.writeEndElement();
    }

    void line(QXmlStreamWriter &w, int pen, int page, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2)
    {
        if (pen < 0)
            return;
        w.writeEmptyElement(QStringLiteral("draw:line"));
        w.writeAttribute(QStringLiteral("draw:style-name"), QStringLiteral("g%1").arg(pen));
        anchor(w, page);
        w.writeAttribute(QStringLiteral("svg:x1"), inches(fromStored(x1)));
        w.writeAttribute(QStringLiteral("svg:y1"), inches(fromStored(y1)));
        w.writeAttribute(QStringLiteral("svg:x2"), inches(fromStored(x2)));
        w.writeAttribute(QStringLiteral("svg:y2"), inches(fromStored(y2)));
    }

    void rect(QXmlStreamWriter &w, const Item &it, int page, int n)
    {
        if (m_settings.background && it.fill.isValid() && it.fill.alpha() > 0) {
            w.writeStartElement(QStringLiteral("draw:rect"));
            const QString name = QStringLiteral("fill%1_%2").arg(page).arg(n);
            m_fills.push_back({name, it.fill});
            w.writeAttribute(QStringLiteral("draw:style-name"), name);
            anchor(w, page);
            w.writeAttribute(QStringLiteral("svg:x"), inches(fromStored(it.x)));
            w.writeAttribute(QStringLiteral("svg:y"), inches(fromStored(it.y)));
            w.writeAttribute(QStringLiteral("svg:width"), inches(fromStored(it.w)));
            w.writeAttribute(QStringLiteral("svg:height"), inches(fromStored(it.h)));
            w.writeEndElement();
        }
        const int32_t l = it.x, t = it.y, r = it.x + it.w, b = it.y + it.h;
        if (it.frameLines & framelines::Left)
            line(w, it.pen, page, l, t, l, b);
        if (it.frameLines & framelines::Top)
            line(w, it.pen, page, l, t, r, t);
        if (it.frameLines & framelines::Right)
            line(w, it.pen, page, r, t, r, b);
        if (it.frameLines & framelines::Bottom)
            line(w, it.pen, page, l, b, r, b);
    }

public:
    // Fill styles are only known after the body: they go to styles.xml.
    std::vector<std::pair<QString, QColor>> m_fills;

private:
    const PreparedReport &m_report;
    const std::vector<int> &m_pages;
    const OdfExporter::Settings &m_settings;
    PictureFiles &m_pictures;
};

QByteArray stylesXml(double widthMm, double heightMm,
                     const std::vector<std::pair<QString, QColor>> &fills)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startDocument(w, "office:document-styles");
    w.writeStartElement(QStringLiteral("office:styles"));
    for (const auto &[name, color] : fills) {
        w.writeStartElement(QStringLiteral("style:style"));
        w.writeAttribute(QStringLiteral("style:name"), name);
        w.writeAttribute(QStringLiteral("style:family"), QStringLiteral("graphic"));
        w.writeEmptyElement(QStringLiteral("style:graphic-properties"));
        w.writeAttribute(QStringLiteral("draw:fill"), QStringLiteral("solid"));
        w.writeAttribute(QStringLiteral("draw:fill-color"), color.name());
        w.writeAttribute(QStringLiteral("draw:stroke"), QStringLiteral("none"));
        w.writeAttribute(QStringLiteral("style:wrap"), QStringLiteral("run-through"));
        w.writeAttribute(QStringLiteral("style:run-through"), QStringLiteral("background"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("office:automatic-styles"));
    w.writeStartElement(QStringLiteral("style:page-layout"));
    w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("pm1"));
    w.writeEmptyElement(QStringLiteral("style:page-layout-properties"));
    w.writeAttribute(QStringLiteral("fo:page-width"),
                     QString::number(widthMm, 'f', 2) + QStringLiteral("mm"));
    w.writeAttribute(QStringLiteral("fo:page-height"),
                     QString::number(heightMm, 'f', 2) + QStringLiteral("mm"));
    for (const char *m : {"fo:margin-top", "fo:margin-bottom", "fo:margin-left", "fo:margin-right"})
        w.writeAttribute(QString::fromLatin1(m), QStringLiteral("0mm"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("office:master-styles"));
    w.writeEmptyElement(QStringLiteral("style:master-page"));
    w.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Standard"));
    w.writeAttribute(QStringLiteral("style:page-layout-name"), QStringLiteral("pm1"));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray metaXml(const PreparedReport &report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startDocument(w, "office:document-meta");
    w.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    w.writeStartElement(QStringLiteral("office:meta"));
    if (!report.title.isEmpty())
        w.writeTextElement(QStringLiteral("http://purl.org/dc/elements/1.1/"),
                           QStringLiteral("title"), report.title);
    if (report.created.isValid())
        w.writeTextElement(QStringLiteral("meta:creation-date"),
                           report.created.toUTC().toString(Qt::ISODate));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray manifestXml(const QString &mime, const std::map<QString, int> &pictures)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("manifest:manifest"));
    w.writeAttribute(QStringLiteral("xmlns:manifest"),
                     QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"));
    w.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
    const std::pair<const char *, QString> entries[] = {{"/", mime},
                                                        {"content.xml", QStringLiteral("text/xml")},
                                                        {"styles.xml", QStringLiteral("text/xml")},
                                                        {"meta.xml", QStringLiteral("text/xml")}};
    for (const auto &[path, type] : entries) {
        w.writeEmptyElement(QStringLiteral("manifest:file-entry"));
        w.writeAttribute(QStringLiteral("manifest:full-path"), QString::fromLatin1(path));
        if (qstrcmp(path, "/") == 0)
            w.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
        w.writeAttribute(QStringLiteral("manifest:media-type"), type);
    }
    for (const auto &[path, image] : pictures) {
        w.writeEmptyElement(QStringLiteral("manifest:file-entry"));
        w.writeAttribute(QStringLiteral("manifest:full-path"), path);
        w.writeAttribute(QStringLiteral("manifest:media-type"), PictureFiles::mediaType(path));
    }
    w.writeEndDocument();
    return out;
}

} // namespace

int OdfExporter::write(const PreparedReport &report, QIODevice &out,
                       const PageSelection &pages) const
{
    const std::vector<int> selected = pages.resolve(int(report.pages.size()));
    const bool sheet = m_kind == Kind::Spreadsheet;
    const QString mime = sheet ? QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")
                               : QStringLiteral("application/vnd.oasis.opendocument.text");
    QByteArray content;
    std::vector<std::pair<QString, QColor>> fills;
    PictureFiles pictures(report);
    if (sheet) {
        const SheetGrid grid = SheetGrid::build(
            report, selected, {true, m_settings.emptyLines, m_settings.pageHeadersFooters, true});
        content = SpreadsheetContent(report, grid, m_settings.background, pictures).xml();
    } else {
        TextContent text(report, selected, m_settings, pictures);
        content = text.xml();
        fills = std::move(text.m_fills);
    }
    const PreparedPage *first = selected.empty() ? nullptr : &report.pages[size_t(selected[0])];
    const QByteArray styles
        = stylesXml(first ? first->paperWidthMm : report.firstPaperWidthMm,
                    first ? first->paperHeightMm : report.firstPaperHeightMm, fills);

    const QDateTime created
        = report.created.isValid() ? report.created : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    ZipWriter zip(time_t(created.toSecsSinceEpoch()));
    zip.add("mimetype", mime.toLatin1(), true);
    zip.add("content.xml", content);
    zip.add("styles.xml", styles);
    zip.add("meta.xml", metaXml(report));
    // Pictures are compressed already: stored as they are.
    const std::map<QString, int> pictureFiles = pictures.files();
    for (const auto &[path, image] : pictureFiles)
        zip.add(path.toUtf8().constData(), report.images[size_t(image)], true);
    zip.add("META-INF/manifest.xml", manifestXml(mime, pictureFiles));
    writeAll(out, zip.finish());
    return int(selected.size());
}

} // namespace rpt
