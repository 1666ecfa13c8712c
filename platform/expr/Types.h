#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace expr {

using Variant = platform::rtl::Variant;
using FormatSettings = platform::rtl::FormatSettings;

// A compile or evaluation fault; offset is 0-based in UTF-16 units into the authored text,
// -1 when the fault has no place in it.
struct Error
{
    QString message;
    int offset = -1;
};

// What the host lets an expression refer to. Values never travel in here: they arrive per
// evaluation as slots, so no value can change the program.
struct Context
{
    QStringList fields; // %NAME%, matched ignoring case
    QStringList names; // whole identifiers, exact case (VALOR)
    std::function<bool(const QString &)> innerExists; // &{inner=NAME/inner}; empty = not offered
};

enum class SlotKind { Field, Name, Inner };

// One value the caller supplies per evaluation, in the order of Compiled::slots().
struct Slot
{
    SlotKind kind = SlotKind::Field;
    QString name; // as listed in the Context (fields) or as written (names, inner)
    friend bool operator==(const Slot &, const Slot &) = default;
};

// The expression editor's and ListaMetodosPublicos' view of one function.
struct FunctionInfo
{
    QString name;
    QString help; // "<Category>.<NAME>"
    QString model; // call template
    QString paramDescription;
    int paramCount = 0; // the maximum; -1 when variadic
    int minArgs = 0;
};

} // namespace expr
