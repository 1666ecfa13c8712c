/*
 * Turns the text tables into Case records for the expression tests. load feeds the file line by
 * line to a Loader, which stores one-line cases at once and gathers block cases until a blank
 * line, a new src line or the end of the file. Expected results and slot values go through
 * readValue, which works on a moving position so that several values can follow each other on a
 * line. Malformed entries are recorded as test failures with file and line, and reading goes on.
 */
#include "CaseTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "platform/rtl/DateTimeUtils.h"

using platform::rtl::Variant;

namespace casetable {
namespace {

// Reads one value at pos; advances pos past it.
std::optional<Variant> readValue(const QString &s, qsizetype &pos)
{
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
    qsizetype start = pos;
    while (pos < s.size() && s[pos].isLetter())
        ++pos;
    const QString kind = s.mid(start, pos - start);
    // These two kinds have no parentheses, so pos stays right behind the word.
    if (kind == u"Null")
        return Variant::null();
    if (kind == u"Unassigned")
        return Variant();
    if (pos >= s.size() || s[pos] != u'(')
        return std::nullopt;
    ++pos;
    QString content;
    // Strings are read character by character because they may contain commas, blanks and closing
    // parentheses, which would end any other value.
    if (kind == u"String") {
        if (pos >= s.size() || s[pos] != u'\'')
            return std::nullopt;
        ++pos;
        while (true) {
            if (pos >= s.size())
                return std::nullopt;
            if (s[pos] == u'\'') {
                // A doubled quote stands for one quote inside the string: 'it''s' gives it's. A
                // single quote ends it.
                if (pos + 1 < s.size() && s[pos + 1] == u'\'') {
                    content += u'\'';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            content += s[pos++];
        }
    } else {
        // For the other kinds the content runs to the first closing parenthesis. pos is left on
        // it, so the check below serves both branches.
        const qsizetype close = s.indexOf(u')', pos);
        if (close < 0)
            return std::nullopt;
        content = s.mid(pos, close - pos).trimmed();
        pos = close;
    }
    if (pos >= s.size() || s[pos] != u')')
        return std::nullopt;
    ++pos;
    bool ok = true;
    if (kind == u"String")
        return Variant(content);
    // Content that does not convert gives no value instead of 0. For "Integer(7)" the content is
    // "7" and pos ends at 10, the length of the text.
    if (kind == u"Integer") {
        const qlonglong v = content.toLongLong(&ok);
        return ok ? std::optional<Variant>(Variant::fromInteger(v)) : std::nullopt;
    }
    if (kind == u"Double") {
        const double v = content.toDouble(&ok);
        return ok ? std::optional<Variant>(Variant(v)) : std::nullopt;
    }
    if (kind == u"Currency") {
        const double v = content.toDouble(&ok);
        return ok ? std::optional<Variant>(Variant::fromCurrency(v)) : std::nullopt;
    }
    if (kind == u"Boolean") {
        // Only these exact spellings count, so "true" is rejected.
        if (content == u"True" || content == u"False")
            return Variant(content == u"True");
        return std::nullopt;
    }
    if (kind == u"DateTime") {
        double serial = 0;
        if (!platform::rtl::tryParseIsoDateTime(content, serial))
            return std::nullopt;
        return Variant::fromDateTime(serial);
    }
    return std::nullopt;
}

QStringList splitList(const QString &s)
{
    QStringList out;
    for (const QString &part : s.split(u',', Qt::SkipEmptyParts))
        out << part.trimmed();
    return out;
}

// Works as a small state machine: block holds the case being gathered and is empty between block
// cases, which decides how the next line is read.
struct Loader
{
    QString file;
    std::vector<Case> cases;
    std::optional<Case> block;

    // Records a failure that does not stop the test, so one run reports every bad line.
    void bad(int line, const QString &why)
    {
        ADD_FAILURE() << file.toStdString() << ":" << line << ": " << why.toStdString();
    }

    // Fills in either the error fields or want. It returns false after reporting the problem
    // itself, so callers need no message of their own.
    bool expectation(Case &c, const QString &text, int line)
    {
        const QString t = text.trimmed();
        if (t.startsWith(u"error ")) {
            const QString rest = t.mid(6).trimmed();
            // "error 0 Range check" leaves "0 Range check": the blank at 1 splits it into offset 0
            // and message "Range check". Without a blank there is no message and the line is
            // rejected.
            const qsizetype blank = rest.indexOf(u' ');
            bool ok = false;
            c.errorOffset = rest.left(blank).toInt(&ok);
            c.errorMessage = rest.mid(blank + 1);
            if (!ok || blank < 0) {
                bad(line, QStringLiteral("bad error expectation"));
                return false;
            }
            return true;
        }
        qsizetype pos = 0;
        const std::optional<Variant> v = readValue(t, pos);
        // The value must use up the whole text, so "Integer(7) x" is an error and not a 7.
        if (!v || pos != t.size()) {
            bad(line, QStringLiteral("bad value '%1'").arg(t));
            return false;
        }
        c.want = *v;
        return true;
    }

    // Does nothing when no block is open, so several blank lines in a row are harmless.
    void finishBlock()
    {
        if (!block)
            return;
        if (!block->want && !block->errorOffset)
            bad(block->line, QStringLiteral("case without want: or error:"));
        else
            cases.push_back(*block);
        // Cleared for rejected cases too, so the same block is not reported twice.
        block.reset();
    }

    void line(const QString &raw, int number)
    {
        const QString text = raw;
        if (text.trimmed().isEmpty()) {
            finishBlock();
            return;
        }
        // Only a # in the first column makes a comment, and such a line does not end an open
        // block.
        if (text.startsWith(u'#'))
            return;
        // One-line cases are looked for only outside a block, so a " ==> " inside a block line
        // stays part of its value.
        if (!block) {
            const qsizetype arrow = text.indexOf(QStringLiteral(" ==> "));
            if (arrow >= 0) {
                Case c;
                c.file = file;
                c.line = number;
                c.source = text.left(arrow).trimmed();
                // 5 is the length of " ==> ". A case with a bad expectation is reported and left
                // out.
                if (expectation(c, text.mid(arrow + 5), number))
                    cases.push_back(c);
                return;
            }
        }
        // Splits at the first colon only, so later ones, as in a time of 10:30:00, stay in the
        // value.
        const qsizetype colon = text.indexOf(u':');
        const QString key = text.left(colon);
        // The source keeps its blanks: offsets count from its first character after "src: ".
        QString value = text.mid(colon + 1);
        if (value.startsWith(u' '))
            value.remove(0, 1);
        if (key == u"src") {
            // A new src line closes the previous block even without a blank line between them.
            finishBlock();
            block = Case {};
            block->file = file;
            block->line = number;
            block->source = value;
            return;
        }
        if (!block) {
            bad(number, QStringLiteral("line outside a case"));
            return;
        }
        if (key == u"fields") {
            block->fields = splitList(value);
        } else if (key == u"names") {
            block->names = splitList(value);
        } else if (key == u"inner") {
            block->inner = splitList(value);
        } else if (key == u"set") {
            qsizetype pos = 0;
            // For QTD=String('3,5'), VALOR=Integer(5) the name runs to "=" and readValue then
            // consumes the whole string, so the comma inside the quotes does not split it. The
            // loop at the end skips the separator before VALOR.
            while (pos < value.size()) {
                const qsizetype eq = value.indexOf(u'=', pos);
                if (eq < 0)
                    break;
                const QString name = value.mid(pos, eq - pos).trimmed();
                pos = eq + 1;
                const std::optional<Variant> v = readValue(value, pos);
                if (!v) {
                    bad(number, QStringLiteral("bad value for %1").arg(name));
                    return;
                }
                block->values.emplace_back(name, *v);
                while (pos < value.size() && (value[pos] == u',' || value[pos].isSpace()))
                    ++pos;
            }
        } else if (key == u"want") {
            expectation(*block, value, number);
        } else if (key == u"error") {
            // The prefix is put back so that block cases and one-line cases share the same error
            // parsing.
            expectation(*block, QStringLiteral("error ") + value, number);
        } else if (key == u"display") {
            block->display = value;
        } else {
            bad(number, QStringLiteral("unknown key '%1'").arg(key));
        }
    }
};

} // namespace

// Text that cannot be read gives an Unassigned value without a failure, and anything after the
// first value is ignored.
Variant parseValue(const QString &text)
{
    qsizetype pos = 0;
    return readValue(text, pos).value_or(Variant());
}

std::vector<Case> load(const QString &path)
{
    QFile f(path);
    // A table that cannot be opened counts as a failure. Otherwise a test looping over the empty
    // list would pass without checking anything.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    Loader loader;
    loader.file = QFileInfo(path).fileName();
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    int number = 0;
    // The counter is raised before use, so the first line is number 1, as in an editor.
    while (!in.atEnd())
        loader.line(in.readLine(), ++number);
    // Closes a last block that has no blank line after it, which would otherwise be lost.
    loader.finishBlock();
    return loader.cases;
}

} // namespace casetable
