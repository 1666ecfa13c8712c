#pragma once

#include <string>
#include <string_view>

namespace brassik {

// The line cipher: every line enciphered with Twofish-192 in 8-bit cipher feedback, the
// register running on from line to line, each line written as Base64; lines joined by CR LF.
// Both take and give Windows-1252 text.
std::string encryptLines(std::string_view text8, std::string_view key8);
std::string decryptLines(std::string_view text8, std::string_view key8);

// Helpers with their own rules, open to tests.
std::string base64Encode(std::string_view bytes);
std::string base64Decode(std::string_view text); // throws "Base64: Incorrect string format"

} // namespace brassik
