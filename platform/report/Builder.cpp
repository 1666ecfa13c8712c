#include "platform/report/Builder.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>

#include "platform/report/BarcodeEncoder.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/Expressions.h"
#include "platform/report/Fonts.h"
#include "platform/report/ScriptHost.h"

namespace rpt {

using platform::rtl::Variant;

namespace {

constexpr double kEps = 0.005;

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
    QString sourceText; // the Text it was planned from (scripts may change it)
    std::vector<MemoPart> parts;
    DataSet *dataSet = nullptr; // DataSet/DataField memo
    int field = -1;
    FormatKind kind = FormatKind::Auto; // effective display format
    QString format;
    bool usesTotalPages = false;
    bool usesPage = false;
    bool lateBound = false; // filled in once the page numbers are known
};

// What a barcode, check box or bound picture evaluates.
struct ObjectPlan
{
    std::vector<MemoPart> parts; // Barcode text
    std::shared_ptr<const CompiledExpression> expr; // CheckBox expression
    DataSet *dataSet = nullptr; // Picture blob
    int field = -1;
    QByteArray command; // DotMatrixCommand bytes
};

struct GroupPlan
{
    const GroupHeader *header = nullptr;
    const GroupFooter *footer = nullptr;
    std::shared_ptr<const CompiledExpression> condition;
    Variant value;
    bool open = false;
    bool blockOpen = false;
    std::vector<int> resets; // aggregates of its footer
};

struct DataPlan
{
    const MasterData *band = nullptr;
    int level = 0; // 0 master, 1 detail, 2 subdetail
    DataSet *dataSet = nullptr;
    const Header *header = nullptr;
    const Footer *footer = nullptr;
    std::vector<GroupPlan> groups; // outermost first
    std::vector<DataPlan *> details;
    std::vector<int> feeds; // aggregates its rows feed
    std::vector<int> resets; // aggregates of its Footer
    int line = 0;
    int outlineBase = 0;
};

struct PagePlan
{
    const Page *page = nullptr;
    DataSet *dataSet = nullptr;
    const Band *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    const Band *columnHeader = nullptr, *columnFooter = nullptr;
    std::vector<const Overlay *> overlays;
    std::vector<const View *> loose;
    std::vector<std::unique_ptr<DataPlan>> data; // every data band in Top order
    std::vector<DataPlan *> top; // the masters
};

enum class Scope { Band, Group, Report, Page, Column };

struct AggregateBinding
{
    Scope scope = Scope::Report;
    DataPlan *data = nullptr;
};

enum class Marker { None, Break, ResetRun, ReprintEnd };

// A measured band instance: items relative to its own top-left, ready to be placed.
struct Instance
{
    const Band *band = nullptr;
    Marker marker = Marker::None;
    double height = 0;
    bool pageWide = false;
    double xShift = 0; // a subreport's Left
    bool dataRow = false;
    bool isReprint = false;
    std::vector<Item> items;
    std::vector<const MemoPlan *> late; // parallel to items
    std::vector<std::pair<int, Variant>> contributions;
    // Texts that show the page number with row data: evaluated again if the instance lands on
    // another page than the one it was measured on, while its row is still current.
    std::vector<std::pair<size_t, const MemoPlan *>> pageTexts;
    int builtPage = 0;
    bool buffered = false;
    bool hasOutline = false;
    QString outline;
    int outlineLevel = 0;
    // Where it may be cut: between the bands of the subreports printed inside it (1/100 unit
    // from its top).
    std::vector<int32_t> breaks;
    // Outline entries of the bands of subreports printed inside it: they nest under its own.
    struct NestedOutline
    {
        QString text;
        int level = 0; // among themselves
        int32_t y = 0; // 1/100 unit from its top
    };
    std::vector<NestedOutline> nestedOutline;
    int outlineEntry = -1; // its own entry once placed, for the rest of it after a cut
    bool holdsOutput = false; // bands of a subreport printed inside it
};

// Instances of a subreport printed inside its parent band are collected here instead of placed.
struct Capture
{
    std::vector<Instance> instances;
    size_t pendingBase = 0; // held master rows from before the capture stay held
    double width = 0; // band fills span the subreport, not the page
};

struct LateItem
{
    size_t page;
    size_t item;
    const MemoPlan *plan;
    int style;
    int32_t height;
};

struct Run
{
    size_t start;
};

struct PendingLevel
{
    std::vector<Instance> held;
    bool flushed = false;
};

struct OutlineOpen
{
    int level;
    int index;
};

struct Terminated
{
};

bool isPageWide(const Band &b)
{
    return b.is(ReportTitle::staticClass()) || b.is(PageHeader::staticClass())
        || b.is(PageFooter::staticClass()) || b.is(Overlay::staticClass());
}

int dataLevel(const Band &b)
{
    if (b.is(DetailData::staticClass()))
        return 1;
    if (b.is(SubdetailData::staticClass()))
        return 2;
    return 0;
}

class Builder
{
public:
    explicit Builder(const BuildInput &in)
        : m_in(in), m_layout(in.layout), m_options(in.options), m_dataSets(in.dataSets),
          m_engine(in.dataSets, in.layout.variables, in.settings, in.clock)
    {
        m_engine.setDataBandCheck([this](QStringView name) {
            const Object *o = m_layout.find(name);
            return o && o->inherits(MasterData::staticClass());
        });
        m_progressClock.start();
        m_engine.setScriptHooks(
            {[this](const QString &text, QString *error) {
                 ensureScript();
                 return m_script->compileExpression(text, error);
             },
             [this](int expression, const QString &text) {
                 return m_script->evaluate(
                     expression, QStringLiteral("%1: expression '%2'").arg(m_evalOwner, text));
             }});
    }

    PrepareResult run()
    {
        plan();
        PrepareResult result;
        const bool twoPass = m_layout.root().doublePass || m_needsTotalPages;
        try {
            if (twoPass) {
                m_finalPass = false;
                buildAll();
                m_previousRunCounts = runCounts();
            }
            m_finalPass = true;
            buildAll();
        } catch (const Terminated &) {
            result.status = PrepareStatus::Terminated;
            if (!m_finalPass)
                m_out->pages.clear();
        } catch (const ScriptStop &) {
            if (!m_stopRequested)
                result.status = PrepareStatus::Terminated;
            if (!m_finalPass)
                m_out->pages.clear();
        }
        fillLateItems();
        if (m_anyDataBand && m_rowsPrinted == 0 && !m_options.printIfEmpty)
            m_out->pages.clear();
        result.report = std::move(m_out);
        result.warnings = m_warnings;
        return result;
    }

private:
    // ---------------------------------------------------------------- plan

    void plan()
    {
        const QString &script = m_layout.script;
        if (!script.trimmed().isEmpty() || !m_in.functions.empty())
            ensureScript();
        if (script.contains(QStringLiteral("TotalPages"), Qt::CaseInsensitive)
            || script.contains(QStringLiteral("FinalPass"), Qt::CaseInsensitive))
            m_needsTotalPages = true;
        // Pages shown by subreports are built only in their place, never on their own.
        std::vector<std::pair<const Subreport *, const Page *>> subreports;
        for (Object *o : m_layout.all()) {
            if (!o->is(Subreport::staticClass()))
                continue;
            const Subreport &s = static_cast<const Subreport &>(*o);
            const Object *target = m_layout.find(s.page);
            if (s.page.isEmpty() || !target || !target->inherits(Page::staticClass()))
                throw PrepareError(
                    QStringLiteral("%1: subreport page '%2' not found").arg(s.name(), s.page));
            subreports.emplace_back(&s, static_cast<const Page *>(target));
        }
        // A subreport that shows, directly or through others, the page it stands on never ends.
        auto pageOfObject = [](const Object *o) {
            while (o && !o->inherits(Page::staticClass()))
                o = o->parent();
            return static_cast<const Page *>(o);
        };
        for (const auto &[s, target] : subreports) {
            std::vector<const Page *> todo {target}, seen;
            while (!todo.empty()) {
                const Page *page = todo.back();
                todo.pop_back();
                if (page == pageOfObject(s))
                    throw PrepareError(QStringLiteral("%1: subreport page '%2' shows the "
                                                      "subreport itself")
                                           .arg(s->name(), s->page));
                if (std::find(seen.begin(), seen.end(), page) != seen.end())
                    continue;
                seen.push_back(page);
                for (const auto &[inner, innerTarget] : subreports)
                    if (pageOfObject(inner) == page)
                        todo.push_back(innerTarget);
            }
        }
        auto isSubreportPage = [&](const Page *page) {
            return std::any_of(subreports.begin(), subreports.end(),
                               [&](const auto &s) { return s.second == page; });
        };
        for (Page *page : m_layout.pages()) {
            if (!page->visible || isSubreportPage(page))
                continue;
            auto pp = std::make_unique<PagePlan>();
            pp->page = page;
            planPage(*pp);
            m_pages.push_back(std::move(pp));
        }
        for (const auto &[s, page] : subreports) {
            auto same = std::find_if(m_subPages.begin(), m_subPages.end(),
                                     // A copy: clang 14 cannot capture a structured binding.
                                     [sub = page](const auto &pp) { return pp->page == sub; });
            if (same == m_subPages.end()) {
                auto pp = std::make_unique<PagePlan>();
                pp->page = page;
                planPage(*pp);
                m_subPages.push_back(std::move(pp));
                same = m_subPages.end() - 1;
            }
            m_subreports[s] = same->get();
        }
        bindAggregates();
        m_out = std::make_shared<PreparedReport>();
        m_out->pages.setMaxMemory(m_options.maxMemory);
        if (!m_pages.empty()) {
            m_out->firstPaperWidthMm = m_pages[0]->page->paperWidthMm();
            m_out->firstPaperHeightMm = m_pages[0]->page->paperHeightMm();
            m_out->firstOrientation = m_pages[0]->page->orientation;
        }
    }

    void planPage(PagePlan &pp)
    {
        const Page &page = *pp.page;
        if (!page.dataSet.isEmpty()) {
            pp.dataSet = m_dataSets.find(page.dataSet);
            if (!pp.dataSet)
                throw PrepareError(QStringLiteral("Data set '%1' used by %2 is not registered")
                                       .arg(page.dataSet, page.name()));
        }
        bindEvents(page, {"OnBeforePrint", "OnAfterPrint", "OnManualBuild"});
        if (!page.outlineText.isEmpty())
            m_pageOutline[&page] = compileFor(page, page.outlineText);
        std::vector<const Band *> bands;
        for (const auto &c : page.children()) {
            if (c->inherits(Band::staticClass()))
                bands.push_back(static_cast<const Band *>(c.get()));
            else
                pp.loose.push_back(static_cast<const View *>(c.get()));
        }
        std::stable_sort(bands.begin(), bands.end(),
                         [](const Band *a, const Band *b) { return a->top < b->top; });
        std::vector<const Band *> headers, footers, groupFooters;
        for (const Band *b : bands) {
            bindEvents(*b, {"OnBeforePrint", "OnAfterPrint"});
            if (b->is(ReportTitle::staticClass()))
                pp.title = b;
            else if (b->is(ReportSummary::staticClass()))
                pp.summary = b;
            else if (b->is(PageHeader::staticClass()))
                pp.pageHeader = b;
            else if (b->is(PageFooter::staticClass()))
                pp.pageFooter = b;
            else if (b->is(ColumnHeader::staticClass()))
                pp.columnHeader = b;
            else if (b->is(ColumnFooter::staticClass()))
                pp.columnFooter = b;
            else if (b->is(Overlay::staticClass()))
                pp.overlays.push_back(static_cast<const Overlay *>(b));
            else if (b->inherits(MasterData::staticClass()))
                addDataBand(pp, static_cast<const MasterData &>(*b));
            else if (b->is(Header::staticClass()))
                headers.push_back(b);
            else if (b->is(Footer::staticClass()))
                footers.push_back(b);
            else if (b->is(GroupHeader::staticClass()))
                addGroup(pp, static_cast<const GroupHeader &>(*b));
            else if (b->is(GroupFooter::staticClass()))
                groupFooters.push_back(b);
            else if (!b->is(Child::staticClass()))
                throw PrepareError(QStringLiteral("%1: %2 bands are not supported yet")
                                       .arg(b->name(), className(*b)));
            if (!b->child.isEmpty()) {
                const Object *c = m_layout.find(b->child);
                if (!c || !c->is(Child::staticClass()))
                    throw PrepareError(
                        QStringLiteral("%1: child band '%2' not found").arg(b->name(), b->child));
                m_children[b] = static_cast<const Band *>(c);
            }
        }
        for (const Band *h : headers)
            bindHeaderFooter(pp, *h, static_cast<const Header *>(h)->dataBand, true);
        for (const Band *f : footers)
            bindHeaderFooter(pp, *f, static_cast<const Footer *>(f)->dataBand, false);
        for (const Band *f : groupFooters)
            bindGroupFooter(pp, static_cast<const GroupFooter &>(*f));
        for (const Band *b : bands) {
            for (const auto &o : b->children())
                planObject(static_cast<const View &>(*o), b);
            if (!b->outlineText.isEmpty())
                m_outlineExpr[b] = compileFor(*b, b->outlineText);
        }
        for (const View *v : pp.loose)
            planObject(*v, nullptr);
        for (auto &d : pp.data) {
            for (GroupPlan &g : d->groups) {
                if (g.header->condition.trimmed().isEmpty())
                    throw PrepareError(
                        QStringLiteral("%1: the group condition is empty").arg(g.header->name()));
                g.condition = compileFor(*g.header, g.header->condition);
            }
        }
        m_anyDataBand |= !pp.data.empty();
    }

    std::shared_ptr<const CompiledExpression> compileFor(const Object &o, const QString &text)
    {
        try {
            return m_engine.compile(text);
        } catch (const ExpressionError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(o.name(), e.message()));
        }
    }

    // ---------------------------------------------------------------- script

    void ensureScript()
    {
        if (m_script)
            return;
        EngineApi api;
        api.finalPass = [this] {
            return m_finalPass;
        };
        api.curY = [this] {
            return m_y;
        };
        api.setCurY = [this](double y) {
            m_y = y;
        };
        api.freeSpace = [this] {
            return m_bottom - m_y;
        };
        api.page = [this] {
            return evalState().page;
        };
        api.totalPages = [this] {
            return evalState().totalPages;
        };
        api.line = [this] {
            return m_current ? m_current->line : 0;
        };
        // Inside a subreport printed on its parent band there is no page to break.
        api.newPage = [this] {
            if (!m_capture)
                breakPage();
        };
        api.newColumn = [this] {
            if (!m_capture)
                nextColumnOrPage();
        };
        api.showBand = [this](Object &band) {
            if (!band.inherits(Band::staticClass()))
                throw script::HostError(QStringLiteral("%1 is not a band").arg(band.name()));
            if (!m_manualBuild)
                throw script::HostError(
                    QStringLiteral("ShowBand works only in a page's OnManualBuild"));
            emitBand(static_cast<const Band &>(band), 0);
        };
        api.stopReport = [this] {
            m_stopRequested = true;
            throw ScriptStop();
        };
        api.message = [this](const QString &text) {
            warn(text);
        };
        m_script = std::make_unique<ScriptHost>(m_layout, m_in.functions, m_in.handler, m_engine,
                                                m_in.settings, m_in.clock, m_in.terminate, api);
        m_script->start();
    }

    // Each event property names a script procedure that must exist with the event's heading.
    void bindEvents(const Object &o, std::initializer_list<const char *> events)
    {
        for (const char *e : events) {
            const QString proc = o.get(e).toString();
            if (proc.trimmed().isEmpty())
                continue;
            ensureScript();
            m_events[{&o, QLatin1String(e)}] = m_script->bindEvent(o, proc, e);
        }
    }

    bool runEvent(const Object &o, const char *event)
    {
        if (m_events.empty())
            return false;
        auto it = m_events.find({&o, QLatin1String(event)});
        if (it == m_events.end())
            return false;
        m_engine.setState(evalState());
        m_script->runEvent(it->second, const_cast<Object &>(o), event);
        // The handler may have changed fonts of any object.
        m_styles.clear();
        return true;
    }

    void addDataBand(PagePlan &pp, const MasterData &b)
    {
        auto d = std::make_unique<DataPlan>();
        d->band = &b;
        d->level = dataLevel(b);
        if (!b.dataSet.isEmpty()) {
            d->dataSet = m_dataSets.find(b.dataSet);
            if (!d->dataSet)
                throw PrepareError(QStringLiteral("Data set '%1' used by %2 is not registered")
                                       .arg(b.dataSet, b.name()));
        }
        if (d->level == 0) {
            pp.top.push_back(d.get());
        } else {
            DataPlan *master = nullptr;
            for (auto &m : pp.data) {
                if (m->level == d->level - 1)
                    master = m.get();
            }
            if (!master)
                throw PrepareError(QStringLiteral("%1: no master band above it").arg(b.name()));
            master->details.push_back(d.get());
        }
        // Groups declared above the band before it existed wait in m_looseGroups.
        for (auto it = m_looseGroups.begin(); it != m_looseGroups.end();) {
            if (it->second.isEmpty() || it->second.compare(b.name(), Qt::CaseInsensitive) == 0) {
                d->groups.push_back(groupOf(it->first));
                it = m_looseGroups.erase(it);
            } else {
                ++it;
            }
        }
        pp.data.push_back(std::move(d));
    }

    static GroupPlan groupOf(const GroupHeader *header)
    {
        GroupPlan g;
        g.header = header;
        return g;
    }

    void addGroup(PagePlan &pp, const GroupHeader &g)
    {
        if (!g.dataBand.isEmpty()) {
            for (auto &d : pp.data) {
                if (d->band->name().compare(g.dataBand, Qt::CaseInsensitive) == 0) {
                    d->groups.push_back(groupOf(&g));
                    return;
                }
            }
        }
        m_looseGroups.emplace_back(&g, g.dataBand);
    }

    DataPlan *findData(const PagePlan &pp, QStringView name) const
    {
        for (const auto &d : pp.data) {
            if (d->band->name().compare(name, Qt::CaseInsensitive) == 0)
                return d.get();
        }
        return nullptr;
    }

    // A header binds to the named band or the next data band below; a footer to the nearest
    // above.
    void bindHeaderFooter(PagePlan &pp, const Band &b, const QString &name, bool header)
    {
        DataPlan *target = nullptr;
        if (!name.isEmpty()) {
            target = findData(pp, name);
        } else if (header) {
            for (auto &d : pp.data) {
                if (d->band->top > b.top) {
                    target = d.get();
                    break;
                }
            }
        } else {
            for (auto &d : pp.data) {
                if (d->band->top < b.top)
                    target = d.get();
            }
        }
        if (!target)
            throw PrepareError(QStringLiteral("%1: no data band to belong to").arg(b.name()));
        if (header)
            target->header = static_cast<const Header *>(&b);
        else
            target->footer = static_cast<const Footer *>(&b);
    }

    // A footer names its header, or pairs with the innermost unpaired group of the nearest data
    // band above it.
    void bindGroupFooter(PagePlan &pp, const GroupFooter &f)
    {
        if (!m_looseGroups.empty())
            throw PrepareError(QStringLiteral("%1: no data band below it")
                                   .arg(m_looseGroups.front().first->name()));
        if (!f.groupHeader.isEmpty()) {
            for (auto &d : pp.data) {
                for (GroupPlan &g : d->groups) {
                    if (g.header->name().compare(f.groupHeader, Qt::CaseInsensitive) == 0) {
                        g.footer = &f;
                        m_groupOfFooter[&f] = {d.get(), &g - d->groups.data()};
                        return;
                    }
                }
            }
        } else {
            DataPlan *above = nullptr;
            for (auto &d : pp.data) {
                if (d->band->top < f.top)
                    above = d.get();
            }
            if (above) {
                for (auto g = above->groups.rbegin(); g != above->groups.rend(); ++g) {
                    if (!g->footer) {
                        g->footer = &f;
                        m_groupOfFooter[&f] = {above, &*g - above->groups.data()};
                        return;
                    }
                }
            }
        }
        throw PrepareError(QStringLiteral("%1: no group header to belong to").arg(f.name()));
    }

    void planObject(const View &v, const Band *band)
    {
        bindEvents(v, {"OnBeforePrint", "OnAfterPrint", "OnPreviewClick", "OnPreviewDblClick"});
        if (!v.inherits(Memo::staticClass())) {
            planOtherObject(v);
            return;
        }
        const Memo &m = static_cast<const Memo &>(v);
        bindEvents(m, {"OnAfterData"});
        MemoPlan mp;
        mp.memo = &m;
        mp.sourceText = m.text;
        mp.kind = m.formatKind;
        mp.format = m.format;
        const size_t aggregatesBefore = m_engine.aggregates().size();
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
            } else if (m.allowExpressions) {
                bool late = true;
                for (TextPart &p : splitMemoText(m.text, m.expressionDelimiters)) {
                    if (!p.isExpression) {
                        mp.parts.push_back({p.literal, nullptr});
                        continue;
                    }
                    auto e = m_engine.compile(p.expression);
                    mp.usesTotalPages |= e->usesTotalPages;
                    mp.usesPage |= e->usesPage;
                    late &= e->lateBindable;
                    mp.parts.push_back({{}, e});
                }
                if (mp.parts.size() == 1 && mp.parts[0].expr && mp.parts[0].expr->isSingleField()) {
                    const Reference &r = mp.parts[0].expr->refs[0];
                    inheritFieldFormat(mp, *r.dataSet, r.field);
                }
                // Late-bound texts never stretch: they are measured only once filled in.
                mp.lateBound = mp.usesTotalPages && late && m.stretchMode == 0;
                if (mp.usesTotalPages && !mp.lateBound)
                    m_needsTotalPages = true;
            } else {
                mp.parts.push_back({m.text, nullptr});
            }
        } catch (const ExpressionError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(m.name(), e.message()));
        }
        for (size_t i = aggregatesBefore; i < m_engine.aggregates().size(); ++i)
            m_aggregateOwner.push_back({band, &m});
        m_memos[&m] = std::move(mp);
    }

    void planOtherObject(const View &v)
    {
        ObjectPlan op;
        try {
            if (v.is(Barcode::staticClass())) {
                for (TextPart &p : splitMemoText(static_cast<const Barcode &>(v).text, u"[,]"))
                    op.parts.push_back(
                        {p.literal, p.isExpression ? m_engine.compile(p.expression) : nullptr});
            } else if (v.is(CheckBox::staticClass())) {
                const QString &e = static_cast<const CheckBox &>(v).expression;
                if (!e.trimmed().isEmpty())
                    op.expr = m_engine.compile(e);
            } else if (v.is(DotMatrixCommand::staticClass())) {
                QByteArray bytes;
                const QString &command = static_cast<const DotMatrixCommand &>(v).command;
                if (!parseCommandBytes(command, &bytes))
                    throw PrepareError(
                        QStringLiteral("%1: the command '%2' is not written as byte codes like "
                                       "#27#69")
                            .arg(v.name(), command));
                op.command = bytes;
            } else if (v.is(Picture::staticClass())) {
                const Picture &pic = static_cast<const Picture &>(v);
                if (!pic.dataSet.isEmpty() && !pic.dataField.isEmpty()) {
                    op.dataSet = m_dataSets.find(pic.dataSet);
                    if (!op.dataSet)
                        throw PrepareError(
                            QStringLiteral("Data set '%1' used by %2 is not registered")
                                .arg(pic.dataSet, pic.name()));
                    op.field = op.dataSet->indexOf(pic.dataField);
                    if (op.field < 0)
                        throw PrepareError(
                            QStringLiteral("%1: field '%2' not found in data set '%3'")
                                .arg(pic.name(), pic.dataField, pic.dataSet));
                }
            } else {
                return;
            }
        } catch (const ExpressionError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(v.name(), e.message()));
        }
        m_objectPlans[&v] = std::move(op);
    }

    static void inheritFieldFormat(MemoPlan &mp, DataSet &ds, int field)
    {
        if (mp.kind != FormatKind::Auto || !mp.format.isEmpty())
            return;
        const FieldInfo f = ds.field(field);
        mp.kind = f.formatKind;
        mp.format = f.format;
    }

    const PagePlan &pageOf(const Band &b) const
    {
        for (const auto &pp : m_pages) {
            if (pp->page == b.parent())
                return *pp;
        }
        for (const auto &pp : m_subPages) {
            if (pp->page == b.parent())
                return *pp;
        }
        return *m_pages.front();
    }

    // Each aggregate belongs to the footer it is written in: that decides which data band feeds
    // it and when it starts again.
    void bindAggregates()
    {
        auto &aggregates = m_engine.aggregates();
        m_bindings.resize(aggregates.size());
        for (size_t i = 0; i < aggregates.size(); ++i) {
            const Band *owner = m_aggregateOwner[i].first;
            const Memo *memo = m_aggregateOwner[i].second;
            const Aggregate &a = aggregates[i];
            auto fail = [&](const QString &what) {
                return PrepareError(QStringLiteral("%1: %2").arg(memo->name(), what));
            };
            if (!owner)
                throw fail(QStringLiteral("aggregate functions are allowed only in footers and "
                                          "the report summary"));
            const PagePlan &pp = pageOf(*owner);
            DataPlan *data = nullptr;
            if (!a.dataBand.isEmpty()) {
                data = findData(pp, a.dataBand);
                if (!data)
                    throw fail(QStringLiteral("data band '%1' is not on page %2")
                                   .arg(a.dataBand, pp.page->name()));
            }
            auto only = [&] {
                if (data)
                    return data;
                if (pp.data.size() != 1)
                    throw fail(QStringLiteral("the aggregate must name its data band"));
                return pp.data.front().get();
            };
            AggregateBinding &b = m_bindings[i];
            const bool running = a.flags & aggregateflag::Running;
            if (owner->is(Footer::staticClass())) {
                auto it = std::find_if(pp.data.begin(), pp.data.end(),
                                       [&](const auto &d) { return d->footer == owner; });
                b = {Scope::Band, data ? data : it->get()};
                if (!running)
                    (*it)->resets.push_back(int(i));
            } else if (owner->is(GroupFooter::staticClass())) {
                const auto &[gd, gi] = m_groupOfFooter.at(static_cast<const GroupFooter *>(owner));
                b = {Scope::Group, data ? data : gd};
                if (!running)
                    gd->groups[size_t(gi)].resets.push_back(int(i));
            } else if (owner->is(ReportSummary::staticClass())) {
                b = {Scope::Report, only()};
            } else if (owner->is(PageFooter::staticClass())) {
                b = {running ? Scope::Report : Scope::Page, only()};
            } else if (owner->is(ColumnFooter::staticClass())) {
                b = {running ? Scope::Report : Scope::Column, only()};
            } else {
                throw fail(QStringLiteral("aggregate functions are allowed only in footers and "
                                          "the report summary"));
            }
            b.data->feeds.push_back(int(i));
            if (b.scope == Scope::Page)
                m_pageAggregates.push_back(int(i));
            else if (b.scope == Scope::Column)
                m_columnAggregates.push_back(int(i));
        }
    }

    // ---------------------------------------------------------------- passes

    std::vector<int> runCounts() const
    {
        std::vector<int> counts;
        for (size_t i = 0; i < m_runs.size(); ++i) {
            const size_t end = i + 1 < m_runs.size() ? m_runs[i + 1].start : m_out->pages.size();
            counts.push_back(int(end - m_runs[i].start));
        }
        return counts;
    }

    void buildAll()
    {
        m_out->pages.clear();
        m_out->objects.clear();
        m_sourceNames.clear();
        m_out->outline.clear();
        m_late.clear();
        m_runs.clear();
        m_counts.clear();
        m_reprint.clear();
        m_outlineOpen.clear();
        m_lastText.clear();
        m_rowsPrinted = 0;
        for (Aggregate &a : m_engine.aggregates())
            a.reset();
        for (auto &pp : m_pages) {
            m_page = pp.get();
            if (pp->dataSet) {
                pp->dataSet->first();
                bool first = true;
                while (!pp->dataSet->eof()) {
                    buildPage(*pp, first);
                    first = false;
                    pp->dataSet->next();
                }
            } else {
                for (int copy = 0; copy < std::max(1, pp->page->pageCount); ++copy)
                    buildPage(*pp, copy == 0);
            }
        }
    }

    void buildPage(PagePlan &pp, bool firstCopy)
    {
        const Page &page = *pp.page;
        const size_t firstSheet = m_out->pages.size();
        const int rowsBefore = m_rowsPrinted;
        const bool continueSheet = page.printOnPreviousPage && !m_out->pages.empty() && firstCopy;
        m_firstSheetOfPage = true;
        if (continueSheet) {
            setupGeometry();
        } else {
            newSheet();
        }
        if (m_runs.empty() || (page.resetPageNumbers && firstCopy))
            startRun();
        if (auto it = m_pageOutline.find(&page); it != m_pageOutline.end()) {
            // A page's entry holds the entries of its bands.
            m_outlineOpen.clear();
            OutlineEntry e;
            e.text = evaluate(*it->second, page).toString(m_engine.formatSettings());
            e.page = int(m_out->pages.size() - 1);
            e.y = toStored(m_y);
            m_out->outline.push_back(e);
            m_outlineOpen.push_back({-1, int(m_out->outline.size() - 1)});
        }
        pageStart(true);
        if (m_events.count({pp.page, QStringLiteral("OnManualBuild")})) {
            m_manualBuild = true;
            runEvent(*pp.page, "OnManualBuild");
            m_manualBuild = false;
        } else {
            for (DataPlan *d : pp.top)
                iterate(*d);
        }
        if (pp.summary)
            placeSummary(*pp.summary);
        pageEnd(true);
        if (!page.printIfEmpty && !pp.data.empty() && m_rowsPrinted == rowsBefore
            && !continueSheet) {
            m_out->pages.resize(firstSheet);
            std::erase_if(m_late, [&](const LateItem &l) { return l.page >= firstSheet; });
            std::erase_if(m_out->outline,
                          [&](const OutlineEntry &e) { return size_t(e.page) >= firstSheet; });
            while (!m_runs.empty() && m_runs.back().start >= firstSheet && m_runs.back().start > 0)
                m_runs.pop_back();
        }
    }

    void startRun()
    {
        const size_t index = m_out->pages.empty() ? 0 : m_out->pages.size() - 1;
        if (!m_runs.empty() && m_runs.back().start == index)
            return;
        m_runs.push_back({index});
    }

    void setupGeometry()
    {
        const Page &page = *m_page->page;
        const PreparedPage &p = m_out->pages.back();
        m_left = mmToUnits(page.leftMargin);
        m_width
            = mmToUnits(p.paperWidthMm) - mmToUnits(page.leftMargin) - mmToUnits(page.rightMargin);
        const int columns = std::max(1, page.columns);
        m_columnWidth = page.columnWidth > 0 ? page.columnWidth : m_width / columns;
        m_column = 0;
        m_bottom = mmToUnits(p.paperHeightMm) - mmToUnits(page.bottomMargin);
        if (m_page->pageFooter)
            m_bottom -= m_page->pageFooter->height;
        if (m_page->columnFooter)
            m_bottom -= m_page->columnFooter->height;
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
        setupGeometry();
        m_y = mmToUnits(m_page->page->topMargin);
        m_bodyStart = m_y;
        for (int i : m_pageAggregates)
            m_engine.aggregates()[size_t(i)].reset();
        if (m_in.events.progress && m_progressClock.elapsed() >= 100) {
            m_progressClock.restart();
            m_in.events.progress(m_finalPass ? 2 : 1, int(m_out->pages.size()));
        }
    }

    size_t runIndexOf(size_t page) const
    {
        size_t r = 0;
        for (size_t i = 0; i < m_runs.size(); ++i) {
            if (m_runs[i].start <= page)
                r = i;
        }
        return r;
    }

    int pageNumberOf(size_t page) const
    {
        if (m_runs.empty())
            return int(page) + 1;
        return int(page - m_runs[runIndexOf(page)].start) + 1;
    }

    EvalState evalState() const
    {
        EvalState s;
        const size_t page = m_out->pages.empty() ? 0 : m_out->pages.size() - 1;
        s.page = pageNumberOf(page);
        const size_t run = m_runs.empty() ? 0 : runIndexOf(page);
        s.totalPages = run < m_previousRunCounts.size() ? m_previousRunCounts[run] : 0;
        s.line = m_current ? m_current->line : 0;
        return s;
    }

    double columnLeft() const { return m_left + m_column * m_columnWidth; }

    bool pageHasContent() const { return m_y > m_bodyStart + kEps; }
    // Whether a new page would offer more room: the page has content or a title.
    bool roomElsewhere() const { return m_y > m_bodyStart - m_titleHeight + kEps; }

    void pageStart(bool firstOfPage)
    {
        const PagePlan &pp = *m_page;
        runEvent(*pp.page, "OnBeforePrint");
        const double top = mmToUnits(pp.page->topMargin);
        for (const Overlay *o : pp.overlays) {
            if (!o->printOnTop)
                putOverlay(*o);
        }
        if (!pp.loose.empty()) {
            Instance loose;
            loose.pageWide = true;
            for (const View *v : pp.loose)
                addObjectItems(loose, *v, nullptr, v->top, v->height, 0);
            putAt(loose, m_left, top);
        }
        const bool header = pp.pageHeader
            && !(firstOfPage && !static_cast<const PageHeader *>(pp.pageHeader)->printOnFirstPage);
        const bool title = firstOfPage && pp.title;
        m_titleHeight = 0;
        auto putBand = [&](const Band *b) {
            if (auto inst = makeInstance(*b)) {
                if (b == pp.title)
                    m_titleHeight = inst->height;
                accept(*inst);
                put(*inst);
            }
        };
        if (pp.page->titleBeforeHeader) {
            if (title)
                putBand(pp.title);
            if (header)
                putBand(pp.pageHeader);
        } else {
            if (header)
                putBand(pp.pageHeader);
            if (title)
                putBand(pp.title);
        }
        m_columnTop = m_y;
        columnStart();
    }

    void columnStart()
    {
        for (int i : m_columnAggregates)
            m_engine.aggregates()[size_t(i)].reset();
        if (m_page->columnHeader) {
            if (auto inst = makeInstance(*m_page->columnHeader)) {
                accept(*inst);
                put(*inst);
            }
        }
        for (auto &[band, inst] : m_reprint) {
            // The copy's items name sources of their own, marked as reprinted.
            Instance copy = inst;
            if (m_finalPass) {
                for (Item &it : copy.items) {
                    if (it.source >= 0)
                        it.source = m_out->objects.reprinted(size_t(it.source));
                }
            }
            put(copy);
        }
        m_bodyStart = m_y;
    }

    void columnEnd()
    {
        if (!m_page->columnFooter)
            return;
        if (auto inst = makeInstance(*m_page->columnFooter)) {
            accept(*inst);
            putAt(*inst, columnLeft(), m_bottom);
        }
    }

    void putOverlay(const Overlay &o)
    {
        if (auto inst = makeInstance(o)) {
            accept(*inst);
            putAt(*inst, m_left, mmToUnits(m_page->page->topMargin) + o.top);
        }
    }

    void pageEnd(bool last)
    {
        columnEnd();
        const PagePlan &pp = *m_page;
        runEvent(*pp.page, "OnAfterPrint");
        if (pp.pageFooter) {
            const auto &f = static_cast<const PageFooter &>(*pp.pageFooter);
            if (!(m_firstSheetOfPage && !f.printOnFirstPage) && !(last && !f.printOnLastPage)) {
                const double y = mmToUnits(m_out->pages.back().paperHeightMm)
                    - mmToUnits(pp.page->bottomMargin) - f.height;
                if (auto inst = makeInstance(f)) {
                    accept(*inst);
                    putAt(*inst, m_left, y);
                }
            }
        }
        for (const Overlay *o : pp.overlays) {
            if (o->printOnTop)
                putOverlay(*o);
        }
    }

    void breakPage()
    {
        pageEnd(false);
        m_firstSheetOfPage = false;
        newSheet();
        pageStart(false);
    }

    void nextColumnOrPage()
    {
        if (m_column + 1 < std::max(1, m_page->page->columns)) {
            columnEnd();
            ++m_column;
            m_y = m_columnTop;
            columnStart();
            return;
        }
        breakPage();
    }

    void checkTerminate()
    {
        if (m_in.terminate)
            throw Terminated();
    }

    void warn(const QString &text)
    {
        if (m_warnings.contains(text))
            return;
        m_warnings << text;
        if (m_in.events.warning)
            m_in.events.warning(text);
    }

    // ---------------------------------------------------------------- iteration

    void iterate(DataPlan &d)
    {
        DataPlan *const saved = m_current;
        m_current = &d;
        const MasterData &band = *d.band;
        try {
            for (int i : d.resets)
                m_engine.aggregates()[size_t(i)].reset();
            d.line = 0;
            DataSet *ds = d.dataSet;
            if (ds) {
                ds->first();
                if (ds->eof()) {
                    m_current = saved;
                    return;
                }
            } else if (band.rowCount <= 0) {
                m_current = saved;
                return;
            }
            int keepAfterRow = 0;
            if (d.header) {
                if (d.header->keepWithData) {
                    openBlock();
                    ++keepAfterRow;
                }
                emitBand(*d.header, d.outlineBase);
            }
            for (GroupPlan &g : d.groups)
                g.open = false;
            const bool snapshot = ds && (!d.groups.empty() || d.footer);
            std::vector<Value> previous;
            int row = 0;
            auto more = [&] {
                return ds ? !ds->eof() : row < band.rowCount;
            };
            while (more()) {
                checkTerminate();
                if (!d.groups.empty())
                    groupChanges(d, previous, keepAfterRow);
                processRow(d, keepAfterRow);
                for (; keepAfterRow > 0; --keepAfterRow)
                    closeBlock();
                ++row;
                if (ds) {
                    if (snapshot) {
                        previous.resize(size_t(ds->fieldCount()));
                        for (int f = 0; f < ds->fieldCount(); ++f)
                            previous[size_t(f)] = ds->value(f);
                    }
                    ds->next();
                }
            }
            if (snapshot)
                m_engine.holdRow(ds, &previous);
            closeGroups(d, 0);
            if (d.footer)
                emitBand(*d.footer, d.outlineBase);
            m_engine.holdRow(ds, nullptr);
            if (d.header && d.header->reprintOnNewPage)
                marker(Marker::ReprintEnd, d.header);
        } catch (const PrepareError &) {
            throw;
        } catch (const Terminated &) {
            throw;
        } catch (const std::exception &e) {
            throw PrepareError(
                QStringLiteral("%1: %2").arg(band.name(), QString::fromUtf8(e.what())));
        }
        m_current = saved;
    }

    Variant evaluate(const CompiledExpression &e, const Object &owner)
    {
        try {
            return m_engine.evaluate(e, evalState());
        } catch (const ExpressionError &err) {
            throw PrepareError(QStringLiteral("%1: %2").arg(owner.name(), err.message()));
        }
    }

    // Conditions are evaluated outermost first; the first that changed closes with every group
    // inside it, then they reopen.
    void groupChanges(DataPlan &d, const std::vector<Value> &previous, int &keepAfterRow)
    {
        std::vector<Variant> values;
        values.reserve(d.groups.size());
        for (GroupPlan &g : d.groups)
            values.push_back(evaluate(*g.condition, *g.header));
        size_t changed = d.groups.size();
        for (size_t i = 0; i < d.groups.size(); ++i) {
            if (!d.groups[i].open || !(values[i] == d.groups[i].value)) {
                changed = i;
                break;
            }
        }
        if (changed == d.groups.size())
            return;
        if (!previous.empty())
            m_engine.holdRow(d.dataSet, &previous);
        closeGroups(d, changed);
        m_engine.holdRow(d.dataSet, nullptr);
        for (size_t i = changed; i < d.groups.size(); ++i) {
            GroupPlan &g = d.groups[i];
            const GroupHeader &h = *g.header;
            if (h.startNewPage)
                marker(Marker::Break, &h);
            if (h.resetPageNumbers)
                marker(Marker::ResetRun, &h);
            g.open = true;
            g.value = values[i];
            for (int a : g.resets)
                m_engine.aggregates()[size_t(a)].reset();
            d.line = 0;
            if (h.keepTogether) {
                openBlock();
                g.blockOpen = true;
            }
            if (h.keepWithData) {
                openBlock();
                ++keepAfterRow;
            }
            emitBand(h, d.outlineBase + int(i));
        }
    }

    void closeGroups(DataPlan &d, size_t from)
    {
        for (size_t i = d.groups.size(); i-- > from;) {
            GroupPlan &g = d.groups[i];
            if (!g.open)
                continue;
            if (g.footer)
                emitBand(*g.footer, d.outlineBase + int(i));
            if (g.header->reprintOnNewPage)
                marker(Marker::ReprintEnd, g.header);
            if (g.blockOpen) {
                g.blockOpen = false;
                closeBlock();
            }
            g.open = false;
        }
    }

    bool collapsed(const DataPlan &d) const
    {
        for (const GroupPlan &g : d.groups) {
            if (g.open && g.header->drillDown && !g.header->expanded
                && !m_in.drill.isExpanded(g.header->name(),
                                          g.value.toString(m_engine.formatSettings())))
                return true;
        }
        return false;
    }

    void feedNow(const std::vector<std::pair<int, Variant>> &contributions)
    {
        for (const auto &[i, v] : contributions)
            m_engine.aggregates()[size_t(i)].add(v);
    }

    // keepAfterRow counts the blocks of headers kept with this row: they close once the row is
    // out (with its details when it waits for them).
    void processRow(DataPlan &d, int &keepAfterRow)
    {
        const MasterData &band = *d.band;
        ++d.line;
        if (band.startNewPage && d.line > 1)
            marker(Marker::Break, &band);
        if (band.keepTogether)
            openBlock();
        std::optional<Instance> inst = makeInstance(band, &d);
        const bool hide = collapsed(d);
        bool pending = false;
        if (!inst) {
            // Hidden rows still count for aggregates that ask for them.
            std::vector<std::pair<int, Variant>> hidden;
            for (int i : d.feeds) {
                if (m_engine.aggregates()[size_t(i)].flags & aggregateflag::CountInvisible)
                    hidden.emplace_back(i, contribution(i));
            }
            feedNow(hidden);
            if (band.printChildIfInvisible)
                emitChildren(band, false);
        } else if (hide) {
            feedNow(inst->contributions);
        } else {
            inst->dataRow = true;
            inst->outlineLevel = d.outlineBase + int(d.groups.size());
            // Bands of a subreport printed inside it are output already, as they are when the
            // subreport prints after it: the master row is not held back for its details.
            pending = !band.printIfDetailEmpty && !d.details.empty() && !inst->holdsOutput;
            if (pending)
                m_pending.emplace_back();
            emitChain(std::move(*inst), pending);
            if (!pending) {
                for (; keepAfterRow > 0; --keepAfterRow)
                    closeBlock();
            }
        }
        if (!hide) {
            for (DataPlan *det : d.details) {
                det->outlineBase = d.outlineBase + int(d.groups.size()) + 1;
                iterate(*det);
            }
        }
        if (pending) {
            // Never flushed: no detail row joined the output, so the master row is dropped.
            m_pending.pop_back();
        }
        if (band.keepTogether)
            closeBlock();
    }

    Variant contribution(int i)
    {
        const Aggregate &a = m_engine.aggregates()[size_t(i)];
        if (!a.argument)
            return Variant::null();
        return evaluate(*a.argument, *m_current->band);
    }

    void emitBand(const Band &b, int outlineLevel)
    {
        std::optional<Instance> inst = makeInstance(b);
        if (!inst) {
            if (b.printChildIfInvisible)
                emitChildren(b, false);
            return;
        }
        inst->outlineLevel = outlineLevel;
        emitChain(std::move(*inst), false);
    }

    void emitChain(Instance inst, bool pending)
    {
        const Band &b = *inst.band;
        const bool keep = b.keepChild && m_children.count(&b);
        if (keep)
            openBlock();
        if (pending) {
            inst.buffered = true;
            m_pending.back().held.push_back(std::move(inst));
        } else {
            output(std::move(inst));
        }
        emitSubreports(b);
        emitChildren(b, pending);
        if (keep)
            closeBlock();
    }

    void emitChildren(const Band &b, bool pending)
    {
        auto it = m_children.find(&b);
        int guard = 0;
        while (it != m_children.end() && ++guard < 64) {
            const Band &c = *it->second;
            if (std::optional<Instance> ci = makeInstance(c)) {
                ci->outlineLevel = 0;
                ci->buffered = pending;
                if (pending)
                    m_pending.back().held.push_back(std::move(*ci));
                else
                    output(std::move(*ci));
                emitSubreports(c);
            } else if (!c.printChildIfInvisible) {
                return;
            }
            it = m_children.find(&c);
        }
    }

    // The pages of the band's subreports, right after it, moved right by each one's Left.
    // Subreports printed on their parent are already inside the band's instance.
    void emitSubreports(const Band &b)
    {
        for (const auto &child : b.children()) {
            if (!child->is(Subreport::staticClass()))
                continue;
            const Subreport &s = static_cast<const Subreport &>(*child);
            if (!s.visible || !s.printable || s.printOnParent)
                continue;
            const double savedShift = m_xShift;
            m_xShift += s.left;
            runSubreportPage(*m_subreports.at(&s));
            m_xShift = savedShift;
        }
    }

    void runSubreportPage(const PagePlan &sub)
    {
        if (sub.title)
            emitBand(*sub.title, 0);
        for (DataPlan *d : sub.top)
            iterate(*d);
        if (sub.summary)
            emitBand(*sub.summary, 0);
    }

    // A subreport printed on its parent: its page's bands run as usual but are collected and
    // stacked into one instance, which the parent band holds at the subreport's place. Page and
    // column breaks asked for inside it have no page to break.
    Instance printOnParent(const Subreport &s)
    {
        Capture capture;
        capture.pendingBase = m_pending.size();
        capture.width = s.width;
        {
            // The parent's state comes back however the subreport's bands end.
            struct Restore
            {
                Builder &b;
                Capture *capture;
                double shift;
                int depth;
                std::vector<Instance> block;
                ~Restore()
                {
                    b.m_capture = capture;
                    b.m_xShift = shift;
                    b.m_blockDepth = depth;
                    b.m_block = std::move(block);
                }
            } restore {*this, std::exchange(m_capture, &capture), std::exchange(m_xShift, 0.0),
                       std::exchange(m_blockDepth, 0), std::exchange(m_block, {})};
            runSubreportPage(*m_subreports.at(&s));
        }

        Instance out;
        double y = 0;
        for (Instance &inner : capture.instances) {
            const int32_t dx = toStored(inner.xShift), dy = toStored(y);
            out.breaks.push_back(dy);
            for (int32_t b : inner.breaks)
                out.breaks.push_back(dy + b);
            if (inner.hasOutline)
                out.nestedOutline.push_back({inner.outline, inner.outlineLevel, dy});
            for (const Instance::NestedOutline &n : inner.nestedOutline)
                out.nestedOutline.push_back({n.text, inner.outlineLevel + 1 + n.level, dy + n.y});
            for (size_t k = 0; k < inner.items.size(); ++k) {
                Item &it = inner.items[k];
                it.x += dx;
                it.y += dy;
                out.items.push_back(std::move(it));
                out.late.push_back(inner.late[k]);
            }
            // Accepted already: only page and column totals wait for the placement.
            for (auto &c : inner.contributions)
                out.contributions.push_back(std::move(c));
            y += inner.height;
        }
        out.breaks.push_back(toStored(y));
        out.height = y;
        out.holdsOutput = !capture.instances.empty();
        return out;
    }

    void marker(Marker kind, const Band *band)
    {
        Instance m;
        m.marker = kind;
        m.band = band;
        output(std::move(m));
    }

    // ---------------------------------------------------------------- output stream

    // An instance joins the output: held master rows go first, then it is accepted and
    // buffered in an open keep block or placed.
    void output(Instance inst)
    {
        for (size_t k = m_capture ? m_capture->pendingBase : 0; k < m_pending.size(); ++k) {
            PendingLevel &level = m_pending[k];
            if (level.flushed)
                continue;
            level.flushed = true;
            std::vector<Instance> held = std::move(level.held);
            for (Instance &h : held)
                acceptAndRoute(std::move(h));
        }
        acceptAndRoute(std::move(inst));
    }

    void acceptAndRoute(Instance inst)
    {
        accept(inst);
        if (m_capture) {
            if (inst.marker == Marker::None)
                m_capture->instances.push_back(std::move(inst));
            return;
        }
        if (m_blockDepth > 0) {
            inst.buffered = true;
            m_block.push_back(std::move(inst));
        } else {
            place(std::move(inst));
        }
    }

    // The instance joins the output: group, band and report aggregates take its row, and
    // OnAfterPrint runs for the band and its objects.
    void accept(Instance &inst)
    {
        if (inst.marker == Marker::None) {
            std::vector<std::pair<int, Variant>> later;
            for (auto &[i, v] : inst.contributions) {
                const Scope s = m_bindings[size_t(i)].scope;
                if (s == Scope::Page || s == Scope::Column)
                    later.emplace_back(i, std::move(v));
                else
                    m_engine.aggregates()[size_t(i)].add(v);
            }
            inst.contributions = std::move(later);
            if (inst.dataRow)
                ++m_rowsPrinted;
            if (inst.band && !m_events.empty()) {
                runEvent(*inst.band, "OnAfterPrint");
                for (const auto &c : inst.band->children())
                    runEvent(*c, "OnAfterPrint");
            }
        }
    }

    void openBlock() { ++m_blockDepth; }

    // The outermost block closes: it goes on the current page if it fits, else on a new one
    // (splitting normally there if it is taller than a page).
    void closeBlock()
    {
        if (--m_blockDepth > 0 || m_capture)
            return;
        std::vector<Instance> block = std::move(m_block);
        m_block.clear();
        double total = 0;
        for (const Instance &i : block)
            total += i.height;
        if (m_y + total > m_bottom + kEps && roomElsewhere())
            nextColumnOrPage();
        for (Instance &i : block)
            place(std::move(i));
    }

    void place(Instance inst)
    {
        checkTerminate();
        switch (inst.marker) {
        case Marker::Break:
            if (pageHasContent())
                breakPage();
            return;
        case Marker::ResetRun:
            if (pageHasContent())
                breakPage();
            startRun();
            return;
        case Marker::ReprintEnd:
            std::erase_if(m_reprint, [&](const auto &r) { return r.first == inst.band; });
            return;
        case Marker::None:
            break;
        }
        for (;;) {
            const double avail = m_bottom - m_y;
            if (inst.height <= avail + kEps) {
                put(inst);
                return;
            }
            const bool empty = !roomElsewhere();
            if (empty && avail < 1) {
                // Nothing fits even an empty page (the page bands fill it): place and go on.
                warn(QStringLiteral("%1 does not fit on the page").arg(inst.band->name()));
                put(inst);
                return;
            }
            double cut = 0;
            if (inst.band->allowSplit || empty)
                cut = splitPoint(inst, avail);
            if (empty && !inst.band->allowSplit)
                warn(QStringLiteral("%1 is taller than the page and was cut")
                         .arg(inst.band->name()));
            if (empty && cut <= kEps)
                cut = avail;
            if (cut > kEps) {
                Instance rest = splitAt(inst, cut);
                put(inst);
                rest.outlineEntry = inst.outlineEntry;
                inst = std::move(rest);
            }
            nextColumnOrPage();
        }
    }

    TextMetrics metricsOf(int style)
    {
        auto it = m_metrics.find(style);
        if (it == m_metrics.end())
            it = m_metrics.emplace(style, textMetrics(m_out->textStyles[size_t(style)])).first;
        return it->second;
    }

    // The lowest cut at or above avail that goes through no text line: avail itself, the end of
    // a line or the top of an object.
    double splitPoint(Instance &inst, double avail)
    {
        const int32_t limit = toStored(avail);
        struct Span
        {
            int32_t top, bottom;
        };
        std::vector<Span> lines;
        std::vector<int32_t> candidates {limit};
        for (const Item &it : inst.items) {
            candidates.push_back(it.y);
            if (it.kind != ItemKind::Text)
                continue;
            const TextMetrics m = metricsOf(it.style);
            for (const TextLine &l : it.lines) {
                const int32_t top = it.y + l.baseline - toStored(m.ascent);
                lines.push_back({top, top + toStored(m.height)});
                candidates.push_back(top + toStored(m.height));
            }
        }
        auto cutsLine = [&](int32_t c) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const Span &s) { return s.top < c && c < s.bottom; });
        };
        auto lowest = [&](const std::vector<int32_t> &cuts) {
            int32_t best = 0;
            for (int32_t c : cuts) {
                if (c > best && c <= limit && !cutsLine(c))
                    best = c;
            }
            return best;
        };
        // Between the bands of a subreport printed inside, no row is cut in two.
        if (const int32_t between = lowest(inst.breaks); between > 0)
            return fromStored(between);
        return fromStored(lowest(candidates));
    }

    // Cuts inst at cut (units from its top): inst keeps what lies above, the rest is answered.
    Instance splitAt(Instance &inst, double cutUnits)
    {
        const int32_t cut = toStored(cutUnits);
        inst.pageTexts.clear();
        Instance rest;
        rest.band = inst.band;
        rest.pageWide = inst.pageWide;
        rest.height = inst.height - cutUnits;
        rest.outlineLevel = inst.outlineLevel;
        inst.height = cutUnits;
        for (int32_t b : inst.breaks) {
            if (b > cut)
                rest.breaks.push_back(b - cut);
        }
        std::erase_if(inst.breaks, [&](int32_t b) { return b > cut; });
        for (Instance::NestedOutline &n : inst.nestedOutline) {
            if (n.y >= cut)
                rest.nestedOutline.push_back({std::move(n.text), n.level, n.y - cut});
        }
        std::erase_if(inst.nestedOutline,
                      [&](const Instance::NestedOutline &n) { return n.y >= cut; });
        std::vector<Item> keep;
        std::vector<const MemoPlan *> keepLate;
        for (size_t k = 0; k < inst.items.size(); ++k) {
            Item &it = inst.items[k];
            const MemoPlan *late = inst.late[k];
            const int32_t top = std::min(it.y, it.y + it.h);
            const int32_t bottom = std::max(it.y, it.y + it.h);
            if (bottom <= cut) {
                keep.push_back(std::move(it));
                keepLate.push_back(late);
                continue;
            }
            if (top >= cut) {
                it.y -= cut;
                rest.items.push_back(std::move(it));
                rest.late.push_back(late);
                continue;
            }
            Item lower = it;
            lower.y = 0;
            if (it.kind == ItemKind::Line) {
                lower.h = bottom - cut;
                it.y = top;
                it.h = cut - top;
            } else {
                lower.h = bottom - cut;
                it.h = cut - it.y;
            }
            if (it.kind == ItemKind::Rect) {
                it.frameLines &= ~framelines::Bottom;
                lower.frameLines &= ~framelines::Top;
            }
            if (it.kind == ItemKind::Text) {
                const TextMetrics m = metricsOf(it.style);
                const int32_t shift = cut - it.y;
                std::vector<TextLine> upper, below;
                for (TextLine &l : it.lines) {
                    if (it.y + l.baseline - toStored(m.ascent) + toStored(m.height) <= cut + 1) {
                        upper.push_back(std::move(l));
                    } else {
                        l.baseline -= shift;
                        below.push_back(std::move(l));
                    }
                }
                it.lines = std::move(upper);
                lower.lines = std::move(below);
            }
            keep.push_back(std::move(it));
            keepLate.push_back(late);
            rest.items.push_back(std::move(lower));
            rest.late.push_back(late);
        }
        inst.items = std::move(keep);
        inst.late = std::move(keepLate);
        return rest;
    }

    // Places at the current position and moves down.
    void put(Instance &inst)
    {
        const double x = (inst.pageWide ? m_left : columnLeft()) + inst.xShift;
        putAt(inst, x, m_y);
        for (const auto &[i, v] : inst.contributions)
            m_engine.aggregates()[size_t(i)].add(v);
        inst.contributions.clear();
        if (inst.hasOutline) {
            while (!m_outlineOpen.empty() && m_outlineOpen.back().level >= inst.outlineLevel)
                m_outlineOpen.pop_back();
            OutlineEntry e;
            e.text = inst.outline;
            e.page = int(m_out->pages.size() - 1);
            e.y = toStored(m_y);
            e.parent = m_outlineOpen.empty() ? -1 : m_outlineOpen.back().index;
            e.level = m_outlineOpen.empty() ? 0 : m_out->outline[size_t(e.parent)].level + 1;
            m_out->outline.push_back(e);
            m_outlineOpen.push_back({inst.outlineLevel, int(m_out->outline.size() - 1)});
            inst.hasOutline = false;
            inst.outlineEntry = int(m_out->outline.size() - 1);
        }
        putNestedOutline(inst);
        if (!inst.isReprint && inst.band && reprints(*inst.band)) {
            Instance copy = inst;
            copy.isReprint = true;
            auto it = std::find_if(m_reprint.begin(), m_reprint.end(),
                                   [&](const auto &r) { return r.first == inst.band; });
            if (it != m_reprint.end())
                it->second = std::move(copy);
            else
                m_reprint.emplace_back(inst.band, std::move(copy));
        }
        m_y += inst.height;
    }

    // Under the band's own entry, or where the band's entry would go when it has none; nested
    // among themselves by their levels.
    void putNestedOutline(Instance &inst)
    {
        if (inst.nestedOutline.empty())
            return;
        int base = inst.outlineEntry;
        if (base < 0) {
            for (auto o = m_outlineOpen.rbegin(); o != m_outlineOpen.rend() && base < 0; ++o) {
                if (o->level < inst.outlineLevel)
                    base = o->index;
            }
        }
        std::vector<OutlineOpen> open;
        for (Instance::NestedOutline &n : inst.nestedOutline) {
            while (!open.empty() && open.back().level >= n.level)
                open.pop_back();
            OutlineEntry e;
            e.text = std::move(n.text);
            e.page = int(m_out->pages.size() - 1);
            e.y = toStored(m_y) + n.y;
            e.parent = open.empty() ? base : open.back().index;
            e.level = e.parent < 0 ? 0 : m_out->outline[size_t(e.parent)].level + 1;
            m_out->outline.push_back(e);
            open.push_back({n.level, int(m_out->outline.size() - 1)});
        }
        inst.nestedOutline.clear();
    }

    static bool reprints(const Band &b)
    {
        if (b.is(Header::staticClass()))
            return static_cast<const Header &>(b).reprintOnNewPage;
        if (b.is(GroupHeader::staticClass()))
            return static_cast<const GroupHeader &>(b).reprintOnNewPage;
        return false;
    }

    void putAt(Instance &inst, double x, double y)
    {
        if (!m_finalPass)
            return;
        if (!inst.pageTexts.empty() && !inst.buffered) {
            const EvalState state = evalState();
            if (state.page != inst.builtPage) {
                for (const auto &[k, plan] : inst.pageTexts) {
                    Item &it = inst.items[k];
                    it.lines = layoutTextQuick(memoText(*plan, state),
                                               m_out->textStyles[size_t(it.style)],
                                               box(*plan->memo, fromStored(it.h)));
                }
                inst.builtPage = state.page;
            }
        }
        PreparedPage &page = m_out->pages.last();
        const int32_t dx = toStored(x), dy = toStored(y);
        for (size_t k = 0; k < inst.items.size(); ++k) {
            Item it = inst.items[k];
            it.x += dx;
            it.y += dy;
            if (inst.late[k])
                m_late.push_back(
                    {m_out->pages.size() - 1, page.items.size(), inst.late[k], it.style, it.h});
            page.items.push_back(std::move(it));
        }
    }

    void placeSummary(const Band &b)
    {
        std::optional<Instance> inst = makeInstance(b);
        if (!inst)
            return;
        if (static_cast<const ReportSummary &>(b).printAtBottom) {
            if (m_y + inst->height > m_bottom + kEps)
                nextColumnOrPage();
            m_y = m_bottom - inst->height;
            accept(*inst);
            put(*inst);
            return;
        }
        output(std::move(*inst));
    }

    // ---------------------------------------------------------------- band instances

    int styleOf(const View &v, const Band *band)
    {
        auto it = m_styles.find(&v);
        if (it != m_styles.end())
            return it->second;
        const Font &f = v.inherits(DotMatrixMemo::staticClass())
            ? dotMatrixFont(static_cast<const DotMatrixMemo &>(v).fontStyle)
            : !v.parentFont               ? v.font
            : (band && !band->parentFont) ? band->font
                                          : pageFontOf(band);
        TextStyle style;
        style.requestedFamily = f.name;
        bool substituted = false;
        style.family = resolveFamily(f.name, &substituted);
        if (substituted)
            warn(QStringLiteral("Font '%1' is not installed; using %2").arg(f.name, style.family));
        style.pointSize = f.size;
        style.style = f.style;
        style.color = f.color;
        const int index = m_out->internStyle(style);
        m_styles.emplace(&v, index);
        return index;
    }

    int sourceOf(const Object &o, const Band *band, int instance)
    {
        auto it = m_sourceNames.find({&o, band});
        if (it == m_sourceNames.end()) {
            SourceList &list = m_out->objects;
            const int32_t object = list.intern(o.name());
            const int32_t owner = list.intern(band ? band->name() : m_page->page->name());
            const int32_t tag = list.intern(
                o.inherits(View::staticClass()) ? static_cast<const View &>(o).tagStr : QString());
            const int32_t bandClass = list.intern(band ? className(*band) : QString());
            it = m_sourceNames
                     .emplace(std::make_pair(&o, band),
                              std::array<int32_t, 4> {object, owner, tag, bandClass})
                     .first;
        }
        m_out->objects.push_back(it->second[0], it->second[1], it->second[2], it->second[3],
                                 instance);
        return int(m_out->objects.size() - 1);
    }

    // The font of the page the band is on: a subreport's page has its own.
    const Font &pageFontOf(const Band *band) const
    {
        if (band && band->parent() && band->parent()->inherits(Page::staticClass()))
            return static_cast<const Page *>(band->parent())->font;
        return m_page->page->font;
    }

    // Dot-matrix text: 10 characters per inch (a monospaced 12 pt advances 9.6 units).
    static const Font &dotMatrixFont(int style)
    {
        static const std::array<Font, 8> fonts = [] {
            std::array<Font, 8> out;
            for (int i = 0; i < 8; ++i)
                out[size_t(i)] = {QStringLiteral("Courier New"), 12, i, QColor(Qt::black)};
            return out;
        }();
        return fonts[size_t(style & 7)];
    }

    static TextBox box(const Memo &m, double height)
    {
        TextBox b;
        b.width = m.width;
        b.height = height;
        b.gapX = m.gapX;
        b.gapY = m.gapY;
        b.lineSpacing = m.lineSpacing;
        if (m.inherits(DotMatrixMemo::staticClass())) {
            // One line per character row.
            static const double lineHeight = [] {
                TextStyle s;
                s.requestedFamily = s.family = resolveFamily(QStringLiteral("Courier New"));
                s.pointSize = 12;
                return textMetrics(s).height;
            }();
            b.lineSpacing = kCharHeight - lineHeight;
        }
        b.hAlign = m.hAlign;
        b.vAlign = m.vAlign;
        b.wordWrap = m.wordWrap;
        return b;
    }

    // One object of a band as measured: where it ends up and what it says.
    struct Measured
    {
        const View *view = nullptr;
        double top = 0, design = 0, height = 0, shift = 0;
        const MemoPlan *plan = nullptr;
        bool hasText = false;
        bool late = false;
        QString text;
        Value raw;
        std::vector<TextLine> lines;
        std::optional<Instance> inner; // a subreport printed on its parent
    };

    // Band OnBeforePrint; an invisible band gives nothing. Objects are evaluated in z-order,
    // stretched, shifted, and the band grows or shrinks to them.
    std::optional<Instance> makeInstance(const Band &b, DataPlan *feeding = nullptr)
    {
        checkTerminate();
        runEvent(b, "OnBeforePrint");
        if (!b.visible)
            return std::nullopt;
        Instance inst;
        inst.band = &b;
        inst.pageWide = isPageWide(b);
        inst.xShift = m_xShift;
        const int number = ++m_counts[&b];
        const EvalState state = evalState();
        inst.builtPage = state.page;
        std::vector<Measured> objs;
        objs.reserve(b.children().size());
        bool holdsSubreport = false;
        for (const auto &child : b.children()) {
            const View &v = static_cast<const View &>(*child);
            runEvent(v, "OnBeforePrint");
            if (!v.visible || !v.printable)
                continue;
            Measured o;
            o.view = &v;
            o.top = v.top;
            o.design = o.height = v.height;
            if (v.is(Subreport::staticClass()) && static_cast<const Subreport &>(v).printOnParent) {
                // It grows like a stretched memo, and the band grows to hold it.
                o.inner = printOnParent(static_cast<const Subreport &>(v));
                o.height = std::max(o.height, o.inner->height);
                holdsSubreport = true;
            } else if (v.inherits(Memo::staticClass())) {
                const Memo &m = static_cast<const Memo &>(v);
                o.plan = &currentPlan(m);
                const bool stretch = m.stretchMode == 1;
                if (o.plan->lateBound) {
                    o.late = true;
                } else if (m_finalPass || stretch) {
                    o.hasText = true;
                    o.text = memoText(*o.plan, state, &o.raw);
                    if (m_events.count({&m, QStringLiteral("OnAfterData")})) {
                        // The handler sees the evaluated text as Text and may change it.
                        Memo &live = const_cast<Memo &>(m);
                        const QString templ = live.text;
                        live.text = o.text;
                        runEvent(m, "OnAfterData");
                        if (live.text != o.text)
                            o.raw = Value();
                        o.text = live.text;
                        live.text = templ;
                    }
                    const int style = styleOf(m, &b);
                    o.lines = layoutTextQuick(o.text, m_out->textStyles[size_t(style)],
                                              box(m, m.height));
                    if (stretch) {
                        const double need
                            = textHeight(o.lines.size(), metricsOf(style), box(m, m.height));
                        o.height = std::max(o.height, need);
                    }
                }
            }
            objs.push_back(std::move(o));
        }
        // Objects below a grown one move down by its growth, in Top order.
        std::vector<size_t> order(objs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t c) { return objs[a].top < objs[c].top; });
        for (size_t k = 0; k < order.size(); ++k) {
            Measured &o = objs[order[k]];
            if (o.view->shiftMode == 2)
                continue;
            for (size_t j = 0; j < k; ++j) {
                const Measured &a = objs[order[j]];
                const double moved = a.shift + (a.height - a.design);
                if (moved <= kEps || a.top + a.design > o.top + kEps)
                    continue;
                if (o.view->shiftMode == 1
                    && (a.view->left >= o.view->left + o.view->width - kEps
                        || o.view->left >= a.view->left + a.view->width - kEps))
                    continue;
                o.shift = std::max(o.shift, moved);
            }
        }
        double bottom = 0;
        for (const Measured &o : objs)
            bottom = std::max(bottom, o.top + o.shift + o.height);
        double height = b.height;
        if (((b.canGrow || holdsSubreport) && bottom > height) || (b.canShrink && bottom < height))
            height = bottom;
        inst.height = height;
        for (Measured &o : objs) {
            if (o.view->stretchMode == 2)
                o.height = std::max(0.0, height - (o.top + o.shift));
        }
        if (m_finalPass && (b.color.isValid() || b.frame.lines)) {
            Item r;
            r.kind = ItemKind::Rect;
            r.w = toStored(m_capture ? m_capture->width : inst.pageWide ? m_width : m_columnWidth);
            r.h = toStored(height);
            r.fill = b.color;
            r.frameLines = b.frame.lines;
            r.pen = m_out->internPen({toStored(b.frame.width), b.frame.color, b.frame.style});
            r.source = sourceOf(b, &b, number);
            inst.items.push_back(std::move(r));
            inst.late.push_back(nullptr);
        }
        for (Measured &o : objs)
            addMeasured(inst, o, &b, number);
        if (feeding) {
            for (int i : feeding->feeds)
                inst.contributions.emplace_back(i, contribution(i));
        }
        if (auto it = m_outlineExpr.find(&b); it != m_outlineExpr.end()) {
            inst.hasOutline = true;
            inst.outline = evaluate(*it->second, b).toString(m_engine.formatSettings());
        }
        return inst;
    }

    // Loose objects: drawn as designed.
    void addObjectItems(Instance &inst, const View &v, const Band *band, double top, double height,
                        int number)
    {
        if (!v.visible || !v.printable)
            return;
        Measured o;
        o.view = &v;
        o.top = top;
        o.design = o.height = height;
        if (v.inherits(Memo::staticClass())) {
            const Memo &m = static_cast<const Memo &>(v);
            o.plan = &currentPlan(m);
            if (o.plan->lateBound) {
                o.late = true;
            } else if (m_finalPass) {
                o.hasText = true;
                o.text = memoText(*o.plan, evalState());
                o.lines = layoutTextQuick(o.text, m_out->textStyles[size_t(styleOf(m, band))],
                                          box(m, height));
            }
        }
        addMeasured(inst, o, band, number);
    }

    void addMeasured(Instance &inst, Measured &o, const Band *band, int number)
    {
        const View &v = *o.view;
        const double y = o.top + o.shift;
        if (o.inner) {
            const int32_t dx = toStored(v.left), dy = toStored(y);
            for (size_t k = 0; k < o.inner->items.size(); ++k) {
                Item &it = o.inner->items[k];
                it.x += dx;
                it.y += dy;
                inst.items.push_back(std::move(it));
                inst.late.push_back(o.inner->late[k]);
            }
            for (int32_t b : o.inner->breaks)
                inst.breaks.push_back(dy + b);
            for (Instance::NestedOutline &n : o.inner->nestedOutline)
                inst.nestedOutline.push_back({std::move(n.text), n.level, dy + n.y});
            for (auto &c : o.inner->contributions)
                inst.contributions.push_back(std::move(c));
            inst.holdsOutput |= o.inner->holdsOutput;
            return;
        }
        if (v.inherits(Line::staticClass())) {
            if (!m_finalPass)
                return;
            Item l;
            l.kind = ItemKind::Line;
            l.x = toStored(v.left);
            l.y = toStored(y);
            l.w = toStored(v.width);
            l.h = toStored(v.stretchMode == 2 && v.width == 0 ? o.height : v.height);
            l.pen = m_out->internPen({toStored(v.frame.width), v.frame.color, v.frame.style});
            l.source = sourceOf(v, band, number);
            inst.items.push_back(std::move(l));
            inst.late.push_back(nullptr);
            return;
        }
        if (!o.plan) {
            if (m_finalPass)
                addObjectItems(inst, v, y, o.height, sourceOf(v, band, number));
            return;
        }
        const Memo &m = *o.plan->memo;
        if (!m_finalPass && !o.hasText)
            return;
        const int src = m_finalPass ? sourceOf(m, band, number) : -1;
        if (m_finalPass)
            addBoxItem(inst, m, y, o.height, src);
        Item t;
        t.kind = ItemKind::Text;
        t.x = toStored(v.left);
        t.y = toStored(y);
        t.w = toStored(m.width);
        t.h = toStored(o.height);
        t.style = styleOf(m, band);
        t.hAlign = m.hAlign;
        t.vAlign = m.vAlign;
        t.rotation = m.rotation;
        t.clipped = m.clipped;
        t.source = src;
        if (o.hasText) {
            if (m.vAlign != VAlign::Top && o.height != o.design)
                o.lines
                    = layoutTextQuick(o.text, m_out->textStyles[size_t(t.style)], box(m, o.height));
            t.lines = std::move(o.lines);
            // Text that stays inside its box draws without a clip (a clip per item is costly in
            // PDF); what it shows is the same.
            if (t.clipped
                && linesFitBox(t.lines, m_out->textStyles[size_t(t.style)], m.width, o.height))
                t.clipped = false;
        }
        if (o.hasText && o.plan->usesPage)
            inst.pageTexts.emplace_back(inst.items.size(), o.plan);
        if (!o.raw.isNull()) {
            t.value = std::move(o.raw);
            t.valueKind = o.plan->kind;
            t.valueFormat = o.plan->format;
        }
        inst.items.push_back(std::move(t));
        inst.late.push_back(o.late ? o.plan : nullptr);
    }

    // Fill and frame of an object's box, as for memos.
    void addBoxItem(Instance &inst, const View &v, double y, double height, int src)
    {
        if (!v.color.isValid() && !v.frame.lines)
            return;
        Item r;
        r.kind = ItemKind::Rect;
        r.x = toStored(v.left);
        r.y = toStored(y);
        r.w = toStored(v.width);
        r.h = toStored(height);
        r.fill = v.color;
        r.frameLines = v.frame.lines;
        r.pen = m_out->internPen({toStored(v.frame.width), v.frame.color, v.frame.style});
        r.source = src;
        inst.items.push_back(std::move(r));
        inst.late.push_back(nullptr);
    }

    void pushItem(Instance &inst, Item item)
    {
        inst.items.push_back(std::move(item));
        inst.late.push_back(nullptr);
    }

    // Shapes, pictures, barcodes and check boxes.
    void addObjectItems(Instance &inst, const View &v, double y, double height, int src)
    {
        Item it;
        it.x = toStored(v.left);
        it.y = toStored(y);
        it.w = toStored(v.width);
        it.h = toStored(height);
        it.source = src;
        if (v.is(Shape::staticClass())) {
            const Shape &sh = static_cast<const Shape &>(v);
            it.kind = ItemKind::Shape;
            it.shape = sh.kind;
            it.curve = toStored(sh.curve);
            it.fill = sh.color;
            it.pen = m_out->internPen({toStored(sh.frame.width), sh.frame.color, sh.frame.style});
            pushItem(inst, std::move(it));
            return;
        }
        auto op = m_objectPlans.find(&v);
        if (op == m_objectPlans.end())
            return;
        if (v.is(DotMatrixCommand::staticClass())) {
            if (!op->second.command.isEmpty()) {
                it.kind = ItemKind::Command;
                it.value = op->second.command;
                pushItem(inst, std::move(it));
            }
            return;
        }
        addBoxItem(inst, v, y, height, src);
        m_evalOwner = v.name();
        try {
            if (v.is(Picture::staticClass()))
                addPicture(inst, static_cast<const Picture &>(v), op->second, std::move(it));
            else if (v.is(Barcode::staticClass()))
                addBarcode(inst, static_cast<const Barcode &>(v), op->second, std::move(it));
            else if (v.is(CheckBox::staticClass()))
                addCheckMark(inst, static_cast<const CheckBox &>(v), op->second, std::move(it));
        } catch (const ExpressionError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(v.name(), e.message()));
        } catch (const BarcodeError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(v.name(), QString::fromUtf8(e.what())));
        }
    }

    void addPicture(Instance &inst, const Picture &pic, const ObjectPlan &op, Item it)
    {
        QByteArray bytes;
        if (op.dataSet) {
            const Value v = toValue(m_engine.fieldValue(op.dataSet, op.field));
            if (v.isNull())
                return;
            // Blobs arrive one byte a character (see toVariant).
            bytes = v.typeId() == QMetaType::QString ? v.toString().toLatin1() : v.toByteArray();
        } else {
            bytes = QByteArray::fromBase64(pic.data.toLatin1());
        }
        if (bytes.isEmpty())
            return;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        const QSize size = reader.size();
        if (format.isEmpty() || !size.isValid()) {
            warn(QStringLiteral("%1: the picture is not a readable image").arg(pic.name()));
            return;
        }
        QRectF r = pictureRect(pic, QSizeF(size), fromStored(it.h));
        // An unstretched picture larger than its box shows only what lies inside the box.
        const QRectF inside = r.intersected(QRectF(pic.left, 0, pic.width, fromStored(it.h)));
        const QRect crop = inside.translated(-r.topLeft()).toAlignedRect() & QRect({}, size);
        const bool cropped = crop != QRect({}, size);
        if (cropped && crop.isEmpty())
            return;
        // Only PNG and JPEG go into the display list: every output can embed them as they are.
        if ((format != "png" && format != "jpeg") || cropped) {
            QImage image = QImage::fromData(bytes);
            if (cropped) {
                image = image.copy(crop);
                r = QRectF(r.topLeft() + crop.topLeft(), crop.size());
            }
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            image.save(&out, "PNG");
            bytes = out.data();
        }
        it.kind = ItemKind::Image;
        it.x = toStored(r.x());
        it.y += toStored(r.y());
        it.w = toStored(r.width());
        it.h = toStored(r.height());
        it.image = m_out->internImage(bytes);
        pushItem(inst, std::move(it));
    }

    // Where the image lands inside the picture's box, relative to the band; pixels are units
    // (96 dpi) when not stretched.
    static QRectF pictureRect(const Picture &pic, QSizeF image, double boxHeight)
    {
        const QSizeF box(pic.width, boxHeight);
        QSizeF size = image;
        if (pic.stretched) {
            size = box;
            if (pic.keepAspectRatio && image.width() > 0 && image.height() > 0)
                size = image.scaled(box, Qt::KeepAspectRatio);
        }
        QPointF at(pic.left, 0);
        if (pic.center)
            at += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
        return {at, size};
    }

    void addBarcode(Instance &inst, const Barcode &bc, const ObjectPlan &op, Item it)
    {
        const auto &fs = m_engine.formatSettings();
        QString data;
        for (const MemoPart &p : op.parts)
            data += p.expr ? formatValue(m_engine.evaluate(*p.expr, evalState()), FormatKind::Auto,
                                         QString(), false, fs)
                           : p.literal;
        if (data.isEmpty())
            return;
        const BarcodeModules modules = encodeBarcode(bc.symbology, data, bc.calcCheckSum);
        it.kind = ItemKind::Bars;
        it.rotation = bc.rotation;
        it.fill = QColor(Qt::black);
        it.style = styleOf(bc, static_cast<const Band *>(bc.parent()));
        // Turned a quarter, the bars run along the box's height.
        const bool quarter = bc.rotation == 90 || bc.rotation == 270;
        double barsHeight = fromStored(quarter ? it.w : it.h);
        if (bc.showText) {
            const TextMetrics m = metricsOf(it.style);
            barsHeight = std::max(0.0, barsHeight - m.height);
            // Centred under the bars, on one line.
            TextBox tb;
            tb.width = modules.width * bc.moduleWidth;
            tb.height = m.height;
            tb.gapX = tb.gapY = 0;
            tb.hAlign = HAlign::Center;
            tb.wordWrap = false;
            it.lines = layoutText(modules.text, m_out->textStyles[size_t(it.style)], tb);
            for (TextLine &l : it.lines)
                l.baseline = toStored(barsHeight + m.ascent);
        }
        for (const BarcodeModules::Run &r : modules.runs)
            it.bars.push_back({toStored(r.start * bc.moduleWidth), 0,
                               toStored(r.length * bc.moduleWidth), toStored(barsHeight)});
        pushItem(inst, std::move(it));
    }

    void addCheckMark(Instance &inst, const CheckBox &cb, const ObjectPlan &op, Item it)
    {
        bool checked = false;
        if (op.expr)
            checked = toValue(m_engine.evaluate(*op.expr, evalState())).toBool();
        if (!checked && cb.uncheckStyle == UncheckStyle::None)
            return;
        it.kind = ItemKind::CheckMark;
        it.mark = checked ? cb.checkStyle : CheckStyle::Cross;
        it.fill = cb.checkColor;
        pushItem(inst, std::move(it));
    }

    // The memo's plan, planned again when a script changed its text.
    const MemoPlan &currentPlan(const Memo &m)
    {
        const MemoPlan &mp = m_memos.at(&m);
        if (mp.sourceText == m.text)
            return mp;
        const bool late = mp.lateBound;
        const Object *parent = m.parent();
        planObject(m,
                   parent && parent->inherits(Band::staticClass())
                       ? static_cast<const Band *>(parent)
                       : nullptr);
        MemoPlan &again = m_memos.at(&m);
        again.lateBound &= late;
        return again;
    }

    // *raw receives the value when the whole text is one number or date.
    QString memoText(const MemoPlan &mp, const EvalState &state, Value *raw = nullptr)
    {
        const Memo &m = *mp.memo;
        m_evalOwner = m.name();
        const auto &fs = m_engine.formatSettings();
        QString text;
        auto keepRaw = [&](const Variant &v) {
            if (raw && (v.isNumeric() || v.isDateTime()))
                *raw = toValue(v);
        };
        try {
            if (mp.dataSet) {
                // Through the engine, so a footer sees the row that ended its group.
                const Variant v = m_engine.fieldValue(mp.dataSet, mp.field);
                keepRaw(v);
                text = formatValue(v, mp.kind, mp.format, m.hideZeros, fs);
            } else {
                for (const MemoPart &p : mp.parts) {
                    if (!p.expr) {
                        text += p.literal;
                        continue;
                    }
                    const Variant v = m_engine.evaluate(*p.expr, state);
                    if (mp.parts.size() == 1)
                        keepRaw(v);
                    text += formatValue(v, mp.kind, mp.format, m.hideZeros, fs);
                }
            }
        } catch (const ExpressionError &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(m.name(), e.message()));
        } catch (const PrepareError &) {
            throw;
        } catch (const std::exception &e) {
            throw PrepareError(QStringLiteral("%1: %2").arg(m.name(), QString::fromUtf8(e.what())));
        }
        if (m.suppressRepeated) {
            QString &last = m_lastText[&m];
            if (last == text && !text.isEmpty()) {
                if (raw)
                    *raw = Value();
                return {};
            }
            last = text;
        }
        return text;
    }

    void fillLateItems()
    {
        const std::vector<int> counts = runCounts();
        for (const LateItem &l : m_late) {
            if (l.page >= m_out->pages.size())
                continue;
            EvalState state;
            state.page = pageNumberOf(l.page);
            const size_t run = runIndexOf(l.page);
            state.totalPages = run < counts.size() ? counts[run] : 0;
            m_out->pages.setLines(l.page, l.item,
                                  layoutTextQuick(memoText(*l.plan, state),
                                                  m_out->textStyles[size_t(l.style)],
                                                  box(*l.plan->memo, fromStored(l.height))));
        }
    }

    const BuildInput &m_in;
    Layout &m_layout;
    const ReportOptions &m_options;
    const DataSetList &m_dataSets;
    ExpressionEngine m_engine;
    QStringList m_warnings;
    QElapsedTimer m_progressClock;

    // plan
    std::vector<std::unique_ptr<PagePlan>> m_pages;
    std::vector<std::unique_ptr<PagePlan>> m_subPages; // pages shown by subreports
    std::map<const Subreport *, PagePlan *> m_subreports;
    double m_xShift = 0; // the Left of the subreports being built
    Capture *m_capture = nullptr; // set while a subreport is built into its parent band
    std::map<const Memo *, MemoPlan> m_memos;
    std::map<const View *, ObjectPlan> m_objectPlans;
    std::map<const Band *, const Band *> m_children;
    std::map<const Band *, std::shared_ptr<const CompiledExpression>> m_outlineExpr;
    std::map<const Page *, std::shared_ptr<const CompiledExpression>> m_pageOutline;
    std::map<const GroupFooter *, std::pair<DataPlan *, std::ptrdiff_t>> m_groupOfFooter;
    std::vector<std::pair<const GroupHeader *, QString>> m_looseGroups;
    std::vector<std::pair<const Band *, const Memo *>> m_aggregateOwner;
    std::vector<AggregateBinding> m_bindings;
    std::vector<int> m_pageAggregates, m_columnAggregates;
    bool m_needsTotalPages = false;
    bool m_anyDataBand = false;

    // passes
    bool m_finalPass = true;
    std::vector<int> m_previousRunCounts;

    // output
    std::shared_ptr<PreparedReport> m_out;
    std::map<const View *, int> m_styles;
    std::map<std::pair<const Object *, const Band *>, std::array<int32_t, 4>> m_sourceNames;
    std::map<int, TextMetrics> m_metrics;
    std::vector<Run> m_runs;
    std::vector<LateItem> m_late;
    std::map<const Band *, int> m_counts;
    std::map<const Memo *, QString> m_lastText;
    std::vector<std::pair<const Band *, Instance>> m_reprint;
    std::vector<PendingLevel> m_pending;
    std::vector<Instance> m_block;
    int m_blockDepth = 0;
    std::vector<OutlineOpen> m_outlineOpen;
    std::unique_ptr<ScriptHost> m_script;
    std::map<std::pair<const Object *, QString>, script::ProcRef> m_events;
    QString m_evalOwner;
    bool m_manualBuild = false;
    bool m_stopRequested = false;
    PagePlan *m_page = nullptr;
    DataPlan *m_current = nullptr;
    bool m_firstSheetOfPage = true;
    double m_left = 0, m_width = 0, m_y = 0, m_bottom = 0, m_bodyStart = 0;
    double m_columnWidth = 0, m_columnTop = 0, m_titleHeight = 0;
    int m_column = 0;
    int m_rowsPrinted = 0;
};

} // namespace

PrepareResult build(const BuildInput &input)
{
    Builder builder(input);
    return builder.run();
}

} // namespace rpt
