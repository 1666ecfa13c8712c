/*
 * Defines one function per enumeration, each returning a table that pairs the type's name with its
 * member names. A table is built on the first call of its function and then shared by later
 * callers, who receive a reference that stays valid until the program ends. The macro writes the
 * function bodies, so the lines below it hold nothing but data.
 */
#include "core/Ostrivo/UBIEnums.h"

namespace ostrivo::enums {

// The type name is the macro argument turned into text, so it cannot drift from the function name.
// The list is cut at each comma and blanks are kept, so a space after a comma would become part of
// the next name. "smAdjust,smFit" gives smAdjust at index 0 and smFit at index 1.
#define OSTRIVO_ENUM(Name, ...)                                                                    \
    const EnumInfo &Name()                                                                         \
    {                                                                                              \
        static const EnumInfo info {QStringLiteral(#Name), QString(__VA_ARGS__).split(u',')};      \
        return info;                                                                               \
    }

// Position carries the meaning here: soNone is 0, soAscending 1 and soDescending 2. A name
// inserted in the middle shifts those after it, so the C++ enum must change in step.
OSTRIVO_ENUM(TdxSortOrder, "soNone,soAscending,soDescending")
OSTRIVO_ENUM(TcxPivotGridFieldArea, "faColumn,faRow,faFilter,faData")
OSTRIVO_ENUM(TcxSummaryKind, "skNone,skSum,skMin,skMax,skCount,skAverage")
OSTRIVO_ENUM(TBIPivotTotalsVisibility, "tvAutomatic,tvCustom,tvNone")
OSTRIVO_ENUM(
    TBIPivotSummaryType,
    "stCount,stSum,stMin,stMax,stAverage,stStdDev,stStdDevP,stVariance,stVarianceP,stCustom")
OSTRIVO_ENUM(TBIPivotSummaryVariation,
             "svNone,svAbsolute,svPercent,svPercentOfColumn,svPercentOfRow")
OSTRIVO_ENUM(TBIReportType,
             "rtDinamico,rtFRRelatorio,rtFRModelo,rtCadastroDinamico,rtCheque,rtArquivoBanco")
OSTRIVO_ENUM(TBIReportLayout, "rlGrideSimples,rlPivotSimples")
OSTRIVO_ENUM(TBIGridGroupFootersMode, "gfInvisible,gfVisibleWhenExpanded,gfAlwaysVisible")
OSTRIVO_ENUM(TBIGridGroupSummaryLayout,
             "gslStandard,gslAlignWithColumns,gslAlignWithColumnsAndDistribute")
OSTRIVO_ENUM(TBIReportConfigOpcao, "roPersonalizado")
OSTRIVO_ENUM(TAlignment, "taLeftJustify,taRightJustify,taCenter")
OSTRIVO_ENUM(TVerticalAlignment, "taTopJustify,taBottomJustify,taVCenter")
OSTRIVO_ENUM(TEditCharCase, "ecNormal,ecUpperCase,ecLowerCase")
OSTRIVO_ENUM(TDateKind, "ckDate,ckDateTime")
OSTRIVO_ENUM(TBlobEditKind, "bekAuto,bekMemo,bekPict,bekOle,bekBlob")
OSTRIVO_ENUM(TBlobPaintStyle, "bpsDefault,bpsIcon,bpsText")
OSTRIVO_ENUM(TBIExprEngineType, "eeEvaluator,eePascalScript")
OSTRIVO_ENUM(TBIVariavelOrigem, "voQueries,voAplicacao,voSessao")
OSTRIVO_ENUM(TBIFiltroOperador, "foIgual,foMaior,foMaiorIgual,foMenor,foMenorIgual,foDiferente")
OSTRIVO_ENUM(TTipoBusca, "stDefault,stFrame")
OSTRIVO_ENUM(TBIConvertDateTimeFlag, "cdtMenorDia,cdtMaiorDia,cdtMenorHora,cdtMaiorHora")
OSTRIVO_ENUM(TBIFiltroSearch, "tpOnCreate,tpTyped")
OSTRIVO_ENUM(TWindowState, "wsNormal,wsMinimized,wsMaximized")
OSTRIVO_ENUM(TSplitterState, "ssOpened,ssClosed")
OSTRIVO_ENUM(TZoomMode, "zmDefault,zmWholePage,zmPageWidth,zmManyPages")
OSTRIVO_ENUM(TReportTitleMode, "tmNone,tmOnFirstPage,tmOnEveryTopPage")
OSTRIVO_ENUM(TPrinterScaleMode, "smAdjust,smFit")
OSTRIVO_ENUM(TDestinoPosBusca, "dpFiltros,dpResult")
OSTRIVO_ENUM(TTipoImpressao, "tiDefault,tiMatricial,tiGrafico")

} // namespace ostrivo::enums
