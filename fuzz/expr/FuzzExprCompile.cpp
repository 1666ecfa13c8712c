/*
 * Compiles arbitrary text as an expression, evaluates it with fixed slot values and compiles its
 * displayed form again. Text that is refused ends the run once its error has been checked. Broken
 * expectations go through broken, which prints the reason and aborts so that the fuzzer records
 * the input.
 */
#include "FuzzExprCompile.h"

#include <cstdio>
#include <cstdlib>

#include <QString>

#include "platform/expr/Evaluator.h"

namespace {

[[noreturn]] void broken(const char *what, const expr::Error &e)
{
    std::fprintf(stderr, "invariant broken: %s: %s at %d\n", what, qPrintable(e.message), e.offset);
    std::abort();
}

void checkError(const expr::Error &e, qsizetype textSize, const char *phase)
{
    if (e.message.isEmpty())
        broken(phase, e);
    // Both ends are allowed: for a text of size 2, offsets -1 to 2 pass. The size counts UTF-16
    // units of the decoded text, not input bytes.
    if (e.offset < -1 || e.offset > textSize)
        broken(phase, e);
}

} // namespace

void fuzzExprCompileOne(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    expr::Context ctx;
    ctx.fields = {QStringLiteral("QTD"), QStringLiteral("PRECO"), QStringLiteral("PRECO_UNIT"),
                  QStringLiteral("NOME")};
    ctx.names = {QStringLiteral("VALOR")};
    ctx.innerExists = [](const QString &n) {
        return n == u"Cliente";
    };
    // A fixed clock: no input may depend on the time of the run.
    expr::Evaluator ev(expr::FormatSettings {}, [] { return 45366.4375; });
    expr::Error err;
    const auto compiled = ev.compile(text, ctx, &err);
    if (!compiled) {
        checkError(err, text.size(), "compile");
        return;
    }
    const expr::Variant values[] = {expr::Variant(QStringLiteral("3,5")),
                                    expr::Variant(2),
                                    expr::Variant::null(),
                                    expr::Variant(QStringLiteral("a'b")),
                                    expr::Variant(15),
                                    expr::Variant(QStringLiteral("x"))};
    std::vector<expr::Variant> slotVals;
    // The six values repeat over the slots, so slot index 6 gets "3,5" again.
    for (qsizetype i = 0; i < compiled->slotList().size(); ++i)
        slotVals.push_back(values[size_t(i) % std::size(values)]);
    expr::Error evalErr;
    const expr::Variant r = ev.evaluate(*compiled, slotVals, &evalErr);
    if (!evalErr.message.isEmpty()) {
        checkError(evalErr, text.size(), "evaluate");
        if (!r.isNull())
            broken("a fault must answer Null", evalErr);
    }
    // The shown text must compile again: values never change the program's shape.
    const QString shown = ev.displayText(*compiled, slotVals);
    expr::Error again;
    // This compile gets an empty context, so names known before may now be refused; only a message
    // starting with "Syntax error" breaks the invariant.
    if (!ev.compile(shown, {}, &again) && again.message.startsWith(u"Syntax error"))
        broken("displayText does not compile", again);
}
