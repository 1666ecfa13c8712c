#pragma once

// Graphic <-> dot-matrix layout conversion. Each returns a new layout: pages of the other kind
// take the old pages' places, objects the other kind cannot show are dropped, and references
// (FlowTo, Child, subreport Page) are names, so they resolve inside the new layout.

#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/report/Layout.h"

namespace rpt {

Layout convertToDotMatrix(const Layout &source);
Layout convertToGraphic(const Layout &source);

// Copies the named properties that both objects' classes have; enumerations and sets go by
// member name, and a value the target cannot take is left at its default.
void copyProperties(const Object &from, Object &to, std::span<const std::string_view> names);
void copyProperties(const Object &from, Object &to, std::initializer_list<std::string_view> names);
// Every property but Name and events, and only when both are of exactly the same class.
void copySameClassProperties(const Object &from, Object &to);

} // namespace rpt
