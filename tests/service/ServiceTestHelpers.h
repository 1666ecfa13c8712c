#pragma once

// Expectations on the report service's exceptions: the class and the exact message.

#include "service/Exceptions/ExcecoesRelatorio.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace servicetest {

// Runs `action`; it must raise an E (by dynamic type) whose message is `message`.
template<typename E>
::testing::AssertionResult raises(const std::function<void()> &action, const QString &message)
{
    try {
        action();
    } catch (const E &e) {
        const QString got = service::MensagemDe(e);
        if (got == message)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "message was \"" << got.toStdString()
                                             << "\", expected \"" << message.toStdString() << '"';
    } catch (const std::exception &e) {
        return ::testing::AssertionFailure()
            << "raised " << service::NomeDaClasse(e).toStdString() << ": " << e.what();
    }
    return ::testing::AssertionFailure() << "nothing raised";
}

} // namespace servicetest
