/*
 * Copies filter state between a parser's live items and a storable list of values. GetValuesFrom
 * rebuilds the list from the parser, and SetValuesTo writes it back, matching entries to items by
 * caption rather than by position. The variant type is stored beside each value so that the way
 * back can restore it.
 */
#include "core/Ostrivo/runtime/UBIFiltrosValuesParser.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIDefaultValue.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"

namespace ostrivo {

namespace {

const QString kDataBanco = QStringLiteral(".DataBanco");

bool isFrame(const TBIFiltro *filtro)
{
    return filtro && filtro->InheritsFrom(TBIFiltroEditFrame::StaticClass());
}

// Only the 8-bit text form counts: a default stored as a Unicode text keeps the saved date.
bool defaultsToDataBanco(const TBIFiltro *filtro)
{
    const Variant &d = filtro->ValorPadrao();
    return d.isString() && d.varType() == platform::rtl::vt::AnsiString
        && d.stringValue() == kDataBanco;
}

} // namespace

void GetValuesFrom(TBIFiltrosValues &values, const TBIFiltrosParser &parser)
{
    values.Clear();
    for (int i = 0; i < parser.Count(); ++i) {
        const TBIFiltrosParserItem *item = parser.Item(i);
        auto *v = static_cast<TBIFiltrosValue *>(values.Add());
        v->Filtro = item->Caption();
        v->Value = item->Value();
        v->ValueType = item->Value().varType();
        v->Visible = item->GetVisible();
        v->Focused = item->GetFocused();
        // The search type is copied only for edit frames, here and in SetValuesTo, so for other
        // filters the entry keeps what Add gave it.
        if (isFrame(item->Filtro()))
            v->FiltroSearchType = item->Filtro()->FiltroSearchType;
    }
}

void SetValuesTo(const TBIFiltrosValues &values, TBIFiltrosParser &parser)
{
    for (int i = 0; i < values.Count(); ++i) {
        const TBIFiltrosValue *v = values.Value(i);
        // Conversion comes before the lookup, so an entry whose filter is gone is converted too.
        Variant value = v->Value.convertTo(v->ValueType, parser.Settings);
        TBIFiltrosParserItem *item = parser.GetFiltro(v->Filtro);
        if (!item)
            continue;
        TBIFiltro *filtro = item->Filtro();
        if (defaultsToDataBanco(filtro))
            value = EvaluateSimpleFunction(kDataBanco, value);
        // Both the value and the new value are set, so the item starts with the two in agreement.
        item->SetValue(value);
        item->SetNewValue(value);
        item->SetVisible(v->Visible);
        item->SetFocused(v->Focused);
        if (isFrame(filtro))
            filtro->FiltroSearchType = v->FiltroSearchType;
    }
}

} // namespace ostrivo
