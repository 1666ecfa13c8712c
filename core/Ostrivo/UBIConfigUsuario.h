/*
 * Holds the choices one user makes in the viewer: column states, filter values, window placement,
 * and print and performance options. TBIConfigUsuario is the root and owns one object for each of
 * these areas; its getters lend raw pointers that must not outlive it. Columns and filters are
 * collections whose entries carry a text that names what they belong to, while the other areas are
 * single objects that start from the defaults in their declarations. GetValuesFrom and
 * SetValuesFrom move print options between such an object and a report link.
 */
#pragma once

// The per-user viewer configuration of one report ("BICONFIG" texts).

#include <memory>

#include "core/Ostrivo/UBIFiltros.h"
#include "core/Ostrivo/UBIGridColumnPosition.h"

namespace ostrivo {

// Used below only through pointers and references, so these declarations are enough and the header
// need not include the full types.
class IBILayoutObject;
class IBIPrintReportLink;

// The tables in UBIEnums.cpp list these names in the same order, so a member added, moved or
// removed here needs the same change there. dpResult, for example, has the value 1 and stands
// second in its table.
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TSplitterState { ssOpened, ssClosed };
enum TZoomMode { zmDefault, zmWholePage, zmPageWidth, zmManyPages };
enum TReportTitleMode { tmNone, tmOnFirstPage, tmOnEveryTopPage };
enum TPrinterScaleMode { smAdjust, smFit };
enum TDestinoPosBusca { dpFiltros, dpResult };
enum TTipoImpressao { tiDefault, tiMatricial, tiGrafico };

class TBIColunasValue : public TCollectionItem
{
    OSTRIVO_RTTI(TBIColunasValue)
public:
    explicit TBIColunasValue(TCollection *owner) : TCollectionItem(owner) { }
    QString Nome;
    bool Visivel = false;
    // The entry creates its position object with itself and keeps ownership. Even a const entry
    // gives write access to it, and the pointer ends with the entry.
    TBIGridColumnPosition *GridColumnPosition() const { return m_position.get(); }

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    std::unique_ptr<TBIGridColumnPosition> m_position = std::make_unique<TBIGridColumnPosition>();
};

class TBIColunasValues : public TCollection
{
    OSTRIVO_RTTI(TBIColunasValues)
public:
    // The item class passed here is what makes the static_cast in Coluna valid.
    TBIColunasValues() : TCollection(TBIColunasValue::StaticClass()) { }
    TBIColunasValue *Coluna(int i) const { return static_cast<TBIColunasValue *>(Items(i)); }
    TBIColunasValue *GetColuna(const QString &nome) const; // case-sensitive
    TBIColunasValue *IncluiColuna(const QString &nome, bool visivel,
                                  const TBIGridColumnPosition &pos);
    // The new entry's position takes its values from the grid column (GetValuesFrom).
    TBIColunasValue *IncluiColuna(const QString &nome, bool visivel, const IBILayoutObject *column);
    void OrdenaColunas(bool grid);
};

class TBIFiltrosValue : public TCollectionItem
{
    OSTRIVO_RTTI(TBIFiltrosValue)
public:
    explicit TBIFiltrosValue(TCollection *owner) : TCollectionItem(owner) { }
    QString Filtro;
    Variant Value;
    bool Visible = false;
    bool Focused = false;
    TBIFiltroSearch FiltroSearchType = tpOnCreate;
    std::uint16_t ValueType = 0;
};

class TBIFiltrosValues : public TCollection
{
    OSTRIVO_RTTI(TBIFiltrosValues)
public:
    TBIFiltrosValues() : TCollection(TBIFiltrosValue::StaticClass()) { }
    TBIFiltrosValue *Value(int i) const { return static_cast<TBIFiltrosValue *>(Items(i)); }
    TBIFiltrosValue *AddValue(const QString &filtro, const Variant &value);
};

class TBIFormConfig : public TPersistent
{
    OSTRIVO_RTTI(TBIFormConfig)
public:
    TBIFormConfig() = default;
    bool Ativo = false;
    int Width = 0, Height = 0, Left = 0, Top = 0;
    TWindowState WindowState = wsNormal;
    // Starts closed although the zero value of the enum is ssOpened, so a zero-filled value does
    // not equal the default.
    TSplitterState SplitterState = ssClosed;
};

class TBIFastReportConfig : public TPersistent
{
    OSTRIVO_RTTI(TBIFastReportConfig)
public:
    TBIFastReportConfig() = default;
    QString Printer;
    int EscModel = 1;
    TZoomMode ZoomMode = zmWholePage;
    double Zoom = 0;

protected:
    void AssignTo(TPersistent &dest) const override;
};

class TBIPrintSystemConfig : public TPersistent
{
    OSTRIVO_RTTI(TBIPrintSystemConfig)
public:
    TBIPrintSystemConfig() = default;
    bool UseNativeStyles = true;
    TReportTitleMode ReportTitleMode = tmOnFirstPage;
    TPrinterScaleMode PrinterPage_ScaleMode = smAdjust;
    int PrinterPage_ScaleFactor = 100;
    int PrinterPage_FitToPagesByTall = 1;
    int PrinterPage_FitToPagesByWide = 1;

    // The title mode, and for a grid or pivot link the native-styles option and the printer
    // page's scale factor and mode; the fit-to-pages counts are neither read nor applied.
    void GetValuesFrom(const IBIPrintReportLink &link);
    // Const because the values flow from this object into the link, the reverse of GetValuesFrom.
    void SetValuesFrom(IBIPrintReportLink &link) const;

protected:
    void AssignTo(TPersistent &dest) const override;
};

class TBIPerformanceConfig : public TPersistent
{
    OSTRIVO_RTTI(TBIPerformanceConfig)
public:
    TBIPerformanceConfig() = default;
    // Sixteen unsigned bits, so the range is 0 to 65535; a larger number wraps on assignment, as
    // 65536 becomes 0.
    std::uint16_t NumeroRegistrosPorFetch = 300;
    bool AbrirFiltrosAoIniciar = true;
    bool AplicarFiltrosAoIniciar = false;
    bool AbrirFiltroJanelaSeparada = true;
    bool AgruparColunas = true;
    TDestinoPosBusca DestinoPosBusca = dpFiltros;
    TTipoImpressao TipoImpressao = tiDefault;
    bool ExhibirGrandTotal = true;

    // Copies this object's values into target, except TipoImpressao.
    void Clone(TBIPerformanceConfig &target) const;

protected:
    void AssignTo(TPersistent &dest) const override;
};

class TBIConfigUsuario : public TPersistent
{
    OSTRIVO_RTTI(TBIConfigUsuario)
public:
    TBIConfigUsuario();
    ~TBIConfigUsuario() override;

    // The const covers the root alone: callers may change the parts through these pointers but
    // must not delete them.
    TBIColunasValues *Colunas() const { return m_colunas.get(); }
    TBIFiltrosValues *Filtros() const { return m_filtros.get(); }
    TBIFormConfig *Form() const { return m_form.get(); }
    TBIFastReportConfig *FastReportConfig() const { return m_fr.get(); }
    TBIPrintSystemConfig *PrintSystemConfig() const { return m_print.get(); }
    TBIPerformanceConfig *PerformanceConfig() const { return m_perf.get(); }
    // Starts as null, so a reader must handle the absence of a value before converting it.
    Variant ExibirTotal = Variant::null();

private:
    // Exclusive ownership rules out a plain copy of the root; the parts are destroyed in reverse
    // order, m_perf first.
    std::unique_ptr<TBIColunasValues> m_colunas;
    std::unique_ptr<TBIFiltrosValues> m_filtros;
    std::unique_ptr<TBIFormConfig> m_form;
    std::unique_ptr<TBIFastReportConfig> m_fr;
    std::unique_ptr<TBIPrintSystemConfig> m_print;
    std::unique_ptr<TBIPerformanceConfig> m_perf;
};

void RegisterConfigUsuarioClasses();

} // namespace ostrivo
