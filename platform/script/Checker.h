/*
 * Turns parsed syntax into typed trees: ast expressions and statements go in, and owning ENode and
 * SNode pointers come out, with names resolved along the way. Lookup works against shared state,
 * the current scope and the list of with-scopes, so what a name means depends on where the pass
 * stands when it asks. ProgramData is held by reference and must outlive the checker. Types travel
 * as raw const Type pointers, so their storage has to keep its addresses while it grows, which a
 * std::deque does when appended to.
 */
#pragma once

#include "platform/script/Ast.h"
#include "platform/script/Internal.h"

namespace script {

struct ENode;
struct SNode;
struct CallBase;

// The semantic pass over one parsed program (or one expression in a compiled program's scope).
// Errors are thrown as CompileError; hints and warnings collect in notes().
class Checker {
public:
    // Types made while checking go to typeArena (default: the program's own).
    explicit Checker(ProgramData &pd, std::deque<Type> *typeArena = nullptr);
    ~Checker();

    void compileProgram(const ast::Program &prog);
    // The caller owns the returned tree and needs the full ENode definition to destroy it; this
    // header only forward-declares the type.
    std::unique_ptr<ENode> compileExpression(const ast::Expr &e, RoutineInfo &frame);
    const std::vector<Diagnostic> &notes() const { return m_notes; }

private:
    struct Sym {
        enum Kind { Value, Ref, Const } kind = Value;
        // Value and var parameters are numbered separately, in a frame's vals and refs, so in (a:
        // Integer; var b: Integer) both can have number 0. Read it together with kind.
        int slot = 0;
        const Type *type = nullptr;
        Variant value;
        QString name;
        int offset = 0;
        bool used = false;
        bool param = false;
        bool hidden = false;
    };
    struct Scope {
        RoutineInfo *routine = nullptr;
        QHash<QString, Sym> syms;
        // QHash iterates in no dependable order, so a walk over the names that must be repeatable
        // needs this list.
        std::vector<QString> order;
        std::vector<std::pair<int, Variant>> inits;
        int nextSlot = 0;
        bool assignsResult = false;
    };
    struct WithScope {
        int slot;
        const HostClass *cls;
        const Type *type;
    };
    struct Resolved {
        enum Kind { None, WithMember, Local, Global, HostGlobal, Const, Routine, HostFn, Class, Result } kind = None;
        // Points at the symbol rather than copying it, so a change made through it reaches the
        // owner. Inserting into a QHash can move its entries, so don't keep a pointer into
        // Scope::syms across a new declaration.
        Sym *sym = nullptr;
        const Type *type = nullptr;
        Variant value;
        int index = -1;
        RoutineInfo *routine = nullptr;
        const Library::FunctionEntry *fn = nullptr;
        const ClassMember *member = nullptr;
        int withIndex = -1;
        const HostClass *cls = nullptr;
    };
    using ENodeP = std::unique_ptr<ENode>;
    using SNodeP = std::unique_ptr<SNode>;

    const Type *arena(Type t);
    const Type *resolveTypeName(const QString &text, bool param, int offset);
    const Type *resolveType(const ast::TypeSpec *spec, bool param);
    bool assignable(const Type *to, const Type *from) const;
    void requireAssignable(const Type *to, const ENode &from, int offset);
    Variant constEval(const ast::Expr &e);
    static const Type *typeOfValue(const Variant &v);
    ENodeP constNode(const Variant &v, int offset, const Type *type = nullptr);

    Resolved resolve(const QString &name, int offset);
    // Never returns, so a caller needs no fallback result after it.
    [[noreturn]] void undeclared(const QString &name, int offset);
    bool isShadowed(const QString &key) const;
    bool hostHas(const QString &name) const;

    ENodeP expr(const ast::Expr &e);
    ENodeP nameValue(const ast::Expr &e);
    ENodeP localNode(Sym &s, int offset);
    ENodeP binary(const ast::Expr &e);
    ENodeP inExpr(const ast::Expr &e);
    ENodeP index(const ast::Expr &e);
    ENodeP call(const ast::Expr &e, bool statement);
    ENodeP member(const ast::Expr &e, const std::vector<const ast::Expr *> *args, bool lvalue);
    // Takes obj by value: the caller moves its node in and is left with an empty pointer.
    ENodeP memberOf(ENodeP obj, const ClassMember *m, const QString &name, int offset,
                    const std::vector<const ast::Expr *> *args, bool lvalue);
    ENodeP withMember(const Resolved &r, const ast::Expr &e, const std::vector<const ast::Expr *> *args,
                      bool lvalue);
    ENodeP hostCall(const Library::FunctionEntry *fn, const std::vector<const ast::Expr *> &args, int offset);
    ENodeP scriptCall(RoutineInfo *r, const std::vector<const ast::Expr *> &args, int offset,
                      const QString &name);
    void hostArgs(CallBase &n, const Signature &sig, const std::vector<const ast::Expr *> &args, int offset);
    ENodeP argExpr(const ast::Expr &x, const Type *paramType);
    const Type *resultTypeOf(const Signature &sig, int offset);
    ENodeP setLength(const ast::Expr &e, const std::vector<const ast::Expr *> &args);
    ENodeP lvalue(const ast::Expr &e);
    void noteResultAssigned(const ENode *n);
    void condition(const ENode &n, int offset);

    SNodeP stmt(const ast::Stmt *s);
    SNodeP callStatement(const ast::Stmt &s);
    SNodeP caseStmt(const ast::Stmt &s);
    int newSlot(const Type *t);

    void hint(const QString &text, int offset, Diagnostic::Kind kind = Diagnostic::Hint);
    void declareLocals(Scope &scope, const std::vector<ast::ConstDecl> &consts,
                       const std::vector<ast::VarDecl> &vars);
    void heading(const ast::Routine &r, RoutineInfo &info);
    void body(const ast::Routine &r, RoutineInfo &info);

    ProgramData &P;
    std::deque<Type> *m_arena;
    // Borrowed, not owned: the scope must stay alive for as long as this points at it.
    Scope *m_scope = nullptr;
    std::vector<WithScope> m_withs;
    int m_loops = 0;
    int m_excepts = 0;
    std::vector<Diagnostic> m_notes;
    std::vector<bool> m_globalUsed;
    std::vector<int> m_globalDecl;
};

}  // namespace script
