#include "platform/report/qpdf/QpdfFinish.h"

#include <algorithm>
#include <utility>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace rpt::qpdf {

namespace {

QPDFObjectHandle text(const std::string &utf8)
{
    return QPDFObjectHandle::newUnicodeString(utf8);
}

void setInfo(QPDF &pdf, const FinishRequest &r)
{
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    const std::pair<const char *, const std::string &> fields[] = {{"/Author", r.author},
                                                                   {"/Subject", r.subject},
                                                                   {"/Keywords", r.keywords},
                                                                   {"/Producer", r.producer}};
    for (const auto &[key, value] : fields) {
        if (!value.empty())
            info.replaceKey(key, text(value));
    }
}

void setViewerPreferences(QPDF &pdf, const FinishRequest &r)
{
    QPDFObjectHandle prefs = QPDFObjectHandle::newDictionary();
    const std::pair<const char *, bool> flags[] = {{"/HideToolbar", r.hideToolbar},
                                                   {"/HideMenubar", r.hideMenubar},
                                                   {"/HideWindowUI", r.hideWindowUI},
                                                   {"/FitWindow", r.fitWindow},
                                                   {"/CenterWindow", r.centerWindow}};
    bool any = false;
    for (const auto &[key, on] : flags) {
        if (on) {
            prefs.replaceKey(key, QPDFObjectHandle::newBool(true));
            any = true;
        }
    }
    if (r.printScaling) {
        prefs.replaceKey("/PrintScaling", QPDFObjectHandle::newName("/AppDefault"));
        any = true;
    }
    if (any)
        pdf.getRoot().replaceKey("/ViewerPreferences", prefs);
}

// Bookmarks as a linked tree: each level's items are siblings under the nearest lower level.
void setOutline(QPDF &pdf, const std::vector<Bookmark> &outline)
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
    for (const Bookmark &b : outline) {
        if (b.page < 0 || b.page >= int(pages.size()))
            continue;
        const int level = std::clamp(b.level, 0, int(parents.size()) - 1);
        while (int(parents.size()) - 1 > level)
            close();
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", text(b.title));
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

std::string finishPdf(std::string_view data, const FinishRequest &r)
{
    // qpdf reads the caller's bytes in place; they outlive the QPDF object made here.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("report.pdf", data.data(), data.size());
    setInfo(pdf, r);
    setViewerPreferences(pdf, r);
    if (!r.outline.empty())
        setOutline(pdf, r.outline);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    if (r.encrypt) {
        writer.setR6EncryptionParameters(
            r.userPassword.c_str(), r.ownerPassword.c_str(), /*accessibility*/ true, r.allowCopy,
            /*assemble*/ r.allowModify, r.allowAnnotate, /*form filling*/ r.allowAnnotate,
            r.allowModify, r.allowPrint ? qpdf_r3p_full : qpdf_r3p_none,
            /*encrypt metadata*/ true);
    }
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char *>(out->getBuffer()), out->getSize());
}

} // namespace rpt::qpdf
