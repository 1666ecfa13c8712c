#pragma once

#include <span>

#include <QString>
#include <QStringView>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace platform::rtl {

// Format(Fmt, Args): specifiers %[index:][-][width][.prec] with d u s f n e g x and "%%"; "*"
// takes width or precision from the arguments. Default precision of f and n is 2. A bad
// specifier or argument throws "Format '<fmt>' invalid or incompatible with argument"; a missing
// argument throws "No argument for format '<fmt>'".
QString Format(QStringView format, std::span<const Variant> args, const FormatSettings &fs);

} // namespace platform::rtl
