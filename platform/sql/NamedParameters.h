#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace platform::sql {

// How a backend writes positional placeholders.
enum class PlaceholderStyle {
    Dollar, // $1, $2 ...: one number per distinct name (PostgreSQL)
    Question, // ? per occurrence (QtSql drivers)
};

// A statement with its ":name" parameters replaced by placeholders.
struct ParsedStatement
{
    QString text;
    QStringList names; // distinct names, first-appearance order, as first spelled
    QList<int> occurrences; // per placeholder in text order: index into names
};

// The one rule for what is a ":name" parameter, shared by the backends that bind statements and
// by every tool that rewrites or lists a statement's parameters, so they never disagree.
// A name is a letter or underscore, then letters, digits, '_' or '$'. Skipped: quoted strings
// (incl. E'' escapes), quoted identifiers, dollar-quoted bodies, "--" comments (to the end of
// the line), nested "/* */" comments, "::" casts and ":=" assignments.
// Calls fn(offset of the colon, length including the colon, name) in text order.
void forEachNamedParameter(QStringView sql,
                           const std::function<void(qsizetype, qsizetype, QStringView)> &fn);

// The text with every ":name" parameter replaced by replacement(name).
QString replaceNamedParameters(QStringView sql,
                               const std::function<QString(QStringView)> &replacement);

// Finds the ":name" parameters (see forEachNamedParameter). Names match without regard to case,
// so ":id" and ":ID" are one parameter.
ParsedStatement parseNamedParameters(const QString &sql, PlaceholderStyle style);

// The statement's first keyword in upper case ("SELECT", "WITH"...), after blanks, comments and
// opening parentheses; empty when there is none.
QString leadingSqlKeyword(const QString &sql);

// Whether running the statement again cannot change data: a query (SELECT, VALUES, TABLE, SHOW,
// WITH) that names no writing or locking word (INSERT, UPDATE, DELETE, MERGE, INTO, NEXTVAL,
// SETVAL, LOCK, CALL). A function with side effects called from a query is not seen.
bool isReadOnlyStatement(const QString &sql);

} // namespace platform::sql
