#pragma once

// Where a control keeps its integer tag: the dynamic property "tag" of its QObject. The tag bits
// themselves and TagExists live with the user-rights unit.

class QObject;

namespace framework {

inline constexpr char kTagProperty[] = "tag";

// The control's tag; 0 when none was set or the property does not hold an integer.
int ControlTag(const QObject *control);
void SetControlTag(QObject *control, int tag);

} // namespace framework
