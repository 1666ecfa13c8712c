// The script language: lexical rules, precedence, values, statements, diagnostics and limits.

#include "ScriptTestHelpers.h"

#include <thread>

using namespace scripttest;
using script::Diagnostic;
using script::RunError;

namespace {

// One table row: a script source or expression, and the text its evaluator must return. That text
// is a typed result such as Integer(14), a run-time message after "run: ", or a compile error.
struct Case {
    const char16_t *src;
    const char *expected;
};

// Takes a plain function pointer, so a lambda passed as fn may not capture anything. It uses
// EXPECT, so one failing row does not hide the rows after it, and the source is printed to
// identify the row.
void runTable(const std::vector<Case> &table, std::string (*fn)(const QString &))
{
    for (const Case &c : table)
        EXPECT_EQ(fn(QString::fromUtf16(c.src)), c.expected) << str(QString::fromUtf16(c.src));
}

}  // namespace

// Checks operator levels, the type each operator gives, and how whole numbers behave at the edges
// of 32 bits.
TEST(ScriptExpressions, PrecedenceAndOperators)
{
    // Operators on one level go left to right, so 2 * 3 mod 4 is 6 mod 4 = 2. shl ranks with
    // multiplication: 1 shl 4 + 1 is 16 + 1, not 1 shl 5. not binds tightest, which makes "not
    // False and False" False. mod takes the sign of the left operand, / gives a Double even for
    // integers, and on integers and, or, xor and not work on bits. Untyped integer arithmetic is
    // wider than 32 bits, so 2147483647 + 1 does not wrap.
    runTable({
                 {u"2 + 3 * 4", "Integer(14)"},
                 {u"(2 + 3) * 4", "Integer(20)"},
                 {u"10 - 4 - 3", "Integer(3)"},
                 {u"-2 * 3", "Integer(-6)"},
                 {u"- 2 + 5", "Integer(3)"},
                 {u"2 * 3 mod 4", "Integer(2)"},
                 {u"7 div 2", "Integer(3)"},
                 {u"-7 mod 3", "Integer(-1)"},
                 {u"7 / 2", "Double(3.5)"},
                 {u"1 shl 4 + 1", "Integer(17)"},
                 {u"5 and 3", "Integer(1)"},
                 {u"5 or 2", "Integer(7)"},
                 {u"5 xor 1", "Integer(4)"},
                 {u"not 0", "Integer(-1)"},
                 {u"not False and False", "Boolean(False)"},
                 {u"not (False and False)", "Boolean(True)"},
                 {u"True or False and False", "Boolean(True)"},
                 {u"(1 < 2) and (3 > 2)", "Boolean(True)"},
                 {u"1 + 2 = 3", "Boolean(True)"},
                 {u"3 in [1, 3..5]", "Boolean(True)"},
                 {u"6 in [1, 3..5]", "Boolean(False)"},
                 {u"'b' in ['a'..'c']", "Boolean(True)"},
                 {u"'abc' < 'abd'", "Boolean(True)"},
                 {u"'B' < 'a'", "Boolean(True)"},
                 {u"False < True", "Boolean(True)"},
                 {u"2147483647 + 1", "Integer(2147483648)"},
                 {u"$FF", "Integer(255)"},
                 {u"1.5E3", "Double(1500)"},
                 {u"2E-3", "Double(0.002)"},
                 {u"3000000000", "Integer(3000000000)"},
                 {u"1 / 0", "run: Division by zero"},
                 {u"5 mod 0", "run: Division by zero"},
             },
             evalExpr);
}

// A literal may join quoted parts and character codes without a plus sign.
TEST(ScriptExpressions, StringLiterals)
{
    // Codes may be decimal or hexadecimal: #$41 is 65, 'A', and #66 is 'B'. A doubled quote stands
    // for one quote, and the printed result shows it undoubled, so String('it's') is the expected
    // text and not a typing slip.
    runTable({
                 {u"'it''s'", "String('it's')"},
                 {u"'a'#13#10'b'", "String('a\r\nb')"},
                 {u"#$41#66", "String('AB')"},
                 {u"'x' + 'y'", "String('xy')"},
                 {u"''", "String('')"},
                 {u"'\"'", "String('\"')"},
                 {u"'Año' + #241", "String('Añoñ')"},
             },
             evalExpr);
}

// Null and an unassigned Variant behave differently: Null spreads through arithmetic or refuses
// conversion, while an unassigned value acts as 0.
TEST(ScriptExpressions, NullUnassignedAndVariantConversions)
{
    // Null equals Null, but = and < against an ordinary value give False instead of Null, so these
    // comparisons can be used directly as conditions.
    runTable({
                 {u"Null + 1", "Null"},
                 {u"Null = Null", "Boolean(True)"},
                 {u"Null <> Null", "Boolean(False)"},
                 {u"Null = 1", "Boolean(False)"},
                 {u"Null < 1", "Boolean(False)"},
             },
             evalExpr);
    // Text in a Variant turns into a number when the other operand is one, and spaces around it
    // are ignored: ' 2.5 ' * 2 is 5. With two texts, + joins them. Storing a fraction in an
    // Integer rounds halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Integer holds
    // 32 bits, which is why 3000000000 fails on assignment although the Variant can carry it. Null
    // is refused by Integer and Boolean variables and by an if condition.
    runTable({
                 {u"var v: Variant; begin Result := v + 1; end;", "Integer(1)"},
                 {u"var v: Variant; begin v := '2'; Result := v + 1; end;", "Integer(3)"},
                 {u"var v: Variant; begin v := ' 2.5 '; Result := v * 2; end;", "Double(5)"},
                 {u"var v: Variant; begin v := 'abc'; Result := v + 1; end;",
                  "run: Cannot convert 'abc' to a number"},
                 {u"var v: Variant; i: Integer; begin v := 3000000000; i := v; end;",
                  "run: Range check error: 3000000000 does not fit Integer"},
                 {u"var v: Variant; i: Integer; begin v := Null; i := v; end;",
                  "run: Cannot convert Null to Integer"},
                 {u"var v: Variant; b: Boolean; begin v := Null; b := v; end;",
                  "run: Cannot convert Null to Boolean"},
                 {u"var v: Variant; begin v := Null; if v then Result := 1; end;",
                  "run: Cannot convert Null to Boolean"},
                 {u"var v: Variant; i: Integer; begin v := 2.5; i := v; Result := i; end;", "Integer(2)"},
                 {u"var v: Variant; i: Integer; begin v := 3.5; i := v; Result := i; end;", "Integer(4)"},
                 {u"var d: Double; begin d := 5; Result := d; end;", "Double(5)"},
                 {u"var s: String; begin s := 'x'; s := s + 'y'; Result := s; end;", "String('xy')"},
                 {u"var v: Variant; begin v := 'A'; Result := v + 'b'; end;", "String('Ab')"},
             },
             evalFunction);
}

// Runs each statement kind through a small function whose result shows which path was taken. Many
// rows pack two values into one number so that both are checked.
TEST(ScriptStatements, ControlFlow)
{
    // In the first row n grows from 3 to 6 but the loop still stops at 3, giving 3 * 100 + 6 =
    // 306. With continue at 3 and break at 5 the sum is 1 + 2 + 4 = 7 and i stays 5, giving 705.
    // Locals such as s and i are read without being set, so they must start as zero or empty.
    // Strings count from 1, dynamic and variant arrays from 0, and fixed arrays from their
    // declared lower bound. The array row adds 0 + 7 + 3 + 2 = 12.
    runTable({
                 // for: bounds evaluated once; the variable keeps the last value it took
                 {u"var i, n: Integer; begin n := 3; for i := 1 to n do n := n + 1; Result := i * 100 + n; end;",
                  "Integer(306)"},
                 {u"var i, s: Integer; begin for i := 5 downto 1 do s := s + i; Result := s; end;", "Integer(15)"},
                 {u"var i: Integer; begin i := 7; for i := 3 to 1 do ; Result := i; end;", "Integer(7)"},
                 {u"var c: Char; s: String; begin for c := 'a' to 'd' do s := s + c; Result := s; end;",
                  "String('abcd')"},
                 {u"var i, s: Integer; begin for i := 1 to 10 do begin if i = 3 then continue; if i = 5 then break; "
                  u"s := s + i; end; Result := s * 100 + i; end;",
                  "Integer(705)"},
                 {u"var i: Integer; begin i := 0; while i < 10 do i := i + 3; Result := i; end;", "Integer(12)"},
                 {u"var i: Integer; begin repeat i := i + 1 until i >= 4; Result := i; end;", "Integer(4)"},
                 {u"begin if 1 > 2 then Result := 'a' else if 2 > 1 then Result := 'b' else Result := 'c'; end;",
                  "String('b')"},
                 // else binds to the nearest if
                 {u"begin Result := 0; if True then if False then Result := 1 else Result := 2; end;", "Integer(2)"},
                 {u"var i: Integer; begin i := 4; case i of 1, 2: Result := 'low'; 3..5: Result := 'mid'; else "
                  u"Result := 'high'; end; end;",
                  "String('mid')"},
                 {u"begin case 'x' of 'a': Result := 1; otherwise Result := 2; end; end;", "Integer(2)"},
                 {u"var s: String; begin s := 'dos'; case s of 'uno': Result := 1; 'dos': Result := 2; end; end;",
                  "Integer(2)"},
                 {u"begin Result := 1; Exit(5); Result := 2; end;", "Integer(5)"},
                 {u"begin F := 9; end;", "Integer(9)"},
                 {u"var s: String; begin s := 'abc'; s[2] := 'X'; Result := s + s[3]; end;", "String('aXcc')"},
                 {u"var s: String; begin s := 'abc'; Result := s[4]; end;", "run: Range check error: index 4 outside 1..3"},
                 {u"var a: array of Integer; begin SetLength(a, 3); a[2] := 7; Result := a[0] + a[2] + Length(a) + "
                  u"High(a); end;",
                  "Integer(12)"},
                 {u"var a: array[1..3] of Integer; begin a[3] := 4; Result := a[3] * 10 + Low(a) + High(a); end;",
                  "Integer(44)"},
                 {u"var a: array[1..3] of Integer; begin Result := a[0]; end;",
                  "run: Range check error: index 0 outside 1..3"},
                 {u"var v: Variant; begin v := [1, 'x', True]; Result := v[1]; end;", "String('x')"},
                 {u"const K = 2 * 3; var t: Integer = 4; begin Result := K + t; end;", "Integer(10)"},
             },
             evalFunction);
}

// One script exercises recursion, var and out parameters, a default value and a forward
// declaration; the host then inspects the same routines by name and signature.
TEST(ScriptStatements, RoutinesVarParamsAndRecursion)
{
    const QString src = uR"(
function Fact(N: Integer): Int64;
begin
  if N <= 1 then Result := 1 else Result := N * Fact(N - 1);
end;

procedure Swap(var A, B: Integer);
var T: Integer;
begin
  T := A; A := B; B := T;
end;

procedure Fill(out S: String; const Prefix: String = 'p');
begin
  S := Prefix + 'x';
end;

function Later: Integer; forward;

function F: Variant;
var x, y: Integer; s: String;
begin
  x := 1; y := 2;
  Swap(x, y);
  Fill(s);
  Result := IntToStr(Fact(10)) + ' ' + IntToStr(x) + IntToStr(y) + ' ' + s + IntToStr(Later);
end;

function Later: Integer;
begin
  Result := 42;
end;
)"_qs;
    Compiled c = compile(src);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    Variant r;
    // The routine is declared as F and found as f, since lookup ignores case.
    ASSERT_FALSE(inst.call(*inst.find(u"f"), {}, &r));
    // Swap turns 1 and 2 into "21", Fill uses its default prefix to make "px", and Later runs
    // although its body comes after the caller.
    EXPECT_EQ(str(r.toString()), "3628800 21 px42");
    // Later is listed where it was declared forward, before F, and appears once although its body
    // comes last.
    EXPECT_EQ(c.program->procedureNames(), QStringList({u"Fact"_qs, u"Swap"_qs, u"Fill"_qs, u"Later"_qs, u"F"_qs}));
    EXPECT_TRUE(c.program->declares(u"SWAP"));
    auto sig = c.program->signature(u"Fill");
    ASSERT_TRUE(sig);
    ASSERT_EQ(sig->params.size(), 2);
    // The mode belongs to the parameter, so a host can tell from the signature which arguments it
    // will get back.
    EXPECT_EQ(sig->params[0].mode, script::ParamMode::Out);
    EXPECT_EQ(str(sig->params[1].defaultValue->toString()), "p");

    // var parameters are read back by the host
    Variant args[2] = {Variant(5), Variant(6)};
    // The modifier in "var A, B" covers both names, so both elements of args change.
    ASSERT_FALSE(inst.call(*inst.find(u"Swap"), args));
    EXPECT_EQ(args[0].intValue(), 6);
    EXPECT_EQ(args[1].intValue(), 5);
}

// Checks which handler sees an exception, what message it carries, and that cleanup runs on the
// way out.
TEST(ScriptStatements, ExceptionsAndFinally)
{
    // Errors raised by the runtime, such as a division by zero or a failed conversion, are caught
    // exactly like those raised by the script. A bare raise inside a handler passes the same
    // exception outward, so the outer handler adds 'x' to the 'a' already stored. In the row with
    // Exit(1), the result set by Exit survives the finally block. An exception that nobody handles
    // reaches the host as a run-time error with its own message.
    runTable({
                 {u"begin try Result := 1 div 0; except on E: Exception do Result := 'caught: ' + E.Message; end; end;",
                  "String('caught: Division by zero')"},
                 {u"begin try raise Exception.Create('boom'); except Result := 'plain'; end; end;", "String('plain')"},
                 {u"begin try raise Exception.CreateFmt('n=%d', [5]); except on E: Exception do Result := E.Message; "
                  u"end; end;",
                  "String('n=5')"},
                 {u"var s: String; begin try try raise Exception.Create('inner'); finally s := 'fin;'; end; except on "
                  u"E: Exception do s := s + E.Message; end; Result := s; end;",
                  "String('fin;inner')"},
                 {u"var s: String; begin try try raise Exception.Create('x'); except s := 'a'; raise; end; except on "
                  u"E: Exception do s := s + E.Message; end; Result := s; end;",
                  "String('ax')"},
                 // finally runs on exit, break and continue
                 {u"var i: Integer; begin Result := ''; for i := 1 to 3 do try if i = 2 then continue; if i = 3 then "
                  u"break; finally Result := Result + IntToStr(i); end; end;",
                  "String('123')"},
                 {u"var g: Integer; begin try Exit(1); finally g := 1; end; end;", "Integer(1)"},
                 {u"begin raise Exception.Create('unhandled'); end;", "run: unhandled"},
                 {u"var v: Variant; begin v := 'q'; try Result := v + 1; except on E: Exception do Result := "
                  u"E.Message; end; end;",
                  "String('Cannot convert 'q' to a number')"},
             },
             evalFunction);
}

// Each source holds one mistake or an unsupported construct. Together the rows fix the wording and
// the position of the first error.
TEST(ScriptDiagnostics, CompileErrorsWithPositions)
{
    // Lines and columns count from 1. CR LF and a lone CR both end a line, and a tab is one
    // column, so x after one tab is at (2:2). A missing semicolon is reported at the token found
    // in its place, which can be on the next line. A literal of one character has type Char, hence
    // the two messages for '1' and '12'. A function name can be assigned only inside its own body;
    // elsewhere it is a call.
    runTable({
                 {u"begin x := 1; end.", "[Error] (1:7) Undeclared identifier 'x'"},
                 {u"const C = 1\nend", "[Error] (2:1) ';' expected but 'end' found"},
                 {u"var s: String;\nbegin\n  s := 5;\nend.", "[Error] (3:8) Incompatible types: 'String' and 'Integer'"},
                 {u"var i: Integer; begin i := 1.5; end.", "[Error] (1:28) Incompatible types: 'Integer' and 'Double'"},
                 {u"var b: Boolean; begin b := 1; end.", "[Error] (1:28) Incompatible types: 'Boolean' and 'Integer'"},
                 {u"var i: Integer; begin i := '12'; end.", "[Error] (1:28) Incompatible types: 'Integer' and 'String'"},
                 {u"var i: Integer; begin i := '1'; end.", "[Error] (1:28) Incompatible types: 'Integer' and 'Char'"},
                 {u"begin if 1 then ; end.", "[Error] (1:10) Condition must be Boolean, not 'Integer'"},
                 {u"var y, m, d: Integer; begin DecodeDate(Now, 2021, m, d); end.",
                  "[Error] (1:45) Argument 2 of 'DecodeDate' must be a variable"},
                 {u"begin Trim('a', 'b'); end.", "[Error] (1:17) Too many arguments for 'Trim'"},
                 {u"begin Copy('a'); end.", "[Error] (1:7) Not enough arguments for 'Copy'"},
                 {u"type T = Integer; begin end.", "[Error] (1:1) Not supported: type sections"},
                 {u"var r: record end; begin end.", "[Error] (1:8) Not supported: records"},
                 {u"var p: Integer; begin p := @p; end.", "[Error] (1:28) Not supported: @"},
                 {u"var p: ^Integer; begin end.", "[Error] (1:8) Not supported: pointers"},
                 {u"procedure A; procedure B; begin end; begin end; begin end.",
                  "[Error] (1:14) Not supported: nested routines"},
                 {u"var o: Variant; begin if o is Exception then ; end.", "[Error] (1:28) Not supported: is/as"},
                 {u"begin case 1 of 1: ; 1: ; end; end.", "[Error] (1:22) Duplicate case label"},
                 {u"var i: Integer; begin with i do ; end.", "[Error] (1:28) with needs an object type"},
                 {u"begin x := 'abc\n'; end.", "[Error] (1:12) Unterminated string"},
                 {u"begin if #70000 = '' then ; end.", "[Error] (1:10) Character code out of range: 70000"},
                 {u"var i: Int64; begin i := 99999999999999999999; end.", "[Error] (1:26) Integer constant too large"},
                 {u"begin break; end.", "[Error] (1:7) Break outside of a loop"},
                 {u"var s: String; begin for s := 1 to 2 do ; end.",
                  "[Error] (1:26) For loop control variable must be of an integer or Char type"},
                 {u"begin raise; end.", "[Error] (1:7) Re-raising an exception is only allowed in an exception handler"},
                 {u"begin Exception.Create('a', 'b'); end.", "[Error] (1:29) Too many arguments for 'Create'"},
                 {u"function F: Integer; begin Result := 1; end; begin F := 2; end.",
                  "[Error] (1:52) Left side cannot be assigned to"},
                 {u"procedure P; begin end; var x: Integer; begin x := P; end.",
                  "[Error] (1:52) Expression has no value (procedure call)"},
                 {u"begin\r\n\tx := 1;\r\nend.", "[Error] (2:2) Undeclared identifier 'x'"},
                 {u"begin\rend;\r", "[Error] (2:4) '.' expected but ';' found"},
                 {u"procedure P; forward; begin end.", "[Error] (1:11) Unsatisfied forward declaration: 'P'"},
                 {u"var a: Integer; a: String; begin end.", "[Error] (1:17) Identifier redeclared: 'a'"},
             },
             [](const QString &src) {
                 Compiled c = compile(src);
                 // Sources that compile are reported as a fixed word, so a lost diagnostic fails
                 // the row.
                 return c.program ? std::string("compiled") : c.firstError();
             });
}

// and and or bind tighter than =, so A = 1 and B = 2 is read as A = (1 and B) = 2. The message has
// to show the grouping that was probably meant.
TEST(ScriptDiagnostics, AndWithoutParenthesesSuggestsTheFix)
{
    Compiled c = compile(u"var A, B: Integer; begin if A = 1 and B = 2 then A := 0; end."_qs);
    ASSERT_FALSE(c.program);
    // Only the suggested text is searched for, which leaves the rest of the message free to
    // change.
    EXPECT_NE(c.firstError().find("(A = 1) and (B = 2)"), std::string::npos) << c.firstError();
    // The second source uses or with a String operand, and the suggestion must repeat the literal
    // with its quotes.
    Compiled s = compile(u"var A: String; B: Integer; begin if A = 'x' or B = 2 then B := 0; end."_qs);
    ASSERT_FALSE(s.program);
    EXPECT_NE(s.firstError().find("(A = 'x') or (B = 2)"), std::string::npos) << s.firstError();
}

// Gathers the messages that leave a program usable, in one script, and then runs it.
TEST(ScriptDiagnostics, HintsAndWarningsDoNotFailCompilation)
{
    Compiled c = compile(uR"(program P;
uses SysUtils;
{$R+}
var Unused: Integer;
function NoResult: Integer;
var Local: String;
begin
end;
function Trim(S: String): String;
begin
  Result := S;
end;
begin
end.)"_qs);
    ASSERT_TRUE(c.program) << c.all();
    EXPECT_EQ(c.all(), "[Hint] (2:1) uses clause ignored | [Hint] (3:1) Directive ignored | "
                       "[Hint] (4:5) Variable 'Unused' is declared but never used | "
                       "[Warning] (5:10) Return value of function 'NoResult' might be undefined | "
                       "[Hint] (6:5) Variable 'Local' is declared but never used | "
                       "[Hint] (9:10) 'Trim' hides a host routine of the same name");
    // the script's own Trim wins over the standard one
    script::Instance inst(c.program);
    Variant r;
    // The standard Trim would strip these spaces, so getting them back proves that the script's
    // own routine was called.
    Variant args[1] = {Variant(u"  a  ")};
    ASSERT_FALSE(inst.call(*inst.find(u"Trim"), args, &r));
    EXPECT_EQ(str(r.toString()), "  a  ");
}

TEST(ScriptDiagnostics, DiagnosticOffsetsCountUtf16Units)
{
    // "Año" and a surrogate pair before the error: offsets are UTF-16 indexes, a tab is one column
    Compiled c = compile(u"var AñoOnChange: Integer;\nbegin\n\t{😀} zz := 1;\nend."_qs);
    ASSERT_EQ(c.messages.size(), 1);
    EXPECT_EQ(c.messages[0].line, 3);
    // The column counts UTF-16 units as well: tab 1, brace 2, emoji 3 and 4, brace 5, space 6, so
    // zz starts at 7.
    EXPECT_EQ(c.messages[0].column, 7);
    EXPECT_EQ(c.messages[0].offset, 38);
}

// A run-time error names the routine and the place where it happened, plus the chain of calls that
// led there.
TEST(ScriptRunTime, ErrorsCarryRoutineLineAndStack)
{
    Compiled c = compile(u"procedure Inner(D: Integer);\nvar x: Integer;\nbegin\n  x := 10 div D;\nend;\n"
                         u"procedure Outer;\nbegin\n  Inner(0);\nend;\nbegin\n  Outer;\nend."_qs);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    auto e = inst.runMain();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RunError::Raised);
    EXPECT_EQ(str(e->message), "Division by zero");
    EXPECT_EQ(str(e->routine), "Inner");
    EXPECT_EQ(e->line, 4);
    // The column is the start of the failing statement, not that of the div operator inside it.
    EXPECT_EQ(e->column, 3);
    // The innermost call comes first. Outer and Main are listed with the position of the call they
    // were making, and the program body goes by the name Main.
    EXPECT_EQ(e->stack, QStringList({u"Inner.4:3"_qs, u"Outer.8:3"_qs, u"Main.11:3"_qs}));
}

// Runs one instance into each limit in turn. Scripts may not handle these errors, so Counter
// serves to detect a handler that ran when it should not have.
TEST(ScriptRunTime, LimitsStopTheScriptAndCannotBeCaught)
{
    Compiled c = compile(uR"(
var Counter: Integer;
procedure Loop;
begin
  try
    while True do ;
  except
    Counter := 100;
  end;
end;
procedure Deep(N: Integer);
begin
  try
    Deep(N + 1);
  finally
    Counter := Counter + 1;
  end;
end;
procedure Bump;
begin
  Counter := Counter + 1;
end;
function Get: Integer;
begin
  Result := Counter;
end;
)"_qs);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    // No budget has been set, so the default of 5000000 steps applies. Even the empty loop body
    // uses up steps.
    auto e = inst.call(*inst.find(u"Loop"), {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RunError::StepLimit);
    EXPECT_EQ(str(e->message), "Script stopped: step limit 5000000 exceeded");

    std::vector<Variant> zero{Variant(0)};
    // Ending with the depth limit also shows that the step count starts afresh with each call from
    // the host; the run before had used up all its steps.
    e = inst.call(*inst.find(u"Deep"), zero);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RunError::DepthLimit);
    EXPECT_EQ(str(e->message), "Script stopped: call depth 200 exceeded");

    // neither except nor finally ran, and the instance keeps working with its globals
    Variant r;
    ASSERT_FALSE(inst.call(*inst.find(u"Bump"), {}));
    ASSERT_FALSE(inst.call(*inst.find(u"Get"), {}, &r));
    // Counter starts at 0 and Bump adds 1. A value of 101 or more would mean that the except part
    // of Loop had run, and any other surplus that a finally part of Deep had.
    EXPECT_EQ(r.intValue(), 1);

    // The flag is already set when Loop starts, so the run ends as cancelled without a second
    // thread. The instance holds the address of the flag, so the flag has to outlive its use.
    std::atomic<bool> cancel{true};
    inst.setCancel(&cancel);
    e = inst.call(*inst.find(u"Loop"), {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RunError::Cancelled);
    // Detaches the flag before the next run, which would otherwise be cancelled again and never
    // reach its time limit.
    inst.setCancel(nullptr);

    // The step limit is raised to a thousand million so that the time limit in the second field is
    // met first.
    inst.setBudget({1'000'000'000, 50, 200});
    e = inst.call(*inst.find(u"Loop"), {});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RunError::TimeLimit);
}

// Memory is bounded separately from steps, because a few statements can ask for a great deal of
// it.
TEST(ScriptRunTime, SizeLimits)
{
    // Doubling reaches 16777216 characters, 2 to the power 24, after 24 rounds, and the next round
    // goes over. That takes far fewer steps than the step limit allows, so only a length check can
    // stop it. The array limit is 2 to the power 20, and 2000000 exceeds it in one call.
    runTable({
                 {u"var s: String; begin s := 'x'; while True do s := s + s; end;",
                  "run: Script stopped: string longer than 16777216 characters"},
                 {u"var a: array of Integer; begin SetLength(a, 2000000); end;",
                  "run: Script stopped: array larger than 1048576 elements"},
             },
             evalFunction);
}

// runMain puts globals back to their initial values before it executes the body, while ordinary
// calls keep what earlier calls left.
TEST(ScriptRunTime, RunMainResetsGlobals)
{
    Compiled c = compile(u"var G: Integer = 5; S: String;\nprocedure Touch; begin G := G + 1; S := S + 'x'; end;\n"
                         u"function Get: String; begin Result := IntToStr(G) + S; end;\nbegin G := G * 2; end."_qs);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    Variant r;
    // Each round starts from G = 5: the body makes it 10 and Touch makes it 11 with one 'x'.
    // Without the reset, the second round would give 11 * 2 + 1 = 23 and "23xx".
    for (int round = 0; round < 2; ++round) {
        ASSERT_FALSE(inst.runMain());
        ASSERT_FALSE(inst.call(*inst.find(u"Touch"), {}));
        ASSERT_FALSE(inst.call(*inst.find(u"Get"), {}, &r));
        EXPECT_EQ(str(r.toString()), "11x");
    }
}

// Checks the boundary between host and script: the number of arguments, their conversion, and when
// var arguments are written back.
TEST(ScriptRunTime, CallChecksArgumentsAndKeepsVarArgsOnError)
{
    // A is set to 99 before the division, so a failure in the second statement would reveal any
    // write that reached the caller early.
    Compiled c = compile(u"procedure P(var A: Integer; B: Integer); begin A := 99; A := 1 div B; end;"_qs);
    ASSERT_TRUE(c.program) << c.all();
    script::Instance inst(c.program);
    // The handle is looked up once and used for every call below, including those after failed
    // ones.
    auto p = *inst.find(u" p ");
    std::vector<Variant> one{Variant(1)};
    auto e = inst.call(p, one);
    ASSERT_TRUE(e);
    EXPECT_EQ(str(e->message), "Not enough arguments for 'P'");
    std::vector<Variant> three{Variant(1), Variant(2), Variant(3)};
    EXPECT_EQ(str(inst.call(p, three)->message), "Too many arguments for 'P'");
    std::vector<Variant> args{Variant(7), Variant(0)};
    e = inst.call(p, args);
    ASSERT_TRUE(e);
    EXPECT_EQ(args[0].intValue(), 7);  // unchanged after an error
    // With B = 1 the division succeeds, so this time A = 1 div 1 is copied back to the caller.
    args[1] = Variant(1);
    ASSERT_FALSE(inst.call(p, args));
    EXPECT_EQ(args[0].intValue(), 1);
    // Arguments are converted to the declared type even for a var parameter, so text that is no
    // number is refused.
    std::vector<Variant> bad{Variant(u"abc"), Variant(1)};
    EXPECT_EQ(str(inst.call(p, bad)->message), "Cannot convert 'abc' to a number");
}

// This parser reads the one-line declarations that hosts pass when they register routines and
// properties. It has to cope with the loose spacing and mixed case found in them.
TEST(ScriptDeclarations, ParseDeclaration)
{
    auto sig = script::parseDeclaration(u"function MascaraDinamicaValores(Moneda: Integer; Decimales: Integer = 0):String");
    EXPECT_EQ(sig.kind, script::Signature::Function);
    EXPECT_EQ(str(sig.name), "MascaraDinamicaValores");
    ASSERT_EQ(sig.params.size(), 2);
    EXPECT_EQ(sig.params[1].defaultValue->intValue(), 0);
    EXPECT_EQ(str(sig.resultType), "String");

    sig = script::parseDeclaration(u"function ViaImpressao(ATipoModelo: String; AVia: Real ): String");
    EXPECT_EQ(str(sig.params[1].type), "Real");
    // A list such as "Tipo, Decimais" counts as two parameters that share one type, and the
    // semicolon at the end is optional.
    sig = script::parseDeclaration(u"function MascaraDinamica(Tipo, Decimais : Integer): String;");
    EXPECT_EQ(sig.params.size(), 2);
    sig = script::parseDeclaration(u"procedure SetValues(ACombobox: TFiltro; AValues: Array of variant)");
    // Array types are normalised to lower case, whereas simple type names such as Real and String
    // keep their spelling.
    EXPECT_EQ(str(sig.params[1].type), "array of variant");
    // Keywords ignore case. Null and nil are different default values, so each is checked with its
    // own test below.
    sig = script::parseDeclaration(u"PROCEDURE X(var A: Integer; out B: String; const C: Boolean = True; D: Variant = Null; E: TObject = nil)");
    EXPECT_EQ(sig.params[0].mode, script::ParamMode::Var);
    EXPECT_EQ(sig.params[1].mode, script::ParamMode::Out);
    EXPECT_TRUE(sig.params[2].defaultValue->boolValue());
    EXPECT_TRUE(sig.params[3].defaultValue->isNull());
    EXPECT_TRUE(sig.params[4].defaultValue->isNil());
    sig = script::parseDeclaration(u"property Valor: Variant");
    EXPECT_EQ(sig.kind, script::Signature::Property);
    sig = script::parseDeclaration(u"function AvisoDocumentoLegal(): String");
    EXPECT_TRUE(sig.params.isEmpty());
    // A default may carry a sign, but it must still be a single constant: 1 + 2 is among the
    // refused forms.
    sig = script::parseDeclaration(u"function F(A: array of const; B: Double = -1.5): Integer");
    EXPECT_EQ(sig.params[1].defaultValue->doubleValue(), -1.5);

    // Each text lacks a required part or has one too many: no keyword, no name, a function without
    // a result type, a parameter without a type, a required parameter after an optional one, text
    // after the end, or an open bracket. All of them must throw, so that a mistake in a
    // registration cannot pass unnoticed.
    for (const char16_t *bad : {u"", u"procedure", u"function F(A: Integer)", u"procedure P(A)", u"property P",
                                u"procedure P(A: Integer = 1; B: Integer)", u"procedure P(A: Integer = 1 + 2)",
                                u"procedure P; extra", u"var X: Integer", u"procedure P(A: Integer"})
        EXPECT_THROW(script::parseDeclaration(bad), std::invalid_argument) << str(QString::fromUtf16(bad));
}

// Pins the results of the standard routines, above all rounding, separators and dates, where an
// equally plausible answer exists.
TEST(ScriptStandardLibrary, Functions)
{
    // Numbers are formatted with a decimal comma and a dot for thousands, so 1234.5 becomes
    // '1.234,50'. Round and RoundTo send halves to the even digit (2.5 to 2, 1250 to 1200), but
    // SimpleRoundTo sends them away from zero here (2.5 to 3). IncMonth shortens 31 January to the
    // last day of February. DayOfWeek counts from Sunday = 1, and DaysBetween ignores the order of
    // its arguments. Now yields 0 in this setup, so its row does not depend on the machine's
    // clock.
    runTable({
                 {u"Copy('abcdef', 2, 3)", "String('bcd')"},
                 {u"Copy('abc', 0, 10)", "String('abc')"},
                 {u"Pos('c', 'abcabc')", "Integer(3)"},
                 {u"PosEx('c', 'abcabc', 4)", "Integer(6)"},
                 {u"UpperCase('año')", "String('AÑO')"},
                 {u"Trim(#9' x '#13)", "String('x')"},
                 {u"QuotedStr('it''s')", "String(''it''s'')"},
                 {u"StringReplace('aXbxc', 'x', '-', [rfReplaceAll, rfIgnoreCase])", "String('a-b-c')"},
                 {u"StringReplace('aXbxc', 'x', '-', [])", "String('aXb-c')"},
                 {u"DupeString('ab', 3)", "String('ababab')"},
                 {u"SameText('ABC', 'abc')", "Boolean(True)"},
                 {u"CompareStr('a', 'b') < 0", "Boolean(True)"},
                 {u"RightStr('abcdef', 2) + LeftStr('abc', 1) + MidStr('abcdef', 3, 2)", "String('efacd')"},
                 {u"ReverseString('abc')", "String('cba')"},
                 {u"Ord('A') + Ord(True)", "Integer(66)"},
                 {u"Chr(66)", "String('B')"},
                 {u"Format('%d-%s-%.2f', [5, 'x', 1.5])", "String('5-x-1,50')"},
                 {u"Round(2.5) + Round(3.5)", "Integer(6)"},
                 {u"Trunc(-2.7)", "Integer(-2)"},
                 {u"FloatToStr(RoundTo(2.25, -1)) + ' ' + FloatToStr(RoundTo(1250, 2)) + ' ' + FloatToStr(RoundTo(-2.5, 0))",
                  "String('2,2 1200 -2')"},
                 {u"RoundTo(1, 21)", "run: Range check error in RoundTo: ADigit must lie in -20..20 (got 21)"},
                 {u"FloatToStr(SimpleRoundTo(2.345)) + ' ' + FloatToStr(SimpleRoundTo(2.5, 0))", "String('2,35 3')"},
                 {u"Sqrt(-1)", "run: Invalid floating point operation"},
                 {u"Max(3, 7) + Min(3, 7)", "Integer(10)"},
                 {u"Abs(-4)", "Integer(4)"},
                 {u"IntToStr(12) + IntToHex(255, 4)", "String('1200FF')"},
                 {u"StrToInt('x')", "run: 'x' is not a valid integer value"},
                 {u"StrToIntDef('x', 7)", "Integer(7)"},
                 {u"FloatToStr(1.5)", "String('1,5')"},
                 {u"FormatFloat(',0.00', 1234.5)", "String('1.234,50')"},
                 {u"VarToStr(Null) + BoolToStr(True)", "String('True')"},
                 {u"VarIsNull(Null) and VarIsEmpty(Unassigned)", "Boolean(True)"},
                 {u"IfThen(1 > 2, 'a', 'b')", "String('b')"},
                 {u"FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0))",
                  "String('2024-02-29 13:05')"},
                 {u"DateToStr(IncMonth(EncodeDate(2024, 1, 31)))", "String('29/02/2024')"},
                 {u"DayOfWeek(EncodeDate(2024, 6, 2))", "Integer(1)"},
                 {u"DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1))", "Integer(29)"},
                 {u"YearOf(EncodeDate(2023, 5, 6)) + MonthOf(EncodeDate(2023, 5, 6))", "Integer(2028)"},
                 {u"IsLeapYear(1900)", "Boolean(False)"},
                 {u"Length('abc') + Length(VarArrayOf([1, 2]))", "Integer(5)"},
                 {u"Now", "TDateTime(0)"},
             },
             evalExpr);
    // These routines change their arguments, so they need variables and cannot be tested as single
    // expressions. Delete removes 'bc' to leave 'adef', and Insert at position 1 puts 'XY' in
    // front. The counter goes 5, 6, 16, 14. Inc checks the range of its variable, so it fails at
    // the 32-bit maximum instead of wrapping.
    runTable({
                 {u"var y, m, d: Integer; begin DecodeDate(EncodeDate(2021, 12, 25), y, m, d); Result := y * 10000 + "
                  u"m * 100 + d; end;",
                  "Integer(20211225)"},
                 {u"var s: String; begin s := 'abcdef'; Delete(s, 2, 2); Insert('XY', s, 1); Result := s; end;",
                  "String('XYadef')"},
                 {u"var i: Integer; begin i := 5; Inc(i); Inc(i, 10); Dec(i, 2); Result := i; end;", "Integer(14)"},
                 {u"var i: Integer; begin i := 2147483647; Inc(i); end;",
                  "run: Range check error: 2147483648 does not fit Integer"},
             },
             evalFunction);
}

// A script can call only what a library offers. These names must not even compile; ShowMessage is
// among them because it exists only where a host registers it.
TEST(ScriptSandbox, NoSystemRoutines)
{
    for (const char16_t *name : {u"DeleteFile", u"FileExists", u"ShellExecute", u"WinExec", u"GetEnvironmentVariable",
                                 u"Sleep", u"ShowMessage", u"AssignFile", u"CreateOleObject", u"Evaluate"})
        EXPECT_FALSE(compile(u"begin %1('x'); end."_qs.arg(QStringView(name))).program) << str(QString::fromUtf16(name));
}

// Two threads compile and run at the same time, each with its own program and instance. Shared
// state inside the engine would show up as wrong sums or failed calls.
TEST(ScriptConcurrency, InstancesOnTwoThreads)
{
    // Problems are counted in an atomic instead of being asserted inside the thread; the test
    // checks the total once both threads are done.
    auto work = [](int seed, std::atomic<int> *failures) {
        Compiled c = compile(u"function F(N: Integer): Integer; var i: Integer; begin for i := 1 to N do Result := "
                             u"Result + i; end;"_qs);
        if (!c.program) {
            ++*failures;
            // Without a program there is nothing to instantiate, so the thread records one failure
            // and stops.
            return;
        }
        script::Instance inst(c.program);
        auto f = *inst.find(u"F");
        for (int i = 0; i < 200; ++i) {
            Variant r;
            std::vector<Variant> args{Variant(seed + i)};
            // The sum from 1 to N must equal N * (N + 1) / 2: for the first call of thread a, N =
            // 10 gives 55. The script adds to Result without setting it, so Result must start at 0
            // in each of the 200 calls.
            if (inst.call(f, args, &r) || r.intValue() != qint64(seed + i) * (seed + i + 1) / 2)
                ++*failures;
        }
    };
    std::atomic<int> failures{0};
    // The seeds keep the ranges apart, 10 to 209 and 1000 to 1199, so a value that leaked from the
    // other thread would give a wrong sum.
    std::thread a(work, 10, &failures), b(work, 1000, &failures);
    // Both joins must come before the counter is read, and before it goes out of scope, since the
    // threads hold its address.
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}
