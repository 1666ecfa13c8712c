/*
 * Compiles a report's filter script, runs its main block once and afterwards calls its procedures
 * by name when a filter changes or is validated. The script works on live parser and item objects:
 * the handlers registered here forward each property or method call to them, finding the parser
 * through the host data and the items through object references. One library of these handlers is
 * built on first use and shared, while program, instance and procedure cache belong to each script
 * object. Failures while constructing are thrown; later ones become a message for a change event
 * or a refused value for a validation.
 */
#include "core/Ostrivo/runtime/UBIFiltrosScript.h"

#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "platform/script/Script.h"
#include "platform/sql/Connection.h"

#include <cmath>

namespace ostrivo {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The host pointer is untyped, so this cast holds only because the constructor passes a
// TBIFiltrosParser pointer to setHostData. Passing a pointer of another type there would break
// every handler that uses this.
TBIFiltrosParser &parserOf(script::CallContext &ctx)
{
    return *static_cast<TBIFiltrosParser *>(ctx.host);
}

TBIFiltrosParserItem *itemOf(void *self)
{
    return static_cast<TBIFiltrosParserItem *>(self);
}

// A variant that holds no object gives null, which the callers pass on to the parser as the
// excepted item or the combo box.
TBIFiltrosParserItem *itemArg(const Variant &v)
{
    return v.isObject() ? static_cast<TBIFiltrosParserItem *>(v.objectPointer()) : nullptr;
}

const script::HostClass &filtroClass(const script::Library &lib)
{
    return *lib.findClass(u"TFiltro");
}

// The database's date and time on the report's connection.
double dataHoraBanco(TBIFiltrosParser &parser)
{
    // Nothing is cached: each call opens the connection by name and asks again, so two reads in
    // one script can differ.
    auto conn = platform::sql::Connection::open(parser.ConnectionName());
    // Precision 0 leaves out fractions of a second, which matches the whole seconds of Oracle's
    // SYSDATE.
    const QString sql = conn.driver() == platform::sql::DriverKind::Oracle
        ? QStringLiteral("SELECT SYSDATE FROM DUAL")
        : QStringLiteral("SELECT LOCALTIMESTAMP(0)");
    auto cur = conn.query(sql);
    if (!cur.next())
        throw script::HostError(QStringLiteral("The database gave no date"));
    return cur.field(0).asDateTime();
}

std::shared_ptr<const script::Library> buildLibrary()
{
    auto lib = std::make_shared<script::Library>();
    using script::CallContext;
    auto &filtro = lib->addClass(u"TFiltro");
    // Writes go through SetValor and not through the raw SetNewValue, which assigns without any
    // event.
    filtro.property(
        u"property Valor: Variant",
        [](CallContext &, void *self) { return itemOf(self)->GetValor(); },
        [](CallContext &, void *self, const Variant &v) { itemOf(self)->SetValor(v); });
    filtro.property(
        u"property Enabled: Boolean",
        [](CallContext &, void *self) { return Variant(itemOf(self)->GetEnabled()); },
        [](CallContext &, void *self, const Variant &v) {
            itemOf(self)->SetEnabled(v.toBoolean());
        });
    filtro.property(
        u"property Obrigatorio: Boolean",
        [](CallContext &, void *self) { return Variant(itemOf(self)->GetObrigatorio()); },
        [](CallContext &, void *self, const Variant &v) {
            itemOf(self)->SetObrigatorio(v.toBoolean());
        });
    filtro.method(u"procedure Clear", [](CallContext &, void *self, std::span<Variant>) {
        itemOf(self)->Clear();
        // A script procedure has no result, but handlers share one signature that returns a
        // Variant, so an empty one is given back.
        return Variant();
    });
    filtro.method(u"procedure SetFocus", [](CallContext &, void *self, std::span<Variant>) {
        itemOf(self)->SetFocus();
        return Variant();
    });
    filtro.method(u"function IsNull(): boolean", [](CallContext &, void *self, std::span<Variant>) {
        return Variant(itemOf(self)->IsNull());
    });
    filtro.method(u"procedure SetMascara(AValue: String)",
                  [](CallContext &, void *self, std::span<Variant> a) {
                      itemOf(self)->SetMascara(a[0].toString());
                      return Variant();
                  });

    auto &filtros = lib->addClass(u"TFiltros");
    // The handler below outlives this function, so it captures this pointer by value; a reference
    // to the local would dangle. The class itself belongs to the library.
    const script::HostClass *filtroCls = &filtro;
    filtros.method(u"function GetFiltro(ANome: String): TFiltro",
                   [filtroCls](CallContext &ctx, void *, std::span<Variant> a) {
                       return script::objectRef(*filtroCls,
                                                parserOf(ctx).GetFiltro(a[0].toString()));
                   });
    filtros.method(u"procedure ClearAll(AExceto: TFiltro)",
                   [](CallContext &ctx, void *, std::span<Variant> a) {
                       parserOf(ctx).ClearAll(itemArg(a[0]));
                       return Variant();
                   });
    filtros.method(u"procedure SetValues(ACombobox: TFiltro; AValues: Array of variant)",
                   [](CallContext &ctx, void *, std::span<Variant> a) {
                       // The script passes one flat array, for example ['Yes', 1, 'No', 0] for two
                       // choices, and it is copied into the vector the parser takes.
                       const auto &items = a[1].arrayItems();
                       parserOf(ctx).SetValues(itemArg(a[0]),
                                               std::vector<Variant>(items.begin(), items.end()));
                       return Variant();
                   });
    filtros.method(u"procedure EnableAll(AValue: boolean; AExceto: TFiltro)",
                   [](CallContext &ctx, void *, std::span<Variant> a) {
                       parserOf(ctx).EnableAll(a[0].toBoolean(), itemArg(a[1]));
                       return Variant();
                   });
    filtros.method(u"procedure ObrigatorioAll(AValue: boolean; AExceto: TFiltro)",
                   [](CallContext &ctx, void *, std::span<Variant> a) {
                       parserOf(ctx).ObrigatorioAll(a[0].toBoolean(), itemArg(a[1]));
                       return Variant();
                   });
    filtros.method(u"function GetVariavel(ANome: String): Variant",
                   [](CallContext &ctx, void *, std::span<Variant> a) {
                       return parserOf(ctx).GetVariavel(a[0].toString());
                   });
    filtros.method(u"procedure SetVariavel(ANome: String; AValue: Variant)",
                   [](CallContext &ctx, void *, std::span<Variant> a) {
                       // An assertion from the parser is turned into the script's host error type
                       // with its message kept.
                       try {
                           parserOf(ctx).SetVariavel(a[0].toString(), a[1]);
                       } catch (const framework::EAssertionFailed &e) {
                           throw script::HostError(e.message);
                       }
                       return Variant();
                   });
    // Only the name and type of f are declared here, because the library is shared; each script
    // instance binds f to its own parser in the constructor.
    lib->addGlobal(u"f", u"TFiltros");

    lib->addFunction(u"procedure ShowMessage(msg: String)",
                     [](CallContext &ctx, std::span<Variant> a) {
                         parserOf(ctx).Message(a[0].toString(), TBIMsgKind::AutoSelect);
                         return Variant();
                     });
    lib->addFunction(u"function DataBanco(): TDateTime", [](CallContext &ctx, std::span<Variant>) {
        // A TDateTime counts days and keeps the time as the fraction, so floor leaves midnight of
        // the same day: 45000.75 (18:00) becomes 45000.0.
        return Variant::fromDateTime(std::floor(dataHoraBanco(parserOf(ctx))));
    });
    lib->addFunction(u"function DataHoraBanco(): TDateTime",
                     [](CallContext &ctx, std::span<Variant>) {
                         return Variant::fromDateTime(dataHoraBanco(parserOf(ctx)));
                     });
    // Gives the same value as DataHoraBanco, also on connections that are not Oracle.
    lib->addFunction(u"function SYSDATE(): TDateTime", [](CallContext &ctx, std::span<Variant>) {
        return Variant::fromDateTime(dataHoraBanco(parserOf(ctx)));
    });
    // This and the next two functions ask the framework at each call, so no value is fixed into
    // the shared library.
    lib->addFunction(u"function MoedaContabil(): Integer", [](CallContext &, std::span<Variant>) {
        return Variant::fromInteger(framework::MoedaContabil());
    });
    lib->addFunction(u"function MoedaGerencial(): Integer", [](CallContext &, std::span<Variant>) {
        return Variant::fromInteger(framework::MoedaGerencial());
    });
    lib->addFunction(u"function MoedaFaturamento(): Integer",
                     [](CallContext &, std::span<Variant>) {
                         return Variant::fromInteger(framework::MoedaFaturamento());
                     });
    // Registration has to be finished by this point; from here on the library is handed out as
    // const.
    lib->freeze();
    return lib;
}

// Builds text such as "Division by zero at Cliente_Change.12:5": message, routine, line and
// column.
QString runErrorText(const script::RunError &e)
{
    return QStringLiteral("%1 at %2.%3:%4").arg(e.message, e.routine).arg(e.line).arg(e.column);
}

bool sameType(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The static local is built by the first call, and initialisation is thread-safe. Compilation and
// the object references made later must use this same library, so that the classes they name are
// the same objects.
std::shared_ptr<const script::Library> TBIFiltrosScript::FiltersLibrary()
{
    static const std::shared_ptr<const script::Library> lib = buildLibrary();
    return lib;
}

// Throws EAssertionFailed when the script does not compile or its main block fails, so an existing
// object has a compiled program whose main block has run to its end.
TBIFiltrosScript::TBIFiltrosScript(TBIFiltrosParser &parser, const QString &source)
    : m_parser(parser)
{
    QList<script::Diagnostic> diagnostics;
    m_program = script::Program::compile(source, {script::Library::standard(), FiltersLibrary()},
                                         script::Options {}, &diagnostics);
    QString errors;
    for (const auto &d : diagnostics) {
        const QString line = QStringLiteral("Compilador: ") + d.render();
        // Every diagnostic is kept in m_messages, whereas the exception text collects the errors
        // alone.
        m_messages << line;
        if (d.kind == script::Diagnostic::Error)
            errors += line + CRLF;
    }
    // Hints and warnings (an unused variable) never stop a report; only errors do.
    if (!m_program)
        throw framework::EAssertionFailed(errors + QStringLiteral("Error en la compilación"));

    m_instance = std::make_unique<script::Instance>(m_program);
    // Host data, format settings and f are set before runMain, because the main block may already
    // use f or call a function that needs the parser.
    m_instance->setHostData(&m_parser);
    m_instance->setFormatSettings(m_parser.Settings);
    m_instance->bindGlobal(u"f",
                           script::objectRef(*FiltersLibrary()->findClass(u"TFiltros"), &m_parser));
    if (auto err = m_instance->runMain())
        throw framework::EAssertionFailed(runErrorText(*err));
}

TBIFiltrosScript::~TBIFiltrosScript() = default;

// Looks at the name alone; a procedure found here can still be rejected for its heading when an
// event calls it.
bool TBIFiltrosScript::HasProcedure(const QString &name) const
{
    return m_instance->find(name).has_value();
}

// Returns null when the script has no such procedure and throws a QString when it has one with the
// wrong heading, so callers must catch that type. The pointer stays owned by m_procs.
const script::ProcRef *TBIFiltrosScript::procedure(const QString &name, Heading heading)
{
    // Pascal names ignore case, so Cliente_Change and CLIENTE_CHANGE share one cache entry. A
    // missing procedure is cached too, as a null entry, which saves the next search.
    const QString key = name.toUpper();
    auto it = m_procs.find(key);
    if (it == m_procs.end()) {
        auto found = m_instance->find(name);
        it = m_procs.emplace(key, found ? std::make_unique<script::ProcRef>(*found) : nullptr)
                 .first;
    }
    if (!it->second)
        return nullptr;

    // The heading is checked on each call and not cached with the entry, since the same name could
    // be asked for with the other heading. A function does not fit, even with the right
    // parameters.
    const auto sig = m_program->signature(name);
    bool fits = sig && sig->kind == script::Signature::Procedure;
    const QString expected = heading == Heading::OnChange
        ? QStringLiteral("(AFiltro: TFiltro)")
        : QStringLiteral("(AFiltro: TFiltro; var ErrorText: String; var Error: Boolean)");
    if (fits) {
        const auto &p = sig->params;
        // Const counts as by value and out as var. Parameter names are not compared, so (const X:
        // tfiltro) fits OnChange, while a by-value ErrorText fails OnValidate because its text
        // could not come back.
        const auto byValue = [](const script::Param &x) {
            return x.mode == script::ParamMode::Value || x.mode == script::ParamMode::Const;
        };
        const auto byVar = [](const script::Param &x) {
            return x.mode == script::ParamMode::Var || x.mode == script::ParamMode::Out;
        };
        if (heading == Heading::OnChange)
            fits = p.size() == 1 && byValue(p[0]) && sameType(p[0].type, QStringLiteral("TFiltro"));
        else
            fits = p.size() == 3 && byValue(p[0]) && sameType(p[0].type, QStringLiteral("TFiltro"))
                && byVar(p[1]) && sameType(p[1].type, QStringLiteral("String")) && byVar(p[2])
                && sameType(p[2].type, QStringLiteral("Boolean"));
    }
    if (!fits)
        throw QStringLiteral("Procedure %1 does not fit the event heading %2").arg(name, expected);
    return it->second.get();
}

// A missing procedure means the filter has no change event and nothing happens. A run error or
// wrong heading is shown through the parser's Message and not thrown, so the caller carries on.
void TBIFiltrosScript::CallOnChange(const QString &name, TBIFiltrosParserItem *item)
{
    const auto &lib = *FiltersLibrary();
    try {
        const script::ProcRef *proc = procedure(name, Heading::OnChange);
        if (!proc)
            return;
        Variant args[] = {script::objectRef(filtroClass(lib), item)};
        if (auto err = m_instance->call(*proc, args))
            m_parser.Message(runErrorText(*err), TBIMsgKind::Erro);
    } catch (const QString &text) {
        m_parser.Message(text, TBIMsgKind::Erro);
    }
}

// Without a matching procedure, errorText and error keep the values the caller passed in.
void TBIFiltrosScript::CallOnValidate(const QString &name, TBIFiltrosParserItem *item,
                                      QString &errorText, bool &error)
{
    const auto &lib = *FiltersLibrary();
    try {
        const script::ProcRef *proc = procedure(name, Heading::OnValidate);
        if (!proc)
            return;
        // The second and third arguments start with the caller's values, so a script that assigns
        // neither hands them back unchanged.
        Variant args[]
            = {script::objectRef(filtroClass(lib), item), Variant(errorText), Variant(error)};
        if (auto err = m_instance->call(*proc, args)) {
            // A validation that could not run refuses the value.
            errorText = runErrorText(*err);
            error = true;
            return;
        }
        // The var arguments are read back only after a run without error; after a failed one,
        // whatever the script had assigned is dropped in favour of the error text.
        errorText = platform::rtl::varToStr(args[1]);
        error = args[2].toBoolean();
    } catch (const QString &text) {
        // A wrong heading refuses the value as well, with the expected heading in the text.
        errorText = text;
        error = true;
    }
}

} // namespace ostrivo
