#include "platform/report/export/PdfFinisher.h"

#include <algorithm>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/report/export/Exporter.h"

namespace rpt {

namespace {

QPDFObjectHandle text(const QString &s)
{
    return QPDFObjectHandle::newUnicodeString(s.toStdString());
}

void setInfo(QPDF &pdf, const PdfFinisher::Settings &s)
{
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    const std::pair<const char *, const QString &> fields[] = {
        {"/Author", s.author}, {"/Subject", s.subject}, {"/Keywords", s.keywords},
        {"/Producer", s.producer}};
    for (const auto &[key, value] : fields) {
        if (!value.isEmpty())
            info.replaceKey(key, text(value));
    }
}

void setViewerPreferences(QPDF &pdf, const PdfFinisher::Settings &s)
{
    QPDFObjectHandle prefs = QPDFObjectHandle::newDictionary();
    const std::pair<const char *, bool> flags[] = {
        {"/HideToolbar", s.hideToolbar}, {"/HideMenubar", s.hideMenubar},
        {"/HideWindowUI", s.hideWindowUI}, {"/FitWindow", s.fitWindow},
        {"/CenterWindow", s.centerWindow}};
    bool any = false;
    for (const auto &[key, on] : flags) {
        if (on) {
            prefs.replaceKey(key, QPDFObjectHandle::newBool(true));
            any = true;
        }
    }
    if (s.printScaling) {
        prefs.replaceKey("/PrintScaling", QPDFObjectHandle::newName("/AppDefault"));
        any = true;
    }
    if (any)
        pdf.getRoot().replaceKey("/ViewerPreferences", prefs);
}

// Bookmarks as a linked tree: each level's items are siblings under the nearest lower level.
void setOutline(QPDF &pdf, const std::vector<PdfBookmark> &outline)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    std::vector<QPDFObjectHandle> parents {root};
    std::vector<QPDFObjectHandle> last {QPDFObjectHandle::newNull()};
    std::vector<int> counts {0};
    auto close = [&]() {
        QPDFObjectHandle node = parents.back();
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(counts.back()));
        const int n = counts.back();
        parents.pop_back();
        last.pop_back();
        counts.pop_back();
        counts.back() += n;
    };
    for (const PdfBookmark &b : outline) {
        if (b.page < 0 || b.page >= int(pages.size()))
            continue;
        const int level = std::clamp(b.level, 0, int(parents.size()) - 1);
        while (int(parents.size()) - 1 > level)
            close();
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", text(b.text));
        item.replaceKey("/Parent", parents.back());
        QPDFObjectHandle page = pages[size_t(b.page)].getObjectHandle();
        const double height = pages[size_t(b.page)].getMediaBox().getArrayAsRectangle().ury;
        QPDFObjectHandle dest = QPDFObjectHandle::newArray();
        dest.appendItem(page);
        dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
        dest.appendItem(QPDFObjectHandle::newNull());
        dest.appendItem(QPDFObjectHandle::newReal(std::max(0.0, height - b.top), 2));
        dest.appendItem(QPDFObjectHandle::newNull());
        item.replaceKey("/Dest", dest);
        QPDFObjectHandle &prev = last.back();
        if (prev.isNull()) {
            parents.back().replaceKey("/First", item);
        } else {
            prev.replaceKey("/Next", item);
            item.replaceKey("/Prev", prev);
        }
        parents.back().replaceKey("/Last", item);
        prev = item;
        counts.back() += 1;
        parents.push_back(item);
        last.push_back(QPDFObjectHandle::newNull());
        counts.push_back(0);
    }
    while (parents.size() > 1)
        close();
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(counts.back()));
    pdf.getRoot().replaceKey("/Outlines", root);
    pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

} // namespace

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
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("report.pdf", data.constData(), size_t(data.size()));
        setInfo(pdf, s);
        setViewerPreferences(pdf, s);
        if (!s.outline.empty())
            setOutline(pdf, s.outline);
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        if (s.encrypted()) {
            const std::string user = s.userPassword.toStdString();
            const std::string owner
                = s.ownerPassword.isEmpty() ? user : s.ownerPassword.toStdString();
            writer.setR6EncryptionParameters(
                user.c_str(), owner.c_str(), /*accessibility*/ true, s.allowCopy,
                /*assemble*/ s.allowModify, s.allowAnnotate, /*form filling*/ s.allowAnnotate,
                s.allowModify, s.allowPrint ? qpdf_r3p_full : qpdf_r3p_none,
                /*encrypt metadata*/ true);
        }
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()),
                          qsizetype(out->getSize()));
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
