#include "platform/report/ScriptHost.h"

#include <map>
#include <set>

#include "platform/report/Expressions.h"
#include "platform/script/Events.h"

namespace rpt {

using platform::rtl::Variant;

namespace {

constexpr qint64 kNoColor = 0x1FFFFFFF; // clNone

// Limits of one event or expression call; terminate() is read through the cancel flag.
constexpr script::Budget kBudget {10'000'000, 0, 256};
constexpr qint64 kPreparationMs = 300'000;

QString scriptClassName(std::string_view name)
{
    return u'T' + QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString scriptType(PropKind kind)
{
    switch (kind) {
    case PropKind::Bool:
        return QStringLiteral("Boolean");
    case PropKind::Int:
    case PropKind::Color:
        return QStringLiteral("Integer");
    case PropKind::Real:
    case PropKind::Length:
    case PropKind::Millimetres:
    case PropKind::Points:
        return QStringLiteral("Double");
    default:
        return QStringLiteral("String");
    }
}

// Colours travel as TColor integers ($00BBGGRR; clNone for none).
Variant toScript(const PropInfo &p, const Value &v)
{
    if (p.kind == PropKind::Color) {
        QColor c;
        if (!colorFromText(v.toString(), &c) || !c.isValid())
            return Variant::fromInteger(kNoColor);
        return Variant::fromInteger(qint64(c.blue()) << 16 | qint64(c.green()) << 8 | c.red());
    }
    return toVariant(v);
}

Value fromScript(const PropInfo &p, const Variant &v)
{
    if (p.kind == PropKind::Color && v.isNumeric()) {
        const qint64 n = qint64(v.toDouble());
        if (n == kNoColor)
            return QColor();
        return QColor(int(n & 0xFF), int(n >> 8 & 0xFF), int(n >> 16 & 0xFF));
    }
    return toValue(v);
}

Object &self(void *p)
{
    return *static_cast<Object *>(p);
}

void setProperty(Object &o, const PropInfo &p, const Variant &v)
{
    try {
        o.set(p.name, fromScript(p, v));
    } catch (const PropertyError &e) {
        throw script::HostError(e.message());
    }
}

// Setting a font value first gives the object its own copy of the inherited font.
void ownFont(Object &o)
{
    if (!o.classInfo().find("ParentFont") || !o.get("ParentFont").toBool())
        return;
    const Object *from = o.parent();
    while (from && from->classInfo().find("ParentFont") && from->get("ParentFont").toBool())
        from = from->parent();
    if (from && from->classInfo().find("Font.Name")) {
        for (const char *f : {"Font.Name", "Font.Size", "Font.Style", "Font.Color"})
            o.set(f, from->get(f));
    }
    o.set("ParentFont", false);
}

std::map<const ClassInfo *, const script::HostClass *> &classMap()
{
    static std::map<const ClassInfo *, const script::HostClass *> map;
    return map;
}

} // namespace

std::shared_ptr<const script::Library> layoutLibrary()
{
    static const std::shared_ptr<const script::Library> library = [] {
        auto lib = std::make_shared<script::Library>();
        // Compound values (Font.Color) are nested objects over their owner.
        std::map<QString, std::vector<const PropInfo *>> compounds;
        std::set<QString> seen;
        for (const ClassInfo *c : allClasses()) {
            for (const PropInfo &p : c->props) {
                const QString name = QString::fromLatin1(p.name.data(), qsizetype(p.name.size()));
                const qsizetype dot = name.indexOf(u'.');
                if (dot > 0 && seen.insert(name).second)
                    compounds[name.left(dot)].push_back(&p);
            }
        }
        for (const auto &[prefix, props] : compounds) {
            script::HostClass &cls = lib->addClass(QStringLiteral("T") + prefix);
            for (const PropInfo *p : props) {
                const QString member
                    = QString::fromLatin1(p->name.data(), qsizetype(p->name.size()))
                          .mid(prefix.size() + 1);
                const bool font = prefix == u"Font";
                cls.property(
                    QStringLiteral("property %1: %2").arg(member, scriptType(p->kind)),
                    [p](script::CallContext &, void *o) {
                        const Object &obj = self(o);
                        return obj.classInfo().find(p->name) ? toScript(*p, obj.get(p->name))
                                                             : Variant::null();
                    },
                    [p, font](script::CallContext &, void *o, const Variant &v) {
                        Object &obj = self(o);
                        if (!obj.classInfo().find(p->name))
                            throw script::HostError(
                                QStringLiteral("%1 has no %2")
                                    .arg(obj.name(),
                                         QLatin1String(p->name.data(), qsizetype(p->name.size()))));
                        if (font)
                            ownFont(obj);
                        setProperty(obj, *p, v);
                    });
            }
        }
        for (const ClassInfo *c : allClasses()) {
            script::HostClass &cls = lib->addClass(scriptClassName(c->name));
            std::set<QString> nested;
            for (const PropInfo &p : c->props) {
                const QString name = QString::fromLatin1(p.name.data(), qsizetype(p.name.size()));
                const qsizetype dot = name.indexOf(u'.');
                if (dot > 0) {
                    const QString prefix = name.left(dot);
                    if (!nested.insert(prefix).second)
                        continue;
                    const script::HostClass *nestedClass = nullptr;
                    for (const auto &k : lib->classes()) {
                        if (k->name() == QStringLiteral("T") + prefix)
                            nestedClass = k.get();
                    }
                    cls.property(QStringLiteral("property %1: T%1").arg(prefix),
                                 [nestedClass](script::CallContext &, void *o) {
                                     return script::objectRef(*nestedClass, o);
                                 });
                    continue;
                }
                if (p.kind == PropKind::Event)
                    continue;
                const PropInfo *info = &p;
                cls.property(
                    QStringLiteral("property %1: %2").arg(name, scriptType(p.kind)),
                    [info](script::CallContext &, void *o) {
                        return toScript(*info, self(o).get(info->name));
                    },
                    [info](script::CallContext &, void *o, const Variant &v) {
                        setProperty(self(o), *info, v);
                    });
            }
            classMap()[c] = &cls;
        }
        script::HostClass &engine = lib->addClass(u"TEngine");
        auto api = [](void *p) -> EngineApi & {
            return *static_cast<EngineApi *>(p);
        };
        engine.property(u"property FinalPass: Boolean", [api](script::CallContext &, void *p) {
            return Variant(api(p).finalPass());
        });
        engine.property(
            u"property CurY: Double",
            [api](script::CallContext &, void *p) { return Variant(api(p).curY()); },
            [api](script::CallContext &, void *p, const Variant &v) {
                api(p).setCurY(v.toDouble());
            });
        engine.property(u"property FreeSpace: Double", [api](script::CallContext &, void *p) {
            return Variant(api(p).freeSpace());
        });
        engine.property(u"property Page: Integer", [api](script::CallContext &, void *p) {
            return Variant::fromInteger(api(p).page());
        });
        engine.property(u"property TotalPages: Integer", [api](script::CallContext &, void *p) {
            return Variant::fromInteger(api(p).totalPages());
        });
        engine.method(u"procedure NewPage", [api](script::CallContext &, void *p, auto) {
            api(p).newPage();
            return Variant();
        });
        engine.method(u"procedure NewColumn", [api](script::CallContext &, void *p, auto) {
            api(p).newColumn();
            return Variant();
        });
        engine.method(u"procedure ShowBand(Band: TObject)",
                      [api](script::CallContext &, void *p, std::span<Variant> args) {
                          if (args.empty() || !args[0].isObject() || !args[0].objectPointer())
                              throw script::HostError(QStringLiteral("ShowBand needs a band"));
                          api(p).showBand(self(args[0].objectPointer()));
                          return Variant();
                      });
        engine.method(u"procedure StopReport", [api](script::CallContext &, void *p, auto) {
            api(p).stopReport();
            return Variant();
        });
        const struct
        {
            const char16_t *name;
            qint64 value;
        } constants[] = {
            {u"clBlack", 0x000000}, {u"clMaroon", 0x000080},  {u"clGreen", 0x008000},
            {u"clOlive", 0x008080}, {u"clNavy", 0x800000},    {u"clPurple", 0x800080},
            {u"clTeal", 0x808000},  {u"clGray", 0x808080},    {u"clSilver", 0xC0C0C0},
            {u"clRed", 0x0000FF},   {u"clLime", 0x00FF00},    {u"clYellow", 0x00FFFF},
            {u"clBlue", 0xFF0000},  {u"clFuchsia", 0xFF00FF}, {u"clAqua", 0xFFFF00},
            {u"clWhite", 0xFFFFFF}, {u"clNone", kNoColor},    {u"fsBold", 1},
            {u"fsItalic", 2},       {u"fsUnderline", 4},      {u"fsStrikeOut", 8},
        };
        for (const auto &c : constants)
            lib->addConstant(c.name, Variant::fromInteger(c.value));
        lib->freeze();
        return lib;
    }();
    return library;
}

ScriptHost::ScriptHost(Layout &layout, const std::vector<HostFunction> &functions,
                       const UserFunctionHandler &handler, ExpressionEngine &expressions,
                       const platform::rtl::FormatSettings &settings, std::function<double()> clock,
                       const std::atomic<bool> &cancel, EngineApi api)
    : m_layout(layout), m_functions(functions), m_handler(handler), m_expressions(expressions),
      m_settings(settings), m_clock(std::move(clock)), m_cancel(cancel), m_api(std::move(api))
{
}

ScriptHost::~ScriptHost() = default;

void ScriptHost::start()
{
    const auto engineLibrary = layoutLibrary();
    m_perReport = std::make_shared<script::Library>();
    std::vector<Object *> named;
    for (Object *o : m_layout.all()) {
        if (!o->name().isEmpty() && classMap().count(&o->classInfo())) {
            m_perReport->addGlobal(o->name(), scriptClassName(o->classInfo().name));
            named.push_back(o);
        }
    }
    m_perReport->addGlobal(u"Engine", u"TEngine");
    m_perReport->addFunction(u"function Page: Integer", [this](script::CallContext &, auto) {
        return Variant::fromInteger(m_api.page());
    });
    m_perReport->addFunction(u"function TotalPages: Integer", [this](script::CallContext &, auto) {
        return Variant::fromInteger(m_api.totalPages());
    });
    m_perReport->addFunction(u"function Line: Integer", [this](script::CallContext &, auto) {
        return Variant::fromInteger(m_api.line());
    });
    // The report functions the script library lacks.
    m_perReport->addFunction(
        u"function IIF(Condition: Boolean; WhenTrue, WhenFalse: Variant): Variant",
        [](script::CallContext &, std::span<Variant> args) {
            return args[0].toBoolean() ? args[1] : args[2];
        });
    m_perReport->addFunction(u"function IsNull(Value: Variant): Boolean",
                             [](script::CallContext &, std::span<Variant> args) {
                                 return Variant(args[0].isNull() || args[0].isUnassigned());
                             });
    m_perReport->addFunction(u"procedure ShowMessage(Msg: String)",
                             [this](script::CallContext &, std::span<Variant> args) {
                                 if (m_api.message)
                                     m_api.message(args.empty() ? QString()
                                                                : args[0].toString(m_settings));
                                 return Variant();
                             });
    for (const HostFunction &f : m_functions) {
        const QString name = f.name;
        m_perReport->addFunction(
            f.declaration,
            [this, name](script::CallContext &, std::span<Variant> args) -> Variant {
                if (!m_handler)
                    throw HostFunctionFailure {name, QStringLiteral("no handler is set")};
                QList<Value> values;
                for (const Variant &a : args)
                    values << toValue(a);
                try {
                    return toVariant(m_handler(name, values));
                } catch (const std::exception &e) {
                    throw HostFunctionFailure {name, QString::fromUtf8(e.what())};
                }
            },
            f.category, f.description);
    }
    m_perReport->freeze();

    script::Options options;
    options.layoutRefs = true;
    options.refs = [this](QStringView name, QStringView field) -> std::function<Variant()> {
        if (field.isEmpty() && name.startsWith(u"__r")) {
            const int index = name.mid(3).toInt();
            return [this, index] {
                return m_expressions.scriptRefValue(index);
            };
        }
        if (field.isEmpty()) {
            const Variables::Entry *e = m_expressions.variables().find(name);
            if (!e)
                return {};
            const QString variable = e->name;
            return [this, variable] {
                return m_expressions.variableValue(variable);
            };
        }
        DataSet *ds = m_expressions.dataSets().find(name);
        const int index = ds ? ds->indexOf(field) : -1;
        if (index < 0)
            return {};
        return [this, ds, index] {
            return m_expressions.fieldValue(ds, index);
        };
    };
    QList<script::Diagnostic> diagnostics;
    m_program = script::Program::compile(m_layout.script,
                                         {script::Library::standard(), engineLibrary, m_perReport},
                                         options, &diagnostics);
    if (!m_program) {
        for (const script::Diagnostic &d : diagnostics) {
            if (d.kind == script::Diagnostic::Error)
                throw ScriptError(QStringLiteral("Script"), d.line, d.column, d.text);
        }
        throw ScriptError(QStringLiteral("Script"), 0, 0, QStringLiteral("does not compile"));
    }
    m_instance = std::make_unique<script::Instance>(m_program);
    m_instance->setFormatSettings(m_settings);
    if (m_clock)
        m_instance->setClock(m_clock);
    m_instance->setCancel(&m_cancel);
    m_instance->setBudget(kBudget);
    m_instance->setSharedTimeLimit(kPreparationMs);
    for (Object *o : named)
        m_instance->bindGlobal(o->name(), script::objectRef(*classMap().at(&o->classInfo()), o));
    m_instance->bindGlobal(u"Engine",
                           script::objectRef(*engineLibrary->findClass(u"TEngine"), &m_api));
    callChecked([&] { return m_instance->runMain(); }, QStringLiteral("Script"));
}

script::ProcRef ScriptHost::bindEvent(const Object &owner, const QString &procedure,
                                      const char *event)
{
    const QString proc = procedure.trimmed();
    if (!m_instance->find(proc))
        throw PrepareError(
            QStringLiteral("Event handler '%1' of %2 (%3) is not declared in the script")
                .arg(proc, owner.name(), QLatin1String(event)));
    try {
        const QString name = QString::fromLatin1(event);
        return script::bindEvent(
            *m_instance, proc, owner.name(), name,
            script::layoutEventHeading(name).value_or(script::EventHeading::Sender));
    } catch (const script::EventError &e) {
        throw PrepareError(QStringLiteral("%1: %2").arg(owner.name(), e.message));
    }
}

void ScriptHost::runEvent(const script::ProcRef &proc, Object &sender, const char *event)
{
    Variant args[] = {script::objectRef(*classMap().at(&sender.classInfo()), &sender)};
    callChecked([&] { return m_instance->call(proc, args); },
                QStringLiteral("%1.%2").arg(sender.name(), QLatin1String(event)));
}

std::optional<int> ScriptHost::compileExpression(const QString &text, QString *error)
{
    QList<script::Diagnostic> diagnostics;
    const std::optional<script::ExprRef> ref = m_instance->compileExpression(text, &diagnostics);
    if (!ref) {
        for (const script::Diagnostic &d : diagnostics) {
            if (d.kind == script::Diagnostic::Error) {
                *error = d.text;
                return std::nullopt;
            }
        }
        *error = QStringLiteral("does not compile");
        return std::nullopt;
    }
    m_expressionsCompiled.push_back(*ref);
    return int(m_expressionsCompiled.size() - 1);
}

Variant ScriptHost::evaluate(int expression, const QString &what)
{
    Variant v;
    callChecked(
        [&] { return m_instance->evaluate(m_expressionsCompiled.at(size_t(expression)), &v); },
        what);
    return v;
}

Variant ScriptHost::callChecked(const std::function<std::optional<script::RunError>()> &fn,
                                const QString &where)
{
    std::optional<script::RunError> error;
    try {
        error = fn();
    } catch (const HostFunctionFailure &f) {
        throw ScriptError(where, 0, 0,
                          QStringLiteral("function '%1' failed: %2").arg(f.function, f.message));
    }
    if (error)
        fail(*error, where);
    return {};
}

void ScriptHost::fail(const script::RunError &e, const QString &where)
{
    if (e.kind == script::RunError::Cancelled)
        throw ScriptStop();
    throw ScriptError(where, e.line, e.column, e.message);
}

} // namespace rpt
