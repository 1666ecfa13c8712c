#include "platform/report/Report.h"

#include <algorithm>
#include <map>

#include "platform/report/DisplayFormat.h"
#include "platform/report/Expressions.h"
#include "platform/report/Fonts.h"

namespace rpt {

using platform::rtl::Variant;

namespace {

QString className(const Object &o)
{
    return QString::fromLatin1(o.classInfo().name.data(), qsizetype(o.classInfo().name.size()));
}

struct MemoPart
{
    QString literal;
    std::shared_ptr<const CompiledExpression> expr;
};

struct MemoPlan
{
    const Memo *memo = nullptr;
    std::vector<MemoPart> parts;
    DataSet *dataSet = nullptr; // DataSet/DataField memo
    int field = -1;
    FormatKind kind = FormatKind::Auto; // effective display format
    QString format;
    bool usesTotalPages = false;
    bool lateBound = false; // filled in after the last page
};

struct BandPlan
{
    const Band *band = nullptr;
    DataSet *dataSet = nullptr; // MasterData
    const Band *header = nullptr;
    const Band *footer = nullptr;
    int instances = 0;
};

struct PagePlan
{
    const Page *page = nullptr;
    const Band *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    std::vector<BandPlan> dataBands; // in Top order
    std::vector<const View *> loose;
};

struct LateItem
{
    size_t page;
    size_t item;
    const MemoPlan *plan;
    int pageNumber;
    size_t run;
};

struct Terminated
{
};

class Builder
{
public:
    Builder(const Layout &layout, const ReportOptions &options, const DataSetList &dataSets,
            const platform::rtl::FormatSettings &settings, std::function<double()> clock,
            const std::atomic<bool> &terminate, QStringList &warnings)
        : m_layout(layout), m_options(options), m_dataSets(dataSets),
          m_engine(dataSets, layout.variables, settings, std::move(clock)), m_terminate(terminate),
          m_warnings(warnings)
    {
    }

    PrepareResult run()
    {
        plan();
        const bool twoPass = m_layout.root().doublePass || m_needsTotalPages;
        if (twoPass) {
            m_finalPass = false;
            build();
            m_previousRunCounts = runCounts();
        }
        m_finalPass = true;
        PrepareResult result;
        try {
            build();
        } catch (const Terminated &) {
            result.status = PrepareStatus::Terminated;
        }
        fillLateItems();
        if (m_anyDataBand && m_rowsPrinted == 0 && !m_options.printIfEmpty)
            m_out->pages.clear();
        result.report = std::move(m_out);
        return result;
    }

private:
    // ---- compile ----

    void plan()
    {
        for (Page *page : m_layout.pages()) {
            if (!page->visible)
                continue;
            PagePlan pp;
            pp.page = page;
            if (!page->dataSet.isEmpty())
                throw PrepareError(
                    QStringLiteral("%1: page data sets are not supported yet").arg(page->name()));
            if (page->columns > 1)
                m_warnings << QStringLiteral("%1: columns are not supported yet; printing one "
                                             "column")
                                  .arg(page->name());
            checkEvents(*page, {"OnBeforePrint", "OnAfterPrint", "OnManualBuild"});
            std::vector<const Band *> bands;
            for (const auto &c : page->children()) {
                if (c->inherits(Band::staticClass()))
                    bands.push_back(static_cast<const Band *>(c.get()));
                else
                    pp.loose.push_back(static_cast<const View *>(c.get()));
            }
            std::stable_sort(bands.begin(), bands.end(),
                             [](const Band *a, const Band *b) { return a->top < b->top; });
            std::vector<const Band *> headers, footers;
            for (const Band *b : bands) {
                checkEvents(*b, {"OnBeforePrint", "OnAfterPrint"});
                if (b->is(ReportTitle::staticClass()))
                    pp.title = b;
                else if (b->is(ReportSummary::staticClass()))
                    pp.summary = b;
                else if (b->is(PageHeader::staticClass()))
                    pp.pageHeader = b;
                else if (b->is(PageFooter::staticClass()))
                    pp.pageFooter = b;
                else if (b->is(MasterData::staticClass()))
                    pp.dataBands.push_back(dataBand(static_cast<const MasterData &>(*b)));
                else if (b->is(Header::staticClass()))
                    headers.push_back(b);
                else if (b->is(Footer::staticClass()))
                    footers.push_back(b);
                else
                    throw PrepareError(QStringLiteral("%1: %2 bands are not supported yet")
                                           .arg(b->name(), className(*b)));
                for (const auto &o : b->children())
                    planObject(static_cast<const View &>(*o));
            }
            for (const View *v : pp.loose)
                planObject(*v);
            for (const Band *h : headers)
                bind(pp, h, static_cast<const Header *>(h)->dataBand, true);
            for (const Band *f : footers)
                bind(pp, f, static_cast<const Footer *>(f)->dataBand, false);
            m_anyDataBand |= !pp.dataBands.empty();
            m_pages.push_back(std::move(pp));
        }
        m_out = std::make_shared<PreparedReport>();
        if (!m_pages.empty()) {
            m_out->firstPaperWidthMm = m_pages[0].page->paperWidthMm();
            m_out->firstPaperHeightMm = m_pages[0].page->paperHeightMm();
            m_out->firstOrientation = m_pages[0].page->orientation;
        }
    }

    void checkEvents(const Object &o, std::initializer_list<const char *> events)
    {
        for (const char *e : events) {
            if (!o.get(e).toString().isEmpty())
                m_warnings << QStringLiteral("%1: event %2 is not run (no script engine)")
                                  .arg(o.name(), QLatin1String(e));
        }
    }

    BandPlan dataBand(const MasterData &b)
    {
        BandPlan bp;
        bp.band = &b;
        if (!b.dataSet.isEmpty()) {
            bp.dataSet = m_dataSets.find(b.dataSet);
            if (!bp.dataSet)
                throw PrepareError(QStringLiteral("Data set '%1' used by %2 is not registered")
                                       .arg(b.dataSet, b.name()));
        }
        return bp;
    }

    // A header binds to the named band or the next data band below; a footer to the nearest
    // above.
    void bind(PagePlan &pp, const Band *b, const QString &name, bool header)
    {
        BandPlan *target = nullptr;
        if (!name.isEmpty()) {
            for (BandPlan &d : pp.dataBands) {
                if (d.band->name().compare(name, Qt::CaseInsensitive) == 0)
                    target = &d;
            }
        } else if (header) {
            for (BandPlan &d : pp.dataBands) {
                if (d.band->top > b->top) {
                    target = &d;
                    break;
                }
            }
        } else {
            for (BandPlan &d : pp.dataBands) {
                if (d.band->top < b->top)
                    target = &d;
            }
        }
        if (!target)
            throw PrepareError(QStringLiteral("%1: no data band to belong to").arg(b->name()));
        (header ? target->header : target->footer) = b;
    }

    void planObject(const View &v)
    {
        checkEvents(v, {"OnBeforePrint", "OnAfterPrint"});
        if (!v.is(Memo::staticClass()))
            return;
        const Memo &m = static_cast<const Memo &>(v);
        checkEvents(m, {"OnAfterData"});
        MemoPlan mp;
        mp.memo = &m;
        mp.kind = m.formatKind;
        mp.format = m.format;
        try {
            if (!m.dataSet.isEmpty() && !m.dataField.isEmpty()) {
                mp.dataSet = m_dataSets.find(m.dataSet);
                if (!mp.dataSet)
                    throw PrepareError(QStringLiteral("Data set '%1' used by %2 is not registered")
                                           .arg(m.dataSet, m.name()));
                mp.field = mp.dataSet->indexOf(m.dataField);
                if (mp.field < 0)
                    throw PrepareError(QStringLiteral("%1: field '%2' not found in data set '%3'")
                                           .arg(m.name(), m.dataField, m.dataSet));
                inheritFieldFormat(mp, *mp.dataSet, mp.field);
                mp.lateBound = false;
            } else if (m.allowExpressions) {
                bool late = true;
                for (TextPart &p : splitMemoText(m.text, m.expressionDelimiters)) {
                    if (!p.isExpression) {
                        mp.parts.push_back({p.literal, nullptr});
                        continue;
                    }
                    auto e = m_engine.compile(p.expression);
                    mp.usesTotalPages |= e->usesTotalPages;
                    late &= e->lateBindable;
                    mp.parts.push_back({{}, e});
                }
                if (mp.parts.size() == 1 && mp.parts[0].expr && mp.parts[0].expr->isSingleField()) {
                    const Reference &r = mp.parts[0].expr->refs[0];
                    inheritFieldFormat(mp, *r.dataSet, r.field);
                }
                mp.lateBound = mp.usesTotalPages && late;
                if (mp.usesTotalPages && !late)
                    m_needsTotalPages = true;
            } else {
                mp.parts.push_back({m.text, nullptr});
            }
        } catch (const ExpressionError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(m.name(), e.message()));
        }
        m_memos.emplace(&m, std::move(mp));
    }

    static void inheritFieldFormat(MemoPlan &mp, DataSet &ds, int field)
    {
        if (mp.kind != FormatKind::Auto || !mp.format.isEmpty())
            return;
        const FieldInfo f = ds.field(field);
        mp.kind = f.formatKind;
        mp.format = f.format;
    }

    // ---- build ----

    struct Run
    {
        size_t start;
    };

    std::vector<int> runCounts() const
    {
        std::vector<int> counts;
        for (size_t i = 0; i < m_runs.size(); ++i) {
            const size_t end = i + 1 < m_runs.size() ? m_runs[i + 1].start : m_out->pages.size();
            counts.push_back(int(end - m_runs[i].start));
        }
        return counts;
    }

    void build()
    {
        m_out->pages.clear();
        m_out->objects.clear();
        m_late.clear();
        m_runs.clear();
        m_rowsPrinted = 0;
        for (PagePlan &pp : m_pages) {
            for (BandPlan &bp : pp.dataBands)
                bp.instances = 0;
            m_counts.clear();
        }
        for (PagePlan &pp : m_pages) {
            m_page = &pp;
            for (int copy = 0; copy < std::max(1, pp.page->pageCount); ++copy)
                buildPage(pp, copy == 0);
        }
    }

    void buildPage(PagePlan &pp, bool firstCopy)
    {
        const Page &page = *pp.page;
        const size_t firstSheet = m_out->pages.size();
        const int rowsBefore = m_rowsPrinted;
        const bool continueSheet = page.printOnPreviousPage && !m_out->pages.empty() && firstCopy;
        if (m_runs.empty() || (page.resetPageNumbers && firstCopy))
            m_runs.push_back({m_out->pages.size()});
        m_firstSheetOfPage = true;
        if (!continueSheet)
            newSheet();
        pageStart(true);
        for (BandPlan &bp : pp.dataBands)
            iterate(bp);
        if (pp.summary)
            placeSummary(*pp.summary);
        pageEnd(true);
        if (!page.printIfEmpty && !pp.dataBands.empty() && m_rowsPrinted == rowsBefore
            && !continueSheet) {
            m_out->pages.resize(firstSheet);
            std::erase_if(m_late, [&](const LateItem &l) { return l.page >= firstSheet; });
            while (!m_runs.empty() && m_runs.back().start > firstSheet)
                m_runs.pop_back();
        }
    }

    void newSheet()
    {
        checkTerminate();
        if (int(m_out->pages.size()) >= m_options.maxPages)
            throw PrepareError(QStringLiteral("page limit exceeded: possible endless loop"));
        PreparedPage p;
        p.paperWidthMm = m_page->page->paperWidthMm();
        p.paperHeightMm = m_page->page->paperHeightMm();
        p.orientation = m_page->page->orientation;
        m_out->pages.push_back(std::move(p));
        const Page &page = *m_page->page;
        m_left = mmToUnits(page.leftMargin);
        m_width
            = mmToUnits(p.paperWidthMm) - mmToUnits(page.leftMargin) - mmToUnits(page.rightMargin);
        m_y = mmToUnits(page.topMargin);
        m_bottom = mmToUnits(p.paperHeightMm) - mmToUnits(page.bottomMargin);
        if (m_page->pageFooter)
            m_bottom -= m_page->pageFooter->height;
        m_bodyStart = m_y;
    }

    int pageNumber() const { return int(m_out->pages.size() - m_runs.back().start); }

    void pageStart(bool firstOfPage)
    {
        const PagePlan &pp = *m_page;
        for (const View *v : pp.loose)
            renderObject(*v, nullptr, m_left, mmToUnits(pp.page->topMargin), 0);
        const bool header = pp.pageHeader
            && !(firstOfPage && !static_cast<const PageHeader *>(pp.pageHeader)->printOnFirstPage);
        const bool title = firstOfPage && pp.title;
        if (pp.page->titleBeforeHeader) {
            if (title)
                place(*pp.title, true);
            if (header)
                place(*pp.pageHeader, true);
        } else {
            if (header)
                place(*pp.pageHeader, true);
            if (title)
                place(*pp.title, true);
        }
        m_reprinting = true;
        for (const Band *h : m_reprint)
            place(*h, true);
        m_reprinting = false;
        m_bodyStart = m_y;
    }

    void pageEnd(bool last)
    {
        const PagePlan &pp = *m_page;
        if (!pp.pageFooter)
            return;
        const auto &f = static_cast<const PageFooter &>(*pp.pageFooter);
        if ((m_firstSheetOfPage && !f.printOnFirstPage) || (last && !f.printOnLastPage))
            return;
        const double y = mmToUnits(m_out->pages.back().paperHeightMm)
            - mmToUnits(pp.page->bottomMargin) - f.height;
        renderBand(f, y);
    }

    void breakPage()
    {
        pageEnd(false);
        m_firstSheetOfPage = false;
        newSheet();
        pageStart(false);
    }

    void checkTerminate()
    {
        if (m_terminate)
            throw Terminated();
    }

    // Places a band instance at the current position, breaking the page when it does not fit.
    void place(const Band &b, bool pageBand = false)
    {
        checkTerminate();
        if (!b.visible)
            return;
        if (!pageBand && m_y + b.height > m_bottom + 0.005) {
            if (m_y > m_bodyStart + 0.005) {
                breakPage();
            }
            if (m_y + b.height > m_bottom + 0.005)
                m_warnings
                    << QStringLiteral("%1 is taller than the page and was cut").arg(b.name());
        }
        renderBand(b, m_y);
        m_y += b.height;
    }

    void placeSummary(const Band &b)
    {
        if (static_cast<const ReportSummary &>(b).printAtBottom && b.visible) {
            if (m_y + b.height > m_bottom + 0.005)
                breakPage();
            renderBand(b, m_bottom - b.height);
            m_y = m_bottom;
            return;
        }
        place(b);
    }

    void iterate(BandPlan &bp)
    {
        const Band &band = *bp.band;
        const auto &md = static_cast<const MasterData &>(band);
        try {
            if (bp.dataSet) {
                bp.dataSet->first();
                if (bp.dataSet->eof())
                    return;
            } else if (md.rowCount <= 0) {
                return;
            }
            m_line = 0;
            if (bp.header) {
                place(*bp.header);
                if (static_cast<const Header *>(bp.header)->reprintOnNewPage)
                    m_reprint.push_back(bp.header);
            }
            if (bp.dataSet) {
                while (!bp.dataSet->eof()) {
                    ++m_line;
                    place(band);
                    ++m_rowsPrinted;
                    bp.dataSet->next();
                }
            } else {
                for (int r = 0; r < md.rowCount; ++r) {
                    ++m_line;
                    place(band);
                    ++m_rowsPrinted;
                }
            }
            std::erase(m_reprint, bp.header);
            if (bp.footer)
                place(*bp.footer);
        } catch (const PrepareError &) {
            throw;
        } catch (const Terminated &) {
            throw;
        } catch (const std::exception &e) {
            throw PrepareError(
                QStringLiteral("%1: %2").arg(band.name(), QString::fromUtf8(e.what())));
        }
    }

    // ---- rendering into the display list ----

    int source(const Object &o, const Band *band, int instance)
    {
        SourceObject s;
        s.object = o.name();
        s.band = band ? band->name() : m_page->page->name();
        s.instance = instance;
        if (band)
            s.bandClass = className(*band);
        s.reprint = m_reprinting;
        if (o.inherits(View::staticClass()))
            s.tagStr = static_cast<const View &>(o).tagStr;
        m_out->objects.push_back(std::move(s));
        return int(m_out->objects.size() - 1);
    }

    void renderBand(const Band &b, double y)
    {
        const int instance = ++m_counts[&b];
        PreparedPage &page = m_out->pages.back();
        if (b.color.isValid() || b.frame.lines) {
            Item r;
            r.kind = ItemKind::Rect;
            r.x = toStored(m_left);
            r.y = toStored(y);
            r.w = toStored(m_width);
            r.h = toStored(b.height);
            r.fill = b.color;
            r.frameLines = b.frame.lines;
            r.pen = m_out->internPen({toStored(b.frame.width), b.frame.color, b.frame.style});
            r.source = source(b, &b, instance);
            page.items.push_back(std::move(r));
        }
        for (const auto &o : b.children())
            renderObject(static_cast<const View &>(*o), &b, m_left, y, instance);
    }

    const Font &fontOf(const View &v, const Band *band) const
    {
        if (!v.parentFont)
            return v.font;
        if (band && !band->parentFont)
            return band->font;
        return m_page->page->font;
    }

    void renderObject(const View &v, const Band *band, double x0, double y0, int instance)
    {
        if (!v.visible || !v.printable)
            return;
        PreparedPage &page = m_out->pages.back();
        const double x = x0 + v.left, y = y0 + v.top;
        if (v.is(Line::staticClass())) {
            Item l;
            l.kind = ItemKind::Line;
            l.x = toStored(x);
            l.y = toStored(y);
            l.w = toStored(v.width);
            l.h = toStored(v.height);
            l.pen = m_out->internPen({toStored(v.frame.width), v.frame.color, v.frame.style});
            l.source = source(v, band, instance);
            page.items.push_back(std::move(l));
            return;
        }
        if (!v.is(Memo::staticClass()))
            return;
        const Memo &m = static_cast<const Memo &>(v);
        const MemoPlan &mp = m_memos.at(&m);
        const int src = source(m, band, instance);
        if (m.color.isValid() || m.frame.lines) {
            Item r;
            r.kind = ItemKind::Rect;
            r.x = toStored(x);
            r.y = toStored(y);
            r.w = toStored(m.width);
            r.h = toStored(m.height);
            r.fill = m.color;
            r.frameLines = m.frame.lines;
            r.pen = m_out->internPen({toStored(m.frame.width), m.frame.color, m.frame.style});
            r.source = src;
            page.items.push_back(std::move(r));
        }
        const Font &f = fontOf(m, band);
        TextStyle style;
        style.requestedFamily = f.name;
        bool substituted = false;
        style.family = resolveFamily(f.name, &substituted);
        if (substituted && m_warnedFonts.insert({f.name, true}).second)
            m_warnings
                << QStringLiteral("Font '%1' is not installed; using %2").arg(f.name, style.family);
        style.pointSize = f.size;
        style.style = f.style;
        style.color = f.color;
        Item t;
        t.kind = ItemKind::Text;
        t.x = toStored(x);
        t.y = toStored(y);
        t.w = toStored(m.width);
        t.h = toStored(m.height);
        t.style = m_out->internStyle(style);
        t.hAlign = m.hAlign;
        t.vAlign = m.vAlign;
        t.rotation = m.rotation;
        t.clipped = m.clipped;
        t.source = src;
        if (mp.lateBound && m_finalPass) {
            m_late.push_back(
                {m_out->pages.size() - 1, page.items.size(), &mp, pageNumber(), m_runs.size() - 1});
        } else if (m_finalPass) {
            EvalState state;
            state.page = pageNumber();
            state.totalPages = m_previousRunCounts.size() >= m_runs.size()
                ? m_previousRunCounts[m_runs.size() - 1]
                : 0;
            state.line = m_line;
            t.lines = layoutText(memoText(mp, state, &t.value), style, box(m));
            if (!t.value.isNull()) {
                t.valueKind = mp.kind;
                t.valueFormat = mp.format;
            }
        }
        page.items.push_back(std::move(t));
    }

    static TextBox box(const Memo &m)
    {
        TextBox b;
        b.width = m.width;
        b.height = m.height;
        b.gapX = m.gapX;
        b.gapY = m.gapY;
        b.lineSpacing = m.lineSpacing;
        b.hAlign = m.hAlign;
        b.vAlign = m.vAlign;
        b.wordWrap = m.wordWrap;
        return b;
    }

    // raw, when given, receives the number or date of a memo whose whole text is one value.
    QString memoText(const MemoPlan &mp, const EvalState &state, QVariant *raw = nullptr)
    {
        const Memo &m = *mp.memo;
        const auto &fs = m_engine.formatSettings();
        const auto keepRaw = [raw](const platform::rtl::Variant &v) {
            if (raw && (v.isNumeric() || v.isDateTime()))
                *raw = toValue(v);
        };
        try {
            if (mp.dataSet) {
                const platform::rtl::Variant v = toVariant(mp.dataSet->value(mp.field));
                keepRaw(v);
                return formatValue(v, mp.kind, mp.format, m.hideZeros, fs);
            }
            if (mp.parts.size() == 1 && mp.parts.front().expr) {
                const platform::rtl::Variant v = m_engine.evaluate(*mp.parts.front().expr, state);
                keepRaw(v);
                return formatValue(v, mp.kind, mp.format, m.hideZeros, fs);
            }
            QString text;
            for (const MemoPart &p : mp.parts) {
                if (!p.expr) {
                    text += p.literal;
                    continue;
                }
                text += formatValue(m_engine.evaluate(*p.expr, state), mp.kind, mp.format,
                                    m.hideZeros, fs);
            }
            return text;
        } catch (const ExpressionError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(m.name(), e.message()));
        } catch (const std::exception &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(m.name(), QString::fromUtf8(e.what())));
        }
    }

    void fillLateItems()
    {
        const std::vector<int> counts = runCounts();
        for (const LateItem &l : m_late) {
            if (l.page >= m_out->pages.size())
                continue;
            Item &item = m_out->pages[l.page].items[l.item];
            EvalState state;
            state.page = l.pageNumber;
            state.totalPages = l.run < counts.size() ? counts[l.run] : 0;
            item.lines = layoutText(memoText(*l.plan, state), m_out->textStyles[size_t(item.style)],
                                    box(*l.plan->memo));
        }
    }

    const Layout &m_layout;
    const ReportOptions &m_options;
    const DataSetList &m_dataSets;
    ExpressionEngine m_engine;
    const std::atomic<bool> &m_terminate;
    QStringList &m_warnings;

    std::vector<PagePlan> m_pages;
    std::map<const Memo *, MemoPlan> m_memos;
    bool m_needsTotalPages = false;
    bool m_anyDataBand = false;
    bool m_finalPass = true;
    std::vector<int> m_previousRunCounts;

    std::shared_ptr<PreparedReport> m_out;
    std::vector<Run> m_runs;
    std::vector<LateItem> m_late;
    std::map<const Band *, int> m_counts;
    std::map<QString, bool> m_warnedFonts;
    std::vector<const Band *> m_reprint;
    bool m_reprinting = false;
    PagePlan *m_page = nullptr;
    bool m_firstSheetOfPage = true;
    double m_left = 0, m_width = 0, m_y = 0, m_bottom = 0, m_bodyStart = 0;
    int m_line = 0;
    int m_rowsPrinted = 0;
};

} // namespace

Report::Report(Layout layout, ReportOptions options)
    : m_layout(std::move(layout)), m_options(options),
      m_settings(platform::rtl::FormatSettings::installation())
{
}

Report::~Report() = default;

PrepareResult Report::prepare()
{
    m_building = true;
    m_terminate = false;
    struct Guard
    {
        std::atomic<bool> &flag;
        ~Guard() { flag = false; }
    } guard {m_building};
    // Scripts will change only this copy, so every prepare starts from the same layout.
    const Layout clone = m_layout;
    QStringList warnings;
    Builder builder(clone, m_options, m_dataSets, m_settings, m_clock, m_terminate, warnings);
    PrepareResult result = builder.run();
    auto &report = const_cast<PreparedReport &>(*result.report);
    report.title = clone.root().reportName;
    report.created = QDateTime::currentDateTimeUtc();
    result.warnings = warnings;
    return result;
}

} // namespace rpt
