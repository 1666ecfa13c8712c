/*
 * Turns the bytes of a digital ID and, if wanted, its password into one Base64 text and back.
 * Packing encrypts the values, puts them in a TKvPFXFileData, writes that as object text and
 * encodes the text; restoring runs the same steps in reverse and leaves the results in the
 * packer's members for its getters. The writer and the Reader class share one small grammar and
 * must change together, or packages already stored stop opening.
 */
#include "core/BIPDFSigner/userPFX/UKvPFXFilePacker.h"

#include "framework/Utils/InstallationSettings.h"
#include "framework/Utils/URotinasTessamo.h"

#include <QFile>

namespace bipdfsigner {
namespace {

// Counts characters of the value, before quoting: doubled quotes and #n make the written piece
// longer. The reader does not rely on this number.
constexpr int kPieceChars = 64;

// One piece: printable runs in quotes (quotes doubled), control characters as #n.
QString quotePiece(QStringView piece)
{
    QString out;
    bool open = false;
    for (QChar c : piece) {
        // A control character closes an open quoted run first, and the next printable one opens a
        // new run: a, CR, LF, b becomes 'a'#13#10'b'.
        if (c.unicode() < 32) {
            if (open)
                out += u'\'';
            open = false;
            out += u'#' + QString::number(c.unicode());
        } else {
            if (!open)
                out += u'\'';
            open = true;
            out += c == u'\'' ? QStringLiteral("''") : QString(c);
        }
    }
    if (open)
        out += u'\'';
    // An empty value is still written as two quotes, because the reader refuses a property without
    // any text part.
    return out.isEmpty() ? QStringLiteral("''") : out;
}

// Short values stay on the property's own line. A value of 150 characters starts on a new line as
// pieces of 64, 64 and 22, the first two ending in " +".
QString stringValue(const QString &value)
{
    if (value.size() <= kPieceChars)
        return quotePiece(value);
    QString out;
    for (qsizetype at = 0; at < value.size(); at += kPieceChars) {
        out += QStringLiteral("\r\n    ") + quotePiece(QStringView(value).mid(at, kPieceChars));
        // The last piece gets no "+", also at an exact multiple: with 128 characters the second
        // piece has 64 + 64 < 128 false.
        if (at + kPieceChars < value.size())
            out += QStringLiteral(" +");
    }
    return out;
}

// Reads the text in one forward pass with m_at as the only state. Whatever does not fit the
// grammar ends in fail, so a caller gets a complete object or an exception.
class Reader
{
public:
    explicit Reader(const QString &text) : m_text(text) { }

    TKvPFXFileData read()
    {
        expectWord(QStringLiteral("object"));
        const QString className = word();
        if (className != QLatin1String("TKvPFXFileData"))
            fail(QStringLiteral("the object is a %1, not a TKvPFXFileData").arg(className));
        TKvPFXFileData data;
        // Properties may come in any order. A missing one keeps its default, a repeated one takes
        // the last value, and text after "end" is not read. "end" matches in any letter case,
        // property names only exactly.
        for (;;) {
            const QString name = word();
            if (name.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
                break;
            skipBlank();
            if (!take(u'='))
                fail(QStringLiteral("\"=\" is missing after %1").arg(name));
            if (name == QLatin1String("PFXData"))
                data.PFXData = stringExpression();
            else if (name == QLatin1String("PFXPwd"))
                data.PFXPwd = stringExpression();
            else if (name == QLatin1String("HasPwd"))
                data.HasPwd = boolean();
            else
                fail(QStringLiteral("the property %1 is unknown").arg(name));
        }
        return data;
    }

private:
    // The position counts from 0 and is where reading stopped, often just after the word
    // complained about.
    [[noreturn]] void fail(const QString &what) const
    {
        throw EPFXPackageError(
            QStringLiteral("The digital ID package cannot be read: %1 (at character %2).")
                .arg(what)
                .arg(m_at)
                .toStdString());
    }
    void skipBlank()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }
    // Moves on only when the character matches, so after a False the same character can be tested
    // for something else. It does not skip blanks; callers do that first where blanks are allowed.
    bool take(QChar c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Stops at the first character that is no letter, digit or underscore, so "HasPwd=True" gives
    // "HasPwd" and leaves the "=". An empty word fails, which also ends the property loop when
    // "end" is missing.
    QString word()
    {
        skipBlank();
        const qsizetype start = m_at;
        while (m_at < m_text.size() && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'_'))
            ++m_at;
        if (m_at == start)
            fail(QStringLiteral("a name is missing"));
        return m_text.mid(start, m_at - start);
    }
    void expectWord(const QString &expected)
    {
        if (word().compare(expected, Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("\"%1\" is missing").arg(expected));
    }
    bool boolean()
    {
        const QString w = word();
        if (w.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (w.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        // fail does not return, so no value is needed after it.
        fail(QStringLiteral("%1 is not True or False").arg(w));
    }
    // Quoted runs and #n characters, pieces joined by "+" across lines.
    QString stringExpression()
    {
        QString value;
        skipBlank();
        // One round for each piece between "+" signs. For 'a'#13 + 'b' the first round adds a and
        // CR, the second adds b.
        for (;;) {
            bool any = false;
            // Runs within a piece follow each other without blanks; the first other character ends
            // the piece.
            for (;;) {
                if (take(u'\'')) {
                    // Set even when the quotes enclose nothing, so '' is a valid empty value while
                    // a bare "=" is an error.
                    any = true;
                    for (;;) {
                        if (m_at >= m_text.size())
                            fail(QStringLiteral("a quoted text is not closed"));
                        if (m_text[m_at] == u'\'') {
                            // Two quotes in a row stand for one in the value, a single one closes
                            // the run: 'it''s' gives it's. The bounds check matters when the
                            // closing quote is the last character of the text.
                            if (m_at + 1 < m_text.size() && m_text[m_at + 1] == u'\'') {
                                value += u'\'';
                                m_at += 2;
                                continue;
                            }
                            ++m_at;
                            break;
                        }
                        value += m_text[m_at++];
                    }
                } else if (take(u'#')) {
                    any = true;
                    const qsizetype start = m_at;
                    while (m_at < m_text.size() && m_text[m_at].isDigit())
                        ++m_at;
                    bool ok = false;
                    const uint code = m_text.mid(start, m_at - start).toUInt(&ok);
                    // A "#" without digits fails the conversion. Codes above 0xFFFF are refused
                    // because the value becomes a single UTF-16 unit.
                    if (!ok || code > 0xFFFF)
                        fail(QStringLiteral("a #character is not a number"));
                    value += QChar(char16_t(code));
                } else {
                    break;
                }
            }
            if (!any)
                fail(QStringLiteral("a text value is missing"));
            skipBlank();
            if (!take(u'+'))
                return value;
            skipBlank();
        }
    }

    // A reference, not a copy: the text must outlive the reader.
    const QString &m_text;
    qsizetype m_at = 0;
};

} // namespace

// Properties are never left out: without a stored password PFXPwd is written as '' and HasPwd as
// False.
QString WritePFXFileDataText(const TKvPFXFileData &data)
{
    return QStringLiteral("object TKvPFXFileData\r\n  PFXData = ") + stringValue(data.PFXData)
        + QStringLiteral("\r\n  PFXPwd = ") + stringValue(data.PFXPwd)
        + QStringLiteral("\r\n  HasPwd = ")
        + (data.HasPwd ? QStringLiteral("True") : QStringLiteral("False"))
        + QStringLiteral("\r\nend\r\n");
}

TKvPFXFileData ReadPFXFileDataText(const QString &text)
{
    return Reader(text).read();
}

// Packing and restoring both ask here, so a passphrase given with setPassphrase applies to both
// directions.
QString TKvPFXFilePacker::passphrase() const
{
    return m_passphrase.isEmpty() ? framework::CipherPassphrase() : m_passphrase;
}

// An unreadable file throws with the system's reason, so an empty package is not made in its
// place.
QString TKvPFXFilePacker::PackFile(const QString &APfxFileName, const QString &APassword,
                                   bool AStorePwd) const
{
    QFile file(APfxFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EPFXPackageError(QStringLiteral("Cannot read \"%1\": %2")
                                   .arg(APfxFileName, file.errorString())
                                   .toStdString());
    return PackData(file.readAll(), APassword, AStorePwd);
}

QString TKvPFXFilePacker::PackData(const QByteArray &pfx, const QString &APassword,
                                   bool AStorePwd) const
{
    const QString key = passphrase();
    TKvPFXFileData data;
    // The cipher works on text, so the binary file goes through Base64 first; that is plain ASCII
    // and passes Latin-1 unchanged.
    data.PFXData = framework::Encrypt(QString::fromLatin1(pfx.toBase64()), key);
    // The password goes into the package only when it is to be restored.
    data.PFXPwd = AStorePwd ? framework::Encrypt(APassword, key) : QString();
    // Tells a stored empty password from no stored password, which PFXPwd alone need not show.
    data.HasPwd = AStorePwd;
    return QString::fromLatin1(WritePFXFileDataText(data).toUtf8().toBase64());
}

void TKvPFXFilePacker::RestoreFromPacked(const QString &AData)
{
    // By default Qt skips characters that are not Base64 and decodes the rest; the flag makes a
    // damaged package an error instead.
    const auto decoded
        = QByteArray::fromBase64Encoding(AData.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EPFXPackageError("The digital ID package is not Base64 text.");
    // Bad Base64 or bad object text throws before any member is changed, so an earlier restored ID
    // stays as it was.
    const TKvPFXFileData data = ReadPFXFileDataText(QString::fromUtf8(*decoded));
    const QString key = passphrase();
    m_restoredData = QByteArray::fromBase64(framework::Decrypt(data.PFXData, key).toLatin1());
    FHasPwd = data.HasPwd;
    FRestoredPwd = FHasPwd ? framework::Decrypt(data.PFXPwd, key) : QString();
    // There is no file behind a restored ID, so a name is not carried over; the signer works from
    // the bytes.
    FRestoredFileName.clear();
}

} // namespace bipdfsigner
