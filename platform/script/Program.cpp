// Compilation entry points: Program::compile and Instance::compileExpression.

#include "platform/script/Checker.h"
#include "platform/script/Nodes.h"
#include "platform/script/Parser.h"

#include <algorithm>

namespace script {

namespace {

// The limit counts UTF-16 units as QString::size() does, not bytes: a text of exactly 1048576
// units passes and one unit more is refused.
constexpr qsizetype maxSource = 1024 * 1024;

Diagnostic diagnostic(const LineTable &lines, Diagnostic::Kind kind, const QString &text, int offset,
                      qsizetype textSize)
{
    Diagnostic d;
    d.kind = kind;
    d.text = text;
    // An offset past the end lands on the end, so 12 in a text of 10 units becomes 10, and a
    // negative one becomes 0; locate() then gets a place inside the text.
    d.offset = std::clamp<int>(offset, 0, int(textSize));  // the end of the text is a valid place
    lines.locate(d.offset, &d.line, &d.column);
    return d;
}

}  // namespace

Program::Program() : d(std::make_unique<ProgramData>()) {}
Program::~Program() = default;

std::shared_ptr<const Program> Program::compile(QStringView src,
                                                std::vector<std::shared_ptr<const Library>> libs,
                                                const Options &options, QList<Diagnostic> *messages)
{
    std::shared_ptr<Program> prog(new Program());
    ProgramData &P = *prog->d;
    // The program keeps its own copy because src is just a view. Line table and parser both work
    // on this copy, so offsets in messages and run-time positions refer to the same text. Both are
    // filled before the size check, as report() needs them.
    P.source = src.toString();
    P.lines.build(P.source);
    const auto standard = Library::standard();
    // Libraries are compared by pointer, so a caller that already passed the standard library
    // keeps its place in the list; otherwise it goes last.
    if (std::find(libs.begin(), libs.end(), standard) == libs.end())
        libs.push_back(standard);
    P.libs = std::move(libs);
    P.options = options;
    auto report = [&](Diagnostic::Kind kind, const QString &text, int offset) {
        if (messages)
            messages->append(diagnostic(P.lines, kind, text, offset, P.source.size()));
    };
    if (P.source.size() > maxSource) {
        report(Diagnostic::Error, u"Source too large (more than 1048576 characters)"_qs, 0);
        return nullptr;
    }
    try {
        Parser parser(P.source, options.placeholders, options.layoutRefs);
        std::unique_ptr<ast::Program> tree = parser.parseProgram();
        Checker checker(P);
        checker.compileProgram(*tree);
        // Notes are read after the checker has succeeded, so a failed compile reports its one
        // error and no notes. The stable sort keeps notes at the same offset in the checker's
        // order.
        std::vector<Diagnostic> notes = checker.notes();
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Diagnostic &a, const Diagnostic &b) { return a.offset < b.offset; });
        for (const Diagnostic &n : notes)
            report(n.kind, n.text, n.offset);
    } catch (const CompileError &e) {
        report(Diagnostic::Error, e.message, e.offset);
        return nullptr;
    } catch (const rtl::EVariantError &e) {
        // A variant error carries no source offset, so it is reported at the start of the text.
        report(Diagnostic::Error, e.message(), 0);
        return nullptr;
    }
    return prog;
}

QStringList Program::procedureNames() const
{
    QStringList out;
    for (const auto &r : d->routines)
        out << r->name;
    return out;
}

bool Program::declares(QStringView name) const
{
    return d->routineByName.contains(name.toString().toCaseFolded());
}

std::optional<Signature> Program::signature(QStringView name) const
{
    auto it = d->routineByName.constFind(name.toString().toCaseFolded());
    if (it == d->routineByName.constEnd())
        return std::nullopt;
    return it.value()->sig;
}

std::optional<ExprRef> Instance::compileExpression(QStringView text, QList<Diagnostic> *messages)
{
    // The info lives on the heap because routine.lines points at its own line table, and that
    // address must hold after the pointer moves into exprs. On failure it is dropped and exprs is
    // unchanged, so references handed out earlier stay right.
    auto info = std::make_unique<ExprInfo>();
    info->text = text.toString();
    info->lines.build(info->text);
    info->routine.name = u"Expression"_qs;
    info->routine.lines = &info->lines;
    auto report = [&](const QString &msg, int offset) {
        if (messages)
            messages->append(diagnostic(info->lines, Diagnostic::Error, msg, offset, info->text.size()));
    };
    if (info->text.size() > 64 * 1024) {
        report(u"Expression too large (more than 65536 characters)"_qs, 0);
        return std::nullopt;
    }
    try {
        Parser parser(info->text, d->prog->options.placeholders, d->prog->options.layoutRefs);
        ast::ExprPtr tree = parser.parseStandaloneExpression();
        // The checker only reads the shared program; the types it makes stay with the expression.
        Checker checker(const_cast<ProgramData &>(*d->prog), &info->types);
        info->node = checker.compileExpression(*tree, info->routine);
    } catch (const CompileError &e) {
        report(e.message, e.offset);
        return std::nullopt;
    } catch (const rtl::EVariantError &e) {
        report(e.message(), 0);
        return std::nullopt;
    }
    d->exprs.push_back(std::move(info));
    // The reference is the position in exprs: the first compiled expression gets 0, the next 1.
    return ExprRef{int(d->exprs.size()) - 1};
}

}  // namespace script
