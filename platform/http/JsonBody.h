#pragma once

// Request bodies as JSON with the nesting bounded. The JSON library parses without recursion but
// copies, compares and writes values recursively: a body of 100,000 nested arrays (200 KB) would
// exhaust the stack the first time a handler echoed or copied it. Such a body is refused before
// it is parsed.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::http {

// Deeper than any request of the API needs, shallow enough for every recursive operation.
inline constexpr std::size_t kMaxJsonNesting = 128;

// True when no array or object of the text lies deeper than maxDepth (strings are skipped). One
// pass, no recursion; says nothing about whether the text is otherwise valid JSON.
bool JsonTextNestingWithin(std::string_view text, std::size_t maxDepth = kMaxJsonNesting);

// The text parsed, or a discarded value (is_discarded()) when it is not JSON or nests too deeply.
template<class Json = nlohmann::json>
Json ParseJsonBody(std::string_view text, std::size_t maxDepth = kMaxJsonNesting)
{
    if (!JsonTextNestingWithin(text, maxDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

// True when no array or object inside the value lies deeper than maxDepth. Walks with a stack of
// its own, so it is safe on a value of any depth.
template<class Json>
bool JsonValueNestingWithin(const Json &value, std::size_t maxDepth = kMaxJsonNesting)
{
    struct Pending
    {
        const Json *value;
        std::size_t depth;
    };
    std::vector<Pending> pending {{&value, 0}};
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured())
            continue;
        if (depth + 1 > maxDepth)
            return false;
        for (const auto &child : *current)
            pending.push_back({&child, depth + 1});
    }
    return true;
}

} // namespace platform::http
