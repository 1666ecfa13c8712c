// Cost of a filter-script event call: a host calling a small script procedure through a cached
// ProcRef (3 arguments, 2 of them var; 5 statements including 2 host calls), and an empty call.

#include "platform/script/Script.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using script::CallContext;
using script::Variant;

struct Item {
    Variant valor = Variant(5);
    bool enabled = true;
};

struct Fixture {
    std::shared_ptr<script::Library> lib = std::make_shared<script::Library>();
    script::HostClass *cls = nullptr;
    std::shared_ptr<const script::Program> program;
    std::unique_ptr<script::Instance> inst;
    script::ProcRef onValidate, empty;
    Item item;

    Fixture()
    {
        cls = &lib->addClass(u"TFiltro");
        cls->property(
               u"property Valor: Variant", [](CallContext &, void *self) { return static_cast<Item *>(self)->valor; },
               [](CallContext &, void *self, const Variant &v) { static_cast<Item *>(self)->valor = v; })
            .method(u"function IsNull(): boolean", [](CallContext &, void *self, std::span<Variant>) {
                return Variant(static_cast<Item *>(self)->valor.isNull());
            });
        lib->freeze();
        QList<script::Diagnostic> msgs;
        program = script::Program::compile(uR"(
procedure OnValidate(AFiltro: TFiltro; var ErrorText: String; var Error: Boolean);
begin
  Error := AFiltro.IsNull;
  if AFiltro.Valor > 10 then
    ErrorText := 'too big'
  else
    ErrorText := '';
  Error := Error or (ErrorText <> '');
end;
procedure Nothing;
begin
end;
)", {lib}, {}, &msgs);
        if (!program) {
            std::fprintf(stderr, "%s\n", qPrintable(msgs.first().render()));
            std::abort();
        }
        inst = std::make_unique<script::Instance>(program);
        onValidate = *inst->find(u"OnValidate");
        empty = *inst->find(u"Nothing");
    }

    void callEvent()
    {
        Variant args[3] = {script::objectRef(*cls, &item), Variant(QString()), Variant(false)};
        if (inst->call(onValidate, args))
            std::abort();
    }
    void callEmpty()
    {
        if (inst->call(empty, {}))
            std::abort();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_EventCall(benchmark::State &state)
{
    for (auto _ : state)
        fixture().callEvent();
}
BENCHMARK(BM_EventCall);

void BM_EmptyCall(benchmark::State &state)
{
    for (auto _ : state)
        fixture().callEmpty();
}
BENCHMARK(BM_EmptyCall);

template<typename F>
double microsecondsPerCall(F &&f)
{
    constexpr int rounds = 200000;
    for (int i = 0; i < 1000; ++i)
        f();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds;
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // a 2,000-line script: 250 routines of 8 lines
    QString big;
    for (int i = 0; i < 250; ++i)
        big += QStringLiteral("function Calc%1(A: Integer; B: String): String;\nvar x: Integer;\nbegin\n"
                              "  x := A * 2 + Length(B);\n  if x > 10 then Result := UpperCase(B) + IntToStr(x)\n"
                              "  else Result := Trim(B);\n  Result := Result + Copy(B, 1, 2);\nend;\n")
                   .arg(i);
    QList<script::Diagnostic> msgs;
    const auto c0 = std::chrono::steady_clock::now();
    constexpr int compiles = 20;
    for (int i = 0; i < compiles; ++i)
        if (!script::Program::compile(big, {}, {}, &msgs))
            std::abort();
    const double compileMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count() / compiles;
    const double empty = microsecondsPerCall([] { fixture().callEmpty(); });
    const double event = microsecondsPerCall([] { fixture().callEvent(); });
    std::printf("compile_2000_lines_milliseconds: %.3f\n", compileMs);
    std::printf("empty_call_microseconds: %.3f\n", empty);
    std::printf("event_call_microseconds: %.3f\n", event);
    return 0;
}
