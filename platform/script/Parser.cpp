/*
 * Turns Pascal-like script source into a syntax tree by recursive descent, with one token of
 * lookahead in m_tok. Callers enter at parseProgram, parseDeclaration or
 * parseStandaloneExpression; statements call down into expressions, whose levels parseExpr,
 * parseSimple, parseTerm and parseFactor encode operator precedence. Consuming a token also
 * updates m_prevEnd, from which nodes take their end offsets, so that value has to be read before
 * the next token is consumed. Errors leave as CompileError with a source offset and there is no
 * recovery, so a parse ends at its first error.
 */
#include "platform/script/Parser.h"

namespace script {

using namespace ast;

// Counts one level of recursion and refuses to go deeper than maxNesting, so deeply nested input
// ends in a normal compile error instead of exhausting the stack. One pair of parentheses costs
// two levels, one in parseFactor and one in the parseExpr it calls.
Parser::Depth::Depth(Parser &p) : m_p(p)
{
    if (++m_p.m_depth > maxNesting)
        throw CompileError(u"Nesting too deep (more than 256 levels)"_qs, m_p.m_tok.offset);
}

namespace {
// Leaves out KwIn, although parseExpr handles that operator at the same precedence level. It only
// serves the test for a missing-parentheses hint there.
bool isComparison(Tok k)
{
    return k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Gt || k == Tok::Le || k == Tok::Ge;
}
}  // namespace

// The source is held as a view, not a copy. The text must outlive the parser, because the hint in
// parseExpr and parseLayoutRef read characters from it long after construction.
Parser::Parser(QStringView src, QStringList placeholders, bool layoutRefs)
    : m_src(src), m_lex(src, std::move(placeholders)), m_layoutRefs(layoutRefs)
{
    // Loads the lookahead token, which the parse methods expect to find in m_tok when they start.
    m_tok = m_lex.next();
}

void Parser::advance()
{
    // Must come before m_tok is replaced. A token at offset 10 with length 4 gives 14, the offset
    // just past it.
    m_prevEnd = m_tok.offset + m_tok.length;
    m_tok = m_lex.next();
}

// Throws on every call. Methods such as parseStatement end with it and have no return after it, so
// it must not be changed to report an error and carry on.
void Parser::expected(const QString &what) const
{
    throw CompileError(what + u" expected but "_qs + Lexer::describe(m_tok) + u" found"_qs,
                       m_tok.offset);
}

// Checks and consumes in one step. On a mismatch the token stays current, so the error describes
// the token that was found and points at it.
void Parser::expect(Tok k)
{
    if (m_tok.kind != k)
        expected(u'\'' + Lexer::spelling(k) + u'\'');
    advance();
}

QString Parser::expectIdent()
{
    if (m_tok.kind != Tok::Ident)
        expected(u"Identifier"_qs);
    // The text has to be copied first, since advance() overwrites m_tok.
    QString s = m_tok.text;
    advance();
    return s;
}

// Matches words that the lexer delivers as plain identifiers, such as "forward", "on" or
// "otherwise". They have a meaning only where a method asks for them and can be ordinary names
// elsewhere. Letter case is ignored.
bool Parser::isIdent(const char16_t *word) const
{
    return m_tok.kind == Tok::Ident && m_tok.text.compare(QStringView(word), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------- declarations

std::unique_ptr<Program> Parser::parseProgram()
{
    auto prog = std::make_unique<Program>();
    // The program header is optional and its name is checked for syntax but not stored.
    if (m_tok.kind == Tok::KwProgram) {
        advance();
        expectIdent();
        expect(Tok::Semi);
    }
    if (m_tok.kind == Tok::KwUses) {
        // Only the position of the uses clause is kept; the unit names are parsed and dropped.
        prog->usesOffset = m_tok.offset;
        advance();
        expectIdent();
        while (m_tok.kind == Tok::Comma) {
            advance();
            expectIdent();
        }
        expect(Tok::Semi);
    }
    // Sections and routines may come in any order and repeat. The loop ends at the main block, at
    // the end of the source, or with an error.
    for (;;) {
        switch (m_tok.kind) {
        case Tok::KwConst: parseConstSection(prog->consts); continue;
        case Tok::KwVar: parseVarSection(prog->vars); continue;
        case Tok::KwProcedure:
        case Tok::KwFunction: prog->routines.push_back(parseRoutine()); continue;
        case Tok::KwBegin: {
            prog->main = parseBlock();
            expect(Tok::Dot);  // text after "end." is ignored
            prog->lexHints = m_lex.hints();
            return prog;
        }
        // Source that holds only declarations is accepted: prog->main is then left unset, so users
        // of the result must allow for a program without a main block.
        case Tok::Eof: prog->lexHints = m_lex.hints(); return prog;
        case Tok::Ident:
            // These words arrive as identifiers, so they are tested here to give a precise
            // message. Any other identifier falls through to the general error.
            if (isIdent(u"type"))
                throw CompileError(u"Not supported: type sections"_qs, m_tok.offset);
            if (isIdent(u"label"))
                throw CompileError(u"Not supported: goto"_qs, m_tok.offset);
            [[fallthrough]];
        default: expected(u"'begin'"_qs);
        }
    }
}

// Needs at least one declaration after the keyword, then goes on as long as the next token is an
// identifier, which is taken as the name of another constant. A keyword such as var or begin ends
// the section.
void Parser::parseConstSection(std::vector<ConstDecl> &out)
{
    advance();  // const
    do {
        ConstDecl c;
        c.offset = m_tok.offset;
        c.name = expectIdent();
        if (m_tok.kind == Tok::Colon) {
            advance();
            c.type = parseType();
        }
        expect(Tok::Eq);
        c.value = parseExpr();
        expect(Tok::Semi);
        out.push_back(std::move(c));
    } while (m_tok.kind == Tok::Ident);
}

void Parser::parseVarSection(std::vector<VarDecl> &out)
{
    advance();  // var
    do {
        std::vector<std::pair<QString, int>> names;
        // Text and offset are taken before expectIdent() checks the token, because that call
        // consumes it. If it is not an identifier the call throws and the entry is discarded with
        // the vector.
        names.emplace_back(m_tok.text, m_tok.offset);
        expectIdent();
        while (m_tok.kind == Tok::Comma) {
            advance();
            names.emplace_back(m_tok.text, m_tok.offset);
            expectIdent();
        }
        expect(Tok::Colon);
        auto type = parseType();
        ExprPtr init;
        if (m_tok.kind == Tok::Eq) {
            // The initializer is a single owned tree that can't be given to several variables, so
            // "a, b: Integer = 1" is refused. The move inside the loop below relies on this: when
            // init is set, the loop runs once.
            if (names.size() > 1)
                throw CompileError(u"Only one variable can be initialized"_qs, m_tok.offset);
            advance();
            init = parseExpr();
        }
        expect(Tok::Semi);
        for (auto &[name, off] : names) {
            VarDecl v;
            v.offset = off;
            v.name = name;
            // The names of one group share a single TypeSpec object, so changing it through one
            // variable changes it for the others.
            v.type = type;
            if (init)
                v.init = std::move(init);
            out.push_back(std::move(v));
        }
    } while (m_tok.kind == Tok::Ident);
}

// Accepts just an integer literal with an optional minus sign. Named constants and arithmetic are
// rejected, because bounds are needed as numbers while parsing. The error offset is that of the
// sign, if there is one.
qint64 Parser::parseBound()
{
    bool neg = false;
    const int off = m_tok.offset;
    if (m_tok.kind == Tok::Minus) {
        neg = true;
        advance();
    }
    if (m_tok.kind != Tok::Int)
        throw CompileError(u"Constant expression expected"_qs, off);
    const qint64 v = m_tok.ival;
    advance();
    return neg ? -v : v;
}

std::shared_ptr<TypeSpec> Parser::parseType()
{
    auto t = std::make_shared<TypeSpec>();
    t->offset = m_tok.offset;
    if (m_tok.kind == Tok::KwArray) {
        advance();
        t->isArray = true;
        if (m_tok.kind == Tok::LBracket) {
            advance();
            t->isStatic = true;
            t->lo = parseBound();
            expect(Tok::DotDot);
            t->hi = parseBound();
            // Bounds are inclusive and a static array may have at most 1048576 elements.
            // 0..1048575 has a difference of 1048575 and passes, while 0..1048576 reaches 1 << 20
            // and fails. Equal bounds give one element.
            if (t->hi < t->lo || t->hi - t->lo >= (1 << 20))
                throw CompileError(u"Invalid array bounds"_qs, t->offset);
            expect(Tok::RBracket);
        }
        expect(Tok::KwOf);
        // "array of const" is valid only without bounds and has no element type, so code reading
        // the result must test ofConst before it uses element.
        if (m_tok.kind == Tok::KwConst && !t->isStatic) {
            t->ofConst = true;
            advance();
            return t;
        }
        // The recursive call handles arrays of arrays. Its result is newly made and has no other
        // owner, so its content can be moved into the uniquely owned element.
        t->element = std::make_unique<TypeSpec>(std::move(*parseType()));
        return t;
    }
    if (m_tok.kind == Tok::Ident) {
        if (isIdent(u"record"))
            throw CompileError(u"Not supported: records"_qs, m_tok.offset);
        if (isIdent(u"class"))
            throw CompileError(u"Not supported: script classes"_qs, m_tok.offset);
        if (isIdent(u"set"))
            throw CompileError(u"Not supported: set types"_qs, m_tok.offset);
    }
    t->name = expectIdent();
    return t;
}

// An absent list and an empty "()" both leave out unchanged. Otherwise each pass of the loop reads
// one group of names that share mode, type and default, up to the closing parenthesis.
void Parser::parseParams(std::vector<ParamDecl> &out)
{
    if (m_tok.kind != Tok::LParen)
        return;
    advance();
    if (m_tok.kind == Tok::RParen) {
        advance();
        return;
    }
    for (;;) {
        ParamMode mode = ParamMode::Value;
        if (m_tok.kind == Tok::KwVar) {
            mode = ParamMode::Var;
            advance();
        } else if (m_tok.kind == Tok::KwConst) {
            mode = ParamMode::Const;
            advance();
        } else if (isIdent(u"out")) {
            // "out" is a mode only when a parameter name follows
            Token save = m_tok;
            // The token after "out" decides its meaning, which is why the word was saved first. In
            // "(out x: Integer)" it is a mode; in "(out, b: Integer)" or "(out: Integer)" it is a
            // name, and the whole group is finished in the branch below.
            advance();
            if (m_tok.kind == Tok::Ident) {
                mode = ParamMode::Out;
            } else {
                ParamDecl p;
                p.offset = save.offset;
                p.name = save.text;
                std::vector<ParamDecl> group;
                group.push_back(std::move(p));
                // fall through into the name list below with "out" as the first name
                while (m_tok.kind == Tok::Comma) {
                    advance();
                    ParamDecl q;
                    q.offset = m_tok.offset;
                    q.name = expectIdent();
                    group.push_back(std::move(q));
                }
                expect(Tok::Colon);
                auto type = parseType();
                for (auto &g : group) {
                    g.type = type;
                    out.push_back(std::move(g));
                }
                if (m_tok.kind == Tok::Semi) {
                    advance();
                    continue;
                }
                expect(Tok::RParen);
                return;
            }
        }
        std::vector<ParamDecl> group;
        do {
            // The comma that kept the loop going is still the current token, so every pass but the
            // first has to skip it.
            if (!group.empty())
                advance();  // ,
            ParamDecl p;
            p.offset = m_tok.offset;
            p.mode = mode;
            p.name = expectIdent();
            group.push_back(std::move(p));
        } while (m_tok.kind == Tok::Comma);
        std::shared_ptr<TypeSpec> type;
        if (m_tok.kind == Tok::Colon) {
            advance();
            type = parseType();
        } else if (mode == ParamMode::Value) {
            // Var, const and out parameters may be untyped and then keep a null type. For a value
            // parameter the colon is required, and as the token is known not to be one, this call
            // throws.
            expect(Tok::Colon);
        }
        ExprPtr def;
        if (m_tok.kind == Tok::Eq) {
            // A default needs a group of one name, since the tree is moved into a single
            // parameter, and a mode that accepts a plain value: "const a: Integer = 1" passes,
            // "var a: Integer = 1" does not.
            if (group.size() > 1 || mode == ParamMode::Var || mode == ParamMode::Out)
                throw CompileError(u"Default value not allowed here"_qs, m_tok.offset);
            advance();
            def = parseExpr();
        }
        for (auto &g : group) {
            g.type = type;
            if (def)
                g.defaultValue = std::move(def);
            out.push_back(std::move(g));
        }
        if (m_tok.kind == Tok::Semi) {
            advance();
            continue;
        }
        expect(Tok::RParen);
        return;
    }
}

std::unique_ptr<Routine> Parser::parseRoutine()
{
    auto r = std::make_unique<Routine>();
    r->isFunction = m_tok.kind == Tok::KwFunction;
    advance();
    r->offset = m_tok.offset;
    r->name = expectIdent();
    // A dot after the name would make it a method implementation such as "TFoo.Bar", which belongs
    // to classes.
    if (m_tok.kind == Tok::Dot)
        throw CompileError(u"Not supported: script classes"_qs, m_tok.offset);
    parseParams(r->params);
    if (r->isFunction) {
        expect(Tok::Colon);
        r->result = parseType();
    }
    expect(Tok::Semi);
    // A forward declaration ends here without a body, so isForward has to be checked before body
    // is used.
    if (isIdent(u"forward")) {
        advance();
        expect(Tok::Semi);
        r->isForward = true;
        return r;
    }
    for (;;) {
        if (m_tok.kind == Tok::KwConst) {
            parseConstSection(r->consts);
        } else if (m_tok.kind == Tok::KwVar) {
            parseVarSection(r->vars);
        } else if (m_tok.kind == Tok::KwProcedure || m_tok.kind == Tok::KwFunction) {
            throw CompileError(u"Not supported: nested routines"_qs, m_tok.offset);
        } else if (isIdent(u"type")) {
            throw CompileError(u"Not supported: type sections"_qs, m_tok.offset);
        } else if (isIdent(u"label")) {
            throw CompileError(u"Not supported: goto"_qs, m_tok.offset);
        } else {
            break;
        }
    }
    if (m_tok.kind != Tok::KwBegin) {
        if (isIdent(u"asm"))
            throw CompileError(u"Not supported: assembler"_qs, m_tok.offset);
        expected(u"'begin'"_qs);
    }
    r->body = parseBlock();
    // parseBlock() has just consumed "end", so m_prevEnd is the offset after its three letters. An
    // "end" starting at 40 gives 43, and 43 - 3 is 40. This must be read before the semicolon is
    // consumed, which moves m_prevEnd on.
    r->endOffset = m_prevEnd - 3;
    expect(Tok::Semi);
    return r;
}

// Parses a single declaration without a body. A property takes no parameter list, and its type is
// stored in result just like that of a function. One closing semicolon is optional, and anything
// after it is an error.
ParsedDecl Parser::parseDeclaration()
{
    ParsedDecl d;
    if (m_tok.kind == Tok::KwProcedure) {
        d.kind = ParsedDecl::Procedure;
    } else if (m_tok.kind == Tok::KwFunction) {
        d.kind = ParsedDecl::Function;
    } else if (isIdent(u"property")) {
        d.kind = ParsedDecl::Property;
    } else {
        expected(u"'procedure', 'function' or 'property'"_qs);
    }
    advance();
    d.name = expectIdent();
    if (d.kind != ParsedDecl::Property)
        parseParams(d.params);
    if (d.kind != ParsedDecl::Procedure) {
        expect(Tok::Colon);
        d.result = parseType();
    }
    if (m_tok.kind == Tok::Semi)
        advance();
    if (m_tok.kind != Tok::Eof)
        expected(u"End of declaration"_qs);
    return d;
}

// ---------------------------------------------------------------- statements

StmtPtr Parser::parseBlock()
{
    auto s = std::make_unique<Stmt>(Stmt{StmtKind::Block});
    s->offset = m_tok.offset;
    expect(Tok::KwBegin);
    parseStatementList(s->body, {Tok::KwEnd});
    expect(Tok::KwEnd);
    return s;
}

// Stops in front of the ending token and leaves it for the caller to consume. Testing for the end
// both before and after a statement allows an empty list, and makes the semicolon before the ender
// optional: "begin a; b end" and "begin a; b; end" both work.
void Parser::parseStatementList(std::vector<StmtPtr> &out, std::initializer_list<Tok> enders,
                                bool stopAtOtherwise)
{
    // "otherwise" reaches the parser as an identifier, so it can't be listed in enders and has its
    // own test.
    auto atEnd = [&] {
        for (Tok k : enders)
            if (m_tok.kind == k)
                return true;
        return stopAtOtherwise && isIdent(u"otherwise");
    };
    for (;;) {
        if (atEnd())
            return;
        out.push_back(parseStatement());
        if (m_tok.kind == Tok::Semi) {
            advance();
            continue;
        }
        if (atEnd())
            return;
        expected(u"';'"_qs);
    }
}

StmtPtr Parser::parseStatement()
{
    Depth guard(*this);
    auto s = std::make_unique<Stmt>(Stmt{StmtKind::Empty});
    s->offset = m_tok.offset;
    switch (m_tok.kind) {
    // A token that can follow a statement means that the statement is empty. It is not consumed,
    // since the caller still has to see it; "if x then else y" thus gets an empty then branch.
    case Tok::Semi:
    case Tok::KwEnd:
    case Tok::KwUntil:
    case Tok::KwExcept:
    case Tok::KwFinally:
    case Tok::KwElse: return s;
    case Tok::KwBegin: return parseBlock();
    case Tok::KwIf: {
        advance();
        s->kind = StmtKind::If;
        s->value = parseExpr();
        expect(Tok::KwThen);
        s->then = parseStatement();
        // An else goes to the nearest if, because the inner parseStatement() call sees it first.
        // In "if a then if b then c else d" the else belongs to "if b".
        if (m_tok.kind == Tok::KwElse) {
            advance();
            s->otherwise = parseStatement();
        }
        return s;
    }
    case Tok::KwCase: return parseCase();
    case Tok::KwFor: {
        advance();
        s->kind = StmtKind::For;
        // The loop variable has to be a plain identifier. It is built by hand because
        // parseFactor() would also accept members and indexed elements.
        auto v = std::make_unique<Expr>(Expr{ExprKind::Name});
        v->offset = m_tok.offset;
        v->name = expectIdent();
        v->endOffset = m_prevEnd;
        s->target = std::move(v);
        expect(Tok::Assign);
        s->value = parseExpr();
        if (m_tok.kind == Tok::KwDownto) {
            s->downto = true;
            advance();
        } else {
            expect(Tok::KwTo);
        }
        s->value2 = parseExpr();
        expect(Tok::KwDo);
        s->then = parseStatement();
        return s;
    }
    case Tok::KwWhile: {
        advance();
        s->kind = StmtKind::While;
        s->value = parseExpr();
        expect(Tok::KwDo);
        s->then = parseStatement();
        return s;
    }
    case Tok::KwRepeat: {
        advance();
        s->kind = StmtKind::Repeat;
        // The list may hold several statements without begin and end, since "until" closes it.
        parseStatementList(s->body, {Tok::KwUntil});
        expect(Tok::KwUntil);
        s->value = parseExpr();
        return s;
    }
    case Tok::KwTry: return parseTry();
    case Tok::KwRaise: {
        advance();
        s->kind = StmtKind::Raise;
        // A raise directly followed by a token that can end a statement has no operand, and value
        // stays null.
        if (m_tok.kind != Tok::Semi && m_tok.kind != Tok::KwEnd && m_tok.kind != Tok::KwElse
            && m_tok.kind != Tok::KwUntil && m_tok.kind != Tok::KwExcept && m_tok.kind != Tok::KwFinally)
            s->value = parseExpr();
        return s;
    }
    case Tok::KwWith: {
        advance();
        s->kind = StmtKind::With;
        s->exprs.push_back(parseExpr());
        while (m_tok.kind == Tok::Comma) {
            advance();
            s->exprs.push_back(parseExpr());
        }
        expect(Tok::KwDo);
        s->then = parseStatement();
        return s;
    }
    case Tok::Ident:
    case Tok::LParen: {
        if (isIdent(u"goto"))
            throw CompileError(u"Not supported: goto"_qs, m_tok.offset);
        if (isIdent(u"asm"))
            throw CompileError(u"Not supported: assembler"_qs, m_tok.offset);
        // Only a factor with its postfix parts is read, not a full expression. In "a + b" the plus
        // is left over, and the enclosing list reports that a semicolon was expected.
        ExprPtr target = parseFactor();
        if (m_tok.kind == Tok::Assign) {
            advance();
            s->kind = StmtKind::Assign;
            s->target = std::move(target);
            s->value = parseExpr();
            return s;
        }
        // A lone name followed by a colon is a jump label. Case labels don't come through here, as
        // parseCase() reads them itself.
        if (m_tok.kind == Tok::Colon && target->kind == ExprKind::Name)
            throw CompileError(u"Not supported: goto"_qs, m_tok.offset);
        s->kind = StmtKind::ExprStmt;
        s->value = std::move(target);
        return s;
    }
    default: break;
    }
    expected(u"Statement"_qs);
}

StmtPtr Parser::parseCase()
{
    auto s = std::make_unique<Stmt>(Stmt{StmtKind::Case});
    s->offset = m_tok.offset;
    advance();
    s->value = parseExpr();
    expect(Tok::KwOf);
    // An else directly after a branch statement that is an if belongs to that if. A semicolon ends
    // the if first, so in "1: if a then b; else c" the else is that of the case.
    while (m_tok.kind != Tok::KwEnd && m_tok.kind != Tok::KwElse && !isIdent(u"otherwise")) {
        CaseBranch b;
        for (;;) {
            ExprPtr lo = parseExpr();
            // A label such as 1..5 becomes a Range node that spans from the start of its lower
            // bound to the end of its upper one.
            if (m_tok.kind == Tok::DotDot) {
                auto r = std::make_unique<Expr>(Expr{ExprKind::Range});
                r->offset = lo->offset;
                advance();
                r->a = std::move(lo);
                r->b = parseExpr();
                r->endOffset = m_prevEnd;
                lo = std::move(r);
            }
            b.labels.push_back(std::move(lo));
            if (m_tok.kind != Tok::Comma)
                break;
            advance();
        }
        expect(Tok::Colon);
        b.body = parseStatement();
        s->branches.push_back(std::move(b));
        if (m_tok.kind == Tok::Semi) {
            advance();
            continue;
        }
        if (m_tok.kind != Tok::KwEnd && m_tok.kind != Tok::KwElse && !isIdent(u"otherwise"))
            expected(u"';'"_qs);
    }
    // The loop above stops only at "end", "else" or "otherwise", so whatever is not "end" here is
    // one of the two words for the default branch.
    if (m_tok.kind != Tok::KwEnd) {
        advance();  // else / otherwise
        s->hasElse = true;
        parseStatementList(s->otherwiseBody, {Tok::KwEnd});
    }
    expect(Tok::KwEnd);
    return s;
}

StmtPtr Parser::parseTry()
{
    // The kind is provisional. Which form it is becomes known after the guarded statements, and
    // the except path changes it.
    auto s = std::make_unique<Stmt>(Stmt{StmtKind::TryFinally});
    s->offset = m_tok.offset;
    advance();
    parseStatementList(s->body, {Tok::KwFinally, Tok::KwExcept});
    if (m_tok.kind == Tok::KwFinally) {
        advance();
        parseStatementList(s->handlerBody, {Tok::KwEnd});
        expect(Tok::KwEnd);
        return s;
    }
    if (m_tok.kind != Tok::KwExcept)
        expected(u"'finally' or 'except'"_qs);
    advance();
    s->kind = StmtKind::TryExcept;
    // The first word after "except" selects the form: typed handlers go to handlers, plain
    // statements go to handlerBody. The finally form uses handlerBody too, so only kind tells the
    // two apart. An else part is read only after typed handlers.
    if (isIdent(u"on")) {
        while (isIdent(u"on")) {
            ExceptHandler h;
            h.offset = m_tok.offset;
            advance();
            // The first identifier can be a variable or a type. In "on E: EError do" the colon
            // shows that it is the variable; in "on EError do" it is the type and var stays unset.
            QString first = expectIdent();
            if (m_tok.kind == Tok::Colon) {
                advance();
                h.var = first;
                h.typeName = expectIdent();
            } else {
                h.typeName = first;
            }
            expect(Tok::KwDo);
            h.body = parseStatement();
            s->handlers.push_back(std::move(h));
            if (m_tok.kind == Tok::Semi)
                advance();
            else if (m_tok.kind != Tok::KwEnd && m_tok.kind != Tok::KwElse)
                expected(u"';'"_qs);
        }
        if (m_tok.kind == Tok::KwElse) {
            advance();
            s->hasElse = true;
            parseStatementList(s->otherwiseBody, {Tok::KwEnd});
        }
    } else {
        parseStatementList(s->handlerBody, {Tok::KwEnd});
    }
    expect(Tok::KwEnd);
    return s;
}

// ---------------------------------------------------------------- expressions

ExprPtr Parser::parseStandaloneExpression()
{
    ExprPtr e = parseExpr();
    if (m_tok.kind == Tok::Semi)
        advance();
    if (m_tok.kind != Tok::Eof)
        expected(u"End of expression"_qs);
    return e;
}

// The node's offset is passed in and is that of the operator, so errors point at it. The right
// operand must have been parsed just before the call, because the end offset comes from m_prevEnd.
ExprPtr Parser::makeBinary(Tok op, int offset, ExprPtr a, ExprPtr b)
{
    auto e = std::make_unique<Expr>(Expr{ExprKind::Binary});
    e->op = op;
    e->offset = offset;
    e->endOffset = m_prevEnd;
    // Tracks the height of the tree. A long chain like a + b + c is built by a loop, so the
    // nesting guard does not notice it, yet each operator makes the tree one level higher.
    // maxChain limits that.
    e->depth = std::max(a->depth, b->depth) + 1;
    if (e->depth > maxChain)
        throw CompileError(u"Expression too complex"_qs, offset);
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
}

// Lowest precedence level: comparisons and "in", grouped from the left. "and" is read in
// parseTerm() and "or" in parseSimple(), so both bind tighter than a comparison.
ExprPtr Parser::parseExpr()
{
    Depth guard(*this);
    ExprPtr left = parseSimple();
    for (;;) {
        const Tok k = m_tok.kind;
        if (k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Gt || k == Tok::Le
            || k == Tok::Ge || k == Tok::KwIn) {
            const int off = m_tok.offset;
            advance();
            ExprPtr right = parseSimple();
            // The raw pointer stays valid after the move, since only ownership passes to the new
            // node, where it becomes the left operand.
            Expr *inner = left.get();
            left = makeBinary(k, off, std::move(left), std::move(right));
            // "A = 1 and B = 2" parses as "A = (1 and B) = 2"; keep a hint for the type error
            if (inner->kind == ExprKind::Binary && inner->b->kind == ExprKind::Binary
                && (inner->b->op == Tok::KwAnd || inner->b->op == Tok::KwOr) && isComparison(inner->op)) {
                const Expr *logic = inner->b.get();
                auto text = [&](const Expr *x) {
                    return m_src.mid(x->offset, x->endOffset - x->offset).toString();
                };
                const QString s = u"(%1 %2 %3) %4 (%5 %6 %7)"_qs.arg(
                    text(inner->a.get()), Lexer::spelling(inner->op), text(logic->a.get()),
                    Lexer::spelling(logic->op), text(logic->b.get()), Lexer::spelling(k),
                    text(left->b.get()));
                // The same text goes to the outer node, the inner comparison and the and/or node,
                // so it is at hand whichever of them the error is raised for.
                inner->name = s;
                inner->b->name = s;
                left->name = s;
            }
        } else if (isIdent(u"is") || isIdent(u"as")) {
            throw CompileError(u"Not supported: is/as"_qs, m_tok.offset);
        } else {
            return left;
        }
    }
}

// Handles plus, minus, or and xor. The loop groups from the left, so 10 - 4 - 3 becomes (10 - 4) -
// 3 and gives 3.
ExprPtr Parser::parseSimple()
{
    ExprPtr left = parseTerm();
    for (;;) {
        const Tok k = m_tok.kind;
        if (k != Tok::Plus && k != Tok::Minus && k != Tok::KwOr && k != Tok::KwXor)
            return left;
        const int off = m_tok.offset;
        advance();
        ExprPtr right = parseTerm();
        left = makeBinary(k, off, std::move(left), std::move(right));
    }
}

// Highest binary level. Signs and "not" are taken by parseFactor() and bind tighter still: "-a *
// b" is (-a) * b and "not a = b" is (not a) = b.
ExprPtr Parser::parseTerm()
{
    ExprPtr left = parseFactor();
    for (;;) {
        const Tok k = m_tok.kind;
        if (k != Tok::Star && k != Tok::Slash && k != Tok::KwDiv && k != Tok::KwMod
            && k != Tok::KwAnd && k != Tok::KwShl && k != Tok::KwShr)
            return left;
        const int off = m_tok.offset;
        advance();
        ExprPtr right = parseFactor();
        left = makeBinary(k, off, std::move(left), std::move(right));
    }
}

// Shared by calls, indexes and set literals, and called with the opening bracket as the current
// token. An empty list is accepted, a trailing comma is not, because an expression must follow
// each comma. Ranges are read only inside square brackets.
void Parser::parseArgs(std::vector<ExprPtr> &out, Tok close)
{
    advance();  // ( or [
    if (m_tok.kind == close) {
        advance();
        return;
    }
    for (;;) {
        ExprPtr e = parseExpr();
        if (close == Tok::RBracket && m_tok.kind == Tok::DotDot) {
            auto r = std::make_unique<Expr>(Expr{ExprKind::Range});
            r->offset = e->offset;
            advance();
            r->a = std::move(e);
            r->b = parseExpr();
            r->endOffset = m_prevEnd;
            r->depth = std::max(r->a->depth, r->b->depth) + 1;
            e = std::move(r);
        }
        out.push_back(std::move(e));
        if (m_tok.kind == Tok::Comma) {
            advance();
            continue;
        }
        expect(close);
        return;
    }
}

ExprPtr Parser::parseFactor()
{
    Depth guard(*this);
    const int off = m_tok.offset;
    ExprPtr e;
    switch (m_tok.kind) {
    case Tok::Int:
        e = std::make_unique<Expr>(Expr{ExprKind::IntLit});
        e->ival = m_tok.ival;
        e->wide = m_tok.wide;
        advance();
        break;
    case Tok::Float:
        e = std::make_unique<Expr>(Expr{ExprKind::FloatLit});
        e->fval = m_tok.fval;
        advance();
        break;
    case Tok::String:
        // A string with pieces becomes a template whose args hold literal text and field
        // references in source order. A piece with an empty field is literal text; otherwise the
        // part's name is the field.
        if (!m_tok.pieces.empty()) {
            e = std::make_unique<Expr>(Expr{ExprKind::StrTemplate});
            e->name = m_tok.text;
            e->depth = 2;
            for (const TextPiece &piece : m_tok.pieces) {
                auto part = std::make_unique<Expr>(
                    Expr{piece.field.isEmpty() ? ExprKind::StrLit : ExprKind::FieldText});
                part->name = piece.field.isEmpty() ? piece.text : piece.field;
                part->offset = piece.offset;
                e->args.push_back(std::move(part));
            }
            advance();
            break;
        }
        e = std::make_unique<Expr>(Expr{ExprKind::StrLit});
        e->name = m_tok.text;
        advance();
        break;
    case Tok::Placeholder:
        e = std::make_unique<Expr>(Expr{ExprKind::Placeholder});
        e->name = m_tok.text;
        advance();
        break;
    case Tok::KwNil:
        e = std::make_unique<Expr>(Expr{ExprKind::Nil});
        advance();
        break;
    case Tok::Ident:
        e = std::make_unique<Expr>(Expr{ExprKind::Name});
        e->name = m_tok.text;
        advance();
        break;
    case Tok::LParen: {
        advance();
        // Parentheses are kept as a node. Therefore "A = (1 and B) = 2" gets no hint in
        // parseExpr(), which looks for a bare and/or node, and the offsets include the brackets.
        e = std::make_unique<Expr>(Expr{ExprKind::Paren});
        e->a = parseExpr();
        e->depth = e->a->depth + 1;
        expect(Tok::RParen);
        break;
    }
    case Tok::LBracket:
        e = std::make_unique<Expr>(Expr{ExprKind::SetLit});
        parseArgs(e->args, Tok::RBracket);
        for (const auto &a : e->args)
            e->depth = std::max(e->depth, a->depth + 1);
        break;
    case Tok::KwNot:
    case Tok::Minus:
    case Tok::Plus: {
        const Tok op = m_tok.kind;
        advance();
        e = std::make_unique<Expr>(Expr{ExprKind::Unary});
        e->op = op;
        // The recursive call also reads the postfix parts, so "-a.b" negates a.b. The finished
        // node is returned directly instead of going through parsePostfix(). A row of signs uses
        // one guard level each.
        e->a = parseFactor();
        e->depth = e->a->depth + 1;
        e->offset = off;
        e->endOffset = m_prevEnd;
        return e;
    }
    // A less-than between operands is consumed by parseExpr(), so one seen here stands where an
    // operand must start. It opens a reference only if the parser was created with layoutRefs.
    case Tok::Lt:
        if (!m_layoutRefs)
            expected(u"Expression"_qs);
        e = parseLayoutRef();
        break;
    default: expected(u"Expression"_qs);
    }
    e->offset = off;
    e->endOffset = m_prevEnd;
    return parsePostfix(std::move(e));
}

// The current token is the '<' of a reference. Its inside is read from the source, not lexed:
// a data-set name may hold blanks and the field name is in double quotes ("" for a quote).
ExprPtr Parser::parseLayoutRef()
{
    const int start = m_tok.offset;
    const int n = int(m_src.size());
    auto stopsName = [&](int i) {
        const QChar ch = m_src[i];
        return ch == u'>' || ch == u'"' || ch == u'\r' || ch == u'\n';
    };
    // Finds the end of the name: ">" closes a simple reference, a quote starts the field part, and
    // a line break or the end of the source is an error.
    int i = start + 1;
    while (i < n && !stopsName(i))
        ++i;
    auto e = std::make_unique<Expr>(Expr{ExprKind::LayoutRef});
    if (i >= n || m_src[i] == u'\r' || m_src[i] == u'\n')
        throw CompileError(u"Unterminated reference"_qs, start);
    if (m_src[i] == u'>') {
        e->name = m_src.mid(start + 1, i - start - 1).toString();
        ++i;
    } else {
        // <DataSet."Field">: the name ends with the dot in front of the quote
        if (i == start + 1 || m_src[i - 1] != u'.' || i - 1 == start + 1)
            throw CompileError(u"Invalid reference: expected <Name> or <DataSet.\"Field\">"_qs, start);
        // In <Orders."Name"> with "<" at 0, the quote is at 8, so 8 - 0 - 2 = 6 characters from
        // offset 1 give "Orders" without the dot.
        e->name = m_src.mid(start + 1, i - start - 2).toString();
        ++i;
        for (;;) {
            if (i >= n || m_src[i] == u'\r' || m_src[i] == u'\n')
                throw CompileError(u"Unterminated reference"_qs, start);
            if (m_src[i] == u'"') {
                // Two quotes stand for one and the field goes on; a single quote ends it. Inside
                // the quotes ">" is an ordinary character.
                if (i + 1 < n && m_src[i + 1] == u'"') {
                    e->field += u'"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            e->field += m_src[i++];
        }
        if (i >= n || m_src[i] != u'>')
            throw CompileError(u"Unterminated reference"_qs, start);
        ++i;
        if (e->field.isEmpty())
            throw CompileError(u"Invalid reference: expected <Name> or <DataSet.\"Field\">"_qs, start);
    }
    // A name of blanks alone is refused, but the stored name keeps any blanks around it.
    if (e->name.trimmed().isEmpty())
        throw CompileError(u"Invalid reference: expected <Name> or <DataSet.\"Field\">"_qs, start);
    // The lexer stands just behind "<" and must be moved past the reference before the next token
    // is read. advance() can't be used, as it would set m_prevEnd from the "<" token and give the
    // node a wrong end offset.
    m_lex.seek(i);
    m_prevEnd = i;
    m_tok = m_lex.next();
    return e;
}

// Wraps the expression once for each member access, call or index, so "a.b(1)[2]" becomes an Index
// over a Call over a Member. Each new node keeps the start offset of the whole chain.
ExprPtr Parser::parsePostfix(ExprPtr e)
{
    for (;;) {
        const int off = e->offset;
        // Postfix chains grow in a loop, out of the nesting guard's sight, so their height is
        // checked on each pass, including the last one before the return.
        if (e->depth > maxChain)
            throw CompileError(u"Expression too complex"_qs, off);
        // Has to be worked out before e is moved into the new node, after which it is null.
        int depth = e->depth + 1;
        for (const auto &a : e->args)
            depth = std::max(depth, a->depth + 1);
        if (m_tok.kind == Tok::Dot) {
            advance();
            auto m = std::make_unique<Expr>(Expr{ExprKind::Member});
            m->offset = off;
            m->ival = m_tok.offset;  // errors about the member point at its name
            m->name = expectIdent();
            m->a = std::move(e);
            m->endOffset = m_prevEnd;
            m->depth = depth;
            e = std::move(m);
        } else if (m_tok.kind == Tok::LParen) {
            auto c = std::make_unique<Expr>(Expr{ExprKind::Call});
            c->offset = off;
            c->a = std::move(e);
            parseArgs(c->args, Tok::RParen);
            c->endOffset = m_prevEnd;
            for (const auto &a : c->args)
                depth = std::max(depth, a->depth + 1);
            c->depth = depth;
            e = std::move(c);
        } else if (m_tok.kind == Tok::LBracket) {
            auto c = std::make_unique<Expr>(Expr{ExprKind::Index});
            c->offset = off;
            c->a = std::move(e);
            parseArgs(c->args, Tok::RBracket);
            // parseArgs() allows an empty list, but an index needs a value. The error points at
            // the "]" just consumed, one character before m_prevEnd.
            if (c->args.empty())
                throw CompileError(u"Index expected"_qs, m_prevEnd - 1);
            // parseArgs() accepts ranges in square brackets for the sake of set literals, so an
            // index such as a[1..3] has to be refused here.
            for (auto &a : c->args)
                if (a->kind == ExprKind::Range)
                    throw CompileError(u"Index expected"_qs, a->offset);
            c->endOffset = m_prevEnd;
            for (const auto &a : c->args)
                depth = std::max(depth, a->depth + 1);
            c->depth = depth;
            e = std::move(c);
        } else {
            return e;
        }
    }
}

}  // namespace script
