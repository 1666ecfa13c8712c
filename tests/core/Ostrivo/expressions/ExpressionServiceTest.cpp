// The expression service: both engines per field, field values bound as values, EvalF
// wrapping, the error callback and the host handler.

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <utility>

#include "core/Ostrivo/expressions/UBIExpressionService.h"
#include "platform/script/Script.h"

// Lets assertions print QStrings and take them in their messages.
inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << s.toStdString();
}

namespace {

using namespace ostrivo;
using platform::rtl::Variant;

const char *engineName(TBIExprEngineType e)
{
    return e == eeEvaluator ? "evaluator" : "script";
}

// Keeps the order of the list, and with it the index of each field; CompiledPerFieldList relies on
// this to build the same row in two orders.
TBIExprFieldsValues row(std::initializer_list<std::pair<const char *, Variant>> values)
{
    TBIExprFieldsValues fv;
    for (const auto &[name, value] : values)
        fv.AddFieldValue(QString::fromUtf8(name), value);
    return fv;
}

// One call of OnEvalError. The members stand in the order of the callback's arguments because the
// braces in Recorder fill them by position.
struct Message
{
    QString msg;
    int position;
    QString expr;
};

// A service whose error callback records every message.
struct Recorder
{
    // The callback captures this, so it writes to the Recorder built here; a copy of the object
    // would still report to the first one.
    explicit Recorder(ICodigoExprHandler *handler = nullptr) : service(handler)
    {
        service.OnEvalError = [this](const QString &m, int p, const QString &e) {
            messages.append({m, p, e});
        };
    }
    // Clears the list first, so messages holds what the latest call reported and nothing older.
    QString eval(const QString &text, const TBIExprFieldsValues *fv, TBIExprEngineType engine)
    {
        messages.clear();
        return service.EvaluateExpr(text, fv, engine).debugText();
    }
    QString joined() const
    {
        QStringList all;
        for (const Message &m : messages)
            all << m.msg;
        return all.join(u" | ");
    }
    TBIExpressionSERVICE service;
    QList<Message> messages;
};

// The wrapper adds only what the text lacks. A bare expression gets a block and an assignment, a
// text that mentions Result gets a block, one with its own begin gets just the function head, and
// one that declares EvalF stays as it is.
TEST(ExpressionService, EvalFWrapping)
{
    const QString head = QStringLiteral("function EvalF(): Variant; \r\n");
    const struct
    {
        const char *text;
        QStringList fields;
        QString expected;
    } cases[] = {
        {"QTD * 2", {}, head + "begin \r\n  Result:= QTD * 2;\r\nend; "},
        {"%QTD% * 2", {"QTD"}, head + "begin \r\n  Result:= %QTD% * 2;\r\nend; "},
        {"result := 5;", {}, head + "begin \r\nresult := 5;end; "},
        {"Begin Result := 1; End;", {}, head + "Begin Result := 1; End;"},
        {"var X: Integer; begin X := 1; Result := X; end;",
         {},
         head + "var X: Integer; begin X := 1; Result := X; end;"},
        {"function evalf: Variant; begin Result := 1; end;",
         {},
         "function evalf: Variant; begin Result := 1; end;"},
        // A field's name is not the author's word: it neither supplies Result nor a block.
        {"%RESULTADO% * 2", {"RESULTADO"}, head + "begin \r\n  Result:= %RESULTADO% * 2;\r\nend; "},
        {"%begin_date% + 1",
         {"BEGIN_DATE"},
         head + "begin \r\n  Result:= %begin_date% + 1;\r\nend; "},
        {"%EVALFLAG%", {"EVALFLAG"}, head + "begin \r\n  Result:= %EVALFLAG%;\r\nend; "},
        // An unknown placeholder is the author's text and counts.
        {"%RESULT%", {}, head + "begin \r\n%RESULT%end; "},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TBIExpressionSERVICE::WrapEvalF(QString::fromUtf8(c.text), c.fields), c.expected)
            << c.text;
    }
}

// Both engines on the same text: the engine must not change what a calculated field shows.
TEST(ExpressionService, ValuesInBothEngines)
{
    // The expected text fixes the type too: "3,5" is read as 3.5 and gives Double(7), while Null
    // counts as the integer 0 and gives Integer(0). RoundTo sends halves to the even digit, so 2.5
    // becomes 2 and 3.5 becomes 4. The discount row is 10 * 2.5 * (1 - 0.2) = 20. Division by zero
    // gives Null in both engines.
    const struct
    {
        const char *text;
        TBIExprFieldsValues fields;
        const char *expected;
    } cases[] = {
        {"%QTD% * 2", row({{"QTD", Variant(u"3,5")}}), "Double(7)"},
        {"%QTD% * 2", row({{"QTD", Variant(3.5)}}), "Double(7)"},
        {"%qtd% * 2", row({{"QTD", Variant(4)}}), "Integer(8)"},
        {"%QTD% * 2", row({{"QTD", Variant::null()}}), "Integer(0)"},
        {"%QTD% * 2", row({{"QTD", Variant()}}), "Integer(0)"},
        {"%QTD% + 1", row({{"QTD", Variant(QString())}}), "Integer(1)"},
        {"1 + 2 * 3", {}, "Integer(7)"},
        {"%QTD% * %PRECO% * (1 - %DESC% / 100)",
         row({{"QTD", Variant(10)}, {"PRECO", Variant(2.5)}, {"DESC", Variant(20)}}), "Double(20)"},
        {"RoundTo(2.5, 0)", {}, "Double(2)"},
        {"RoundTo(3.5, 0)", {}, "Double(4)"},
        {"RoundTo(2.25, -1)", {}, "Double(2.2000000000000002)"},
        {"RoundTo(%V%, -2)", row({{"V", Variant(u"1,015")}}), "Double(1.01)"},
        {"'%NOME%' + '!'", row({{"NOME", Variant(u"Ana")}}), "String('Ana!')"},
        {"'Sr. %NOME%'", row({{"NOME", Variant(u"Ana")}}), "String('Sr. Ana')"},
        {"'%QTD%'", row({{"QTD", Variant::null()}}), "String('0')"},
        {"%A% > %B%", row({{"A", Variant(15)}, {"B", Variant(u"10")}}), "Boolean(True)"},
        {"'%A%' = 'x'", row({{"A", Variant(u"x")}}), "Boolean(True)"},
        // Group summaries: the same expressions over the group's totals.
        {"%TOTAL% / %QTD%", row({{"TOTAL", Variant(100)}, {"QTD", Variant(8)}}), "Double(12.5)"},
        {"%TOTAL% / %QTD%", row({{"TOTAL", Variant(100)}, {"QTD", Variant(0)}}), "Null"},
    };
    for (TBIExprEngineType engine : {eeEvaluator, eePascalScript}) {
        // One service runs the whole table, so "%QTD% * 2" meets text, Double, Null and unassigned
        // values in turn. Nothing kept from one row, its type included, may show in the next.
        TBIExpressionSERVICE service;
        for (const auto &c : cases) {
            const Variant r = service.EvaluateExpr(QString::fromUtf8(c.text), &c.fields, engine);
            EXPECT_EQ(r.debugText(), QString::fromUtf8(c.expected))
                << engineName(engine) << ": " << c.text;
        }
    }
}

// Values that look like code stay values: nothing a row holds can change the program.
TEST(ExpressionService, FieldValuesNeverBecomeSource)
{
    // debugText does not double inner quotes, so String('x' + 'y') is a single text with two
    // quotes inside, not a sum of two. Pasted into the source, "2 * 100" would turn the fourth row
    // into 400; as a value it is no number and the answer is Null.
    const struct
    {
        const char *text;
        Variant value;
        const char *expected;
    } cases[] = {
        {"'%A%'", Variant(u"x' + 'y"), "String('x' + 'y')"},
        {"'%A%'", Variant(u"O'Brien"), "String('O'Brien')"},
        {"'%A%' + '!'", Variant(u"%A%"), "String('%A%!')"},
        // Arithmetic in a value is text that is no number, not a sum.
        {"%A% * 2", Variant(u"2 * 100"), "Null"},
        {"%A% + 0", Variant(u"1) + (999"), "Null"},
        {"'%A%'", Variant(u"EvalF; end; begin Result := 1; end;"),
         "String('EvalF; end; begin Result := 1; end;')"},
    };
    for (TBIExprEngineType engine : {eeEvaluator, eePascalScript}) {
        Recorder rec;
        for (const auto &c : cases) {
            const TBIExprFieldsValues fv = row({{"A", c.value}});
            EXPECT_EQ(rec.eval(QString::fromUtf8(c.text), &fv, engine),
                      QString::fromUtf8(c.expected))
                << engineName(engine) << ": " << c.text;
        }
    }
    // The script is compiled once for the field list; the value never reaches its source.
    Recorder rec;
    // The value holds the very words the wrapper looks for. If it took part in the wrapping, this
    // text would be treated as a block of its own and return 99.
    const TBIExprFieldsValues fv = row({{"A", Variant(u"begin Result := 99; end;")}});
    EXPECT_EQ(rec.eval(u"'%A%'"_qs, &fv, eePascalScript), "String('begin Result := 99; end;')");
}

// A field inside a script text literal is the field's text; comments, escapes and joined
// character codes around it keep their meaning.
TEST(ExpressionService, FieldTextInScriptLiterals)
{
    // The rows place a field next to character codes, doubled quotes, another field, a lone
    // percent sign and comments. A quote inside a comment must not open a literal, or the field
    // after "{ don't }" would be taken for code.
    const struct
    {
        const char *text;
        // Null marks the one row whose answer is the Integer 1 instead of a text.
        const char16_t *expected;
    } cases[] = {
        {"'%A%'#13#10 + 'x'", u"a\r\nx"},
        {"#62'%A%'#60", u">a<"},
        {"'it''s %A%'", u"it's a"},
        {"'%a%%B%'", u"a3.5"},
        {"'50% of %A%'", u"50% of a"},
        {"'%X%'", u"%X%"}, // not a field: plain text
        {"{ don't } '%A%' + (* '%A%' *) '!'", u"a!"},
        {"'%A%' + // it's\r\n '!'", u"a!"},
        {"Length('%N%')", nullptr}, // Null reads as "0": one character
    };
    // B is a Double and appears in the joined text as "3.5", with a decimal point.
    const TBIExprFieldsValues fv
        = row({{"A", Variant(u"a")}, {"B", Variant(3.5)}, {"N", Variant::null()}});
    Recorder rec;
    for (const auto &c : cases) {
        const Variant r = rec.service.EvaluateExpr(QString::fromUtf8(c.text), &fv, eePascalScript);
        const Variant expected = c.expected ? Variant(c.expected) : Variant(1);
        EXPECT_EQ(r.debugText(), expected.debugText()) << c.text << " " << rec.joined();
    }
}

// Each faulty text gives Null and exactly one message. The message may show the row's values in
// place of the placeholders, but the callback's third argument stays the text as it was passed in.
TEST(ExpressionService, EvaluatorErrorCallback)
{
    const struct
    {
        const char *text;
        TBIExprFieldsValues fields;
        const char *message;
        // -2 marks a row whose position is not compared. The 0 of the unknown field is where %X%
        // begins.
        int position;
    } cases[] = {
        {"RoundTo(2.5)",
         {},
         "Error: Missing parameter in function RoundTo\r\nExpresión: RoundTo(2.5)",
         -2},
        {"RoundTo(1, 21)",
         {},
         "Error: Range check error in RoundTo: ADigit must lie in -20..20 (got 21)\r\n"
         "Expresión: RoundTo(1, 21)",
         -2},
        {"%X% + 1", row({{"A", Variant(1)}}), "Error: Unknown field %X%\r\nExpresión: %X% + 1", 0},
        // A fault while evaluating shows the text as the row made it.
        {"%A% / %B%", row({{"A", Variant(1)}, {"B", Variant(0)}}),
         "Error: Division by zero\r\nExpresión: 1 / 0", 4},
        {"%A% * 2", row({{"A", Variant(u"abc")}}),
         "Error: Cannot convert 'abc' to a number\r\nExpresión: 'abc' * 2", -2},
    };
    for (const auto &c : cases) {
        Recorder rec;
        EXPECT_EQ(rec.eval(QString::fromUtf8(c.text), &c.fields, eeEvaluator), "Null") << c.text;
        // Must be an ASSERT: the lines below index the first message, which an empty list does not
        // have.
        ASSERT_EQ(rec.messages.size(), 1) << c.text;
        EXPECT_EQ(rec.messages[0].msg, QString::fromUtf8(c.message));
        if (c.position != -2) {
            EXPECT_EQ(rec.messages[0].position, c.position) << c.text;
        }
        EXPECT_EQ(rec.messages[0].expr, QString::fromUtf8(c.text));
    }
    // Without a callback the fault is silent and the answer still Null.
    TBIExpressionSERVICE quiet;
    EXPECT_TRUE(quiet.EvaluateExpr(u"1 +"_qs, nullptr, eeEvaluator).isNull());
}

// A text that does not compile gives two messages: the compiler's reason with its place, then a
// summary with position -1. A hint gives one message and does not stop the evaluation.
TEST(ExpressionService, ScriptCompileErrorsAndHints)
{
    Recorder rec;
    EXPECT_EQ(rec.eval(u"1 + "_qs, nullptr, eePascalScript), "Null");
    ASSERT_EQ(rec.messages.size(), 2) << rec.joined();
    // The script engine reports against the wrapped source, not the text passed in, so the test
    // wraps the text again to know what positions and expr refer to.
    const QString source = TBIExpressionSERVICE::WrapEvalF(u"1 + "_qs, {});
    EXPECT_TRUE(rec.messages[0].msg.startsWith(u"Compilador: [Error] (3:")) << rec.joined();
    // The wrapped line ends in "1 + ;". Two characters past the plus sign is the semicolon, the
    // place where the compiler finds no operand.
    EXPECT_EQ(rec.messages[0].position, source.indexOf(u"+ ;") + 2);
    EXPECT_EQ(rec.messages[0].expr, source);
    EXPECT_EQ(rec.messages[1].msg, "Error en la compilación");
    EXPECT_EQ(rec.messages[1].position, -1);
    // Asked again, the reason comes again (the editor tests a text more than once).
    EXPECT_EQ(rec.eval(u"1 + "_qs, nullptr, eePascalScript), "Null");
    // eval emptied the list before this call, so 2 means that both messages came again.
    EXPECT_EQ(rec.messages.size(), 2);

    // A hint still gives the value; it is told once, not for every row.
    const QString withHint = u"var X: Integer; begin Result := 1; end;"_qs;
    // X is declared but never used, which is what the hint is about.
    EXPECT_EQ(rec.eval(withHint, nullptr, eePascalScript), "Integer(1)");
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages[0].msg.startsWith(u"Compilador: [Hint]")) << rec.joined();
    EXPECT_TRUE(rec.messages[0].msg.contains(u"'X'")) << rec.joined();
    EXPECT_EQ(rec.messages[0].position, -1);
    EXPECT_EQ(rec.eval(withHint, nullptr, eePascalScript), "Integer(1)");
    EXPECT_TRUE(rec.messages.isEmpty());
}

// One Recorder serves every step, so each also shows that the service still works after the fault
// before it.
TEST(ExpressionService, ScriptRunTimeErrors)
{
    Recorder rec;
    const TBIExprFieldsValues fv = row({{"Q", Variant(0)}});
    EXPECT_EQ(rec.eval(u"10 div %Q%"_qs, &fv, eePascalScript), "Null");
    ASSERT_EQ(rec.messages.size(), 1) << rec.joined();
    // Q is passed as a field name so that this source matches the one the service built from the
    // row.
    const QString source = TBIExpressionSERVICE::WrapEvalF(u"10 div %Q%"_qs, {u"Q"_qs});
    EXPECT_TRUE(rec.messages[0].msg.startsWith(u"Division by zero at EvalF.3:")) << rec.joined();
    // The position only has to lie between the start of the assignment line and the end of the
    // source; the exact column is left open.
    EXPECT_GE(rec.messages[0].position, source.indexOf(u"  Result:="));
    EXPECT_LT(rec.messages[0].position, source.size());

    // The row budget stops a loop; the next row works again.
    EXPECT_EQ(rec.eval(u"begin while True do ; end;"_qs, nullptr, eePascalScript), "Null");
    // Guards the call to last() below, which needs a list that is not empty.
    ASSERT_FALSE(rec.messages.isEmpty());
    EXPECT_TRUE(rec.messages.last().msg.startsWith(u"Script stopped:")) << rec.joined();

    // Globals start over for each row.
    const QString counter
        = u"var N: Integer; function EvalF(): Variant; begin N := N + 1; Result := N; end;"_qs;
    // N starts at 0 on both calls. Were it kept between them, the second answer would be 2.
    EXPECT_EQ(rec.eval(counter, nullptr, eePascalScript), "Integer(1)");
    EXPECT_EQ(rec.eval(counter, nullptr, eePascalScript), "Integer(1)");

    // This text compiles but declares only EvalFx. The single message therefore tells of the
    // absent entry function, unlike the pair that a compile error gives.
    EXPECT_EQ(rec.eval(u"function EvalFx(): Variant; begin Result := 1; end;"_qs, nullptr,
                       eePascalScript),
              "Null");
    EXPECT_EQ(rec.joined(), "Function EvalF not found");
}

// One text over rows whose field lists differ in order: each list gets its own slots.
TEST(ExpressionService, CompiledPerFieldList)
{
    for (TBIExprEngineType engine : {eeEvaluator, eePascalScript}) {
        TBIExpressionSERVICE service;
        const QString text = u"%A% - %B%"_qs;
        // In ab field A has index 0, in ba index 1. Reusing the slots of ab for ba would compute 3
        // - 10 = -7 instead of 7. ab2 has the order of ab but new values, and its -4 shows that
        // values are read again for each row.
        const TBIExprFieldsValues ab = row({{"A", Variant(10)}, {"B", Variant(3)}});
        const TBIExprFieldsValues ba = row({{"B", Variant(3)}, {"A", Variant(10)}});
        const TBIExprFieldsValues ab2 = row({{"A", Variant(1)}, {"B", Variant(5)}});
        EXPECT_EQ(service.EvaluateExpr(text, &ab, engine).debugText(), "Integer(7)");
        EXPECT_EQ(service.EvaluateExpr(text, &ba, engine).debugText(), "Integer(7)");
        EXPECT_EQ(service.EvaluateExpr(text, &ab2, engine).debugText(), "Integer(-4)");
    }
}

// The engine is stored beside each expression and has to travel with it, since the two languages
// differ: the same choice is an if statement in one and a call of IIF in the other. With QTD = 3
// both take the branch for more than 2.
TEST(ExpressionService, CalculatedAndGroupFieldsChooseTheirEngine)
{
    TBICamposExpressoes exprs;
    exprs.CalcFieldEngine = eePascalScript;
    exprs.CalcFieldExpression = u"if %QTD% > 2 then Result := 'muitos' else Result := 'poucos';"_qs;
    exprs.GroupEngine = eeEvaluator;
    exprs.GroupExpression = u"IIF(%QTD% > 2, 'muitos', 'poucos')"_qs;
    TBIExpressionSERVICE service;
    const TBIExprFieldsValues fv = row({{"QTD", Variant(3)}});
    EXPECT_EQ(
        service.EvaluateExpr(exprs.CalcFieldExpression, &fv, exprs.CalcFieldEngine).debugText(),
        "String('muitos')");
    EXPECT_EQ(service.EvaluateExpr(exprs.GroupExpression, &fv, exprs.GroupEngine).debugText(),
              "String('muitos')");
    // The evaluator has no 'if' statement; the same text fails there instead of guessing.
    EXPECT_TRUE(service.EvaluateExpr(exprs.CalcFieldExpression, &fv, eeEvaluator).isNull());
}

// Looks for two names and not the whole list, so a new evaluator function does not break the test.
// For the script engine the list is empty.
TEST(ExpressionService, ListaMetodosPublicos)
{
    TBIExpressionSERVICE service;
    const QStringList names = service.ListaMetodosPublicos(eeEvaluator);
    EXPECT_TRUE(names.contains(u"RoundTo"_qs)) << names.join(u", ").toStdString();
    EXPECT_TRUE(names.contains(u"IIF"_qs));
    EXPECT_TRUE(service.ListaMetodosPublicos(eePascalScript).isEmpty());
}

// A host that offers a variable f of class TFiltros with GetVariavel, as the filter parser does.
class FakeHandler : public ICodigoExprHandler
{
public:
    // Builds the library once, before any service asks for it. Classes and globals are added first
    // and freeze comes last; from then on it is shared as const.
    FakeHandler()
    {
        auto lib = std::make_shared<script::Library>();
        lib->addClass(u"TFiltros")
            .method(u"function GetVariavel(ANome: String): Variant",
                    [](script::CallContext &ctx, void *self, std::span<Variant> args) -> Variant {
                        // ctx.host is the pointer given to setHostData and self the one given to
                        // objectRef. Both are this handler, so they must be equal. A void pointer
                        // carries no type, so the cast has to name the type that was stored.
                        auto *h = static_cast<FakeHandler *>(ctx.host);
                        EXPECT_EQ(self, h);
                        return args[0].toString() == u"TAXA" ? Variant(1.5) : Variant::null();
                    });
        lib->addGlobal(u"f", u"TFiltros");
        lib->freeze();
        library = lib;
    }
    void RegisterMethods(TBIScriptLibraries &) override { calls << "RegisterMethods"; }
    // Runs for an instance of the compiled script and ties the name f to this object. The class
    // must come from the library that declared f. The script keeps a plain pointer, so the handler
    // has to outlive the service.
    void RegisterInstances(script::Instance &s) override
    {
        calls << "RegisterInstances";
        s.bindGlobal(u"f", script::objectRef(*library->findClass(u"TFiltros"), this));
    }
    // Hands over the library the script is compiled with. This is how the compiler learns the name
    // f.
    void RegisterCompImport(TBIScriptLibraries &libs) override
    {
        calls << "RegisterCompImport";
        libs.push_back(library);
    }
    // Stores the handler as host data, which GetVariavel reads back through ctx.host on each call.
    void RegisterExecImport(script::Instance &s) override
    {
        calls << "RegisterExecImport";
        s.setHostData(this);
    }
    std::shared_ptr<const script::Library> library;
    // Names of the hooks in the order they ran, so the test can check both the order and that none
    // runs again.
    QStringList calls;
};

TEST(ExpressionService, HandlerReachesTheHostObjects)
{
    // Declared before the Recorder and so destroyed after it, as the service and its script hold
    // pointers to the handler.
    FakeHandler handler;
    Recorder rec(&handler);
    const TBIExprFieldsValues fv = row({{"QTD", Variant(4)}});
    // TAXA answers 1.5, and 1.5 * 4 = 6.
    EXPECT_EQ(rec.eval(u"f.GetVariavel('TAXA') * %QTD%"_qs, &fv, eePascalScript), "Double(6)")
        << rec.joined();
    // The library is needed to compile, and the exec import and the instances only once there is a
    // script to run, so the compile hook comes first.
    EXPECT_EQ(handler.calls,
              QStringList({"RegisterCompImport", "RegisterMethods", "RegisterExecImport",
                           "RegisterInstances"}));
    // Compiled once: further rows bind no more.
    EXPECT_EQ(rec.eval(u"f.GetVariavel('TAXA') * %QTD%"_qs, &fv, eePascalScript), "Double(6)");
    EXPECT_EQ(handler.calls.size(), 4);

    // Without a handler f is unknown.
    Recorder plain;
    EXPECT_EQ(plain.eval(u"f.GetVariavel('TAXA') * %QTD%"_qs, &fv, eePascalScript), "Null");
    EXPECT_TRUE(plain.joined().contains(u"Undeclared identifier 'f'")) << plain.joined();
}

// A row of three columns with a calculated one in the middle, so that skipping it must shift the
// index of the column after it. Valid indexes are 0 to 2.
class FakeRow : public IBIExprDataSetRow
{
public:
    int FieldCount() const override { return 3; }
    QString FieldName(int i) const override { return QStringList {"COD", "TOTAL", "NOME"}[i]; }
    bool IsCalculated(int i) const override { return i == 1; }
    // The calculated column has a value as well. If TOTAL is left out, that is due to IsCalculated
    // and not to an absent value.
    Variant FieldValue(int i) const override
    {
        return i == 0 ? Variant(7) : i == 1 ? Variant(99) : Variant(u"Ana");
    }
};

TEST(ExprFieldsValues, LoadFromDataSetSkipsCalculatedFields)
{
    TBIExprFieldsValues fv;
    // The row is a temporary that ends with this statement, so the checks below read what fv holds
    // by itself.
    fv.LoadFromDataSet(FakeRow());
    EXPECT_EQ(fv.FieldNames(), QStringList({"COD", "NOME"}));
    // NOME is column 2 of the row but item 1 here, because the skipped column leaves no gap.
    // Lookup ignores case and gives -1 for a name that was not loaded.
    EXPECT_EQ(fv.Item(1).Value.debugText(), "String('Ana')");
    EXPECT_EQ(fv.IndexOf(u"nome"_qs), 1);
    EXPECT_EQ(fv.IndexOf(u"TOTAL"_qs), -1);
}

} // namespace
