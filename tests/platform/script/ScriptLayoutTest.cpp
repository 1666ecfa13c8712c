// Report-layout mode: <Name> and <DataSet."Field"> references, memo expressions, event headings,
// late-bound var arguments and the preparation-wide clock.

#include "ScriptTestHelpers.h"

#include "platform/script/Events.h"

#include <chrono>
#include <map>
#include <thread>

using namespace scripttest;
using script::CallContext;
using script::RunError;

namespace {

// Report variables and data fields as a layout host would hold them; getters read them live.
struct RefHost {
    // Keyed by (name, field). A plain variable such as Total has an empty field, so it cannot
    // collide with a data set field of the same name.
    std::map<std::pair<QString, QString>, Variant> values;
    // Counts getter calls, not lookups made while compiling, so a test can tell when a value was
    // really fetched.
    int reads = 0;

    // The returned callbacks capture this, so the host must stay alive and in place for as long as
    // a program compiled with these options may run.
    script::Options options()
    {
        script::Options o;
        o.layoutRefs = true;
        o.refs = [this](QStringView name, QStringView field) -> std::function<Variant()> {
            const auto key = std::make_pair(name.toString(), field.toString());
            // Broken resolves, so the script compiles. The failure appears only when the getter
            // runs, which is what a closed data set looks like to a script.
            if (key.first == u"Broken"_qs)
                return [] () -> Variant { throw script::HostError(u"Data set Broken is closed"_qs); };
            // An empty function tells the compiler that the name is unknown, which becomes a
            // compile error at the reference.
            if (!values.count(key))
                return {};
            // The key is copied but the value is not: each call looks it up again, so a change to
            // values shows in the next evaluation without recompiling.
            return [this, key] {
                ++reads;
                return values.at(key);
            };
        };
        return o;
    }
};

RefHost sampleHost()
{
    RefHost h;
    h.values[{u"Total"_qs, QString()}] = Variant(21);
    h.values[{u"A"_qs, QString()}] = Variant(1);
    h.values[{u"B"_qs, QString()}] = Variant(2);
    h.values[{u"Dados Cliente"_qs, u"Nome"_qs}] = Variant(u"Ana"_qs);
    // The key holds the field name with its quotes unescaped. The script has to double them inside
    // the quoted field, as in <Q."Say ""hi""">.
    h.values[{u"Q"_qs, u"Say \"hi\""_qs}] = Variant(u"quoted"_qs);
    h.values[{u"Itens"_qs, u"Preço Unit"_qs}] = Variant(2.5);
    return h;
}

// Wraps the expression in a function F and returns the result as debug text, which includes the
// type, so Integer(42) and Double(42) would not pass for each other. Errors return as text with
// the failing stage in front, so a broken case shows its reason in the comparison.
std::string evalLayout(RefHost &host, const QString &expr)
{
    Compiled c = compile(u"function F: Variant;\nbegin\n  Result := "_qs + expr + u";\nend;"_qs, {},
                         host.options());
    if (!c.program)
        return "compile: " + c.firstError();
    script::Instance inst(c.program);
    Variant r;
    if (auto e = inst.call(*inst.find(u"F"), {}, &r))
        return "run: " + str(e->message);
    return str(r.debugText());
}

}  // namespace

// The cases without spaces are the hard ones. <A><<B> must split into <A>, a less-than and <B>,
// giving 1 < 2, and <B>><A> must end the first reference at the first '>', giving 2 > 1.
TEST(ScriptLayout, ReferencesInOperandPosition)
{
    struct Case {
        const char16_t *expr;
        const char *expected;
    } cases[] = {
        {u"<Total> * 2", "Integer(42)"},
        {u"<Dados Cliente.\"Nome\"> + '!'", "String('Ana!')"},
        {u"<Itens.\"Preço Unit\"> * 2", "Double(5)"},
        {u"<Q.\"Say \"\"hi\"\"\">", "String('quoted')"},
        // '<' after an operand is the comparison, before one a reference
        {u"<A> < <B>", "Boolean(True)"},
        {u"<A><<B>", "Boolean(True)"},
        {u"<B> <= <A>", "Boolean(False)"},
        {u"<A> <> <B>", "Boolean(True)"},
        {u"<B>><A>", "Boolean(True)"},
        {u"3 < <Total>", "Boolean(True)"},
        {u"-<Total>", "Integer(-21)"},
        {u"Length(<Dados Cliente.\"Nome\">) + <A>", "Integer(4)"},
        {u"IfThen(<A> < 5, 'small', 'big')", "String('small')"},
    };
    for (const Case &t : cases) {
        RefHost host = sampleHost();
        EXPECT_EQ(evalLayout(host, QString::fromUtf16(t.expr)), t.expected) << str(QString::fromUtf16(t.expr));
    }
}

// Positions are one-based line and column, and they point at the opening '<' even when the fault
// lies further on. In "  x := <Total" that is column 8. In <Itens."Preço> the quote is still open,
// so the '>' counts as field text and the reference never ends.
TEST(ScriptLayout, ReferenceErrorsNameThePlace)
{
    struct Case {
        const char16_t *src;
        bool layoutRefs;
        const char *error;
    } cases[] = {
        {u"begin\n  if <Nope> = 1 then;\nend.", true, "[Error] (2:6) Unknown reference <Nope>"},
        {u"begin\n  if <A> = <Dados Cliente.\"Idade\"> then;\nend.", true,
         "[Error] (2:12) Unknown reference <Dados Cliente.\"Idade\">"},
        {u"var x: Variant;\nbegin\n  x := <Total\nend.", true, "[Error] (3:8) Unterminated reference"},
        {u"var x: Variant;\nbegin\n  x := <Itens.\"Preço>;\nend.", true, "[Error] (3:8) Unterminated reference"},
        {u"var x: Variant;\nbegin\n  x := <Itens\"Nome\">;\nend.", true,
         "[Error] (3:8) Invalid reference: expected <Name> or <DataSet.\"Field\">"},
        {u"var x: Variant;\nbegin\n  x := < >;\nend.", true,
         "[Error] (3:8) Invalid reference: expected <Name> or <DataSet.\"Field\">"},
        {u"var x: Variant;\nbegin\n  x := <Total>;\nend.", false, "[Error] (3:8) Expression expected but '<' found"},
        // a reference is a value, never a target
        {u"begin\n  <Total> := 1;\nend.", true, "[Error] (2:3) Statement expected but '<' found"},
        {u"begin\n  <Total>;\nend.", true, "[Error] (2:3) Statement expected but '<' found"},
    };
    for (const Case &t : cases) {
        RefHost host = sampleHost();
        script::Options opts = host.options();
        // The resolver stays set even when this is false, so that case shows the flag alone turns
        // the syntax on; a resolver is not enough.
        opts.layoutRefs = t.layoutRefs;
        Compiled c = compile(QString::fromUtf16(t.src), {}, opts);
        EXPECT_FALSE(c.program) << str(QString::fromUtf16(t.src));
        EXPECT_EQ(c.firstError(), t.error) << str(QString::fromUtf16(t.src));
    }
}

// With the syntax on but no refs callback, a reference must give the ordinary unknown-reference
// diagnostic rather than a call through an empty function.
TEST(ScriptLayout, ReferencesWithoutResolverAreUnknown)
{
    script::Options opts;
    opts.layoutRefs = true;
    Compiled c = compile(u"var x: Variant;\nbegin x := <Total>; end."_qs, {}, opts);
    EXPECT_EQ(c.firstError(), "[Error] (2:12) Unknown reference <Total>");
}

TEST(ScriptLayout, MemoExpressionsReadTheGettersOnEveryEvaluation)
{
    RefHost host = sampleHost();
    Compiled c = compile(u"var Soma: Integer;\nbegin\n  Soma := <Total>;\nend."_qs, {}, host.options());
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    // The main block must run first: it stores 21 in the global Soma, which the memo expression
    // below reads from the same instance.
    ASSERT_FALSE(inst.runMain());
    EXPECT_EQ(host.reads, 1);

    QList<script::Diagnostic> msgs;
    auto memo = inst.compileExpression(u"FormatFloat('0.00', <Itens.\"Preço Unit\"> * <Total>) + ' ' + IntToStr(Soma)",
                                       &msgs);
    ASSERT_TRUE(memo) << (msgs.isEmpty() ? std::string() : str(msgs.first().render()));
    Variant v;
    ASSERT_FALSE(inst.evaluate(*memo, &v));
    EXPECT_EQ(str(v.toString()), "52,50 21");  // FormatFloat follows the regional decimal ","
    // the next print sees the new row: nothing was captured at compile time
    host.values[{u"Itens"_qs, u"Preço Unit"_qs}] = Variant(1);
    host.values[{u"Total"_qs, QString()}] = Variant(3);
    ASSERT_FALSE(inst.evaluate(*memo, &v));
    // 1 * 3 gives 3,00 from the new values, while Soma is still 21 because the main block did not
    // run again.
    EXPECT_EQ(str(v.toString()), "3,00 21");
    // One read from the main block plus two for each of the two evaluations; compiling the memo
    // added none.
    EXPECT_EQ(host.reads, 5);

    // positions of a memo expression's errors are in the memo's own text
    msgs.clear();
    EXPECT_FALSE(inst.compileExpression(u"<Total> +\n  <Falta>", &msgs));
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(str(msgs[0].render()), "[Error] (2:3) Unknown reference <Falta>");
    // The offset is zero-based: <Total> fills 0 to 6, then come a space, '+', the line break and
    // two spaces, so <Falta> starts at 12.
    EXPECT_EQ(msgs[0].offset, 12);
}

// A HostError thrown by a getter turns into a script exception: try/except sees its text in
// E.Message, and without a handler the call returns it as a run error.
TEST(ScriptLayout, GetterFailureIsACatchableScriptError)
{
    RefHost host = sampleHost();
    Compiled c = compile(uR"(
function Safe: String;
begin
  try
    Result := <Broken>;
  except
    on E: Exception do Result := 'caught: ' + E.Message;
  end;
end;
function Unsafe: Variant;
begin
  Result := <Broken>;
end;
)"_qs,
                         {}, host.options());
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    Variant r;
    ASSERT_FALSE(inst.call(*inst.find(u"Safe"), {}, &r));
    EXPECT_EQ(str(r.toString()), "caught: Data set Broken is closed");
    auto err = inst.call(*inst.find(u"Unsafe"), {}, &r);
    ASSERT_TRUE(err);
    EXPECT_EQ(str(err->message), "Data set Broken is closed");
    EXPECT_EQ(err->line, 12);
}

// Binding finds the procedure by name, ignoring case and surrounding spaces, then compares its
// heading with the one the event needs. Parameter count, var passing and procedure versus function
// all matter. The procedure's own name need not match the object or event, which is why
// Pic1OnPreviewClick can serve OnPreviewDblClick.
TEST(ScriptLayout, EventHeadings)
{
    Compiled c = compile(uR"(
procedure Memo1OnBeforePrint(Sender: TObject);
begin
end;
procedure Pic1OnPreviewClick(Sender: TObject; var Modified: Boolean);
begin
  Modified := True;
end;
procedure NoSender;
begin
end;
procedure ModifiedByValue(Sender: TObject; Modified: Boolean);
begin
end;
function AsFunction(Sender: TObject): Integer;
begin
  Result := 0;
end;
)"_qs);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);

    struct Case {
        const char16_t *proc;
        const char16_t *object;
        const char16_t *event;
        const char *error;  // empty: binds
    } cases[] = {
        {u"Memo1OnBeforePrint", u"Memo1", u"OnBeforePrint", ""},
        {u" memo1onbeforeprint ", u"Memo1", u"OnAfterPrint", ""},
        {u"Pic1OnPreviewClick", u"Picture1", u"OnPreviewDblClick", ""},
        {u"Missing", u"Memo1", u"OnBeforePrint", "Script procedure 'Missing' named by Memo1.OnBeforePrint not found"},
        {u"", u"Page1", u"OnManualBuild", "Script procedure '' named by Page1.OnManualBuild not found"},
        {u"Memo1OnBeforePrint", u"Picture1", u"OnPreviewClick",
         "Procedure Memo1OnBeforePrint does not fit the event heading (Sender: TObject; var Modified: Boolean)"},
        {u"Pic1OnPreviewClick", u"Memo1", u"OnAfterData",
         "Procedure Pic1OnPreviewClick does not fit the event heading (Sender: TObject)"},
        {u"NoSender", u"Memo1", u"OnBeforePrint",
         "Procedure NoSender does not fit the event heading (Sender: TObject)"},
        {u"ModifiedByValue", u"Memo1", u"OnPreviewClick",
         "Procedure ModifiedByValue does not fit the event heading (Sender: TObject; var Modified: Boolean)"},
        {u"AsFunction", u"Memo1", u"OnBeforePrint",
         "Procedure AsFunction does not fit the event heading (Sender: TObject)"},
    };
    for (const Case &t : cases) {
        const QString event = QString::fromUtf16(t.event);
        const auto heading = script::layoutEventHeading(event);
        ASSERT_TRUE(heading) << str(event);
        // Stays empty when bindEvent does not throw, which matches the empty error of the cases
        // that bind.
        std::string got;
        try {
            script::bindEvent(inst, QString::fromUtf16(t.proc), QString::fromUtf16(t.object), event, *heading);
        } catch (const script::EventError &e) {
            got = str(e.message);
        }
        EXPECT_EQ(got, t.error) << str(QString::fromUtf16(t.proc)) << " " << str(event);
    }
    // An event outside the layout set has no heading at all, and event names are matched without
    // regard to case.
    EXPECT_FALSE(script::layoutEventHeading(u"OnClick"));
    EXPECT_EQ(script::layoutEventHeading(u"onpreviewdblclick"), script::EventHeading::SenderModified);

    // a bound handler runs and hands Modified back
    const script::ProcRef proc = script::bindEvent(inst, u"Pic1OnPreviewClick", u"Picture1", u"OnPreviewClick",
                                                   script::EventHeading::SenderModified);
    // The call writes var parameters back into this vector, so it has to be a named variable that
    // can be inspected afterwards. Modified goes in as False and comes out as True.
    std::vector<Variant> args{Variant::nil(), Variant(false)};
    ASSERT_FALSE(inst.call(proc, args));
    EXPECT_EQ(str(args[1].debugText()), "Boolean(True)");
}

// Because o is a Variant, Next is looked up only at run time, yet its var and out arguments must
// still reach the caller's variables and array elements.
TEST(ScriptLayout, VarArgumentsOfLateBoundMethodsAreWrittenBack)
{
    struct Counter {
        int calls = 0;
    } counter;
    auto lib = std::make_shared<script::Library>();
    script::HostClass &cls = lib->addClass(u"TCounter");
    cls.method(u"procedure Next(var N: Integer; out Text: String; Step: Integer = 1)",
               [](CallContext &, void *self, std::span<Variant> a) {
                   ++static_cast<Counter *>(self)->calls;
                   // N is updated before the text is built, so Text shows the new value. When the
                   // script leaves Step out, a[2] holds the default 1.
                   a[0] = Variant(a[0].intValue() + a[2].intValue());
                   a[1] = Variant(u"n="_qs + a[0].toString());
                   return Variant();
               });
    lib->addGlobal(u"Counter", u"TCounter");
    lib->freeze();
    Compiled c = compile(uR"(
function Run: String;
var o: Variant; n: Integer; s: String; arr: array of Variant;
begin
  o := Counter;
  n := 5;
  o.Next(n, s);
  o.Next(n, s, 10);
  SetLength(arr, 2);
  arr[1] := 100;
  o.Next(arr[1], arr[0]);
  Result := IntToStr(n) + ' ' + s + ' ' + VarToStr(arr[1]) + ' ' + VarToStr(arr[0]);
end;
function Literal: String;
var o: Variant; s: String;
begin
  o := Counter;
  o.Next(3, s);
end;
)"_qs,
                         {script::Library::standard(), lib});
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    inst.bindGlobal(u"Counter", script::objectRef(cls, &counter));
    Variant r;
    ASSERT_FALSE(inst.call(*inst.find(u"Run"), {}, &r));
    // n goes 5 + 1 = 6, then 6 + 10 = 16 with s following as n=16; arr[1] goes 100 + 1 = 101 and
    // arr[0] receives n=101.
    EXPECT_EQ(str(r.toString()), "16 n=16 101 n=101");
    // a constant cannot take a var argument: refused before the host sees the call
    auto err = inst.call(*inst.find(u"Literal"), {}, &r);
    ASSERT_TRUE(err);
    EXPECT_EQ(str(err->message), "Argument 1 of 'Next' must be a variable");
    // Still the three calls made by Run, so the refused call never reached the lambda.
    EXPECT_EQ(counter.calls, 3);
}

// The limit counts from setSharedTimeLimit, not from the start of each call. Tick is short, yet it
// fails because the 5 ms sleep has already used up the 1 ms.
TEST(ScriptLayout, SharedClockSpansCallsOfOnePreparation)
{
    Compiled c = compile(u"procedure Tick;\nvar i: Integer;\nbegin\n  for i := 1 to 10 do ;\nend;"_qs);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    auto tick = *inst.find(u"Tick");
    inst.setSharedTimeLimit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the preparation's time is used up
    auto err = inst.call(tick, {});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind, RunError::TimeLimit);
    EXPECT_EQ(str(err->message), "Script stopped: time limit 1 ms exceeded");
    // Zero lifts the limit, and the instance that was stopped can run again.
    inst.setSharedTimeLimit(0);
    EXPECT_FALSE(inst.call(tick, {}));
}
