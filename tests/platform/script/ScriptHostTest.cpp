// Host registration: classes, properties, methods, globals, callbacks, events and expressions.

#include "ScriptTestHelpers.h"

#include <map>

using namespace scripttest;
using script::CallContext;
using script::RunError;

namespace {

// A small stand-in for the filter objects a report host registers.
struct Filtro {
    QString nome;
    Variant valor;
    bool enabled = true;
    // No property is registered for this field, so a script that names Visible gets an undeclared
    // identifier error even though the C++ object has it.
    bool visible = true;
    QString mascara;
};

// Serves two roles: it is the object behind the script global f, and it is the host data that
// callbacks reach through CallContext. Keys in items must be upper case, because get upper-cases
// the name before it searches.
struct Filtros {
    std::map<QString, Filtro> items;
    // Number of complete name and value pairs in the last SetValues call; an odd element at the
    // end is not counted.
    int pairsSet = 0;
    QStringList log;
    // Returns a pointer into the map, or null for an unknown name. Entries of a std::map keep
    // their address when others are added, so a reference handed to a script stays valid until its
    // own entry is erased.
    Filtro *get(const QString &name)
    {
        auto it = items.find(name.toUpper());
        return it == items.end() ? nullptr : &it->second;
    }
};

// Registers the library once and hands out programs and instances that use it. Instances keep the
// address of host, so the fixture must outlive every instance it creates.
struct HostFixture {
    std::shared_ptr<script::Library> lib = std::make_shared<script::Library>();
    // Both class pointers refer to objects reached through lib and are not owned here. Tests need
    // them to build object references of the right script class.
    script::HostClass *filtro = nullptr;
    script::HostClass *filtros = nullptr;
    Filtros host;

    // Registration has an order: TFiltro comes before TFiltros, whose GetFiltro returns it, and
    // the global f comes after its class TFiltros.
    HostFixture()
    {
        // operator[] creates the entry, so the key and the nome must both be given; scripts look
        // up by key but read Nome from the field.
        host.items[u"A"_qs].nome = u"A"_qs;
        host.items[u"B"_qs].nome = u"B"_qs;
        // The pointer is kept while TFiltros is added below, so the reference from addClass has to
        // stay valid when further classes are registered.
        filtro = &lib->addClass(u"TFiltro");
        filtro->property(
                  u"property Valor: Variant",
                  [](CallContext &, void *self) { return static_cast<Filtro *>(self)->valor; },
                  [](CallContext &, void *self, const Variant &v) { static_cast<Filtro *>(self)->valor = v; })
            .property(
                u"property Enabled: Boolean",
                [](CallContext &, void *self) { return Variant(static_cast<Filtro *>(self)->enabled); },
                [](CallContext &, void *self, const Variant &v) { static_cast<Filtro *>(self)->enabled = v.boolValue(); })
            .property(u"property Nome: String",
                      [](CallContext &, void *self) { return Variant(static_cast<Filtro *>(self)->nome); })
            .method(u"function IsNull(): boolean",
                    [](CallContext &, void *self, std::span<Variant>) {
                        return Variant(static_cast<Filtro *>(self)->valor.isNull());
                    })
            .method(u"procedure SetMascara(AValue: String)", [](CallContext &, void *self, std::span<Variant> a) {
                static_cast<Filtro *>(self)->mascara = a[0].stringValue();
                return Variant();
            });
        filtros = &lib->addClass(u"TFiltros");
        // A local copy lets the callback capture the class pointer by value. Capturing the member
        // would capture this and tie the library's callback to the fixture's address.
        script::HostClass *f = filtro;
        filtros
            ->method(u"function GetFiltro(ANome: String): TFiltro",
                     [f](CallContext &c, void *, std::span<Variant> a) {
                         // The self pointer is ignored in favour of the host data, so setHostData
                         // must have run before a script calls this method.
                         auto *h = static_cast<Filtros *>(c.host);
                         // An unknown name gives a null pointer, which the script sees as nil:
                         // GetFiltro('ZZ') = nil is True, while reading a member of it is a
                         // run-time error.
                         return script::objectRef(*f, h->get(a[0].stringValue()));
                     })
            .method(u"procedure SetValues(ACombobox: TFiltro; AValues: Array of variant)",
                    [](CallContext &c, void *, std::span<Variant> a) {
                        auto *h = static_cast<Filtros *>(c.host);
                        // Integer division drops an unpaired last element: the five values 'A', 1,
                        // 'B', 2, 'C' give 2.
                        h->pairsSet = int(a[1].arrayLength() / 2);
                        return Variant();
                    })
            .method(u"function GetVariavel(ANome: String): Variant",
                    [](CallContext &, void *, std::span<Variant> a) {
                        // The two special names separate two kinds of failure. A HostError turns
                        // into a script exception that except can catch, while any other C++
                        // exception leaves Instance::call as it is.
                        if (a[0].stringValue() == u"FAIL"_qs)
                            throw script::HostError(u"Variable FAIL does not exist"_qs);
                        if (a[0].stringValue() == u"ABORT"_qs)
                            throw std::logic_error("silent abort");
                        return Variant(a[0].stringValue() + u'!');
                    });
        // Only the name and class are declared here; the object itself is bound for each instance,
        // so one library can serve several hosts.
        lib->addGlobal(u"f", u"TFiltros");
        // A free routine gets no self, so the message reaches the log through the host data.
        lib->addFunction(u"procedure ShowMessage(msg: String)", [](CallContext &c, std::span<Variant> a) {
            static_cast<Filtros *>(c.host)->log << a[0].stringValue();
            return Variant();
        });
        // The callback reads a[1] without checking the size, which relies on the declared default
        // being filled in before the call. Twice(5) therefore gives 5 * 2 + 1 = 11, and Twice(1,
        // 0) gives 2.
        lib->addFunction(u"function Twice(X: Integer; Y: Integer = 1): Integer",
                         [](CallContext &, std::span<Variant> a) { return Variant(a[0].intValue() * 2 + a[1].intValue()); });
        lib->addConstant(u"Versao", Variant(3));
        // Comes after the last registration and before build passes the library to the compiler.
        lib->freeze();
    }

    // Compiles against the standard library as well as the fixture's own, so scripts can mix
    // VarToStr and IntToStr with the host classes.
    Compiled build(const QString &src, const script::Options &opts = {})
    {
        return compile(src, {script::Library::standard(), lib}, opts);
    }

    // Prepares an instance so that both routes to the host object work: the host data used inside
    // callbacks and the global f used in script text. The global was declared as f and is bound as
    // F, since names ignore case.
    std::unique_ptr<script::Instance> instance(const Compiled &c)
    {
        auto inst = std::make_unique<script::Instance>(c.program);
        inst->setHostData(&host);
        inst->bindGlobal(u"F", script::objectRef(*filtros, &host));
        return inst;
    }
};

}  // namespace

// Follows an event from the host into a script and back: object arguments, nested method calls,
// open arrays, and var parameters that the host reads afterwards.
TEST(ScriptHost, FilterEventsReachHostObjects)
{
    HostFixture fx;
    Compiled c = fx.build(uR"(
procedure AOnChange(AFiltro: TFiltro);
begin
  f.GetFiltro('B').Enabled := False;
  f.SetValues(AFiltro, ['A', 1, 'B', 2, 'C']);
  AFiltro.SetMascara('##');
  ShowMessage('changed ' + AFiltro.Nome + ' ' + VarToStr(AFiltro.Valor));
end;

procedure AOnValidate(AFiltro: TFiltro; var ErrorText: String; var Error: Boolean);
begin
  if AFiltro.IsNull then
  begin
    ErrorText := 'Required ' + AFiltro.Nome;
    Error := True;
  end;
end;
)"_qs);
    ASSERT_TRUE(c.program) << c.all();
    auto inst = fx.instance(c);
    Filtro &a = fx.host.items[u"A"_qs];
    a.valor = Variant(7);
    // The reference points at the map entry itself, so SetMascara in the script changes the same
    // object that a refers to below.
    std::vector<Variant> args{script::objectRef(*fx.filtro, &a)};
    // The surrounding spaces are part of the test: find has to ignore them.
    auto onChange = inst->find(u" AOnChange ");
    ASSERT_TRUE(onChange);
    // call returns the error, if there is one, so a false result means success. This convention
    // holds in all the tests here.
    ASSERT_FALSE(inst->call(*onChange, args));
    EXPECT_FALSE(fx.host.items[u"B"_qs].enabled);
    EXPECT_EQ(fx.host.pairsSet, 2);
    EXPECT_EQ(str(a.mascara), "##");
    EXPECT_EQ(fx.host.log, QStringList{u"changed A 7"_qs});

    // IsNull must now answer True, which takes AOnValidate into the branch that fills both var
    // parameters.
    a.valor = Variant::null();
    // The last two elements are the starting values of ErrorText and Error. They are overwritten
    // in vargs, so the vector must be a named, modifiable one.
    std::vector<Variant> vargs{script::objectRef(*fx.filtro, &a), Variant(QString()), Variant(false)};
    ASSERT_FALSE(inst->call(*inst->find(u"AOnValidate"), vargs));
    EXPECT_EQ(str(vargs[1].toString()), "Required A");
    EXPECT_TRUE(vargs[2].boolValue());
}

// Covers what a script sees when the host returns nothing or throws: nil can be compared, a nil
// member access fails with a position, and a HostError can be caught by its message.
TEST(ScriptHost, NilObjectsAndHostErrors)
{
    HostFixture fx;
    Compiled c = fx.build(uR"(
function Unknown: Boolean;
begin
  Result := f.GetFiltro('ZZ') = nil;
end;
procedure ReadNil;
begin
  ShowMessage(f.GetFiltro('ZZ').Valor);
end;
function Caught: String;
begin
  try
    Result := f.GetVariavel('FAIL');
  except
    on E: Exception do Result := 'caught ' + E.Message;
  end;
end;
function Foreign: String;
begin
  try
    Result := f.GetVariavel('ABORT');
  finally
    ShowMessage('finally');
  end;
end;
)"_qs);
    ASSERT_TRUE(c.program) << c.all();
    auto inst = fx.instance(c);
    Variant r;
    ASSERT_FALSE(inst->call(*inst->find(u"Unknown"), {}, &r));
    EXPECT_TRUE(r.boolValue());
    auto e = inst->call(*inst->find(u"ReadNil"), {});
    ASSERT_TRUE(e);
    EXPECT_EQ(str(e->message), "Object reference is nil (member Valor)");
    EXPECT_EQ(e->line, 8);
    ASSERT_FALSE(inst->call(*inst->find(u"Caught"), {}, &r));
    EXPECT_EQ(str(r.toString()), "caught Variable FAIL does not exist");
    // any other exception passes through unchanged, and the instance stays usable
    EXPECT_THROW(inst->call(*inst->find(u"Foreign"), {}), std::logic_error);
    ASSERT_FALSE(inst->call(*inst->find(u"Unknown"), {}, &r));
}

// Each row breaks one rule of the registered declarations. The position marks the culprit: the
// first surplus argument, the member name, or, when arguments are missing, the routine name.
TEST(ScriptHost, CompileErrorsAgainstHostDeclarations)
{
    HostFixture fx;
    const struct {
        const char16_t *src;
        const char *error;
    } table[] = {
        {u"begin f.GetFiltro('A', 'B'); end.", "[Error] (1:24) Too many arguments for 'GetFiltro'"},
        {u"begin f.GetFiltro('A').Visible := False; end.", "[Error] (1:24) Undeclared identifier 'Visible'"},
        {u"begin f.GetFiltro('A').Nome := 'x'; end.", "[Error] (1:24) Property 'Nome' is read-only"},
        {u"var x: TFiltro; begin x := TFiltro.Create; end.",
         "[Error] (1:28) Not supported: creating objects other than Exception"},
        {u"var s: String; begin s := f.GetFiltro('A'); end.", "[Error] (1:27) Incompatible types: 'String' and 'TFiltro'"},
        {u"var x: TFiltros; begin x := f.GetFiltro('A'); end.",
         "[Error] (1:29) Incompatible types: 'TFiltros' and 'TFiltro'"},
        {u"begin Twice; end.", "[Error] (1:7) Not enough arguments for 'Twice'"},
    };
    for (const auto &t : table) {
        Compiled c = fx.build(QString::fromUtf16(t.src));
        // An accepted source is compared as the text "compiled", so a missing error shows up as a
        // plain mismatch with the source beside it.
        EXPECT_EQ(c.program ? std::string("compiled") : c.firstError(), t.error) << str(QString::fromUtf16(t.src));
    }
}

// Inside with, the bare names Valor and SetMascara belong to filter A. The variable o is a
// Variant, so o.Valor can only be resolved while the script runs.
TEST(ScriptHost, WithLateBindingDefaultsAndConstants)
{
    HostFixture fx;
    Compiled c = fx.build(uR"(
function Run: String;
var o: Variant;
begin
  with f.GetFiltro('A') do
  begin
    Valor := 'w';
    SetMascara('m');
  end;
  o := f.GetFiltro('B');
  o.Valor := 12;
  Result := VarToStr(f.GetFiltro('A').Valor) + IntToStr(o.Valor + Twice(5) + Twice(1, 0) + Versao);
end;
)"_qs);
    ASSERT_TRUE(c.program) << c.all();
    auto inst = fx.instance(c);
    Variant r;
    ASSERT_FALSE(inst->call(*inst->find(u"Run"), {}, &r));
    // Valor of A gives 'w', and the number is 12 + Twice(5) = 11 + Twice(1, 0) = 2 + Versao = 3,
    // which makes 28.
    EXPECT_EQ(str(r.toString()), "w28");
    EXPECT_EQ(str(fx.host.items[u"A"_qs].mascara), "m");
}

// A host routine may call back into the instance that is running it. The nested call draws on the
// limits of the outer one instead of getting a new allowance.
TEST(ScriptHost, ReentryFromAHostCallbackSharesTheBudget)
{
    auto lib = std::make_shared<script::Library>();
    lib->addFunction(u"function CallBack(Name: String; N: Integer): Integer", [](CallContext &c, std::span<Variant> a) {
        // The name must exist in the script, because the result is dereferenced without a test two
        // lines on.
        auto proc = c.instance.find(a[0].stringValue());
        std::vector<Variant> args{a[1]};
        Variant r;
        // A nested failure is passed on as a HostError with the same message. For a step limit
        // this does not make it catchable, as Runaway shows.
        if (auto e = c.instance.call(*proc, args, &r))
            throw script::HostError(e->message);
        return r;
    });
    lib->freeze();
    Compiled c = compile(uR"(
function Square(N: Integer): Integer;
begin
  Result := N * N;
end;
function Spin(N: Integer): Integer;
begin
  while True do ;
end;
function Outer: Integer;
begin
  Result := CallBack('Square', 7) + 1;
end;
function Runaway: Integer;
begin
  try
    Result := CallBack('Spin', 0);
  except
    Result := -1;
  end;
end;
)"_qs,
                         {lib});
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    Variant r;
    ASSERT_FALSE(inst.call(*inst.find(u"Outer"), {}, &r));
    // Square(7) returns 49 through the host, and Outer adds 1.
    EXPECT_EQ(r.intValue(), 50);
    // The first number is the step limit, lowered so that Spin reaches it quickly; the third is
    // the call depth.
    inst.setBudget({10'000, 0, 200});
    auto e = inst.call(*inst.find(u"Runaway"), {}, &r);
    ASSERT_TRUE(e);  // the limit ends the outer call too: the except part never runs
    EXPECT_EQ(e->kind, RunError::StepLimit);
    EXPECT_EQ(str(e->message), "Script stopped: step limit 10000 exceeded");
}

// A script routine with the name of a library routine wins, and the compiler gives a hint, not an
// error. Column 10 is the name after the word function.
TEST(ScriptHost, HostRoutineHiddenByScriptDeclaration)
{
    HostFixture fx;
    Compiled c = fx.build(u"function Twice(X: Integer): Integer; begin Result := X; end;"_qs);
    ASSERT_TRUE(c.program);
    EXPECT_EQ(c.all(), "[Hint] (1:10) 'Twice' hides a host routine of the same name");
    EXPECT_TRUE(c.program->declares(u"twice"));
}

// An expression compiled later can use the script's variables and functions as well as host
// routines and objects.
TEST(ScriptHost, ExpressionsInTheInstanceScope)
{
    HostFixture fx;
    Compiled c = fx.build(u"var Base: Integer = 10;\nfunction Half(X: Double): Double; begin Result := X / 2; end;"_qs);
    ASSERT_TRUE(c.program) << c.all();
    auto inst = fx.instance(c);
    QList<script::Diagnostic> msgs;
    // No runMain comes first, so Base must already hold its initial 10. The terms are Half(10) =
    // 5, Twice(1) = 3 and the length of 'A' = 1, together 9.
    auto ref = inst->compileExpression(u"Half(Base) + Twice(1) + Length(f.GetFiltro('A').Nome)", &msgs);
    ASSERT_TRUE(ref) << (msgs.isEmpty() ? std::string() : str(msgs[0].render()));
    Variant r;
    ASSERT_FALSE(inst->evaluate(*ref, &r));
    EXPECT_EQ(r.toDouble(), 9.0);
    // The source is six characters long, so column 7 lies just past its end. Checks read the last
    // message because the same list is used for each attempt.
    EXPECT_FALSE(inst->compileExpression(u"Base +", &msgs));
    EXPECT_EQ(str(msgs.last().render()), "[Error] (1:7) Expression expected but end of file found");
    EXPECT_FALSE(inst->compileExpression(u"Nope(1)", &msgs));
    EXPECT_EQ(str(msgs.last().render()), "[Error] (1:1) Undeclared identifier 'Nope'");
}

// Outside quotes a placeholder acts as a value read from a slot. Lower-case %qtd% matches QTD, and
// QTD_TOTAL is not mistaken for QTD although it begins with it.
TEST(ScriptHost, FieldPlaceholdersAreSlots)
{
    script::Options opts;
    // The position in this list is the slot number, so values given to setSlots must follow the
    // same order.
    opts.placeholders = QStringList{u"QTD"_qs, u"QTD_TOTAL"_qs, u"NOME"_qs};
    Compiled c = compile(u"function EvalF(): Variant; \r\nbegin \r\n  Result:= %qtd% * 2 + %QTD_TOTAL%;\r\nend; "_qs,
                         {}, opts);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    auto evalF = *inst.find(u"EvalF");
    const struct {
        Variant qtd, total;
        const char *expected;
    } rows[] = {
        {Variant(u"3,5"), Variant(1), "Double(8)"},
        {Variant::null(), Variant(QString()), "Integer(0)"},
        {Variant(4), Variant(u"x"), "run: Cannot convert 'x' to a number"},
    };
    for (const auto &row : rows) {
        std::vector<Variant> values{row.qtd, row.total, Variant()};
        // The program is compiled once and reused for each row; only the slots change, and they
        // survive the runMain that follows.
        inst.setSlots(values);
        ASSERT_FALSE(inst.runMain());
        Variant r;
        auto e = inst.call(evalF, {}, &r);
        EXPECT_EQ(e ? "run: " + str(e->message) : str(r.debugText()), row.expected);
    }
    // Outside quotes an unknown field is a compile error, while inside a text literal the same
    // %PRECO% stays as written.
    Compiled bad = compile(u"begin x := %PRECO%; end."_qs, {}, opts);
    EXPECT_EQ(bad.firstError(), "[Error] (1:12) Unknown field %PRECO%");
}

// A field inside quotes is read per row as the field's text; the value never becomes source.
TEST(ScriptHost, FieldPlaceholdersInsideTextLiterals)
{
    // Slot 1 is always 9 in this test, so rows vary only QTD and NOME.
    script::Options opts;
    opts.placeholders = QStringList{u"QTD"_qs, u"QTD_TOTAL"_qs, u"NOME"_qs};
    const struct {
        const char *expr;
        Variant qtd, nome;
        const char *expected;
    } cases[] = {
        {"'Sr. %NOME%'", Variant(), Variant(u"Ana"), "String('Sr. Ana')"},
        {"'%QTD%/%NOME%/%QTD%!'", Variant(3.5), Variant(u"x"), "String('3.5/x/3.5!')"},
        {"'''%NOME%'' it''s'", Variant(), Variant(u"Ana"), "String(''Ana' it's')"},
        {"'%nome%%Qtd%'", Variant(7), Variant(u"a"), "String('a7')"},
        {"'%QTD_TOTAL%|%QTD%'", Variant(1), Variant(), "String('9|1')"},
        // exactly one field: its text form
        {"'%QTD%'", Variant::null(), Variant(), "String('0')"},
        {"'%QTD%'", Variant(QString()), Variant(), "String('0')"},
        {"'%QTD%'", Variant(u"3,5"), Variant(), "String('3,5')"},
        {"'%QTD%'", Variant(true), Variant(), "String('True')"},
        {"'%NOME%'", Variant(), Variant(), "String('0')"},  // slot left unset
        // a value holding quotes, another placeholder or source stays a value
        {"'[%NOME%]'", Variant(), Variant(u"O'Brien %QTD% ' + '"), "String('[O'Brien %QTD% ' + ']')"},
        // an unknown name or a lone % stays text, as does a field written outside the quotes' span
        {"'%PRECO% 100% %%'", Variant(1), Variant(), "String('%PRECO% 100% %%')"},
        {"'%NOME' + '%'", Variant(), Variant(u"x"), "String('%NOME%')"},
        // joined pieces, and the whole as one operand
        {"'<'#13'%NOME%'#$3E", Variant(), Variant(u"a"), "String('<\ra>')"},
        {"Length('%NOME%') * 10 + Ord('%NOME%' = 'Ana')", Variant(), Variant(u"Ana"), "Integer(31)"},
        {"Copy('ab%NOME%', 3, 1)", Variant(), Variant(u"Z"), "String('Z')"},
    };
    // The third slot is left out, not filled with an unassigned value, when a row has no name.
    // This covers a slot list shorter than the placeholder list.
    for (const auto &tc : cases) {
        const QString src = u"function EvalF(): Variant;\r\nbegin\r\n  Result := "_qs
                            + QString::fromUtf8(tc.expr) + u";\r\nend;"_qs;
        Compiled c = compile(src, {}, opts);
        ASSERT_TRUE(c.program) << tc.expr << ": " << c.all();
        script::Instance inst(c.program);
        std::vector<Variant> values{tc.qtd, Variant(9)};
        if (!tc.nome.isUnassigned())
            values.push_back(tc.nome);
        inst.setSlots(values);
        Variant r;
        auto e = inst.call(*inst.find(u"EvalF"), {}, &r);
        EXPECT_EQ(e ? "run: " + str(e->message) : str(r.debugText()), tc.expected) << tc.expr;
    }

    // Without field names nothing inside quotes is a field.
    Compiled plain = compile(u"function EvalF(): Variant; begin Result := '%NOME%'; end;"_qs);
    ASSERT_TRUE(plain.program) << plain.all();
    script::Instance plainInst(plain.program);
    // A slot value is supplied on purpose of the check: without declared names it must not find
    // its way into the text.
    plainInst.setSlots(std::vector<Variant>{Variant(u"x")});
    Variant r;
    ASSERT_FALSE(plainInst.call(*plainInst.find(u"EvalF"), {}, &r));
    EXPECT_EQ(str(r.debugText()), "String('%NOME%')");
}

// A literal that contains a field has no value at compile time, so it is refused wherever a
// constant is needed: const, an initial value and a case label.
TEST(ScriptHost, TextLiteralsWithFieldsAreNotConstantsAndKeepPositions)
{
    script::Options opts;
    opts.placeholders = QStringList{u"NOME"_qs};
    const struct {
        const char *src;
        const char *error;
    } cases[] = {
        {"const S = 'Sr. %NOME%';\nbegin end.", "[Error] (1:11) Constant expression expected"},
        {"var S: String = '%NOME%';\nbegin end.", "[Error] (1:17) Constant expression expected"},
        {"var S: String;\nbegin\n  case S of '%NOME%': ; end;\nend.",
         "[Error] (3:13) Constant expression expected"},
        // the piece after the literal is still found in the authored text
        {"var S: String;\nbegin S := 'a%NOME%b' + ; end.",
         "[Error] (2:25) Expression expected but ';' found"},
    };
    // In the last row the semicolon is at column 25 of the source as typed, so splitting the
    // literal into pieces must not shift later positions.
    for (const auto &tc : cases)
        EXPECT_EQ(compile(QString::fromUtf8(tc.src), {}, opts).firstError(), tc.error) << tc.src;

    // A constant without fields is still a constant.
    EXPECT_TRUE(compile(u"const S = 'Sr. %OUTRO%';\nbegin end."_qs, {}, opts).program);

    // A run-time fault on the bound text points at the call in the authored text.
    Compiled c = compile(u"function EvalF(): Variant;\nbegin\n  Result := 1 +    StrToInt('%NOME%');\nend;"_qs,
                         {}, opts);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    // The quote in the value would end the literal if it were pasted into the source; here it only
    // makes StrToInt fail.
    inst.setSlots(std::vector<Variant>{Variant(u"x'1")});
    Variant r;
    auto e = inst.call(*inst.find(u"EvalF"), {}, &r);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, 3);
    EXPECT_EQ(e->column, 20);  // StrToInt
}
