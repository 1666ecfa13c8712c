#pragma once

// Member names of the model's enumeration and set types, as the stored texts write them.
// Each table's order is the ordinal order of the C++ enum of the same name.

#include "platform/rtti/TypeInfo.h"

namespace ostrivo::enums {

using platform::rtti::EnumInfo;

#define OSTRIVO_ENUM_TABLE(Name) const EnumInfo &Name();
OSTRIVO_ENUM_TABLE(TdxSortOrder)
OSTRIVO_ENUM_TABLE(TcxPivotGridFieldArea)
OSTRIVO_ENUM_TABLE(TcxSummaryKind)
OSTRIVO_ENUM_TABLE(TBIPivotTotalsVisibility)
OSTRIVO_ENUM_TABLE(TBIPivotSummaryType)
OSTRIVO_ENUM_TABLE(TBIPivotSummaryVariation)
OSTRIVO_ENUM_TABLE(TBIReportType)
OSTRIVO_ENUM_TABLE(TBIReportLayout)
OSTRIVO_ENUM_TABLE(TBIGridGroupFootersMode)
OSTRIVO_ENUM_TABLE(TBIGridGroupSummaryLayout)
OSTRIVO_ENUM_TABLE(TBIReportConfigOpcao)
OSTRIVO_ENUM_TABLE(TAlignment)
OSTRIVO_ENUM_TABLE(TVerticalAlignment)
OSTRIVO_ENUM_TABLE(TEditCharCase)
OSTRIVO_ENUM_TABLE(TDateKind)
OSTRIVO_ENUM_TABLE(TBlobEditKind)
OSTRIVO_ENUM_TABLE(TBlobPaintStyle)
OSTRIVO_ENUM_TABLE(TBIExprEngineType)
OSTRIVO_ENUM_TABLE(TBIVariavelOrigem)
OSTRIVO_ENUM_TABLE(TBIFiltroOperador)
OSTRIVO_ENUM_TABLE(TTipoBusca)
OSTRIVO_ENUM_TABLE(TBIConvertDateTimeFlag)
OSTRIVO_ENUM_TABLE(TBIFiltroSearch)
OSTRIVO_ENUM_TABLE(TWindowState)
OSTRIVO_ENUM_TABLE(TSplitterState)
OSTRIVO_ENUM_TABLE(TZoomMode)
OSTRIVO_ENUM_TABLE(TReportTitleMode)
OSTRIVO_ENUM_TABLE(TPrinterScaleMode)
OSTRIVO_ENUM_TABLE(TDestinoPosBusca)
OSTRIVO_ENUM_TABLE(TTipoImpressao)
#undef OSTRIVO_ENUM_TABLE

} // namespace ostrivo::enums
