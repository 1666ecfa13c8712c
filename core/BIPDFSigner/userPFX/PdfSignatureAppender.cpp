/*
 * Signs a PDF by appending an incremental update to its bytes in memory. qpdf parses the input and
 * supplies the objects, but the update is written by hand: AppendSignature edits the page and the
 * form, ObjectWriter turns the touched objects back into PDF syntax, and a cross-reference table
 * with the recorded offsets follows. The signature dictionary goes out first with slots of fixed
 * width. Once all other bytes are final, the byte range is filled in, the covered bytes go to the
 * caller's signing function, and its answer is patched into the hexadecimal slot without moving
 * any offset.
 */
#include "core/BIPDFSigner/userPFX/PdfSignatureAppender.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <map>
#include <memory>
#include <set>

namespace bipdfsigner {
namespace {

std::string hexOf(const std::string &bytes)
{
    // The loop variable is unsigned so that bytes above 0x7F give an index from 0 to 15: 0xE9
    // becomes "E9".
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A text string: plain bytes when every character is ASCII, else UTF-16BE with its mark.
std::string pdfText(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text.toStdString();
    // Each UTF-16 unit follows high byte first, surrogates as two units: U+00F1 alone gives FE FF
    // 00 F1.
    std::string out = "\xFE\xFF";
    for (QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

// Plain RC4: the key schedule mixes the key into s, then each data byte is XORed with one
// keystream byte, so the length stays the same. The key must not be empty, because its size is the
// divisor in the schedule.
std::string rc4(const std::string &key, const std::string &data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out(data.size(), '\0');
    for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// The result is the random IV followed by the ciphertext, the layout PDF prescribes for AES
// strings. A 32-byte key selects AES-256; any other size is read as a 16-byte AES-128 key.
std::string aesCbc(const std::string &key, const std::string &data)
{
    unsigned char iv[16];
    if (RAND_bytes(iv, sizeof iv) != 1)
        throw EPdfAppendError("No random bytes for the PDF string encryption.");
    const EVP_CIPHER *cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    std::string out(reinterpret_cast<const char *>(iv), 16);
    // Padding adds 1 to 16 bytes, so one spare block is enough. With 20 bytes of data the buffer
    // has 52 bytes and is cut to 16 + 32 = 48 afterwards.
    out.resize(16 + data.size() + 16);
    int n1 = 0, n2 = 0;
    if (!ctx
        || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr,
                              reinterpret_cast<const unsigned char *>(key.data()), iv)
            != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(&out[16]), &n1,
                             reinterpret_cast<const unsigned char *>(data.data()), int(data.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(&out[16 + n1]), &n2)
            != 1)
        throw EPdfAppendError("The PDF string encryption failed.");
    out.resize(16 + n1 + n2);
    return out;
}

// Writes objects in PDF syntax, encrypting strings with the key of the object that holds them.
class ObjectWriter
{
public:
    // An encryption method qpdf cannot name is refused here, before any object of the update has
    // been written.
    explicit ObjectWriter(QPDF &pdf)
    {
        QPDF::encryption_method_e stream, file;
        m_encrypted = pdf.isEncrypted(m_R, m_P, m_V, stream, m_stringMethod, file);
        if (m_encrypted) {
            if (m_stringMethod == QPDF::e_unknown)
                throw EPdfAppendError("The PDF's string encryption method is not supported.");
            m_fileKey = pdf.getEncryptionKey();
        }
    }

    // Strings are written in hexadecimal, encrypted or not, so no character needs escaping. The
    // owner's number and generation enter the key computation, so owner must be the indirect
    // object the string ends up in, not a direct child of it. Object number 0 stands for the
    // trailer and leaves the string in clear.
    std::string string(const std::string &value, QPDFObjGen owner) const
    {
        if (!m_encrypted || m_stringMethod == QPDF::e_none || owner.getObj() == 0)
            return "<" + hexOf(value) + ">";
        const bool aes = m_stringMethod == QPDF::e_aes || m_stringMethod == QPDF::e_aesv3;
        const std::string key
            = QPDF::compute_data_key(m_fileKey, owner.getObj(), owner.getGen(), aes, m_V, m_R);
        return "<" + hexOf(aes ? aesCbc(key, value) : rc4(key, value)) + ">";
    }

    // The object's own content (its indirect children as references).
    std::string value(QPDFObjectHandle h, QPDFObjGen owner) const
    {
        switch (h.getTypeCode()) {
        case ::ot_string:
            return string(h.getStringValue(), owner);
        case ::ot_array: {
            std::string out = "[";
            for (auto &item : h.getArrayAsVector())
                out += " " + child(item, owner);
            return out + " ]";
        }
        case ::ot_dictionary: {
            std::string out = "<<";
            // Keys pass through newName().unparse() to get back the # escapes that special
            // characters need in a PDF name.
            for (auto &[key, item] : h.getDictAsMap())
                out += " " + QPDFObjectHandle::newName(key).unparse() + " " + child(item, owner);
            return out + " >>";
        }
        case ::ot_stream:
            throw EPdfAppendError("A stream cannot be rewritten in the update.");
        // Numbers, names, booleans and null contain no strings, so qpdf's own spelling will do.
        // The handle must be direct here, since unparse() gives only a reference for an indirect
        // one; child() sees to that for nested values.
        default:
            return h.unparse();
        }
    }

    // Trailer values: references stay references; strings are never encrypted there.
    std::string reference(QPDFObjectHandle h) const { return child(h, QPDFObjGen()); }

private:
    // Stopping at indirect objects keeps shared objects from being copied inline and ends cycles,
    // such as the widget's /P pointing to the page whose /Annots lists the widget. Direct children
    // keep the owner of their container.
    std::string child(QPDFObjectHandle h, QPDFObjGen owner) const
    {
        if (h.isIndirect())
            return std::to_string(h.getObjectID()) + " " + std::to_string(h.getGeneration()) + " R";
        return value(h, owner);
    }

    bool m_encrypted = false;
    int m_R = 0, m_P = 0, m_V = 0;
    QPDF::encryption_method_e m_stringMethod = QPDF::e_none;
    std::string m_fileKey;
};

// Takes the last marker because each update appends its own; the offset becomes /Prev of the new
// trailer. The 9 skips the word itself, and a marker without digits after it fails the number
// conversion and throws.
qint64 lastStartXref(const QByteArray &data)
{
    const qsizetype at = data.lastIndexOf("startxref");
    if (at < 0)
        throw EPdfAppendError("The PDF has no \"startxref\".");
    bool ok = false;
    qsizetype p = at + 9;
    while (p < data.size() && QChar(data[p]).isSpace())
        ++p;
    qsizetype e = p;
    while (e < data.size() && data[e] >= '0' && data[e] <= '9')
        ++e;
    const qint64 offset = data.mid(p, e - p).toLongLong(&ok);
    if (!ok)
        throw EPdfAppendError("The PDF's \"startxref\" holds no offset.");
    return offset;
}

// AppendSignature later overwrites this text with one of equal length. Three numbers of up to ten
// digits after the leading 0 always fit, and the rest is padded with spaces.
const char kByteRangeSlot[] = "/ByteRange [0000000000 0000000000 0000000000 0000000000]";

} // namespace

int AppendSignature(const QString &inputPath, const QString &ownerPassword,
                    const QString &outputPath, const TPdfSignatureFields &fields,
                    const TPdfSignFunction &sign)
{
    QFile in(inputPath);
    if (!in.open(QIODevice::ReadOnly))
        throw EPdfAppendError(QStringLiteral("Cannot read \"%1\": %2")
                                  .arg(inputPath, in.errorString())
                                  .toStdString());
    // qpdf reads from this buffer without copying it, so it must outlive pdf and stay unchanged;
    // being declared first, it is destroyed last.
    const QByteArray original = in.readAll();
    in.close();

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    const std::string password = ownerPassword.toStdString();
    try {
        pdf.processMemoryFile(inputPath.toLocal8Bit().constData(), original.constData(),
                              size_t(original.size()), password.c_str());
    } catch (const std::exception &e) {
        throw EPdfAppendError(e.what());
    }
    const qint64 prevXref = lastStartXref(original);

    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty())
        throw EPdfAppendError("The PDF has no page to sign on.");
    QPDFObjectHandle page = pages.back().getObjectHandle();
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle trailer = pdf.getTrailer();

    // A placeholder: the signature dictionary itself is written by hand (a null would drop /V).
    QPDFObjectHandle sig = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    // makeIndirectObject() hands out object numbers the input does not use, so the update cannot
    // replace an existing object by accident.
    QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    widget.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    widget.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
    widget.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
    widget.replaceKey("/T", QPDFObjectHandle::newString(pdfText(fields.fieldName)));
    widget.replaceKey("/V", sig);
    widget.replaceKey("/F", QPDFObjectHandle::newInteger(132)); // print, locked
    // The empty rectangle is what makes the field invisible.
    widget.replaceKey("/Rect", QPDFObjectHandle::parse("[0 0 0 0]"));
    widget.replaceKey("/P", page);

    // Objects to write again: the holder of the annotation list and of the field list.
    std::vector<QPDFObjectHandle> rewritten {widget};
    // Adds the item to a list and notes which object must be written again. An indirect array is
    // rewritten alone; a direct or newly made one is part of its owner. The owner differs from the
    // holder when the holder is itself direct, as with a form stored inside the root.
    auto appendTo = [&](QPDFObjectHandle holder, const char *key, QPDFObjectHandle item,
                        QPDFObjectHandle owner) {
        QPDFObjectHandle list = holder.getKey(key);
        if (list.isArray()) {
            list.appendItem(item);
            rewritten.push_back(list.isIndirect() ? list : owner);
        } else {
            holder.replaceKey(key, QPDFObjectHandle::newArray(std::vector {item}));
            rewritten.push_back(owner);
        }
    };
    appendTo(page, "/Annots", widget, page);
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (!form.isDictionary()) {
        form = QPDFObjectHandle::newDictionary();
        root.replaceKey("/AcroForm", form);
        form = root.getKey("/AcroForm");
    }
    const QPDFObjectHandle formOwner = form.isIndirect() ? form : root;
    appendTo(form, "/Fields", widget, formOwner);
    // 3 is 1 + 2: the document contains signatures, and it may only be changed by appending.
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
    // Needed even when /Fields is an indirect array, because /SigFlags is stored in the form and
    // not in that array.
    rewritten.push_back(formOwner);

    ObjectWriter writer(pdf);
    const QPDFObjGen sigId = sig.getObjGen();
    const std::string when = QDateTime::currentDateTimeUtc()
                                 .toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'"))
                                 .toStdString();
    std::string sigBody = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached ";
    sigBody += kByteRangeSlot;
    // Two digits per byte give 32768 zeros. The slot bypasses writer.string() because /Contents
    // stays unencrypted in an encrypted PDF too.
    sigBody += " /Contents <" + std::string(kSignatureCapacity * 2, '0') + ">";
    sigBody += " /M " + writer.string(when, sigId);
    if (!fields.reason.isEmpty())
        sigBody += " /Reason " + writer.string(pdfText(fields.reason), sigId);
    if (!fields.location.isEmpty())
        sigBody += " /Location " + writer.string(pdfText(fields.location), sigId);
    if (!fields.contactInfo.isEmpty())
        sigBody += " /ContactInfo " + writer.string(pdfText(fields.contactInfo), sigId);
    if (!fields.signerName.isEmpty())
        sigBody += " /Name " + writer.string(pdfText(fields.signerName), sigId);
    sigBody += " >>";

    // The copy is detached at the first change, so original keeps the bytes qpdf still reads. As
    // out starts with the whole input, positions in it are file offsets.
    QByteArray out = original;
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out += '\n';
    std::map<int, std::pair<int, qint64>> offsets; // object -> generation, offset
    // The offset is taken before appending, so it points at the first digit of the object number,
    // as the cross-reference table requires.
    auto writeObject = [&](QPDFObjGen id, const std::string &body) {
        offsets[id.getObj()] = {id.getGen(), out.size()};
        out += QByteArray::fromStdString(std::to_string(id.getObj()) + " "
                                         + std::to_string(id.getGen()) + " obj\n" + body
                                         + "\nendobj\n");
    };
    writeObject(sigId, sigBody);
    // The same object can be listed more than once, for example a root that owns both the form and
    // its field list. It is written once, after all edits are complete.
    std::set<QPDFObjGen> done {sigId};
    for (QPDFObjectHandle &h : rewritten)
        if (done.insert(h.getObjGen()).second)
            writeObject(h.getObjGen(), writer.value(h, h.getObjGen()));

    const qint64 xrefAt = out.size();
    std::string xref = "xref\n";
    // Consecutive object numbers share one subsection, which relies on the map's order: objects 3,
    // 4 and 9 give the headers "3 2" and "9 1".
    for (auto it = offsets.begin(); it != offsets.end();) {
        auto end = it;
        int count = 0;
        while (end != offsets.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        xref += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != end; ++it) {
            char line[32];
            // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the n
            // and CR LF.
            std::snprintf(line, sizeof line, "%010lld %05d n\r\n",
                          static_cast<long long>(it->second.second), it->second.first);
            xref += line;
        }
    }
    // /Size is one more than the highest object number: with 50 in the input and new objects 50
    // and 51 it becomes 52. The maximum keeps it from shrinking.
    const long long size
        = std::max<long long>(trailer.getKey("/Size").getIntValue(), offsets.rbegin()->first + 1);
    xref += "trailer\n<< /Size " + std::to_string(size) + " /Root "
        + std::to_string(root.getObjectID()) + " " + std::to_string(root.getGeneration())
        + " R /Prev " + std::to_string(prevXref);
    // An encrypted file needs /Encrypt in the newest trailer, and /ID takes part in the key
    // derivation of the older schemes.
    for (const char *key : {"/Info", "/ID", "/Encrypt"})
        if (trailer.hasKey(key))
            xref += std::string(" ") + key + " " + writer.reference(trailer.getKey(key));
    xref += " >>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    out += QByteArray::fromStdString(xref);

    // Fill the byte range around the contents slot, then the signature.
    const qsizetype sigAt = offsets[sigId.getObj()].second;
    // Searching from the new object's offset skips signatures already in the input. The 10 is the
    // length of "/Contents ", so contentsAt points at the "<" and contentsEnd just past the ">".
    const qsizetype contentsAt = out.indexOf("/Contents <", sigAt) + 10;
    const qsizetype contentsEnd = contentsAt + kSignatureCapacity * 2 + 2;
    const qsizetype rangeAt = out.indexOf(kByteRangeSlot, sigAt);
    // With the "<" at 1000 and a file of 40000 bytes, the range is [0 1000 33770 6230].
    QByteArray range = QStringLiteral("/ByteRange [0 %1 %2 %3]")
                           .arg(contentsAt)
                           .arg(contentsEnd)
                           .arg(out.size() - contentsEnd)
                           .toLatin1();
    range = range.leftJustified(int(sizeof kByteRangeSlot - 1), ' ');
    out.replace(rangeAt, range.size(), range);
    // The range is part of the signed bytes, so it has to be in place before this call; only the
    // contents slot, brackets included, is left out.
    const QByteArray der = sign(out.left(contentsAt) + out.mid(contentsEnd));
    const QByteArray hex = der.toHex().toUpper();
    if (hex.size() > kSignatureCapacity * 2)
        throw EPdfAppendError("The signature is larger than the room reserved for it.");
    // Skips the "<". A shorter signature leaves the remaining zeros as padding, so the length is
    // unchanged.
    out.replace(contentsAt + 1, hex.size(), hex);

    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw EPdfAppendError(QStringLiteral("Cannot write \"%1\": %2")
                                  .arg(outputPath, file.errorString())
                                  .toStdString());
    // The field is on the last page, so the page count is also its page number.
    return int(pages.size());
}

} // namespace bipdfsigner
