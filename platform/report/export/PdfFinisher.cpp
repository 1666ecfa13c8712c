#include "platform/report/export/PdfFinisher.h"

#include <algorithm>

#include "platform/report/export/Exporter.h"
#include "platform/report/qpdf/QpdfFinish.h"

namespace rpt {

bool PdfFinisher::Settings::encrypted() const
{
    return !ownerPassword.isEmpty() || !userPassword.isEmpty() || !allowPrint || !allowModify
        || !allowCopy || !allowAnnotate;
}

bool PdfFinisher::Settings::needed() const
{
    return !author.isEmpty() || !subject.isEmpty() || !keywords.isEmpty() || !producer.isEmpty()
        || !outline.empty() || hideToolbar || hideMenubar || hideWindowUI || fitWindow
        || centerWindow || printScaling || encrypted();
}

QByteArray PdfFinisher::finish(const QByteArray &data, const Settings &s)
{
    qpdf::FinishRequest r;
    r.author = s.author.toStdString();
    r.subject = s.subject.toStdString();
    r.keywords = s.keywords.toStdString();
    r.producer = s.producer.toStdString();
    r.outline.reserve(s.outline.size());
    for (const PdfBookmark &b : s.outline)
        r.outline.push_back({b.text.toStdString(), b.page, b.top, b.level});
    r.hideToolbar = s.hideToolbar;
    r.hideMenubar = s.hideMenubar;
    r.hideWindowUI = s.hideWindowUI;
    r.fitWindow = s.fitWindow;
    r.centerWindow = s.centerWindow;
    r.printScaling = s.printScaling;
    r.encrypt = s.encrypted();
    if (r.encrypt) {
        r.userPassword = s.userPassword.toStdString();
        r.ownerPassword
            = s.ownerPassword.isEmpty() ? r.userPassword : s.ownerPassword.toStdString();
    }
    r.allowPrint = s.allowPrint;
    r.allowModify = s.allowModify;
    r.allowCopy = s.allowCopy;
    r.allowAnnotate = s.allowAnnotate;
    try {
        const std::string out
            = qpdf::finishPdf(std::string_view(data.constData(), size_t(data.size())), r);
        return QByteArray(out.data(), qsizetype(out.size()));
    } catch (const std::exception &e) {
        // qpdf's messages name the file and the object, never the passwords.
        throw ExportError(
            QStringLiteral("The PDF could not be finished: %1").arg(QString::fromUtf8(e.what())));
    }
}

std::vector<PdfBookmark> outlineForPages(const std::vector<OutlineEntry> &outline,
                                         const std::vector<int> &writtenPages)
{
    std::vector<PdfBookmark> out;
    for (const OutlineEntry &e : outline) {
        const auto it = std::lower_bound(writtenPages.begin(), writtenPages.end(), e.page);
        if (it == writtenPages.end() || *it != e.page)
            continue;
        out.push_back({e.text, int(it - writtenPages.begin()), fromStored(e.y) * 0.75, e.level});
    }
    return out;
}

} // namespace rpt
