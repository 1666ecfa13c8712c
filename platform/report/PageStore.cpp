// PageList and SourceList: the display list's pages, kept in memory or in an append-only file
// once they pass the memory limit, and the compact table of item sources.

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

#include <QDataStream>
#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "platform/report/PreparedReport.h"

namespace rpt {

namespace {

const QString kDirPrefix = QStringLiteral("ostrivo-rpt-");

// Directories of processes that died without cleaning up: ours by name and owner, with no
// process of that id left.
void removeStaleDirs()
{
    QDir tmp(QDir::tempPath());
    const auto entries = tmp.entryInfoList({kDirPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        if (e.ownerId() != getuid())
            continue;
        const QString rest = e.fileName().mid(kDirPrefix.size());
        bool ok = false;
        const qint64 pid = rest.section(u'-', 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == getpid())
            continue;
        if (kill(pid_t(pid), 0) == -1 && errno == ESRCH)
            QDir(e.absoluteFilePath()).removeRecursively();
    }
}

// The process's private directory (0700), removed at exit.
const QTemporaryDir &privateDir()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        removeStaleDirs();
        return std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kDirPrefix
                                               + QString::number(getpid())
                                               + QStringLiteral("-XXXXXX"));
    }();
    if (!dir->isValid())
        throw std::runtime_error(
            QStringLiteral("The report page store cannot create its directory: %1")
                .arg(dir->errorString())
                .toStdString());
    return *dir;
}

void writePage(QDataStream &out, const PreparedPage &p)
{
    out << p.paperWidthMm << p.paperHeightMm << qint32(p.orientation) << quint32(p.items.size());
    for (const Item &it : p.items) {
        out << qint32(it.kind) << it.x << it.y << it.w << it.h << qint32(it.style) << qint32(it.pen)
            << it.fill << qint32(it.frameLines) << qint32(it.hAlign) << qint32(it.vAlign)
            << qint32(it.rotation) << it.clipped << qint32(it.source) << it.value
            << qint32(it.valueKind) << it.valueFormat << qint32(it.shape) << it.curve
            << qint32(it.image) << qint32(it.mark) << quint32(it.bars.size());
        for (const Bar &b : it.bars)
            out << b.x << b.y << b.w << b.h;
        out << quint32(it.lines.size());
        for (const TextLine &l : it.lines)
            out << l.x << l.baseline << l.text << l.spacing;
    }
}

PreparedPage readPage(QDataStream &in)
{
    PreparedPage p;
    qint32 orientation = 0;
    quint32 count = 0;
    in >> p.paperWidthMm >> p.paperHeightMm >> orientation >> count;
    p.orientation = Orientation(orientation);
    p.items.resize(count);
    for (Item &it : p.items) {
        qint32 kind, style, pen, frame, h, v, rotation, source, valueKind, shape, image, mark;
        quint32 bars, lines;
        in >> kind >> it.x >> it.y >> it.w >> it.h >> style >> pen >> it.fill >> frame >> h >> v
            >> rotation >> it.clipped >> source >> it.value >> valueKind >> it.valueFormat >> shape
            >> it.curve >> image >> mark >> bars;
        it.bars.resize(bars);
        for (Bar &b : it.bars)
            in >> b.x >> b.y >> b.w >> b.h;
        in >> lines;
        it.shape = ShapeKind(shape);
        it.image = image;
        it.mark = CheckStyle(mark);
        it.valueKind = FormatKind(valueKind);
        it.kind = ItemKind(kind);
        it.style = style;
        it.pen = pen;
        it.frameLines = frame;
        it.hAlign = HAlign(h);
        it.vAlign = VAlign(v);
        it.rotation = rotation;
        it.source = source;
        it.lines.resize(lines);
        for (TextLine &l : it.lines)
            in >> l.x >> l.baseline >> l.text >> l.spacing;
    }
    return p;
}

// A rough size of a page in memory: enough to decide when to move pages out.
qint64 estimate(const PreparedPage &p)
{
    qint64 bytes = qint64(sizeof(PreparedPage)) + qint64(p.items.capacity() * sizeof(Item));
    for (const Item &it : p.items) {
        bytes += qint64(it.lines.capacity() * sizeof(TextLine) + it.bars.capacity() * sizeof(Bar));
        for (const TextLine &l : it.lines)
            bytes += 32 + 2 * l.text.size();
    }
    return bytes;
}

std::atomic<quint64> g_nextListId {1};

} // namespace

struct PageList::Store
{
    QTemporaryFile file;
    std::mutex mutex;
    std::vector<std::pair<qint64, qint64>> index; // per page: offset and length (-1 = in memory)
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::vector<TextLine>>>> patches;
};

PageList::PageList() : m_id(g_nextListId++) { }

PageList::~PageList() = default;

PageList::PageList(const PageList &other)
    : m_file(other.m_file), m_maxMemory(other.m_maxMemory), m_memory(other.m_memory),
      m_id(g_nextListId++)
{
    m_pages.reserve(other.m_pages.size());
    for (const auto &p : other.m_pages)
        m_pages.push_back(p ? std::make_unique<PreparedPage>(*p) : nullptr);
}

PageList &PageList::operator=(const PageList &other)
{
    if (this != &other) {
        PageList copy(other);
        m_pages = std::move(copy.m_pages);
        m_file = std::move(copy.m_file);
        m_maxMemory = copy.m_maxMemory;
        m_memory = copy.m_memory;
        m_id = g_nextListId++;
    }
    return *this;
}

const PreparedPage &PageList::at(std::size_t index) const
{
    if (index >= size())
        throw std::out_of_range("page index out of range");
    return (*this)[index];
}

const PreparedPage &PageList::operator[](std::size_t index) const
{
    if (const auto &p = m_pages[index])
        return *p;
    struct Slot
    {
        quint64 list = 0;
        std::size_t index = 0;
        std::shared_ptr<PreparedPage> page;
    };
    thread_local std::array<Slot, 8> ring;
    thread_local std::size_t next = 0;
    for (const Slot &s : ring) {
        if (s.list == m_id && s.index == index && s.page)
            return *s.page;
    }
    auto page = std::make_shared<PreparedPage>();
    {
        std::lock_guard lock(m_file->mutex);
        const auto [offset, length] = m_file->index[index];
        m_file->file.seek(offset);
        const QByteArray bytes = m_file->file.read(length);
        if (bytes.size() != length)
            throw std::runtime_error("The report page store could not read a page back");
        QDataStream in(bytes);
        *page = readPage(in);
        auto it = m_file->patches.find(index);
        if (it != m_file->patches.end()) {
            for (const auto &[item, lines] : it->second)
                page->items[item].lines = lines;
        }
    }
    Slot &slot = ring[next++ % ring.size()];
    slot = {m_id, index, page};
    return *page;
}

void PageList::push_back(PreparedPage page)
{
    if (!m_pages.empty() && m_pages.back())
        m_memory += estimate(*m_pages.back());
    m_pages.push_back(std::make_unique<PreparedPage>(std::move(page)));
    if (m_file)
        m_file->index.emplace_back(-1, -1);
    if (m_memory > m_maxMemory)
        storeFinished();
}

void PageList::storeFinished()
{
    if (!m_file) {
        m_file = std::make_shared<Store>();
        m_file->file.setFileTemplate(privateDir().path() + QStringLiteral("/pages-XXXXXX"));
        if (!m_file->file.open())
            throw std::runtime_error(
                QStringLiteral("The report page store cannot open its file: %1")
                    .arg(m_file->file.errorString())
                    .toStdString());
        m_file->index.assign(m_pages.size(), {-1, -1});
    }
    std::lock_guard lock(m_file->mutex);
    for (std::size_t i = 0; i + 1 < m_pages.size(); ++i) {
        if (!m_pages[i])
            continue;
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            writePage(out, *m_pages[i]);
        }
        const qint64 offset = m_file->file.size();
        m_file->file.seek(offset);
        if (m_file->file.write(bytes) != bytes.size())
            throw std::runtime_error(QStringLiteral("The report page store cannot write: %1")
                                         .arg(m_file->file.errorString())
                                         .toStdString());
        m_file->index[i] = {offset, bytes.size()};
        m_pages[i].reset();
    }
    m_memory = 0;
}

PreparedPage &PageList::last()
{
    return *m_pages.back();
}

void PageList::resize(std::size_t count)
{
    if (count >= m_pages.size())
        return;
    m_pages.resize(count);
    if (m_file) {
        m_file->index.resize(count);
        m_file->patches.erase(m_file->patches.lower_bound(count), m_file->patches.end());
    }
}

void PageList::clear()
{
    m_pages.clear();
    m_file.reset();
    m_memory = 0;
}

void PageList::setLines(std::size_t page, std::size_t item, std::vector<TextLine> lines)
{
    if (m_pages[page]) {
        m_pages[page]->items[item].lines = std::move(lines);
        return;
    }
    std::lock_guard lock(m_file->mutex);
    m_file->patches[page].emplace_back(item, std::move(lines));
}

int32_t SourceList::intern(const QString &s)
{
    auto it = m_index.find(s);
    if (it != m_index.end())
        return *it;
    m_strings.push_back(s);
    const int32_t index = int32_t(m_strings.size() - 1);
    m_index.insert(s, index);
    return index;
}

void SourceList::push_back(const SourceObject &o)
{
    m_items.push_back({intern(o.object), intern(o.band), intern(o.tagStr), intern(o.bandClass),
                       int32_t(o.instance), o.reprint});
}

void SourceList::clear()
{
    m_items.clear();
    m_strings.clear();
    m_index.clear();
}

const SourceObject &SourceList::at(std::size_t index) const
{
    if (index >= size())
        throw std::out_of_range("source index out of range");
    return (*this)[index];
}

const SourceObject &SourceList::operator[](std::size_t index) const
{
    thread_local std::array<SourceObject, 8> ring;
    thread_local std::size_t next = 0;
    const Compact &c = m_items[index];
    SourceObject &s = ring[next++ % ring.size()];
    s.object = m_strings[size_t(c.object)];
    s.band = m_strings[size_t(c.band)];
    s.tagStr = m_strings[size_t(c.tag)];
    s.bandClass = m_strings[size_t(c.bandClass)];
    s.instance = c.instance;
    s.reprint = c.reprint;
    return s;
}

} // namespace rpt
