/*
 * Turns script text into tokens, one for each call of next(), which skips blanks and comments and
 * then picks a scanner by the first character. The scanners start with m_pos on that character and
 * leave it just past the token, where the next call carries on. Errors are thrown as CompileError
 * with the index where the faulty construct begins, while milder remarks gather in m_hints. If
 * placeholder names were given, %NAME% becomes a token of its own outside quotes and a piece of
 * the string token inside them.
 */
#include "platform/script/Lexer.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace script {

namespace {

const QHash<QString, Tok> &keywords()
{
    // Keys are lower case because lexIdent looks words up case-folded, so BEGIN finds "begin".
    // Each keyword kind has a single spelling, which lets spelling() search the table backwards.
    static const QHash<QString, Tok> table = {
        {u"and"_qs, Tok::KwAnd},         {u"array"_qs, Tok::KwArray},
        {u"begin"_qs, Tok::KwBegin},     {u"case"_qs, Tok::KwCase},
        {u"const"_qs, Tok::KwConst},     {u"div"_qs, Tok::KwDiv},
        {u"do"_qs, Tok::KwDo},           {u"downto"_qs, Tok::KwDownto},
        {u"else"_qs, Tok::KwElse},       {u"end"_qs, Tok::KwEnd},
        {u"except"_qs, Tok::KwExcept},   {u"finally"_qs, Tok::KwFinally},
        {u"for"_qs, Tok::KwFor},         {u"function"_qs, Tok::KwFunction},
        {u"if"_qs, Tok::KwIf},           {u"in"_qs, Tok::KwIn},
        {u"mod"_qs, Tok::KwMod},         {u"nil"_qs, Tok::KwNil},
        {u"not"_qs, Tok::KwNot},         {u"of"_qs, Tok::KwOf},
        {u"or"_qs, Tok::KwOr},           {u"procedure"_qs, Tok::KwProcedure},
        {u"program"_qs, Tok::KwProgram}, {u"raise"_qs, Tok::KwRaise},
        {u"repeat"_qs, Tok::KwRepeat},   {u"shl"_qs, Tok::KwShl},
        {u"shr"_qs, Tok::KwShr},         {u"then"_qs, Tok::KwThen},
        {u"to"_qs, Tok::KwTo},           {u"try"_qs, Tok::KwTry},
        {u"until"_qs, Tok::KwUntil},     {u"uses"_qs, Tok::KwUses},
        {u"var"_qs, Tok::KwVar},         {u"while"_qs, Tok::KwWhile},
        {u"with"_qs, Tok::KwWith},       {u"xor"_qs, Tok::KwXor},
    };
    return table;
}

bool isIdentStart(char32_t c)
{
    // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61), so one range test covers both cases.
    // Neighbours stay outside it: '@' becomes 0x60 and '[' becomes 0x7B.
    return c == '_' || (c < 128 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : QChar::isLetter(c));
}

bool isIdentPart(char32_t c)
{
    // Combining marks continue a name but can't begin one, so 'e' followed by U+0301 stays in one
    // identifier.
    return isIdentStart(c) || (c >= '0' && c <= '9')
           || (c >= 128 && (QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing
                            || QChar::category(c) == QChar::Mark_SpacingCombining));
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

}  // namespace

Lexer::Lexer(QStringView src, QStringList placeholders)
    : m_src(src), m_placeholders(std::move(placeholders))
{
    // An empty name would turn every "%%" into a field.
    m_placeholders.removeAll(QString());
    // placeholderAt returns the first name that fits, and a name may itself hold '%'. With fields
    // A and A%B, the text %A%B% must give A%B; were A tried first, it would match %A% and leave B%
    // behind.
    std::stable_sort(m_placeholders.begin(), m_placeholders.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

// Expects '%' at i. For i = 10 and a name of 4 characters, the name must fill 11 to 14 and a '%'
// must stand at 15. Returns the name as registered, not as typed. An empty result can only mean no
// match, because the constructor drops empty names.
QString Lexer::placeholderAt(int i, bool insideQuotes) const
{
    const int n = m_src.size();
    for (const QString &name : m_placeholders) {
        if (insideQuotes
            && (name.contains(u'\'') || name.contains(u'\n') || name.contains(u'\r')))
            continue;
        const int end = i + 1 + name.size();
        if (end < n && m_src[end] == u'%'
            && m_src.mid(i + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

// Needs i inside the text. A surrogate pair gives one code point and *len = 2; a lone surrogate
// comes back as it is with *len = 1, so a caller stepping by *len always moves on.
char32_t Lexer::codeAt(int i, int *len) const
{
    const QChar c = m_src[i];
    if (c.isHighSurrogate() && i + 1 < m_src.size() && m_src[i + 1].isLowSurrogate()) {
        *len = 2;
        return QChar::surrogateToUcs4(c, m_src[i + 1]);
    }
    *len = 1;
    return c.unicode();
}

bool Lexer::atLineEnd(int i) const
{
    // The bounds test must come first: callers may pass an index at the end of the text.
    return i >= m_src.size() || m_src[i] == u'\n' || m_src[i] == u'\r';
}

void Lexer::skipBlanksAndComments()
{
    const int n = m_src.size();
    while (m_pos < n) {
        const QChar c = m_src[m_pos];
        // Control characters below the space count as blanks too, line breaks among them, so a
        // line end yields no token.
        if (c.unicode() <= ' ') {
            ++m_pos;
        } else if (c == u'/' && m_pos + 1 < n && m_src[m_pos + 1] == u'/') {
            while (!atLineEnd(m_pos))
                ++m_pos;
        } else if (c == u'{') {
            const int start = m_pos;
            // Comments don't nest: the first '}' closes, whatever stands before it.
            const int close = m_src.indexOf(u'}', m_pos + 1);
            if (close < 0)
                throw CompileError(u"Unterminated comment"_qs, start);
            if (m_pos + 1 < n && m_src[m_pos + 1] == u'$')
                m_hints.push_back({u"Directive ignored"_qs, start});
            m_pos = close + 1;
        } else if (c == u'(' && m_pos + 1 < n && m_src[m_pos + 1] == u'*') {
            const int start = m_pos;
            // The search starts behind both opening characters, so the star in "(*)" can't also
            // serve as part of the close.
            const int close = m_src.indexOf(u"*)", m_pos + 2);
            if (close < 0)
                throw CompileError(u"Unterminated comment"_qs, start);
            m_pos = close + 2;
        } else {
            break;
        }
    }
}

Token Lexer::next()
{
    skipBlanksAndComments();
    Token t;
    t.offset = m_pos;
    const int n = m_src.size();
    // The Eof token has the text's length as offset and length 0. As m_pos stays put, further
    // calls give Eof again.
    if (m_pos >= n) {
        t.kind = Tok::Eof;
        return t;
    }
    const int start = m_pos;
    int len = 1;
    const char32_t c = codeAt(m_pos, &len);
    if (isIdentStart(c))
        return lexIdent(start);
    if ((c >= '0' && c <= '9') || c == '$')
        return lexNumber(start);
    if (c == '\'' || c == '#')
        return lexString(start);

    auto simple = [&](Tok k, int l) {
        t.kind = k;
        t.length = l;
        m_pos += l;
        return t;
    };
    // Past the end this is a null QChar, so the two-character tests below simply fail. Those tests
    // come before the one-character result, or "<=" would split into "<" and "=".
    const QChar nx = m_pos + 1 < n ? m_src[m_pos + 1] : QChar();
    switch (c) {
    case '+': return simple(Tok::Plus, 1);
    case '-': return simple(Tok::Minus, 1);
    case '*': return simple(Tok::Star, 1);
    case '/': return simple(Tok::Slash, 1);
    case '=': return simple(Tok::Eq, 1);
    case '<':
        if (nx == u'>')
            return simple(Tok::Ne, 2);
        if (nx == u'=')
            return simple(Tok::Le, 2);
        return simple(Tok::Lt, 1);
    case '>':
        if (nx == u'=')
            return simple(Tok::Ge, 2);
        return simple(Tok::Gt, 1);
    case ':':
        if (nx == u'=')
            return simple(Tok::Assign, 2);
        return simple(Tok::Colon, 1);
    case '(': return simple(Tok::LParen, 1);
    case ')': return simple(Tok::RParen, 1);
    case '[': return simple(Tok::LBracket, 1);
    case ']': return simple(Tok::RBracket, 1);
    case ',': return simple(Tok::Comma, 1);
    case ';': return simple(Tok::Semi, 1);
    case '.':
        if (nx == u'.')
            return simple(Tok::DotDot, 2);
        return simple(Tok::Dot, 1);
    case '@': throw CompileError(u"Not supported: @"_qs, start);
    case '^': throw CompileError(u"Not supported: pointers"_qs, start);
    case '%':
        if (!m_placeholders.isEmpty()) {
            if (const QString name = placeholderAt(start, false); !name.isEmpty()) {
                t.kind = Tok::Placeholder;
                t.text = name;
                t.length = name.size() + 2;
                m_pos = start + name.size() + 2;
                return t;
            }
            // No known name fits, so a closing '%' fewer than 256 characters away, with no '\n'
            // between, is used to quote the unknown field in the message. Otherwise the '%' itself
            // is reported as illegal.
            const int close = m_src.indexOf(u'%', start + 1);
            if (close > start && close - start < 256 && !m_src.mid(start, close - start).contains(u'\n'))
                throw CompileError(u"Unknown field "_qs + m_src.mid(start, close - start + 1).toString(),
                                   start);
        }
        break;
    default: break;
    }
    // Taking len units keeps a surrogate pair whole. The hex code helps with characters that don't
    // show: '?' is reported with $3F.
    QString shown = m_src.mid(start, len).toString();
    throw CompileError(u"Illegal character '%1' ($%2)"_qs.arg(shown).arg(
                           QString::number(uint(c), 16).toUpper()),
                       start);
}

Token Lexer::lexIdent(int start)
{
    int len = 1;
    // The first character passes this test again, so the token is never empty. Stepping by len
    // avoids splitting a surrogate pair.
    while (m_pos < m_src.size() && isIdentPart(codeAt(m_pos, &len)))
        m_pos += len;
    Token t;
    t.offset = start;
    t.length = m_pos - start;
    t.text = m_src.mid(start, t.length).toString();
    const auto it = keywords().constFind(t.text.toCaseFolded());
    t.kind = it == keywords().constEnd() ? Tok::Ident : it.value();
    return t;
}

Token Lexer::lexNumber(int start)
{
    Token t;
    t.offset = start;
    const int n = m_src.size();
    if (m_src[m_pos] == u'$') {
        ++m_pos;
        quint64 v = 0;
        int digits = 0;
        bool overflow = false;
        while (m_pos < n && hexValue(m_src[m_pos]) >= 0) {
            // Tested before multiplying: up to 2^59, v * 16 + 15 still fits in 64 unsigned bits.
            // Beyond that the flag stays set even if v wraps later. $8000000000000000 comes from v
            // = 2^59 exactly, so it passes here and is refused by the signed limit after the loop.
            if (v > (quint64(1) << 59))
                overflow = true;
            v = v * 16 + quint64(hexValue(m_src[m_pos]));
            ++m_pos;
            ++digits;
        }
        if (digits == 0)
            throw CompileError(u"Invalid hexadecimal constant"_qs, start);
        if (overflow || v > quint64(std::numeric_limits<qint64>::max()))
            throw CompileError(u"Integer constant too large"_qs, start);
        t.kind = Tok::Int;
        t.ival = qint64(v);
        // Hex constants aren't read as negative: $FFFFFFFF is 4294967295 and wide, not -1.
        t.wide = t.ival > std::numeric_limits<qint32>::max();
        t.length = m_pos - start;
        return t;
    }
    while (m_pos < n && isDigit(m_src[m_pos]))
        ++m_pos;
    bool isFloat = false;
    // The dot belongs to the number only when a digit follows, so 1..5 gives Int 1, DotDot and Int
    // 5.
    if (m_pos + 1 < n && m_src[m_pos] == u'.' && isDigit(m_src[m_pos + 1])) {
        isFloat = true;
        ++m_pos;
        while (m_pos < n && isDigit(m_src[m_pos]))
            ++m_pos;
    }
    // p looks ahead, and m_pos moves only once an exponent digit is certain. So 2E+3 is the Float
    // 2000, while 2else gives Int 2 and then the keyword else.
    if (m_pos < n && (m_src[m_pos] == u'e' || m_src[m_pos] == u'E')) {
        int p = m_pos + 1;
        if (p < n && (m_src[p] == u'+' || m_src[p] == u'-'))
            ++p;
        if (p < n && isDigit(m_src[p])) {
            isFloat = true;
            m_pos = p;
            while (m_pos < n && isDigit(m_src[m_pos]))
                ++m_pos;
        }
    }
    t.length = m_pos - start;
    const QString text = m_src.mid(start, t.length).toString();
    if (isFloat) {
        bool ok = false;
        t.kind = Tok::Float;
        t.fval = text.toDouble(&ok);
        // A constant beyond the range of a double, such as 1e999, is an error and doesn't become
        // infinity.
        if (!ok || !std::isfinite(t.fval))
            throw CompileError(u"Invalid floating-point constant '%1'"_qs.arg(text), start);
        return t;
    }
    bool ok = false;
    // The text holds digits only, so this fails just for values above 9223372036854775807. A sign
    // is a separate token.
    t.ival = text.toLongLong(&ok);
    if (!ok)
        throw CompileError(u"Integer constant too large"_qs, start);
    t.kind = Tok::Int;
    t.wide = t.ival > std::numeric_limits<qint32>::max();
    return t;
}

// Quoted runs and # codes that touch form one token: 'It''s'#33 gives the text It's! in a single
// String. Anything else, a blank included, ends it.
Token Lexer::lexString(int start)
{
    Token t;
    t.kind = Tok::String;
    t.offset = start;
    const int n = m_src.size();
    QString value;
    // Literal text since the last placeholder, kept only once a placeholder has been seen.
    QString pending;
    int pendingOffset = start;
    // Each character goes both to value, the whole constant, and to pending, the literal run not
    // yet stored as a piece. The offset is noted when a run begins, so a piece points at its first
    // character.
    auto addText = [&](QChar ch, int at) {
        if (pending.isEmpty())
            pendingOffset = at;
        pending += ch;
        value += ch;
    };
    for (;;) {
        if (m_pos < n && m_src[m_pos] == u'\'') {
            const int open = m_pos;
            ++m_pos;
            for (;;) {
                if (atLineEnd(m_pos))
                    throw CompileError(u"Unterminated string"_qs, open);
                if (m_src[m_pos] == u'\'') {
                    // A doubled quote stands for one quote character, so it must be tested before
                    // a quote is taken as the close.
                    if (m_pos + 1 < n && m_src[m_pos + 1] == u'\'') {
                        addText(u'\'', m_pos);
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                if (m_src[m_pos] == u'%' && !m_placeholders.isEmpty()) {
                    // A known field inside the quotes reads the field's text per row; the name
                    // may not reach past the closing quote. Unknown %X% stays text.
                    const QString name = placeholderAt(m_pos, true);
                    const int len = int(name.size()) + 2;
                    if (!name.isEmpty()) {
                        // The literal run is stored before the field to keep the pieces in source
                        // order. With a field NAME, 'Hi %NAME%!' ends as text "Hi ", field NAME
                        // and text "!", the last added after the loop.
                        if (!pending.isEmpty())
                            t.pieces.push_back({pending, QString(), pendingOffset});
                        pending.clear();
                        t.pieces.push_back({QString(), name, m_pos});
                        // value keeps the placeholder as typed, so t.text holds the full constant
                        // even when pieces are present.
                        value += m_src.mid(m_pos, len);
                        m_pos += len;
                        continue;
                    }
                }
                addText(m_src[m_pos], m_pos);
                ++m_pos;
            }
        } else if (m_pos < n && m_src[m_pos] == u'#') {
            const int hash = m_pos;
            ++m_pos;
            qint64 code = 0;
            int digits = 0;
            if (m_pos < n && m_src[m_pos] == u'$') {
                ++m_pos;
                while (m_pos < n && hexValue(m_src[m_pos]) >= 0) {
                    // The cap keeps code from overflowing however many digits follow, and it lies
                    // far above 65535, so the range check below still refuses the value.
                    code = std::min<qint64>(code * 16 + hexValue(m_src[m_pos]), 0x10000000);
                    ++m_pos;
                    ++digits;
                }
            } else {
                while (m_pos < n && isDigit(m_src[m_pos])) {
                    code = std::min<qint64>(code * 10 + (m_src[m_pos].unicode() - '0'), 0x10000000);
                    ++m_pos;
                    ++digits;
                }
            }
            if (digits == 0)
                throw CompileError(u"Character code expected after '#'"_qs, hash);
            if (code > 65535)
                throw CompileError(u"Character code out of range: %1"_qs.arg(code), hash);
            addText(QChar(char16_t(code)), hash);
        } else {
            break;
        }
    }
    // Without a placeholder nothing is stored here: pieces stays empty and t.text alone carries
    // the constant.
    if (!t.pieces.empty() && !pending.isEmpty())
        t.pieces.push_back({pending, QString(), pendingOffset});
    t.length = m_pos - start;
    t.text = value;
    return t;
}

QString Lexer::spelling(Tok k)
{
    switch (k) {
    case Tok::Eof: return u"end of file"_qs;
    case Tok::Ident: return u"identifier"_qs;
    case Tok::Int:
    case Tok::Float: return u"number"_qs;
    case Tok::String: return u"string constant"_qs;
    case Tok::Placeholder: return u"field"_qs;
    case Tok::Plus: return u"+"_qs;
    case Tok::Minus: return u"-"_qs;
    case Tok::Star: return u"*"_qs;
    case Tok::Slash: return u"/"_qs;
    case Tok::Eq: return u"="_qs;
    case Tok::Ne: return u"<>"_qs;
    case Tok::Lt: return u"<"_qs;
    case Tok::Gt: return u">"_qs;
    case Tok::Le: return u"<="_qs;
    case Tok::Ge: return u">="_qs;
    case Tok::Assign: return u":="_qs;
    case Tok::LParen: return u"("_qs;
    case Tok::RParen: return u")"_qs;
    case Tok::LBracket: return u"["_qs;
    case Tok::RBracket: return u"]"_qs;
    case Tok::Comma: return u","_qs;
    case Tok::Semi: return u";"_qs;
    case Tok::Colon: return u":"_qs;
    case Tok::Dot: return u"."_qs;
    case Tok::DotDot: return u".."_qs;
    default: break;
    }
    // The other kinds have returned above, so only keyword kinds can match. The search is linear.
    for (auto it = keywords().constBegin(); it != keywords().constEnd(); ++it)
        if (it.value() == k)
            return it.key();
    return {};
}

QString Lexer::describe(const Token &t)
{
    switch (t.kind) {
    case Tok::Eof: return u"end of file"_qs;
    case Tok::Ident: return u"identifier '"_qs + t.text + u'\'';
    case Tok::Int:
    case Tok::Float: return u"number"_qs;
    case Tok::String: return u"string constant"_qs;
    case Tok::Placeholder: return u"field %"_qs + t.text + u'%';
    default: return u'\'' + spelling(t.kind) + u'\'';
    }
}

}  // namespace script
