#pragma once

// The one unit that speaks to libqpdf. Its interface is plain standard C++ (UTF-8 strings, no Qt,
// no qpdf type), so no other unit of the report library includes qpdf's headers: those headers
// do not compile under every compiler and standard library the project builds with, and this unit
// is compiled on its own terms (see CMakeLists.txt here).

#include <string>
#include <string_view>
#include <vector>

namespace rpt::qpdf {

struct Bookmark
{
    std::string title; // UTF-8
    int page = 0; // 0-based in the file
    double top = 0; // points from the page's top
    int level = 0;
};

struct FinishRequest
{
    // Document information written when not empty (UTF-8).
    std::string author, subject, keywords, producer;
    std::vector<Bookmark> outline;
    bool hideToolbar = false, hideMenubar = false, hideWindowUI = false;
    bool fitWindow = false, centerWindow = false, printScaling = false;
    // AES-256 with these passwords and permissions when set.
    bool encrypt = false;
    std::string userPassword, ownerPassword;
    bool allowPrint = true, allowModify = true, allowCopy = true, allowAnnotate = true;
};

// The PDF with the request applied. Throws std::exception with qpdf's message (which names the
// file and the object, never a password).
std::string finishPdf(std::string_view pdf, const FinishRequest &request);

} // namespace rpt::qpdf
