#pragma once

// Adds to a finished PDF what QPdfWriter cannot write: the rest of the document information,
// bookmarks, viewer preferences and AES-256 encryption with permissions (through libqpdf, behind
// platform/report/qpdf).

#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/report/PreparedReport.h"

namespace rpt {

struct PdfBookmark
{
    QString text;
    int page = 0; // 0-based in the written file
    double top = 0; // points from the page's top
    int level = 0;
};

class PdfFinisher
{
public:
    struct Settings
    {
        QString author, subject, keywords, producer;
        std::vector<PdfBookmark> outline;
        bool hideToolbar = false, hideMenubar = false, hideWindowUI = false;
        bool fitWindow = false, centerWindow = false, printScaling = false;
        // Encryption (AES-256) applies when a password is set or a permission is taken away.
        // An empty owner password takes the user password.
        QString ownerPassword, userPassword;
        bool allowPrint = true, allowModify = true, allowCopy = true, allowAnnotate = true;

        bool encrypted() const;
        // True when finishing would change anything; otherwise the PDF is left as Qt wrote it.
        bool needed() const;
    };

    // Throws ExportError (the message never holds a password).
    static QByteArray finish(const QByteArray &pdf, const Settings &settings);
};

// The report's outline restricted to the written pages, renumbered to them.
std::vector<PdfBookmark> outlineForPages(const std::vector<OutlineEntry> &outline,
                                         const std::vector<int> &writtenPages);

} // namespace rpt
