/*
 * Compiles script source, runs it and turns the outcome into std::string, so tests can compare it
 * with plain literals. compile() gathers the program and its diagnostics in a Compiled;
 * evalFunction() builds on that, running the main block before calling F, and evalExpr() wraps one
 * expression for it. Script failures come back as text naming the stage.
 */
#pragma once

#include "platform/script/Script.h"

#include <gtest/gtest.h>

namespace scripttest {

using script::Variant;

inline std::string str(const QString &s) { return s.toStdString(); }

struct Compiled {
    // Null when compilation failed; messages then holds the reasons.
    std::shared_ptr<const script::Program> program;
    QList<script::Diagnostic> messages;
    // Skips diagnostics of other kinds and returns an empty string when there is no error.
    std::string firstError() const
    {
        for (const auto &d : messages)
            if (d.kind == script::Diagnostic::Error)
                return str(d.render());
        return {};
    }
    std::string all() const
    {
        QStringList out;
        for (const auto &d : messages)
            out << d.render();
        return str(out.join(u" | "));
    }
};

inline Compiled compile(const QString &src, std::vector<std::shared_ptr<const script::Library>> libs = {},
                        const script::Options &opts = {})
{
    Compiled c;
    c.program = script::Program::compile(src, std::move(libs), opts, &c.messages);
    return c;
}

// Compiles "function F: Variant; <body>" and returns F's value as debug text, or the error text.
inline std::string evalFunction(const QString &body)
{
    Compiled c = compile(u"function F: Variant;\n"_qs + body);
    if (!c.program)
        return "compile: " + c.firstError();
    script::Instance inst(c.program);
    if (auto e = inst.runMain())
        return "main: " + str(e->message);
    auto proc = inst.find(u"F");
    Variant result;
    if (auto e = inst.call(*proc, {}, &result))
        return "run: " + str(e->message);
    return str(result.debugText());
}

inline std::string evalExpr(const QString &expr)
{
    return evalFunction(u"begin\n  Result := "_qs + expr + u";\nend;"_qs);
}

}  // namespace scripttest
