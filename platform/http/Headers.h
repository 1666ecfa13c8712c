#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform::http {

// HTTP field names compare without regard to case.
struct CaseInsensitiveLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;
using Params = std::map<std::string, std::string>;
using QueryParams = std::multimap<std::string, std::string>;

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Without the blanks (spaces and tabs) around it, as field values and list items are compared.
std::string_view TrimBlanks(std::string_view s);

} // namespace platform::http
