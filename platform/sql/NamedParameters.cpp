/*
 * Finds :name parameters in SQL text, rewrites them as placeholders, and classifies statements by
 * their words. forEachNamedParameter() is the scanner behind the rewriting: it steps over quoted
 * text and comments and reports where each parameter stands. replaceNamedParameters() copies the
 * text between those reports, and parseNamedParameters() supplies the placeholders while recording
 * names and their uses. The keyword helpers scan on their own and do not share these skipping
 * rules.
 */
#include "platform/sql/NamedParameters.h"

namespace platform::sql {

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The end of the quoted string opening at i; E'...' honours backslash escapes and a doubled
// quote continues the string.
qsizetype skipString(QStringView sql, qsizetype i)
{
    const qsizetype n = sql.size();
    // The E counts only as a word of its own: in typE'...' it ends an identifier, and backslashes
    // stay plain characters.
    const bool escapes = i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e')
        && (i < 2 || !isIdentChar(sql[i - 2]));
    qsizetype j = i + 1;
    while (j < n) {
        if (escapes && sql[j] == u'\\') {
            j += 2;
            continue;
        }
        if (sql[j] == u'\'') {
            if (j + 1 < n && sql[j + 1] == u'\'') {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    // An escape at the very end can push j past n, and an unclosed string leaves it at n, so the
    // result is capped.
    return qMin(j + 1, n);
}

qsizetype skipBlockComment(QStringView sql, qsizetype i)
{
    const qsizetype n = sql.size();
    int depth = 1;
    qsizetype j = i + 2;
    while (j < n && depth > 0) {
        if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
            ++depth;
            j += 2;
        } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
            --depth;
            j += 2;
        } else {
            ++j;
        }
    }
    return j;
}

// Dollar quoting: $$...$$ or $tag$...$tag$; "$1" is not a tag, so only the '$' is passed.
qsizetype skipDollarQuote(QStringView sql, qsizetype i)
{
    const qsizetype n = sql.size();
    qsizetype j = i + 1;
    if (j < n && isIdentStart(sql[j])) {
        while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
            ++j;
    }
    if (j >= n || sql[j] != u'$')
        return i + 1;
    // The tag includes both dollar signs, so $b$ inside $a$...$a$ does not end the quote.
    const QStringView tag = sql.mid(i, j - i + 1);
    const qsizetype end = sql.indexOf(tag, j + 1);
    return end < 0 ? n : end + tag.size();
}

} // namespace

void forEachNamedParameter(QStringView sql,
                           const std::function<void(qsizetype, qsizetype, QStringView)> &fn)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'') {
            i = skipString(sql, i);
        } else if (c == u'"') {
            // A doubled quote needs no special case: in "a"":b" the second quote ends one run and
            // the third opens the next, so :b stays hidden.
            const qsizetype j = sql.indexOf(u'"', i + 1);
            i = j < 0 ? n : j + 1;
        } else if (c == u'-' && next == u'-') {
            // The server ends a line comment at either line break character.
            while (i < n && sql[i] != u'\n' && sql[i] != u'\r')
                ++i;
        } else if (c == u'/' && next == u'*') {
            i = skipBlockComment(sql, i);
        } else if (c == u'$' && (i == 0 || !isIdentChar(sql[i - 1]))) {
            // A '$' inside an identifier, as in a$b$c, opens no quote and is passed like any other
            // character.
            i = skipDollarQuote(sql, i);
        } else if (c == u':') {
            if (next == u':' || next == u'=') {
                // Both characters are passed together, or the second colon of a cast would start a
                // parameter: :id::int reports only id.
                i += 2;
            } else if (isIdentStart(next)) {
                qsizetype j = i + 2;
                while (j < n && isIdentChar(sql[j]))
                    ++j;
                // The length includes the colon but the name does not: for :id at 10 the callback
                // gets 10, 3 and "id".
                fn(i, j - i, sql.mid(i + 1, j - i - 1));
                i = j;
            } else {
                // A colon before anything else, as in the slice a[1:2], is plain text.
                ++i;
            }
        } else {
            ++i;
        }
    }
}

QString replaceNamedParameters(QStringView sql,
                               const std::function<QString(QStringView)> &replacement)
{
    QString out;
    out.reserve(sql.size() + 16);
    // Marks the end of the source text already copied. Replacements go straight to the output and
    // are not scanned again, so they may contain colons.
    qsizetype last = 0;
    forEachNamedParameter(sql, [&](qsizetype at, qsizetype length, QStringView name) {
        out += sql.mid(last, at - last);
        out += replacement(name);
        last = at + length;
    });
    out += sql.mid(last);
    return out;
}

ParsedStatement parseNamedParameters(const QString &sql, PlaceholderStyle style)
{
    ParsedStatement out;
    // Names match in any case and keep their first spelling: ":a, :b, :A" gives the names a and b
    // and the occurrences 0, 1, 0.
    out.text = replaceNamedParameters(sql, [&](QStringView name) {
        int index = -1;
        for (int k = 0; k < out.names.size(); ++k) {
            if (QStringView(out.names[k]).compare(name, Qt::CaseInsensitive) == 0) {
                index = k;
                break;
            }
        }
        if (index < 0) {
            index = int(out.names.size());
            out.names << name.toString();
        }
        out.occurrences << index;
        // Dollar placeholders repeat the number of a reused name ($1, $2, $1). With "?" each use
        // is a separate placeholder, and occurrences tells which name it takes.
        return style == PlaceholderStyle::Dollar ? u'$' + QString::number(index + 1)
                                                 : QStringLiteral("?");
    });
    return out;
}

QString leadingSqlKeyword(const QString &sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
        } else if (sql[i] == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            i = sql.indexOf(u'\n', i);
            if (i < 0)
                return {};
        } else if (sql[i] == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            i = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (i < 0)
                return {};
            i += 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

bool isReadOnlyStatement(const QString &sql)
{
    static const QStringList reading{QStringLiteral("SELECT"), QStringLiteral("VALUES"),
                                     QStringLiteral("TABLE"), QStringLiteral("SHOW"),
                                     QStringLiteral("WITH")};
    if (!reading.contains(leadingSqlKeyword(sql)))
        return false;
    // A reading keyword in front is not enough: WITH can wrap a DELETE, SELECT can end in FOR
    // UPDATE or write through INTO, and NEXTVAL advances a sequence.
    static const QStringList writing{
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),  QStringLiteral("INTO"),   QStringLiteral("NEXTVAL"),
        QStringLiteral("SETVAL"), QStringLiteral("LOCK"),   QStringLiteral("CALL")};
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (!sql[i].isLetter() && sql[i] != u'_') {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
            ++j;
        // Whole words are compared, so updated_at does not count as UPDATE. Words in strings and
        // comments do count, so a SELECT containing 'delete' is reported as not read-only.
        if (writing.contains(sql.mid(i, j - i).toUpper()))
            return false;
        i = j;
    }
    return true;
}

} // namespace platform::sql
