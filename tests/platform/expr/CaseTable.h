#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/rtl/Variant.h"

// Case tables: plain text, one case per entry, expected results written from the rules, never
// from the implementation's output.
//
//   # comment
//   1 + 2 * 3 ==> Integer(7)                       one-line case: source ==> value
//   RoundTo(1, 21) ==> error 0 Range check ...     or ==> error <offset> <message> ("*" = any)
//
//   src: %QTD% * 2                                 block case, ended by a blank line
//   fields: QTD, PRECO                             Context::fields (comma-separated)
//   names: VALOR                                   Context::names
//   inner: Cliente                                 known inner names (sets innerExists)
//   set: QTD=String('3,5'), VALOR=Integer(5)       slot values by slot name
//   want: Double(7)            | error: <offset> <message>
//   display: 3.5 * 2                               expected displayText (optional)
//
// Values: Integer(3) Double(2.5) Currency(1.5) Boolean(True) String('it''s') Null Unassigned
// DateTime(2024-03-15) DateTime(2024-03-15 10:30:00).
namespace casetable {

struct Case
{
    QString file;
    int line = 0;
    QString source;
    QStringList fields;
    QStringList names;
    std::optional<QStringList> inner;
    std::vector<std::pair<QString, platform::rtl::Variant>> values;
    std::optional<platform::rtl::Variant> want;
    std::optional<int> errorOffset;
    QString errorMessage; // "*" matches any message
    std::optional<QString> display;
};

// Reads a table; a malformed entry is a test failure naming file and line.
std::vector<Case> load(const QString &path);

platform::rtl::Variant parseValue(const QString &text);

} // namespace casetable
