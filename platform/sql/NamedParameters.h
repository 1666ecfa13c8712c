#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// Finds ":name" parameters (name = letter or underscore, then letters, digits, '_' or '$'),
// skipping quoted strings (incl. E'' escapes), quoted identifiers, dollar-quoted bodies,
// "--" and "/* */" comments, "::" casts and ":=" assignments. Names match without regard
// to case, so ":id" and ":ID" are one parameter.
ParsedStatement parseNamedParameters(const QString &sql, PlaceholderStyle style);

} // namespace platform::sql
