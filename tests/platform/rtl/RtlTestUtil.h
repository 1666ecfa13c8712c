#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "platform/rtl/RtlError.h"

// Runs `f` and returns the message of the EVariantError it throws ("" when it throws none).
inline QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const platform::rtl::EVariantError &e) {
        return e.message();
    }
    return QString();
}

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
