#pragma once

// One fuzz input through the script compiler: the first byte picks the entry point (program,
// host declaration or expression; byte / 3 odd = report-layout references on), the rest is UTF-8
// source. Invariants: no crash or sanitizer
// report, and every diagnostic offset lies inside the text (its end included).

#include "platform/script/Script.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace scriptfuzz {

inline void checkOffsets(const QList<script::Diagnostic> &messages, qsizetype size)
{
    for (const auto &d : messages)
        if (d.offset < 0 || d.offset > size || d.line < 1 || d.column < 1)
            std::abort();
}

// Layout references as a report host offers them: a variable, a data field whose data-set name
// holds a blank, and one whose getter fails; anything else is unknown.
inline script::Options layoutOptions(bool on)
{
    script::Options opts;
    opts.layoutRefs = on;
    opts.refs = [](QStringView name, QStringView field) -> std::function<script::Variant()> {
        if (name == u"Total" && field.isEmpty())
            return [] { return script::Variant(7); };
        if (name == u"Dados Cliente" && field == u"Nome")
            return [] { return script::Variant(QStringLiteral("Ana")); };
        if (name == u"Broken")
            return []() -> script::Variant { throw script::HostError(QStringLiteral("closed")); };
        return {};
    };
    return opts;
}

inline void fuzzOne(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return;
    const int mode = data[0] % 3;
    const bool layout = (data[0] / 3) % 2 == 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QList<script::Diagnostic> messages;
    if (mode == 0) {
        script::Options opts = layoutOptions(layout);
        opts.placeholders = QStringList{QStringLiteral("QTD"), QStringLiteral("PRECO")};
        auto program = script::Program::compile(text, {}, opts, &messages);
        checkOffsets(messages, text.size());
        if (program) {
            // run the main block and parameterless routines on a tight budget
            script::Instance inst(program);
            inst.setBudget({20'000, 200, 64});
            inst.runMain();
            for (const QString &name : program->procedureNames()) {
                auto sig = program->signature(name);
                if (sig && sig->params.isEmpty())
                    inst.call(*inst.find(name), {});
            }
        }
    } else if (mode == 1) {
        try {
            script::parseDeclaration(text);
        } catch (const std::invalid_argument &) {
        }
    } else {
        auto program = script::Program::compile(u"var G: Integer; function H(X: Integer): Integer; begin Result := X; end;",
                                                {}, layoutOptions(layout), &messages);
        script::Instance inst(program);
        inst.setBudget({20'000, 200, 64});
        messages.clear();
        auto ref = inst.compileExpression(text, &messages);
        checkOffsets(messages, text.size());
        if (ref) {
            script::Variant v;
            inst.evaluate(*ref, &v);
        }
    }
}

}  // namespace scriptfuzz
