#pragma once

// Syntax tree produced by the parser. The checker reads it once and builds the executable tree;
// nothing here survives compilation.

#include "platform/script/Lexer.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace script::ast {

struct TypeSpec {
    int offset = 0;
    QString name;                      // simple type name; empty for arrays
    bool isArray = false;
    bool ofConst = false;              // array of const
    bool isStatic = false;             // array[lo..hi] of T
    qint64 lo = 0, hi = -1;            // static bounds (constant after parsing)
    std::unique_ptr<TypeSpec> element;
};

enum class ExprKind {
    IntLit,
    FloatLit,
    StrLit,
    Nil,
    Name,        // identifier (variable, constant, routine without arguments, ...)
    Placeholder, // %NAME% slot
    StrTemplate, // string constant with %NAME% inside its quotes: args are StrLit and FieldText
    FieldText,   // %NAME% inside a string constant: the field's value as text
    Unary,       // op: Minus, Plus, KwNot
    Binary,      // op: the operator token
    Call,        // a(args): callee in a, args
    Index,       // a[args]
    Member,      // a.name
    SetLit,      // [args]; a Range element marks a..b
    Range,       // a..b inside a set literal
    Paren,       // (a): keeps the information that parentheses were written
    LayoutRef,   // <Name> (field empty) or <DataSet."Field"> of a report layout
};

struct Expr {
    ExprKind kind;
    int offset = 0;
    int endOffset = 0;  // just past the last token
    int depth = 1;      // height of the tree below, bounded to protect the native stack
    Tok op = Tok::Eof;
    QString name;   // Name, Member, Placeholder, FieldText, StrLit value; comparisons: a fix-it text
    QString field;  // LayoutRef: the quoted field name
    qint64 ival = 0;  // IntLit value; Member: offset of the member name
    bool wide = false;
    double fval = 0;
    std::unique_ptr<Expr> a, b;
    std::vector<std::unique_ptr<Expr>> args;
};
using ExprPtr = std::unique_ptr<Expr>;

enum class StmtKind {
    Empty,
    Assign,    // target := value
    ExprStmt,  // a call
    Block,     // begin ... end
    If,
    Case,
    For,
    While,
    Repeat,
    Break,
    Continue,
    TryFinally,
    TryExcept,
    Raise,     // value optional (re-raise)
    With,
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct CaseBranch {
    std::vector<ExprPtr> labels;  // Range for a..b
    StmtPtr body;
};

struct ExceptHandler {
    int offset = 0;
    QString var;       // E (may be empty: "on Exception do")
    QString typeName;  // Exception
    StmtPtr body;
};

struct Stmt {
    StmtKind kind;
    int offset = 0;
    ExprPtr target, value, value2;   // Assign: target/value; For: target/value(from)/value2(to)
    bool downto = false;
    std::vector<ExprPtr> exprs;      // With: objects
    std::vector<StmtPtr> body;       // Block, Repeat, Try bodies
    StmtPtr then, otherwise;         // If; loops use then as body; Case else uses otherwise
    std::vector<StmtPtr> handlerBody;  // TryFinally: finally part; TryExcept: plain except body
    std::vector<CaseBranch> branches;
    std::vector<ExceptHandler> handlers;
    bool hasElse = false;            // TryExcept with else part (stored in otherwiseBody)
    std::vector<StmtPtr> otherwiseBody;
};

enum class ParamMode { Value, Const, Var, Out };

struct ParamDecl {
    int offset = 0;
    QString name;
    ParamMode mode = ParamMode::Value;
    std::shared_ptr<TypeSpec> type;  // null: untyped (only "var A" of SetLength-like routines)
    ExprPtr defaultValue;
};

struct VarDecl {
    int offset = 0;
    QString name;
    std::shared_ptr<TypeSpec> type;
    ExprPtr init;
};

struct ConstDecl {
    int offset = 0;
    QString name;
    std::shared_ptr<TypeSpec> type;  // optional
    ExprPtr value;
};

struct Routine {
    int offset = 0;       // of the name
    QString name;
    bool isFunction = false;
    bool isForward = false;
    std::vector<ParamDecl> params;
    std::shared_ptr<TypeSpec> result;
    std::vector<ConstDecl> consts;
    std::vector<VarDecl> vars;
    StmtPtr body;         // Block; null for forward declarations
    int endOffset = 0;    // of the closing "end"
};

struct Program {
    std::vector<ConstDecl> consts;
    std::vector<VarDecl> vars;
    std::vector<std::unique_ptr<Routine>> routines;
    StmtPtr main;          // null: no main block
    int usesOffset = -1;   // "uses" clause seen
    std::vector<LexHint> lexHints;
};

}  // namespace script::ast
