/*
 * Converts a request's name-value pairs into a lookup table or into the JSON text form kept with a
 * job.
 */
#include "service/Models/RelatorioModel.h"

#include "platform/rtl/FormatSettings.h"

#include <nlohmann/json.hpp>

namespace service {

TDicionarioValores TListKeyValueHelper::ToDictionary(const TListKeyValue &AList)
{
    TDicionarioValores result;
    for (const auto &pair : AList)
        result.insert(pair.Key, pair.Value);
    return result;
}

QString TListKeyValueHelper::ValorComoTexto(const Variant &AValue)
{
    // Null and unassigned both become an empty text, so the stored form does not tell them apart.
    if (AValue.isNull() || AValue.isUnassigned())
        return QString();
    // The machine's regional settings: dates as short date (+ long time), numbers with its
    // decimal separator, Booleans True/False.
    if (AValue.isArray() || AValue.isObject())
        return AValue.debugText();
    return AValue.toTypedText(platform::rtl::FormatSettings::defaults());
}

nlohmann::ordered_json TListKeyValueHelper::ToJSONArray(const TListKeyValue &AList)
{
    auto result = nlohmann::ordered_json::array();
    for (const auto &pair : AList) {
        // One object per pair keeps the order and any repeated names: A=1, A=2 gives two entries
        // here, while ToDictionary keeps only 2.
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item[pair.Key.toStdString()] = ValorComoTexto(pair.Value).toStdString();
        result.push_back(std::move(item));
    }
    return result;
}

} // namespace service
