/*
 * Implements the report definition and its options object, and describes both, with the small
 * script holder, to the RTTI layer so that their properties can be read and written by name. The
 * report owns its parts and passes much of the work on to them: validation runs through filters,
 * queries and variables, and the main query lives in the query collection. Several setters store a
 * value and then call an OnChange listener. Between BeginExport and EndExport the report answers
 * differently, so the two calls belong together.
 */
#include "core/Ostrivo/UBIReport.h"

#include <mutex>

#include <QUuid>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIEnums.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;

// ---- TBIReportConfig ----

const ClassInfo &TBIReportConfig::StaticClass()
{
    using T = TBIReportConfig;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIReportConfig"), TPersistent::StaticClass())
            .string("Descricao", &T::Descricao, &T::SetDescricao)
            .object("Proposito", TStringList::StaticClass(),
                    [](const T &o) { return o.Proposito(); })
            .string(
                "Modulo", [](const T &o) { return o.Modulo; },
                [](T &o, const QString &v) { o.Modulo = v; })
            .boolean("Redimensionar", &T::Redimensionar, &T::SetRedimensionar)
            .integer(
                "Width", "Integer", OrdType::S32, [](const T &o) { return o.Width; },
                [](T &o, std::int64_t v) { o.Width = static_cast<int>(v); })
            .integer(
                "Height", "Integer", OrdType::S32, [](const T &o) { return o.Height; },
                [](T &o, std::int64_t v) { o.Height = static_cast<int>(v); })
            .string(
                "ModuloClasseSistema", [](const T &o) { return o.ModuloClasseSistema; },
                [](T &o, const QString &v) { o.ModuloClasseSistema = v; })
            .enumeration(
                "Layout", enums::TBIReportLayout(), [](const T &o) { return o.Layout; },
                [](T &o, std::int64_t v) { o.Layout = static_cast<TBIReportLayout>(v); })
            .enumeration("Tipo", enums::TBIReportType(), &T::Tipo, &T::SetTipo)
            .string(
                "TipoModelo", [](const T &o) { return o.TipoModelo; },
                [](T &o, const QString &v) { o.TipoModelo = v; })
            .boolean(
                "GridColsAutoWidth", [](const T &o) { return o.GridColsAutoWidth; },
                [](T &o, std::int64_t v) { o.GridColsAutoWidth = v != 0; })
            .boolean(
                "GridFooter", [](const T &o) { return o.GridFooter; },
                [](T &o, std::int64_t v) { o.GridFooter = v != 0; })
            .enumeration(
                "GridGroupFooters", enums::TBIGridGroupFootersMode(),
                [](const T &o) { return o.GridGroupFooters; },
                [](T &o, std::int64_t v) {
                    o.GridGroupFooters = static_cast<TBIGridGroupFootersMode>(v);
                })
            .enumeration(
                "GridGroupSummaryLayout", enums::TBIGridGroupSummaryLayout(),
                [](const T &o) { return o.GridGroupSummaryLayout; },
                [](T &o, std::int64_t v) {
                    o.GridGroupSummaryLayout = static_cast<TBIGridGroupSummaryLayout>(v);
                })
            .set(
                "Opcoes", "TBIReportConfigOpcoes", enums::TBIReportConfigOpcao(),
                [](const T &o) { return o.Opcoes; },
                [](T &o, std::int64_t v) { o.Opcoes = static_cast<TBIReportConfigOpcoes>(v); })
            .boolean(
                "ConverteGraficoxMatricial", [](const T &o) { return o.ConverteGraficoxMatricial; },
                [](T &o, std::int64_t v) { o.ConverteGraficoxMatricial = v != 0; })
            .string("VersaoMinima", &T::VersaoMinima, &T::SetVersaoMinima)
            .floating(
                "CodigoArquivo", "Double", [](const T &o) { return o.CodigoArquivo; },
                [](T &o, double v) { o.CodigoArquivo = v; })
            .floating(
                "CodigoArtefato", "Double", [](const T &o) { return o.CodigoArtefato; },
                [](T &o, double v) { o.CodigoArtefato = v; })
            .string(
                "CodigoArquivoStr", [](const T &o) { return o.CodigoArquivoStr; },
                [](T &o, const QString &v) { o.CodigoArquivoStr = v; }));
    return *info;
}

TBIReportConfig::TBIReportConfig() : m_proposito(std::make_unique<TStringList>())
{
    // Edits made directly to the list are passed on as changes of this object. The lambda holds a
    // bare this, which is why the destructor has to take it off again.
    m_proposito->OnChange = [this](TPersistent *) {
        changed();
    };
}

TBIReportConfig::~TBIReportConfig()
{
    // The list is destroyed with the members, after this body; a notification raised in that time
    // would call into a half-destroyed object.
    m_proposito->OnChange = nullptr;
}

void TBIReportConfig::changed()
{
    if (OnChange)
        OnChange(this);
}

void TBIReportConfig::SetDescricao(const QString &v)
{
    m_descricao = v;
    changed();
}

void TBIReportConfig::SetRedimensionar(bool v)
{
    m_redimensionar = v;
    // Turning resizing on drops the fixed size: 800 x 600 becomes 0 x 0, while turning it off
    // leaves both numbers alone. Width and Height must be set after this call if they are to
    // survive it. No listener is told.
    if (v) {
        Width = 0;
        Height = 0;
    }
}

void TBIReportConfig::SetTipo(TBIReportType v)
{
    // TipoModelo is kept only for rtFRModelo. Setting TipoModelo and then Tipo to rtCheque loses
    // the text, so the type goes first. The clearing comes before changed() so that a listener
    // does not see the old model with the new type.
    if (v != rtFRModelo)
        TipoModelo.clear();
    m_tipo = v;
    changed();
}

void TBIReportConfig::SetVersaoMinima(const QString &v)
{
    m_versaoMinima = v;
    changed();
}

// ---- TBICodigo ----

const ClassInfo &TBICodigo::StaticClass()
{
    static const auto info
        = makeClass(ClassBuilder<TBICodigo>(QStringLiteral("TBICodigo"), TPersistent::StaticClass())
                        .object("SourceCode", TStringList::StaticClass(),
                                [](const TBICodigo &o) { return o.SourceCode(); }));
    return *info;
}

// ---- TBIReport ----

const ClassInfo &TBIReport::StaticClass()
{
    using T = TBIReport;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIReport"), TPersistent::StaticClass())
            .string("UID", &T::UID, &T::SetUID)
            .integer("HashUID", "Cardinal", OrdType::U32, &T::HashUID,
                     [](T &o, std::int64_t v) { o.SetHashUID(static_cast<std::uint32_t>(v)); })
            .object("Configs", TBIReportConfig::StaticClass(),
                    [](const T &o) { return o.Configs(); })
            .object("Filtros", TBIFiltros::StaticClass(), [](const T &o) { return o.Filtros(); })
            .object(
                "Querie", TBIQuerie::StaticClass(), [](const T &o) { return o.GetMainQuerie(); },
                [](T &o, std::unique_ptr<TPersistent> p) {
                    // release() gives up the object without deleting it and the new unique_ptr
                    // takes ownership at once. The cast is unchecked and relies on the class
                    // declared for this property.
                    o.SetMainQuerie(
                        std::unique_ptr<TBIQuerie>(static_cast<TBIQuerie *>(p.release())));
                })
            .object("Queries", TBIQueries::StaticClass(), [](const T &o) { return o.Queries(); })
            .object("Variaveis", TBIVariaveis::StaticClass(),
                    [](const T &o) { return o.Variaveis(); })
            .string(
                "FastReportStream", [](const T &o) { return o.FastReportStream; },
                [](T &o, const QString &v) { o.FastReportStream = v; })
            .object("CodigoFiltros", TBICodigo::StaticClass(),
                    [](const T &o) { return o.CodigoFiltros(); })
            .variant("DataCriacao", &T::DataCriacao, &T::SetDataCriacao)
            .variant("DataModicacao", &T::DataModicacao, &T::SetDataModicacao)
            .string("Autor", &T::Autor, &T::SetAutor)
            .integer(
                "IDConexao", "Integer", OrdType::S32, [](const T &o) { return o.IDConexao; },
                [](T &o, std::int64_t v) { o.IDConexao = static_cast<int>(v); }));
    return *info;
}

TBIReport::TBIReport()
    : m_configs(std::make_unique<TBIReportConfig>()), m_filtros(std::make_unique<TBIFiltros>()),
      m_queries(std::make_unique<TBIQueries>()), m_variaveis(std::make_unique<TBIVariaveis>()),
      m_codigo(std::make_unique<TBICodigo>())
{
    // A new report already has a main query. The call goes straight to m_queries, so it has to
    // come after that member is constructed.
    SetMainQuerie(std::make_unique<TBIQuerie>());
}

TBIReport::~TBIReport() = default;

std::uint32_t TBIReport::ELFHash(const QString &text)
{
    // Each UTF-16 unit is added after a shift of 4 bits, so case and order matter: "AB" gives
    // 0x41, then 0x410 + 0x42 = 0x452. An empty text gives 0.
    std::uint32_t h = 0;
    for (QChar c : text) {
        h = (h << 4) + c.unicode();
        const std::uint32_t g = h & 0xF0000000u;
        // The top four bits are folded into the low byte and then cleared, so the result stays
        // below 2^28: 0x12345678 has g = 0x10000000, becomes 0x12345668 and ends as 0x02345668.
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

std::uint32_t TBIReport::GetHashUID()
{
    // 0 stands for not computed yet. Another kept value, also one given through SetHashUID, is
    // answered as it is, without a check against the UID.
    if (m_hashUID == 0 && !m_uid.isEmpty())
        m_hashUID = ELFHash(m_uid);
    return m_hashUID;
}

std::uint32_t TBIReport::HashUID() const
{
    return const_cast<TBIReport *>(this)->GetHashUID();
}

TBIQuerie *TBIReport::GetMainQuerie() const
{
    // Null during an export, so the Querie property has no object to offer then. Code that needs
    // the main query at that time has to ask Queries() for it.
    return m_exporting ? nullptr : m_queries->GetMainQuerie();
}

void TBIReport::SetMainQuerie(std::unique_ptr<TBIQuerie> querie)
{
    m_queries->SetMainQuerie(std::move(querie));
}

void TBIReport::changed()
{
    if (OnChange)
        OnChange(this);
}

void TBIReport::SetDataCriacao(const Variant &v)
{
    m_dataCriacao = v;
    changed();
}

void TBIReport::SetDataModicacao(const Variant &v)
{
    m_dataModicacao = v;
    changed();
}

void TBIReport::SetAutor(const QString &v)
{
    m_autor = v;
    changed();
}

bool TBIReport::Valida(TBIErros *erros, const QString &connectionName, int idConexao)
{
    try {
        // The chain stops at the first part that fails, so erros may lack the faults of later
        // parts: a bad filter hides an undeclared variable. Variables come last and are checked
        // against the SQL of the queries.
        return m_filtros->Valida(erros, connectionName, idConexao) && m_queries->Valida(erros)
            && m_variaveis->Valida(erros, *m_queries);
    } catch (const std::exception &e) {
        // Both named exception types offer their text through message(); the rest fall back to
        // what(), read as UTF-8. The exception thus ends as an ordinary failed validation.
        QString msg;
        if (auto *r = dynamic_cast<const ERttiError *>(&e))
            msg = r->message();
        else if (auto *v = dynamic_cast<const platform::rtl::EVariantError *>(&e))
            msg = v->message();
        else
            msg = QString::fromUtf8(e.what());
        if (erros)
            erros->Add(QStringLiteral(" No fue posible validar el Informe: ") + msg
                       + QLatin1String("\r\n"));
        return false;
    }
}

void TBIReport::CriaNovoUID()
{
    // The braced form has 38 characters; without its 4 hyphens 34 are left, and cutting the first
    // and last leaves 32 upper-case hex digits.
    QString s = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    s.remove(u'-');
    m_uid = s.mid(1, s.size() - 2);
    m_hashUID = ELFHash(m_uid);
}

void TBIReport::BeginExport()
{
    // For rtDinamico the stored layout is emptied in the report itself and EndExport does not
    // bring it back, so exporting changes the object.
    m_exporting = true;
    if (m_configs->Tipo() == rtDinamico)
        FastReportStream.clear();
}

void TBIReport::EndExport()
{
    m_exporting = false;
}

std::uint32_t TBIReport::OpcoesToNumber(TBIReportConfigOpcoes opcoes)
{
    // Bit 0, roPersonalizado, is all that is kept: 3 gives 1 and 2 gives 0. A new option needs a
    // wider mask here and in NumberToOpcoes, or it is lost.
    return opcoes & 1u;
}

TBIReportConfigOpcoes TBIReport::NumberToOpcoes(std::uint32_t number)
{
    return number & 1u;
}

void RegisterReportClasses()
{
    static std::once_flag once;
    // Callers arriving at the same time wait until the first has finished. If a registration
    // throws, the flag stays unset and the next call runs the whole list again.
    std::call_once(once, [] {
        RegisterQueriesClasses();
        RegisterVariaveisClasses();
        RegisterFiltrosClasses();
        RegisterBuiltInFiltros();
        RegisterClass(TBIReport::StaticClass());
        RegisterClass(TBIReportConfig::StaticClass());
        RegisterClass(TBICodigo::StaticClass());
        RegisterConfigUsuarioClasses();
    });
}

} // namespace ostrivo
