#pragma once

// The layout's script inside a preparation: one Program per prepare holding the layout script,
// the layout objects by name (with their reflected properties), `Engine`, colours, the host
// functions of the report and every memo expression the native evaluator cannot take.
// Internal to the engine; used by the Builder on the building thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include "platform/report/Report.h"
#include "platform/script/Script.h"

namespace rpt {

class ExpressionEngine;

// What the script's `Engine` object reaches in the build.
struct EngineApi
{
    std::function<bool()> finalPass;
    std::function<double()> curY;
    std::function<void(double)> setCurY;
    std::function<double()> freeSpace;
    std::function<int()> page;
    std::function<int()> totalPages;
    std::function<int()> line;
    std::function<void()> newPage;
    std::function<void()> newColumn;
    std::function<void(Object &band)> showBand;
    std::function<void()> stopReport;
    std::function<void(const QString &)> message;
};

// A host function that failed; becomes a ScriptError naming the function.
struct HostFunctionFailure
{
    QString function;
    QString message;
};

// The build stops because the script asked or terminate() was called.
struct ScriptStop
{
};

class ScriptHost
{
public:
    ScriptHost(Layout &layout, const std::vector<HostFunction> &functions,
               const UserFunctionHandler &handler, ExpressionEngine &expressions,
               const platform::rtl::FormatSettings &settings, std::function<double()> clock,
               const std::atomic<bool> &cancel, EngineApi api);
    ~ScriptHost();

    // Compiles the script with the libraries and runs its main block. Throws ScriptError.
    void start();

    // The handler an event names; throws PrepareError with the missing-handler message or a
    // heading that does not fit.
    script::ProcRef bindEvent(const Object &owner, const QString &procedure, const char *event);
    // Throws ScriptError (or ScriptStop).
    void runEvent(const script::ProcRef &proc, Object &sender, const char *event);

    // A memo expression in script form; nullopt with *error when it does not compile.
    std::optional<int> compileExpression(const QString &text, QString *error);
    // Throws ScriptError (or ScriptStop); what names the expression's owner in messages.
    platform::rtl::Variant evaluate(int expression, const QString &what);

private:
    [[noreturn]] void fail(const script::RunError &e, const QString &where);
    platform::rtl::Variant callChecked(const std::function<std::optional<script::RunError>()> &,
                                       const QString &where);

    Layout &m_layout;
    const std::vector<HostFunction> &m_functions;
    const UserFunctionHandler &m_handler;
    ExpressionEngine &m_expressions;
    platform::rtl::FormatSettings m_settings;
    std::function<double()> m_clock;
    const std::atomic<bool> &m_cancel;
    EngineApi m_api;
    std::shared_ptr<script::Library> m_perReport;
    std::shared_ptr<const script::Program> m_program;
    std::unique_ptr<script::Instance> m_instance;
    std::vector<script::ExprRef> m_expressionsCompiled;
};

// The layout classes as script classes (process-wide, immutable).
std::shared_ptr<const script::Library> layoutLibrary();

} // namespace rpt
