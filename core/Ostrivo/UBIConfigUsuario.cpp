/*
 * Describes a user's saved settings for a query screen to the property system: columns, filters,
 * window, printing and performance. TBIConfigUsuario is the root and creates its sections in its
 * constructor; columns and filters are collections, the others single objects. Each StaticClass
 * builds its property table once, with ORD and STR supplying the accessors for plain members. Code
 * that fills the settings goes through AddValue and IncluiColuna, and OrdenaColunas then brings
 * the columns into display order. RegisterConfigUsuarioClasses makes the classes known to the
 * registry.
 */
#include "core/Ostrivo/UBIConfigUsuario.h"

#include "core/Ostrivo/UBIEnums.h"
#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;

// Accessor pairs for plain data members, so the tables below stay one line per property.
namespace {
// Makes a getter and a setter from a pointer to member. The property system passes ordinals as
// 64-bit integers, so one template serves bool, enums and integers alike: a bool member reads as 0
// or 1, and writing 5 to it stores true. The pointer is captured by value, so the lambdas may
// outlive this call.
template<class T, class M> auto ordOf(M T::*m)
{
    return std::pair([m](const T &o) { return static_cast<std::int64_t>(o.*m); },
                     [m](T &o, std::int64_t v) { o.*m = static_cast<M>(v); });
}
// The same pair for text, which needs no cast.
template<class T> auto strOf(QString T::*m)
{
    return std::pair([m](const T &o) { return o.*m; }, [m](T &o, const QString &v) { o.*m = v; });
}
} // namespace

// Expands to two arguments, getter then setter, so it fits only where a builder method takes both
// in that order. T is looked up at the place of use; each function that uses the macro must first
// declare T as its own class.
#define ORD(m) ordOf(&T::m).first, ordOf(&T::m).second
#define STR(m) strOf(&T::m).first, strOf(&T::m).second

const ClassInfo &TBIColunasValue::StaticClass()
{
    using T = TBIColunasValue;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIColunasValue"), TCollectionItem::StaticClass())
            .string("Nome", STR(Nome))
            .boolean("Visivel", ORD(Visivel))
            .object("GridColumnPosition", TBIGridColumnPosition::StaticClass(),
                    [](const T &o) { return o.GridColumnPosition(); }));
    return *info;
}

void TBIColunasValue::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIColunasValue &>(dest);
    d.Nome = Nome;
    d.Visivel = Visivel;
    // Copies into the destination's own position object. Copying the pointer is not possible, as
    // each column owns its position.
    d.m_position->Assign(*m_position);
}

const ClassInfo &TBIColunasValues::StaticClass()
{
    static const auto info
        = makeClass(ClassBuilder<TBIColunasValues>(QStringLiteral("TBIColunasValues"),
                                                   TCollection::StaticClass())
                        .itemClass(TBIColunasValue::StaticClass()));
    return *info;
}

TBIColunasValue *TBIColunasValues::GetColuna(const QString &nome) const
{
    // The comparison is case-sensitive, so "Total" does not find "TOTAL". If a name occurs twice,
    // the column with the lower index is answered.
    for (int i = 0; i < Count(); ++i)
        if (Coluna(i)->Nome == nome)
            return Coluna(i);
    return nullptr;
}

TBIColunasValue *TBIColunasValues::IncluiColuna(const QString &nome, bool visivel,
                                                const TBIGridColumnPosition &pos)
{
    // Appends without calling GetColuna first, so a caller who wants unique names has to look the
    // name up before.
    auto *c = static_cast<TBIColunasValue *>(Add());
    c->Nome = nome;
    c->Visivel = visivel;
    // The values of pos are copied, so the caller may change or destroy it afterwards.
    c->GridColumnPosition()->Assign(pos);
    return c;
}

void TBIColunasValues::OrdenaColunas(bool grid)
{
    // Sorting happens in a separate list that refers to the columns, because SetIndex moves
    // elements within this collection and would upset a loop that was still reading it.
    TBIGridColumnPositionSortList list;
    for (int i = 0; i < Count(); ++i)
        list.Add(*Coluna(i)->GridColumnPosition(), i, Coluna(i), Coluna(i)->Visivel);
    // The grid flag goes to the sort unchanged, so the caller chooses the ordering; hidden columns
    // take part too, with their visibility passed along.
    list.Sort(grid);
    // Going upwards matters: once index i is set, later moves touch only places after it. With
    // columns A, B, C and the sorted order C, A, B, moving C to 0 already gives C, A, B, and the
    // next two calls leave A at 1 and B at 2. RefObject holds only the columns added above, so the
    // cast holds.
    for (int i = 0; i < list.Count(); ++i)
        static_cast<TBIColunasValue *>(list.GetItem(i).RefObject)->SetIndex(i);
}

const ClassInfo &TBIFiltrosValue::StaticClass()
{
    using T = TBIFiltrosValue;
    // Value goes through a variant property of its own, since the ordinal accessors could not keep
    // text or fractions. ValueType is published beside it as a separate 16-bit number.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltrosValue"), TCollectionItem::StaticClass())
            .string("Filtro", STR(Filtro))
            .variant(
                "Value", [](const T &o) { return o.Value; },
                [](T &o, const Variant &v) { o.Value = v; })
            .boolean("Visible", ORD(Visible))
            .boolean("Focused", ORD(Focused))
            .enumeration("FiltroSearchType", enums::TBIFiltroSearch(), ORD(FiltroSearchType))
            .integer("ValueType", "Word", OrdType::U16, ORD(ValueType)));
    return *info;
}

const ClassInfo &TBIFiltrosValues::StaticClass()
{
    static const auto info
        = makeClass(ClassBuilder<TBIFiltrosValues>(QStringLiteral("TBIFiltrosValues"),
                                                   TCollection::StaticClass())
                        .itemClass(TBIFiltrosValue::StaticClass()));
    return *info;
}

TBIFiltrosValue *TBIFiltrosValues::AddValue(const QString &filtro, const Variant &value)
{
    auto *v = static_cast<TBIFiltrosValue *>(Add());
    v->Filtro = filtro;
    v->Value = value;
    // Derived from the value only here. Setting Value later, directly or through its property,
    // leaves ValueType unchanged, so such code has to update both.
    v->ValueType = value.varType();
    return v;
}

const ClassInfo &TBIFormConfig::StaticClass()
{
    using T = TBIFormConfig;
    // Left and Top are signed, so a window on a screen to the left of the main one can keep its
    // negative position.
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBIFormConfig"), TPersistent::StaticClass())
                        .boolean("Ativo", ORD(Ativo))
                        .integer("Width", "Integer", OrdType::S32, ORD(Width))
                        .integer("Height", "Integer", OrdType::S32, ORD(Height))
                        .integer("Left", "Integer", OrdType::S32, ORD(Left))
                        .integer("Top", "Integer", OrdType::S32, ORD(Top))
                        .enumeration("WindowState", enums::TWindowState(), ORD(WindowState))
                        .enumeration("SplitterState", enums::TSplitterState(), ORD(SplitterState)));
    return *info;
}

const ClassInfo &TBIFastReportConfig::StaticClass()
{
    using T = TBIFastReportConfig;
    // Zoom has its own lambdas because ORD would cast to an integer and turn 1.5 into 1.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFastReportConfig"), TPersistent::StaticClass())
            .string("Printer", STR(Printer))
            .integer("EscModel", "Integer", OrdType::S32, ORD(EscModel))
            .enumeration("ZoomMode", enums::TZoomMode(), ORD(ZoomMode))
            .floating(
                "Zoom", "Extended", [](const T &o) { return o.Zoom; },
                [](T &o, double v) { o.Zoom = v; }));
    return *info;
}

void TBIFastReportConfig::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIFastReportConfig &>(dest);
    d.Printer = Printer;
    d.EscModel = EscModel;
    d.ZoomMode = ZoomMode;
    d.Zoom = Zoom;
}

const ClassInfo &TBIPrintSystemConfig::StaticClass()
{
    using T = TBIPrintSystemConfig;
    // The names given as text identify the properties from outside and are independent of the C++
    // members, so renaming a member must not change them.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIPrintSystemConfig"), TPersistent::StaticClass())
            .boolean("UseNativeStyles", ORD(UseNativeStyles))
            .enumeration("ReportTitleMode", enums::TReportTitleMode(), ORD(ReportTitleMode))
            .enumeration("PrinterPage_ScaleMode", enums::TPrinterScaleMode(),
                         ORD(PrinterPage_ScaleMode))
            .integer("PrinterPage_ScaleFactor", "Integer", OrdType::S32,
                     ORD(PrinterPage_ScaleFactor))
            .integer("PrinterPage_FitToPagesByTall", "Integer", OrdType::S32,
                     ORD(PrinterPage_FitToPagesByTall))
            .integer("PrinterPage_FitToPagesByWide", "Integer", OrdType::S32,
                     ORD(PrinterPage_FitToPagesByWide)));
    return *info;
}

void TBIPrintSystemConfig::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBIPrintSystemConfig &>(dest);
    d.UseNativeStyles = UseNativeStyles;
    d.ReportTitleMode = ReportTitleMode;
    d.PrinterPage_ScaleMode = PrinterPage_ScaleMode;
    d.PrinterPage_ScaleFactor = PrinterPage_ScaleFactor;
    d.PrinterPage_FitToPagesByTall = PrinterPage_FitToPagesByTall;
    d.PrinterPage_FitToPagesByWide = PrinterPage_FitToPagesByWide;
}

const ClassInfo &TBIPerformanceConfig::StaticClass()
{
    using T = TBIPerformanceConfig;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIPerformanceConfig"), TPersistent::StaticClass())
            .integer("NumeroRegistrosPorFetch", "Word", OrdType::U16, ORD(NumeroRegistrosPorFetch))
            .boolean("AbrirFiltrosAoIniciar", ORD(AbrirFiltrosAoIniciar))
            .boolean("AplicarFiltrosAoIniciar", ORD(AplicarFiltrosAoIniciar))
            .boolean("AbrirFiltroJanelaSeparada", ORD(AbrirFiltroJanelaSeparada))
            .boolean("AgruparColunas", ORD(AgruparColunas))
            .enumeration("DestinoPosBusca", enums::TDestinoPosBusca(), ORD(DestinoPosBusca))
            .enumeration("TipoImpressao", enums::TTipoImpressao(), ORD(TipoImpressao))
            .boolean("ExhibirGrandTotal", ORD(ExhibirGrandTotal)));
    return *info;
}

void TBIPerformanceConfig::Clone(TBIPerformanceConfig &t) const
{
    t.NumeroRegistrosPorFetch = NumeroRegistrosPorFetch;
    t.AbrirFiltrosAoIniciar = AbrirFiltrosAoIniciar;
    t.AplicarFiltrosAoIniciar = AplicarFiltrosAoIniciar;
    t.AbrirFiltroJanelaSeparada = AbrirFiltroJanelaSeparada;
    t.AgruparColunas = AgruparColunas;
    t.DestinoPosBusca = DestinoPosBusca;
    t.ExhibirGrandTotal = ExhibirGrandTotal;
}

void TBIPerformanceConfig::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    Clone(static_cast<TBIPerformanceConfig &>(dest));
}

const ClassInfo &TBIConfigUsuario::StaticClass()
{
    using T = TBIConfigUsuario;
    // The sections have getters but no setters: the constructor creates them and they stay with
    // the object, so values are written into the existing sections. ExibirTotal is a variant,
    // which lets it be unset as well as hold a value.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIConfigUsuario"), TPersistent::StaticClass())
            .object("Colunas", TBIColunasValues::StaticClass(),
                    [](const T &o) { return o.Colunas(); })
            .object("Filtros", TBIFiltrosValues::StaticClass(),
                    [](const T &o) { return o.Filtros(); })
            .object("Form", TBIFormConfig::StaticClass(), [](const T &o) { return o.Form(); })
            .object("FastReportConfig", TBIFastReportConfig::StaticClass(),
                    [](const T &o) { return o.FastReportConfig(); })
            .object("PrintSystemConfig", TBIPrintSystemConfig::StaticClass(),
                    [](const T &o) { return o.PrintSystemConfig(); })
            .object("PerformanceConfig", TBIPerformanceConfig::StaticClass(),
                    [](const T &o) { return o.PerformanceConfig(); })
            .variant(
                "ExibirTotal", [](const T &o) { return o.ExibirTotal; },
                [](T &o, const Variant &v) { o.ExibirTotal = v; }));
    return *info;
}

// Creates each section at once, so the getters used by the property table find an object even in
// settings that nobody has filled yet.
TBIConfigUsuario::TBIConfigUsuario()
    : m_colunas(std::make_unique<TBIColunasValues>()),
      m_filtros(std::make_unique<TBIFiltrosValues>()), m_form(std::make_unique<TBIFormConfig>()),
      m_fr(std::make_unique<TBIFastReportConfig>()),
      m_print(std::make_unique<TBIPrintSystemConfig>()),
      m_perf(std::make_unique<TBIPerformanceConfig>())
{
}

TBIConfigUsuario::~TBIConfigUsuario() = default;

void RegisterConfigUsuarioClasses()
{
    // A column's position is an object of a class defined elsewhere, so those classes are needed
    // too. RegisterCamposTipoClasses makes the same call, so a program that uses both functions
    // runs it twice.
    RegisterGridColumnClasses();
    // Lists the collections as well as their element classes. A new section class has to be added
    // here besides getting its property in TBIConfigUsuario.
    for (const ClassInfo *c : {&TBIConfigUsuario::StaticClass(), &TBIFiltrosValues::StaticClass(),
                               &TBIFiltrosValue::StaticClass(), &TBIColunasValues::StaticClass(),
                               &TBIColunasValue::StaticClass(), &TBIFastReportConfig::StaticClass(),
                               &TBIPrintSystemConfig::StaticClass(),
                               &TBIPerformanceConfig::StaticClass(), &TBIFormConfig::StaticClass()})
        RegisterClass(*c);
}

} // namespace ostrivo
