#pragma once

// The executable tree: built once by the checker with every name resolved to a slot, a routine or
// a callback, then run many times by the interpreter.

#include "platform/script/Internal.h"
#include "platform/script/Lexer.h"

namespace script {

using ENodeP = std::unique_ptr<ENode>;
using SNodeP = std::unique_ptr<SNode>;

struct ENode {
    int offset = 0;
    const Type *type = nullptr;
    virtual ~ENode() = default;
    virtual Variant eval(InstanceData &c) const = 0;
    // Storage of a plain variable (local, parameter, global); nullptr for anything else.
    virtual Variant *ref(InstanceData &) const { return nullptr; }
    // Assignment with conversion to this node's type.
    virtual void assign(InstanceData &c, Variant v) const;
    virtual bool isConst() const { return false; }
};

struct SNode {
    int offset = 0;
    virtual ~SNode() = default;
    virtual Flow exec(InstanceData &c) const = 0;
};

// ---------------------------------------------------------------- expressions

struct ConstNode : ENode {
    Variant value;
    Variant eval(InstanceData &) const override { return value; }
    bool isConst() const override { return true; }
};

struct VarNodeBase : ENode {
    void assign(InstanceData &c, Variant v) const override;
};

struct LocalNode : VarNodeBase {
    int slot = 0;
    Variant eval(InstanceData &c) const override { return c.frame->vals[slot]; }
    Variant *ref(InstanceData &c) const override { return &c.frame->vals[slot]; }
};

struct RefParamNode : VarNodeBase {
    int slot = 0;
    Variant eval(InstanceData &c) const override { return *c.frame->refs[slot]; }
    Variant *ref(InstanceData &c) const override { return c.frame->refs[slot]; }
};

struct GlobalNode : VarNodeBase {
    int index = 0;
    Variant eval(InstanceData &c) const override { return c.globals[index]; }
    Variant *ref(InstanceData &c) const override { return &c.globals[index]; }
};

struct HostGlobalNode : VarNodeBase {
    int index = 0;
    Variant eval(InstanceData &c) const override { return c.hostGlobals[index]; }
    Variant *ref(InstanceData &c) const override { return &c.hostGlobals[index]; }
};

struct SlotNode : ENode {
    int index = 0;
    Variant eval(InstanceData &c) const override;
};

// A layout reference, bound by the host to its getter when the program was compiled.
struct LayoutRefNode : ENode {
    std::function<Variant()> get;
    Variant eval(InstanceData &) const override { return get(); }
};

// A string constant with %NAME% inside its quotes: its text pieces joined with the fields' texts.
struct TextTemplateNode : ENode {
    struct Part {
        QString text;
        int slot = -1;  // >= 0: the text of this slot's value
    };
    std::vector<Part> parts;
    Variant eval(InstanceData &c) const override;
};

struct CoerceNode : ENode {
    ENodeP a;
    Variant eval(InstanceData &c) const override { return coerce(c, a->eval(c), type); }
};

struct UnaryNode : ENode {
    Tok op = Tok::Minus;
    ENodeP a;
    Variant eval(InstanceData &c) const override;
};

struct BinaryNode : ENode {
    Tok op = Tok::Plus;
    ENodeP a, b;
    Variant eval(InstanceData &c) const override;
};

struct LogicNode : ENode {  // and / or with short-circuit on Booleans
    bool isAnd = true;
    ENodeP a, b;
    Variant eval(InstanceData &c) const override;
};

struct CompareNode : ENode {
    Tok op = Tok::Eq;
    ENodeP a, b;
    Variant eval(InstanceData &c) const override;
};

struct SetElem {
    ENodeP lo, hi;  // hi null: single value
};

struct InNode : ENode {
    ENodeP a;
    std::vector<SetElem> elems;
    Variant eval(InstanceData &c) const override;
};

struct ArrayLitNode : ENode {  // [a, b] as an Array
    std::vector<ENodeP> elems;
    Variant eval(InstanceData &c) const override;
};

struct IndexNode : ENode {
    ENodeP base;
    ENodeP index;
    qint64 lo = 0;        // static arrays
    bool string = false;  // base is a String: 1-based character
    Variant eval(InstanceData &c) const override;
    void assign(InstanceData &c, Variant v) const override;
};

struct PropNode : ENode {
    ENodeP obj;
    const ClassMember *member = nullptr;
    QString name;
    Variant eval(InstanceData &c) const override;
    void assign(InstanceData &c, Variant v) const override;
};

struct Arg {
    ENodeP e;
    bool byRef = false;
    const Type *type = nullptr;  // declared parameter type
};

struct CallBase : ENode {
    std::vector<Arg> args;
    std::vector<Variant> defaults;  // for missing trailing arguments
    // Evaluates the arguments into buf (converted), calls, writes var arguments back.
    template<typename F>
    Variant invoke(InstanceData &c, F &&fn) const;
};

struct HostCallNode : CallBase {
    const Library::FunctionEntry *fn = nullptr;
    Variant eval(InstanceData &c) const override;
};

struct MethodCallNode : CallBase {
    ENodeP obj;
    const ClassMember *member = nullptr;
    Variant eval(InstanceData &c) const override;
};

struct LateMemberNode : ENode {  // member of a Variant-typed object, found by name at run time
    ENodeP obj;
    QString name;
    std::vector<ENodeP> args;
    std::vector<bool> argIsVariable;  // may receive the value of a var/out parameter
    Variant eval(InstanceData &c) const override;
    void assign(InstanceData &c, Variant v) const override;
};

struct ScriptCallNode : ENode {
    const RoutineInfo *routine = nullptr;
    std::vector<ENodeP> args;
    Variant eval(InstanceData &c) const override;
};

struct ResultNode : VarNodeBase {  // Result / the function's own name on the left
    int slot = 0;
    Variant eval(InstanceData &c) const override { return c.frame->vals[slot]; }
    Variant *ref(InstanceData &c) const override { return &c.frame->vals[slot]; }
};

struct ExceptionCreateNode : ENode {
    ENodeP msg;
    ENodeP fmtArgs;  // CreateFmt
    Variant eval(InstanceData &c) const override;
};

struct SetLengthNode : ENode {
    ENodeP target;
    ENodeP length;
    const Type *elemType = nullptr;  // arrays
    Variant eval(InstanceData &c) const override;
};

struct HighLowNode : ENode {
    ENodeP a;
    bool high = true;
    Variant eval(InstanceData &c) const override;
};

// ---------------------------------------------------------------- statements

struct BlockNode : SNode {
    std::vector<SNodeP> body;
    Flow exec(InstanceData &c) const override
    {
        for (const auto &s : body) {
            const Flow f = s->exec(c);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }
};

struct AssignNode : SNode {
    ENodeP target, value;
    Flow exec(InstanceData &c) const override;
};

struct ExprStmtNode : SNode {
    ENodeP e;
    Flow exec(InstanceData &c) const override
    {
        c.step();
        c.frame->pos = offset;
        e->eval(c);
        return Flow::Normal;
    }
};

struct IfNode : SNode {
    ENodeP cond;
    SNodeP then, otherwise;
    Flow exec(InstanceData &c) const override;
};

struct WhileNode : SNode {
    ENodeP cond;
    SNodeP body;
    Flow exec(InstanceData &c) const override;
};

struct RepeatNode : SNode {
    ENodeP cond;
    std::vector<SNodeP> body;
    Flow exec(InstanceData &c) const override;
};

struct ForNode : SNode {
    ENodeP var, from, to;
    bool downto = false;
    bool isChar = false;
    SNodeP body;
    Flow exec(InstanceData &c) const override;
};

struct CaseLabel {
    Variant lo, hi;  // hi Unassigned: single value
};

struct CaseNode : SNode {
    ENodeP selector;
    bool stringSelector = false;
    std::vector<std::pair<std::vector<CaseLabel>, SNodeP>> branches;
    std::vector<SNodeP> otherwise;
    Flow exec(InstanceData &c) const override;
};

struct FlowNode : SNode {  // break, continue, exit
    Flow flow = Flow::Break;
    ENodeP value;          // Exit(value)
    int resultSlot = -1;
    const Type *resultType = nullptr;
    Flow exec(InstanceData &c) const override;
};

struct TryFinallyNode : SNode {
    std::vector<SNodeP> body, fin;
    Flow exec(InstanceData &c) const override;
};

struct Handler {
    int slot = -1;  // E; -1 when unnamed
    SNodeP body;
};

struct TryExceptNode : SNode {
    std::vector<SNodeP> body;
    std::vector<SNodeP> plain;  // except without "on"
    std::vector<Handler> handlers;
    bool hasElse = false;
    std::vector<SNodeP> elseBody;
    Flow exec(InstanceData &c) const override;
};

struct RaiseNode : SNode {
    ENodeP value;  // null: re-raise
    Flow exec(InstanceData &c) const override;
};

struct WithNode : SNode {
    std::vector<std::pair<int, ENodeP>> objects;  // hidden slot, object
    SNodeP body;
    Flow exec(InstanceData &c) const override;
};

Flow runStatements(InstanceData &c, const std::vector<SNodeP> &list);

}  // namespace script
