/*
 * Turns authored expression text into tokens in one left-to-right pass, replacing names, %field%
 * marks and &{inner=...} marks with indexes into one slot table. The scan loop picks a branch by
 * the first character, and each helper fills the current token and moves the shared position past
 * what it consumed. Repeated placeholders share a slot, while each accepted appearance adds its
 * own occurrence. The first fault stops the scan: its message and offset are stored, then appended
 * as an Invalid token before the closing End.
 */
#include "platform/expr/Lexer.h"

#include <algorithm>
#include <cmath>

namespace expr::detail {
namespace {

bool isIdentStart(QChar c)
{
    // Letters of other scripts count too, but each test sees one UTF-16 unit, so a letter stored
    // as a surrogate pair cannot start an identifier.
    return c == u'_' || c.isLetter();
}
bool isIdentPart(QChar c)
{
    return c == u'_' || c.isLetterOrNumber();
}
bool isDigit(QChar c)
{
    // ASCII digits only. A digit of another script can continue an identifier but cannot start a
    // number.
    return c >= u'0' && c <= u'9';
}

bool isKeyword(QStringView word)
{
    // These words match in any case, whereas context names match exactly. A context name spelled
    // like one of them, such as "And", therefore stays an Identifier and gets no slot.
    static const char16_t *const keywords[] = {u"AND", u"OR", u"NOT", u"TRUE", u"FALSE", u"NULL"};
    for (const char16_t *k : keywords) {
        if (word.compare(QStringView(k), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

class Lexer
{
public:
    // Holds the text view, context and output without owning them, so all three must outlive the
    // object.
    Lexer(QStringView text, const Context &context, LexOutput &out)
        : m_text(text), m_context(context), m_out(out)
    {
        // Longest name first, so %PRECO_UNIT% is not read as %PRECO% when both exist.
        for (const QString &f : context.fields) {
            // An empty name would match "%%", and a name containing '%' would blur where a
            // placeholder ends.
            if (!f.isEmpty() && !f.contains(u'%'))
                m_fields.push_back(f);
        }
        // The stable sort keeps names of equal length in context order, so of two names differing
        // only in case the earlier one wins in fieldAt.
        std::stable_sort(m_fields.begin(), m_fields.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
    }

    void run()
    {
        if (!lexAll()) {
            // Tokens finished before the fault stay in the list; the one being read when it
            // occurred is dropped.
            Token bad;
            bad.kind = TokenKind::Invalid;
            bad.offset = m_faultOffset;
            bad.text = m_fault;
            m_out.tokens.push_back(std::move(bad));
        }
        Token end;
        // The default kind is already End. Its offset is one past the last character, where a
        // message about missing input should point.
        end.offset = int(m_text.size());
        m_out.tokens.push_back(std::move(end));
    }

private:
    bool lexAll()
    {
        const int n = int(m_text.size());
        int i = 0;
        while (true) {
            while (i < n && m_text[i].isSpace())
                ++i;
            if (i >= n)
                break;
            const QChar c = m_text[i];
            Token t;
            t.offset = i;
            // ".5" starts a number but a lone "." does not. A sign is never part of the number:
            // "-5" gives Minus, then Integer 5.
            if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(m_text[i + 1]))) {
                if (!lexNumber(i, t))
                    return false;
            } else if (isIdentStart(c)) {
                int j = i + 1;
                while (j < n && isIdentPart(m_text[j]))
                    ++j;
                t.text = m_text.mid(i, j - i).toString();
                t.length = j - i;
                t.kind = TokenKind::Identifier;
                if (!isKeyword(t.text) && m_context.names.contains(t.text, Qt::CaseSensitive)) {
                    t.kind = TokenKind::Slot;
                    t.slot = slotFor(SlotKind::Name, t.text);
                    m_out.occurrences.push_back({t.slot, i, t.length, false});
                }
                i = j;
            } else if (c == u'\'') {
                if (!lexString(i, t))
                    return false;
            } else if (c == u'%') {
                if (!lexField(i, t))
                    return false;
            } else if (c == u'&' && m_context.innerExists) {
                // Without an innerExists callback '&' is an unexpected character, which also keeps
                // lexInner from calling an empty function.
                if (!lexInner(i, t))
                    return false;
            } else {
                t.length = 1;
                switch (c.unicode()) {
                case u'(':
                    t.kind = TokenKind::LParen;
                    break;
                case u')':
                    t.kind = TokenKind::RParen;
                    break;
                case u',':
                    t.kind = TokenKind::Comma;
                    break;
                case u'+':
                    t.kind = TokenKind::Plus;
                    break;
                case u'-':
                    t.kind = TokenKind::Minus;
                    break;
                case u'*':
                    t.kind = TokenKind::Star;
                    break;
                case u'/':
                    t.kind = TokenKind::Slash;
                    break;
                case u'=':
                    t.kind = TokenKind::Equal;
                    break;
                case u'<':
                    t.kind = TokenKind::Less;
                    // The second character is checked before settling on Less, so "<=" is one
                    // token of length 2, while "< =" gives Less and then Equal.
                    if (i + 1 < n && m_text[i + 1] == u'>') {
                        t.kind = TokenKind::NotEqual;
                        t.length = 2;
                    } else if (i + 1 < n && m_text[i + 1] == u'=') {
                        t.kind = TokenKind::LessEqual;
                        t.length = 2;
                    }
                    break;
                case u'>':
                    t.kind = TokenKind::Greater;
                    if (i + 1 < n && m_text[i + 1] == u'=') {
                        t.kind = TokenKind::GreaterEqual;
                        t.length = 2;
                    }
                    break;
                default:
                    return unexpectedChar(i);
                }
                // Only operators advance here; the other branches have already moved i past their
                // token.
                i += t.length;
            }
            m_out.tokens.push_back(std::move(t));
        }
        return true;
    }

    // Always returns false, so a caller can record the fault and leave in one statement.
    bool fail(const QString &message, int offset)
    {
        m_fault = message;
        m_faultOffset = offset;
        return false;
    }

    bool unexpectedChar(int i)
    {
        // A surrogate pair is one character to the reader.
        int len = (m_text[i].isHighSurrogate() && i + 1 < m_text.size()) ? 2 : 1;
        return fail(QStringLiteral("Syntax error: unexpected '%1'").arg(m_text.mid(i, len)), i);
    }

    // A slot's number is its position in slotDefs, which only grows, so numbers already handed out
    // stay valid. Fields arrive in their context spelling: with A a field and X a name, "%A% + X +
    // %a%" uses slots 0, 1, 0.
    int slotFor(SlotKind kind, const QString &name)
    {
        for (int k = 0; k < m_out.slotDefs.size(); ++k) {
            if (m_out.slotDefs[k].kind == kind && m_out.slotDefs[k].name == name)
                return k;
        }
        m_out.slotDefs.append(Slot {kind, name});
        return int(m_out.slotDefs.size() - 1);
    }

    // A known field whose "%NAME%" starts at i, or nullptr.
    const QString *fieldAt(int i) const
    {
        const int n = int(m_text.size());
        for (const QString &f : m_fields) {
            // Position of the closing '%': for QTY at i = 4 it is 4 + 1 + 3 = 8. Testing it first
            // also proves that the whole name lies inside the text.
            const int end = i + 1 + int(f.size());
            if (end < n && m_text[end] == u'%'
                && m_text.mid(i + 1, f.size()).compare(f, Qt::CaseInsensitive) == 0)
                return &f;
        }
        return nullptr;
    }

    // Reads digits, an optional fraction and an optional exponent, moving i only on success. For
    // "12.5e-3" j stops at 2, then 4, then 7, giving the Double 0.0125. "5." is accepted, as a
    // Double.
    bool lexNumber(int &i, Token &t)
    {
        const int n = int(m_text.size());
        int j = i;
        bool isInteger = true;
        while (j < n && isDigit(m_text[j]))
            ++j;
        if (j < n && m_text[j] == u'.') {
            isInteger = false;
            ++j;
            while (j < n && isDigit(m_text[j]))
                ++j;
        }
        if (j < n && (m_text[j] == u'e' || m_text[j] == u'E')) {
            // k looks past the 'e' and its sign before j commits. With no digit there the number
            // is a fault quoting what was read, as "1e+", so "2em" does not split into 2 and an
            // identifier.
            int k = j + 1;
            if (k < n && (m_text[k] == u'+' || m_text[k] == u'-'))
                ++k;
            if (k < n && isDigit(m_text[k])) {
                isInteger = false;
                j = k;
                while (j < n && isDigit(m_text[j]))
                    ++j;
            } else {
                return fail(
                    QStringLiteral("Syntax error: invalid number '%1'").arg(m_text.mid(i, k - i)),
                    i);
            }
        }
        const QStringView digits = m_text.mid(i, j - i);
        t.length = j - i;
        bool ok = false;
        if (isInteger) {
            // An integer too large for 64 bits falls through and becomes a Double:
            // 9223372036854775808 is one past the limit.
            t.integer = digits.toLongLong(&ok);
            if (ok) {
                t.kind = TokenKind::Integer;
                i = j;
                return true;
            }
        }
        t.number = digits.toDouble(&ok);
        if (!ok || !std::isfinite(t.number))
            return fail(QStringLiteral("Syntax error: number out of range '%1'").arg(digits), i);
        t.kind = TokenKind::Double;
        i = j;
        return true;
    }

    // '...' with '' as the only escape. Known field placeholders inside make the literal a
    // concatenation of text and the fields' text forms.
    bool lexString(int &i, Token &t)
    {
        const int n = int(m_text.size());
        QString current;
        int j = i + 1;
        while (true) {
            // Reported at the opening quote, since the end of the text would not show which
            // literal was left open.
            if (j >= n)
                return fail(QStringLiteral("Syntax error: unterminated string"), i);
            const QChar c = m_text[j];
            if (c == u'\'') {
                if (j + 1 < n && m_text[j + 1] == u'\'') {
                    current += u'\'';
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            if (c == u'%') {
                // Unlike outside a literal, a '%' that starts no known field is ordinary text
                // here, so '100%' needs no escape.
                if (const QString *f = fieldAt(j)) {
                    if (!current.isEmpty())
                        t.pieces.push_back({std::move(current), -1});
                    // A moved-from string has no guaranteed content, so it is cleared before
                    // collecting the next piece.
                    current.clear();
                    const int slot = slotFor(SlotKind::Field, *f);
                    t.pieces.push_back({QString(), slot});
                    m_out.occurrences.push_back({slot, j, int(f->size()) + 2, true});
                    j += int(f->size()) + 2;
                    continue;
                }
            }
            current += c;
            ++j;
        }
        t.kind = TokenKind::String;
        t.length = j - i;
        // Without fields the text goes in t.text and pieces stays empty, also for ''. With X a
        // field, 'a%X%b' gives the pieces "a", slot, "b", and '%X%' gives a single slot piece but
        // is still a String.
        if (t.pieces.empty()) {
            t.text = std::move(current);
        } else if (!current.isEmpty()) {
            t.pieces.push_back({std::move(current), -1});
        }
        i = j;
        return true;
    }

    bool lexField(int &i, Token &t)
    {
        if (const QString *f = fieldAt(i)) {
            t.kind = TokenKind::Slot;
            t.slot = slotFor(SlotKind::Field, *f);
            t.length = int(f->size()) + 2;
            m_out.occurrences.push_back({t.slot, i, t.length, false});
            i += t.length;
            return true;
        }
        // "%X%" naming no field is reported by name; a lone "%" is a plain syntax error.
        const int n = int(m_text.size());
        int j = i + 1;
        // The search for a closing '%' stops at a line break or after 128 name characters, so a
        // stray '%' does not pair with a distant one.
        while (j < n && j - i <= 128 && m_text[j] != u'%' && m_text[j] != u'\n'
               && m_text[j] != u'\r')
            ++j;
        if (j < n && j > i + 1 && m_text[j] == u'%')
            return fail(QStringLiteral("Unknown field %1").arg(m_text.mid(i, j - i + 1)), i);
        return unexpectedChar(i);
    }

    bool lexInner(int &i, Token &t)
    {
        static const QString open = QStringLiteral("&{inner=");
        static const QString close = QStringLiteral("/inner}");
        if (!m_text.mid(i).startsWith(open))
            return unexpectedChar(i);
        // The first closing mark after the prefix ends the name, so a name cannot contain
        // "/inner}".
        const qsizetype end = m_text.indexOf(close, i + open.size());
        if (end < 0)
            return unexpectedChar(i);
        const QString name = m_text.mid(i + open.size(), end - i - open.size()).toString();
        if (!m_context.innerExists(name))
            return fail(QStringLiteral("The Filter [%1] was not found!").arg(name), i);
        t.kind = TokenKind::Slot;
        t.slot = slotFor(SlotKind::Inner, name);
        // Covers both marks: for the name A at i = 0, end is 9 and the length is 9 + 7 = 16.
        t.length = int(end + close.size()) - i;
        m_out.occurrences.push_back({t.slot, i, t.length, false});
        i += t.length;
        return true;
    }

    QStringView m_text;
    const Context &m_context;
    LexOutput &m_out;
    QString m_fault;
    int m_faultOffset = 0;
    std::vector<QString> m_fields;
};

} // namespace

void tokenize(QStringView text, const Context &context, LexOutput &out)
{
    // Clears what an earlier call left, since old entries would shift the slot numbers.
    out = LexOutput {};
    Lexer(text, context, out).run();
}

QString describe(const Token &token, QStringView text)
{
    // End covers no characters, so quoting it would show only an empty pair of quotes.
    if (token.kind == TokenKind::End)
        return QStringLiteral("end of expression");
    // Must be given the text that was tokenized, as offsets index into it. At most 40 characters
    // are shown, and a longer token gets "..." appended.
    QString shown = text.mid(token.offset, std::min(token.length, 40)).toString();
    if (token.length > 40)
        shown += QStringLiteral("...");
    return u'\'' + shown + u'\'';
}

} // namespace expr::detail
