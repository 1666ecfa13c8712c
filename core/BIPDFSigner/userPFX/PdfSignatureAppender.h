#pragma once

// Adds an invisible signature field to a PDF as an incremental update: the input bytes stay
// untouched at the start of the output, and the update carries the signature dictionary, the
// field's widget on the last page, the page (or its annotation array), the form and a classic
// cross-reference section. Encrypted inputs are opened with the owner password and the new
// objects' strings are encrypted with the document's key, as readers expect.

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace bipdfsigner {

class EPdfAppendError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct TPdfSignatureFields
{
    QString fieldName;
    QString reason;
    QString location;
    QString contactInfo;
    QString signerName;
};

// Signs the bytes the signature covers and answers the DER CMS (detached) signature.
using TPdfSignFunction = std::function<QByteArray(const QByteArray &signedBytes)>;

// Reads `inputPath` with `ownerPassword`, appends the signature and writes `outputPath` through a
// temporary file renamed into place: a failure leaves no output file. Answers the page number
// the field was put on. Throws EPdfAppendError (the PDF library's text for an unreadable input
// or a wrong password).
int AppendSignature(const QString &inputPath, const QString &ownerPassword,
                    const QString &outputPath, const TPdfSignatureFields &fields,
                    const TPdfSignFunction &sign);

// The room reserved for the DER signature, in bytes.
inline constexpr int kSignatureCapacity = 16384;

} // namespace bipdfsigner
