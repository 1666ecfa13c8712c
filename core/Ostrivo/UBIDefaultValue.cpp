/*
 * Keeps one evaluator for the whole process behind a reader/writer lock and returns the fallback
 * while none is set.
 */
#include "core/Ostrivo/UBIDefaultValue.h"

#include <mutex>
#include <shared_mutex>

namespace ostrivo {

namespace {
std::shared_mutex g_lock;
SimpleFunctionEvaluator g_evaluator;
} // namespace

void SetSimpleFunctionEvaluator(SimpleFunctionEvaluator evaluator)
{
    std::unique_lock guard(g_lock);
    g_evaluator = std::move(evaluator);
}

platform::rtl::Variant EvaluateSimpleFunction(const QString &text,
                                              const platform::rtl::Variant &fallback)
{
    SimpleFunctionEvaluator e;
    {
        std::shared_lock guard(g_lock);
        // Copied so that the call runs unlocked; an evaluator may then install another without
        // deadlock.
        e = g_evaluator;
    }
    return e ? e(text, fallback) : fallback;
}

} // namespace ostrivo
