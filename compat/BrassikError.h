#pragma once

#include "compat/brassik.h"

#include <stdexcept>
#include <string>

namespace brassik {

// A failure inside the library; the export wrapper turns it into a status and a message.
// The message is Windows-1252 text, as every text inside the library.
class BrassikError : public std::runtime_error
{
public:
    BrassikError(BrStatus status, const std::string &message)
        : std::runtime_error(message), m_status(status)
    {
    }
    BrStatus status() const { return m_status; }

private:
    BrStatus m_status;
};

} // namespace brassik
