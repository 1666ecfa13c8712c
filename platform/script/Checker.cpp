// The semantic pass: resolves every name, checks static types and builds the executable tree.

#include "platform/script/Checker.h"

#include "platform/script/Nodes.h"
#include "platform/script/Parser.h"

#include <QSet>

namespace script {

using namespace ast;

namespace {

// The symbol tables use this folded form as their key, which makes names case-insensitive.
// Whatever is inserted or looked up by key must pass through it.
QString fold(QStringView s) { return s.toString().toCaseFolded(); }

[[noreturn]] void error(const QString &msg, int offset) { throw CompileError(msg, offset); }

[[noreturn]] void incompatible(const Type *to, const Type *from, int offset, const QString &fix = {})
{
    QString msg = u"Incompatible types: '%1' and '%2'"_qs.arg(typeName(to), typeName(from));
    if (!fix.isEmpty())
        msg += u" (put each comparison in parentheses: %1)"_qs.arg(fix);
    error(msg, offset);
}

bool isComparison(Tok k)
{
    return k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Gt || k == Tok::Le || k == Tok::Ge;
}

template<typename T, typename... A>
std::unique_ptr<T> mk(int offset, const Type *type, A &&...)
{
    auto n = std::make_unique<T>();
    n->offset = offset;
    n->type = type;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- types

const Type *ProgramData::classType(const HostClass *cls) const
{
    auto it = classTypes.constFind(cls);
    // compileProgram registers a type for the exception class and for every library class. For a
    // class not in the table the answer is the plain Object type without cls: assignable lets any
    // object into it, but member cannot look up names in it.
    return it == classTypes.constEnd() ? simpleType(TK::Object) : it.value();
}

const HostClass *ProgramData::findClass(QStringView name) const
{
    if (name.compare(u"Exception", Qt::CaseInsensitive) == 0)
        return &exceptionClass();
    for (const auto &lib : libs)
        if (const HostClass *c = lib->findClass(name))
            return c;
    return nullptr;
}

// Array types made while checking go to the caller's arena when one is given, otherwise to the
// program's. Nodes keep raw pointers to these types, so the arena must live as long as the tree.
Checker::Checker(ProgramData &pd, std::deque<Type> *typeArena)
    : P(pd), m_arena(typeArena ? typeArena : &pd.typeArena)
{
}
Checker::~Checker() = default;

const Type *Checker::arena(Type t)
{
    // A deque leaves its elements in place when it grows at the end, so addresses handed out
    // earlier stay valid. A vector would not give that.
    m_arena->push_back(t);
    return &m_arena->back();
}

// Resolves types written as text in library signatures. With param set, an outer array becomes an
// open array; the element is resolved with param false, so a parameter "array of array of Integer"
// is an open array of dynamic arrays.
const Type *Checker::resolveTypeName(const QString &text, bool param, int offset)
{
    // simplified() reduces each run of white space to one blank, so the prefix test and the fixed
    // cut of 9 characters below work for any spacing.
    const QString t = text.simplified();
    if (t.isEmpty())
        return simpleType(TK::Untyped);
    if (const Type *s = simpleTypeByName(t))
        return s;
    if (const HostClass *c = P.findClass(t))
        return P.classType(c);
    if (t.startsWith(u"array of "_qs, Qt::CaseInsensitive)) {
        const QString rest = t.mid(9).trimmed();
        if (rest.compare(u"const"_qs, Qt::CaseInsensitive) == 0)
            return arena(Type{TK::OpenArray});
        const Type *elem = resolveTypeName(rest, false, offset);
        return arena(Type{param ? TK::OpenArray : TK::DynArray, nullptr, elem});
    }
    error(u"Unknown type '%1'"_qs.arg(t), offset);
}

const Type *Checker::resolveType(const TypeSpec *spec, bool param)
{
    if (!spec)
        return simpleType(TK::Untyped);
    if (!spec->isArray) {
        if (const Type *s = simpleTypeByName(spec->name))
            return s;
        if (const HostClass *c = P.findClass(spec->name))
            return P.classType(c);
        error(u"Undeclared identifier '%1'"_qs.arg(spec->name), spec->offset);
    }
    if (spec->ofConst)
        return arena(Type{TK::OpenArray});
    const Type *elem = resolveType(spec->element.get(), false);
    if (spec->isStatic)
        return arena(Type{TK::StaticArray, nullptr, elem, spec->lo, spec->hi});
    return arena(Type{param ? TK::OpenArray : TK::DynArray, nullptr, elem});
}

// Tells whether a value of type from may be stored in to. A Variant source passes for any target
// but Void, because its content is known only at run time. The relation is not symmetric: Double
// accepts Integer, while Integer does not accept Double.
bool Checker::assignable(const Type *to, const Type *from) const
{
    if (to->kind == TK::Variant || to->kind == TK::Untyped)
        return from->kind != TK::Void;
    if (from->kind == TK::Variant)
        return to->kind != TK::Void;
    switch (to->kind) {
    case TK::Integer:
    case TK::Int64: return isIntegral(from);
    case TK::Double:
    case TK::DateTime: return isNumeric(from);
    case TK::Currency: return isIntegral(from) || from->kind == TK::Double || from->kind == TK::Currency;
    case TK::Boolean: return from->kind == TK::Boolean;
    case TK::String: return isStringy(from);
    case TK::Char: return from->kind == TK::Char;
    case TK::Object:
        if (from->kind == TK::Nil)
            return true;
        if (from->kind != TK::Object)
            return false;
        // A target without cls accepts any object. Otherwise the source must have a known class
        // that derives from the target's, so an object typed as a base class is refused.
        return !to->cls || (from->cls && from->cls->derivesFrom(to->cls));
    case TK::OpenArray:
        return from->kind == TK::SetLit || from->kind == TK::DynArray || from->kind == TK::StaticArray
               || from->kind == TK::OpenArray;
    case TK::DynArray:
        // A bracketed list fits without a look at its elements. Arrays match on the kind of the
        // element only, so the inner types of nested arrays are not compared.
        if (from->kind == TK::SetLit)
            return true;
        return (from->kind == TK::DynArray || from->kind == TK::OpenArray) && from->elem
               && from->elem->kind == to->elem->kind;
    // Static arrays compare by Type object, not by bounds and element. resolveType makes a new
    // object on each call for an array, so two declarations with the same text are different
    // types.
    case TK::StaticArray: return from == to;
    default: return false;
    }
}

void Checker::requireAssignable(const Type *to, const ENode &from, int offset)
{
    if (!assignable(to, from.type))
        incompatible(to, from.type, offset);
}

// ---------------------------------------------------------------- constants

Variant Checker::constEval(const Expr &e)
{
    // Works on the parsed tree without building nodes, for constants, initial values, default
    // parameters and case labels. What it cannot fold, such as a call, leaves the switch and ends
    // in the error at the bottom. A failing rtl operation becomes a compile error at the operator
    // that caused it.
    try {
        switch (e.kind) {
        case ExprKind::IntLit: return Variant::fromInteger(e.ival);
        case ExprKind::FloatLit: return Variant(e.fval);
        case ExprKind::StrLit: return Variant(e.name);
        case ExprKind::Nil: return Variant::nil();
        case ExprKind::Paren: return constEval(*e.a);
        case ExprKind::Name: {
            const QString n = fold(e.name);
            // Local constants hide those of the script, which hide the built-in names and then the
            // libraries. Script constants are stored one at a time, so each can refer only to
            // those declared before it.
            if (m_scope) {
                auto it = m_scope->syms.constFind(n);
                if (it != m_scope->syms.constEnd() && it->kind == Sym::Const)
                    return it->value;
            }
            if (auto it = P.constants.constFind(n); it != P.constants.constEnd())
                return it->first;
            if (n == u"true")
                return Variant(true);
            if (n == u"false")
                return Variant(false);
            if (n == u"null")
                return Variant::null();
            if (n == u"unassigned")
                return Variant();
            for (const auto &lib : P.libs)
                if (const auto *c = lib->findConstant(e.name))
                    return c->value;
            break;
        }
        case ExprKind::Unary: {
            const Variant v = constEval(*e.a);
            if (e.op == Tok::Minus)
                return rtl::varNegate(v);
            if (e.op == Tok::KwNot)
                return rtl::varNot(v);
            return v;
        }
        case ExprKind::Binary: {
            const Variant a = constEval(*e.a);
            const Variant b = constEval(*e.b);
            switch (e.op) {
            case Tok::Plus: return rtl::varAdd(a, b);
            case Tok::Minus: return rtl::varSub(a, b);
            case Tok::Star: return rtl::varMul(a, b);
            case Tok::Slash: return rtl::varDivide(a, b);
            case Tok::KwDiv: return rtl::varIntDiv(a, b);
            case Tok::KwMod: return rtl::varMod(a, b);
            case Tok::KwAnd: return rtl::varAnd(a, b);
            case Tok::KwOr: return rtl::varOr(a, b);
            case Tok::KwXor: return rtl::varXor(a, b);
            case Tok::KwShl: return rtl::varShl(a, b);
            case Tok::KwShr: return rtl::varShr(a, b);
            case Tok::Eq: return Variant(rtl::varEqual(a, b));
            case Tok::Ne: return Variant(rtl::varNotEqual(a, b));
            case Tok::Lt: return Variant(rtl::varLess(a, b));
            case Tok::Gt: return Variant(rtl::varGreater(a, b));
            case Tok::Le: return Variant(rtl::varLessEqual(a, b));
            case Tok::Ge: return Variant(rtl::varGreaterEqual(a, b));
            default: break;
            }
            break;
        }
        default: break;
        }
    } catch (const rtl::EVariantError &err) {
        error(err.message(), e.offset);
    }
    error(u"Constant expression expected"_qs, e.offset);
}

// Gives a constant the type that fits its value: 2147483647 is Integer, 2147483648 is Int64. A
// string of one character is a Char, so that it can go into a Char variable, for which assignable
// takes nothing else but a Variant; an empty string is a String.
const Type *Checker::typeOfValue(const Variant &v)
{
    switch (v.kind()) {
    case rtl::VarKind::Integer:
        return v.intValue() >= std::numeric_limits<qint32>::min() && v.intValue() <= std::numeric_limits<qint32>::max()
                   ? simpleType(TK::Integer)
                   : simpleType(TK::Int64);
    case rtl::VarKind::Double: return simpleType(TK::Double);
    case rtl::VarKind::Currency: return simpleType(TK::Currency);
    case rtl::VarKind::DateTime: return simpleType(TK::DateTime);
    case rtl::VarKind::Boolean: return simpleType(TK::Boolean);
    case rtl::VarKind::String:
        return v.stringValue().size() == 1 ? simpleType(TK::Char) : simpleType(TK::String);
    case rtl::VarKind::Object: return v.isNil() ? simpleType(TK::Nil) : simpleType(TK::Object);
    default: return simpleType(TK::Variant);
    }
}

ENodeP Checker::constNode(const Variant &v, int offset, const Type *type)
{
    auto n = mk<ConstNode>(offset, type ? type : typeOfValue(v));
    n->value = v;
    return n;
}

// ---------------------------------------------------------------- names

Checker::Resolved Checker::resolve(const QString &name, int offset)
{
    // Looks a name up from the innermost meaning outwards, and the first hit decides, so moving a
    // block changes which declaration hides which. Script names come before the built-in values
    // and those before the host's. A name without meaning comes back as None: most callers report
    // it, while callStatement first tries Exit, Break and Continue.
    Resolved r;
    const QString key = fold(name);
    // The object listed last is searched first: in "with A, B do" a member that both have comes
    // from B, and a nested with hides the outer ones.
    for (int i = int(m_withs.size()) - 1; i >= 0; --i) {
        if (const ClassMember *m = m_withs[size_t(i)].cls->findMember(name)) {
            r.kind = Resolved::WithMember;
            r.member = m;
            r.withIndex = i;
            return r;
        }
    }
    if (m_scope) {
        auto it = m_scope->syms.find(key);
        if (it != m_scope->syms.end()) {
            // Being resolved counts as use, for reading and assigning alike, so the unused hint
            // appears only when the name is nowhere resolved.
            it->used = true;
            r.kind = it->kind == Sym::Const ? Resolved::Const : Resolved::Local;
            r.sym = &*it;
            r.type = it->type;
            r.value = it->value;
            return r;
        }
        if (m_scope->routine && m_scope->routine->isFunction) {
            if (key == u"result") {
                r.kind = Resolved::Result;
                r.type = m_scope->routine->resultType;
                return r;
            }
        }
    }
    if (auto it = P.globalByName.constFind(key); it != P.globalByName.constEnd()) {
        // Needs one flag per global already in place; compileProgram and compileExpression size
        // the vector before they check a body or an expression.
        m_globalUsed[size_t(it.value())] = true;
        r.kind = Resolved::Global;
        r.index = it.value();
        r.type = P.globals[size_t(it.value())].type;
        return r;
    }
    if (auto it = P.constants.constFind(key); it != P.constants.constEnd()) {
        r.kind = Resolved::Const;
        r.value = it->first;
        r.type = it->second;
        return r;
    }
    if (auto it = P.routineByName.constFind(key); it != P.routineByName.constEnd()) {
        r.kind = Resolved::Routine;
        r.routine = it.value();
        return r;
    }
    if (key == u"true" || key == u"false") {
        r.kind = Resolved::Const;
        r.value = Variant(key == u"true");
        r.type = simpleType(TK::Boolean);
        return r;
    }
    if (key == u"null" || key == u"unassigned") {
        r.kind = Resolved::Const;
        r.value = key == u"null" ? Variant::null() : Variant();
        r.type = simpleType(TK::Variant);
        return r;
    }
    if (auto it = P.hostGlobalByName.constFind(key); it != P.hostGlobalByName.constEnd()) {
        r.kind = Resolved::HostGlobal;
        r.index = it.value();
        r.type = P.hostGlobals[size_t(it.value())].type;
        return r;
    }
    // One library is searched in full before the next, so a constant of the first wins over a
    // function of the same name in the second.
    for (const auto &lib : P.libs) {
        if (const auto *f = lib->findFunction(name)) {
            r.kind = Resolved::HostFn;
            r.fn = f;
            return r;
        }
        if (const auto *c = lib->findConstant(name)) {
            r.kind = Resolved::Const;
            r.value = c->value;
            r.type = typeOfValue(c->value);
            return r;
        }
        if (const HostClass *c = lib->findClass(name)) {
            r.kind = Resolved::Class;
            r.cls = c;
            return r;
        }
    }
    if (key == u"exception") {
        r.kind = Resolved::Class;
        r.cls = &exceptionClass();
        return r;
    }
    (void)offset;
    return r;
}

[[noreturn]] void Checker::undeclared(const QString &name, int offset)
{
    error(u"Undeclared identifier '%1'"_qs.arg(name), offset);
}

// ---------------------------------------------------------------- expressions

ENodeP Checker::expr(const Expr &e)
{
    switch (e.kind) {
    case ExprKind::IntLit: return constNode(Variant::fromInteger(e.ival), e.offset);
    case ExprKind::FloatLit: return constNode(Variant(e.fval), e.offset);
    case ExprKind::StrLit: return constNode(Variant(e.name), e.offset);
    case ExprKind::Nil: return constNode(Variant::nil(), e.offset, simpleType(TK::Nil));
    case ExprKind::Paren: return expr(*e.a);
    case ExprKind::Placeholder: {
        auto n = mk<SlotNode>(e.offset, simpleType(TK::Variant));
        // The node stores the position of the name in options.placeholders, not the name, so the
        // number has a meaning only with that list in the same order.
        n->index = int(P.options.placeholders.indexOf(e.name));
        return n;
    }
    case ExprKind::LayoutRef: {
        // The reference is bound while compiling: refs returns a getter for name and field, and
        // the node keeps it. No refs function, or an empty getter, means that the reference is
        // unknown.
        std::function<Variant()> get;
        if (P.options.refs)
            get = P.options.refs(e.name, e.field);
        if (!get) {
            QString field = e.field;
            field.replace(u'"', u"\"\""_qs);
            const QString written =
                e.field.isEmpty() ? e.name : e.name + u".\""_qs + field + u'"';
            error(u"Unknown reference <%1>"_qs.arg(written), e.offset);
        }
        auto n = mk<LayoutRefNode>(e.offset, simpleType(TK::Variant));
        n->get = std::move(get);
        return n;
    }
    case ExprKind::StrTemplate: {
        auto n = mk<TextTemplateNode>(e.offset, simpleType(TK::String));
        // Parts keep the order of the source. Literal text carries the index -1, a field its
        // position in the placeholder list.
        for (const auto &part : e.args) {
            if (part->kind == ExprKind::FieldText)
                n->parts.push_back({QString(), int(P.options.placeholders.indexOf(part->name))});
            else
                n->parts.push_back({part->name, -1});
        }
        return n;
    }
    case ExprKind::Name: return nameValue(e);
    case ExprKind::Unary: {
        ENodeP a = expr(*e.a);
        const Type *t = a->type;
        // The operator not takes Boolean or integral operands, the signs take numeric ones, and a
        // Variant passes in both cases. The result has the operand's type.
        if (e.op == Tok::KwNot) {
            if (t->kind != TK::Boolean && !isIntegral(t) && t->kind != TK::Variant)
                error(u"Operator not applicable to this operand type"_qs, e.offset);
        } else if (!isNumeric(t) && t->kind != TK::Variant) {
            error(u"Operator not applicable to this operand type"_qs, e.offset);
        }
        if (e.op == Tok::Plus)
            return a;
        auto n = mk<UnaryNode>(e.offset, t);
        n->op = e.op;
        n->a = std::move(a);
        return n;
    }
    case ExprKind::Binary: return binary(e);
    case ExprKind::Call: return call(e, false);
    case ExprKind::Member: return member(e, nullptr, false);
    case ExprKind::Index: return index(e);
    case ExprKind::SetLit: {
        // SetLit is a marker type. Places that accept a list, namely argExpr, the assignment and
        // compileExpression, replace it with Variant. Ranges are refused here; inExpr reads the
        // parsed list itself and allows them.
        auto n = mk<ArrayLitNode>(e.offset, simpleType(TK::SetLit));
        for (const auto &x : e.args) {
            if (x->kind == ExprKind::Range)
                error(u"Not supported: set types"_qs, x->offset);
            n->elems.push_back(expr(*x));
        }
        return n;
    }
    case ExprKind::Range: error(u"Not supported: set types"_qs, e.offset);
    }
    error(u"Expression expected"_qs, e.offset);
}

// Builds the node for a name that is read. A routine named without parentheses is a call with no
// arguments, and the usual count checks apply. Inside a function its own name therefore means a
// recursive call here; only lvalue treats it as the result variable.
ENodeP Checker::nameValue(const Expr &e)
{
    Resolved r = resolve(e.name, e.offset);
    switch (r.kind) {
    case Resolved::None: undeclared(e.name, e.offset);
    case Resolved::Const: return constNode(r.value, e.offset, r.type);
    case Resolved::Local: return localNode(*r.sym, e.offset);
    case Resolved::Result: {
        auto n = mk<ResultNode>(e.offset, r.type);
        n->slot = m_scope->routine->resultSlot;
        return n;
    }
    case Resolved::Global: {
        auto n = mk<GlobalNode>(e.offset, r.type);
        n->index = r.index;
        return n;
    }
    case Resolved::HostGlobal: {
        auto n = mk<HostGlobalNode>(e.offset, r.type);
        n->index = r.index;
        return n;
    }
    case Resolved::WithMember: return withMember(r, e, nullptr, false);
    case Resolved::Routine: return scriptCall(r.routine, {}, e.offset, e.name);
    case Resolved::HostFn: return hostCall(r.fn, {}, e.offset);
    case Resolved::Class:
        error(u"Type '%1' cannot be used as a value"_qs.arg(r.cls->name()), e.offset);
    }
    undeclared(e.name, e.offset);
}

// By-reference parameters are numbered apart from the value slots (see body), so slot 0 can exist
// in both numberings. The symbol's kind selects the node, and with it the numbering that is meant.
ENodeP Checker::localNode(Sym &s, int offset)
{
    if (s.kind == Sym::Ref) {
        auto n = mk<RefParamNode>(offset, s.type);
        n->slot = s.slot;
        return n;
    }
    auto n = mk<LocalNode>(offset, s.type);
    n->slot = s.slot;
    return n;
}

// Checks both operands, derives the static result type from the operator and builds a logic,
// comparison or plain binary node. Each case sets result, returns or throws, so result is not null
// after the switch.
ENodeP Checker::binary(const Expr &e)
{
    if (e.op == Tok::KwIn)
        return inExpr(e);
    ENodeP a = expr(*e.a);
    ENodeP b = expr(*e.b);
    const Type *ta = a->type, *tb = b->type;
    const bool anyVariant = ta->kind == TK::Variant || tb->kind == TK::Variant;
    const Type *result = nullptr;
    auto bad = [&]() -> const Type * {
        if (ta->kind == TK::Void || tb->kind == TK::Void)
            error(u"Expression has no value (procedure call)"_qs, e.offset);
        incompatible(ta, tb, e.offset, e.name);
    };
    auto notApplicable = [&]() -> const Type * {
        QString msg = u"Operator not applicable to this operand type"_qs;
        if (!e.name.isEmpty())
            msg += u" (put each comparison in parentheses: %1)"_qs.arg(e.name);
        error(msg, e.offset);
    };
    // A procedure call must be caught before the operator is looked at, since a Variant on the
    // other side would let it through in the cases below.
    if (ta->kind == TK::Void || tb->kind == TK::Void)
        bad();
    // The first kind found in the order Double, Currency, Int64, Integer wins: Currency with Int64
    // gives Currency, Currency with Double gives Double.
    auto numericResult = [&]() -> const Type * {
        if (ta->kind == TK::Double || tb->kind == TK::Double)
            return simpleType(TK::Double);
        if (ta->kind == TK::Currency || tb->kind == TK::Currency)
            return simpleType(TK::Currency);
        if (ta->kind == TK::Int64 || tb->kind == TK::Int64)
            return simpleType(TK::Int64);
        return simpleType(TK::Integer);
    };
    switch (e.op) {
    case Tok::Plus:
    case Tok::Minus:
        if (anyVariant) {
            if (ta->kind == TK::Boolean || tb->kind == TK::Boolean)
                notApplicable();
            result = simpleType(TK::Variant);
        } else if (e.op == Tok::Plus && isStringy(ta) && isStringy(tb)) {
            result = simpleType(TK::String);
        } else if (ta->kind == TK::DateTime && isNumeric(tb)) {
            // A date plus or minus a number is a date, and the difference of two dates is a
            // Double. With the date only on the right, a sum is a DateTime and a difference a
            // Double.
            result = tb->kind == TK::DateTime && e.op == Tok::Minus ? simpleType(TK::Double)
                                                                    : simpleType(TK::DateTime);
        } else if (isNumeric(ta) && tb->kind == TK::DateTime) {
            result = e.op == Tok::Plus ? simpleType(TK::DateTime) : simpleType(TK::Double);
        } else if (isNumeric(ta) && isNumeric(tb)) {
            result = numericResult();
        } else if (ta->kind == TK::Boolean || tb->kind == TK::Boolean) {
            notApplicable();
        } else {
            bad();
        }
        break;
    case Tok::Star:
        if (anyVariant)
            result = simpleType(TK::Variant);
        else if (isNumeric(ta) && isNumeric(tb) && ta->kind != TK::DateTime && tb->kind != TK::DateTime)
            result = numericResult();
        else
            notApplicable();
        break;
    case Tok::Slash:
        // The slash gives Double even for two integers, so 6 / 3 cannot be assigned to an Integer
        // variable; div keeps the integral type.
        if (anyVariant)
            result = simpleType(TK::Variant);
        else if (isNumeric(ta) && isNumeric(tb))
            result = simpleType(TK::Double);
        else
            notApplicable();
        break;
    case Tok::KwDiv:
    case Tok::KwMod:
    case Tok::KwShl:
    case Tok::KwShr:
        if ((isIntegral(ta) || ta->kind == TK::Variant) && (isIntegral(tb) || tb->kind == TK::Variant))
            result = anyVariant ? simpleType(TK::Variant) : numericResult();
        else
            notApplicable();
        break;
    case Tok::KwAnd:
    case Tok::KwOr:
    case Tok::KwXor: {
        const bool boolA = ta->kind == TK::Boolean, boolB = tb->kind == TK::Boolean;
        // Boolean logic needs at least one Boolean and accepts a Variant beside it. Failing that,
        // the operands are taken as integers or Variants. A Boolean with an integer is reported as
        // a type conflict, together with the parentheses proposal from e.name if there is one.
        if ((boolA || ta->kind == TK::Variant) && (boolB || tb->kind == TK::Variant) && (boolA || boolB))
            result = simpleType(TK::Boolean);
        else if (anyVariant && (isIntegral(ta) || isIntegral(tb) || (ta == tb)))
            result = simpleType(TK::Variant);
        else if (isIntegral(ta) && isIntegral(tb))
            result = numericResult();
        else if (boolA != boolB && (boolA || boolB))
            incompatible(ta, tb, e.offset, e.name);
        else
            notApplicable();
        if (e.op != Tok::KwXor && (result->kind == TK::Boolean || result->kind == TK::Variant)) {
            auto n = mk<LogicNode>(e.offset, result);
            n->isAnd = e.op == Tok::KwAnd;
            n->a = std::move(a);
            n->b = std::move(b);
            return n;
        }
        break;
    }
    default: {
        // comparisons
        bool ok = anyVariant;
        if (!ok) {
            if (isNumeric(ta) && isNumeric(tb))
                ok = true;
            else if (isStringy(ta) && isStringy(tb))
                ok = true;
            else if (ta->kind == TK::Boolean && tb->kind == TK::Boolean)
                ok = true;
            else if ((ta->kind == TK::Object || ta->kind == TK::Nil)
                     && (tb->kind == TK::Object || tb->kind == TK::Nil)) {
                if (e.op != Tok::Eq && e.op != Tok::Ne)
                    notApplicable();
                ok = true;
            }
        }
        if (!ok)
            incompatible(ta, tb, e.offset, e.name);
        auto n = mk<CompareNode>(e.offset, simpleType(TK::Boolean));
        n->op = e.op;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }
    }
    auto n = mk<BinaryNode>(e.offset, result);
    n->op = e.op;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
}

// Sets exist only as a bracketed list after in. Its elements are compiled straight into the
// InNode, so no set value is made and a variable on the right is refused.
ENodeP Checker::inExpr(const Expr &e)
{
    ENodeP a = expr(*e.a);
    const Expr *set = e.b.get();
    while (set->kind == ExprKind::Paren)
        set = set->a.get();
    if (set->kind != ExprKind::SetLit)
        error(u"Not supported: set types"_qs, e.b->offset);
    auto n = mk<InNode>(e.offset, simpleType(TK::Boolean));
    auto check = [&](const ENode &x) {
        const Type *ta = a->type, *tb = x.type;
        if (ta->kind == TK::Variant || tb->kind == TK::Variant)
            return;
        if ((isNumeric(ta) && isNumeric(tb)) || (isStringy(ta) && isStringy(tb))
            || (ta->kind == TK::Boolean && tb->kind == TK::Boolean))
            return;
        incompatible(ta, tb, x.offset);
    };
    for (const auto &x : set->args) {
        SetElem el;
        // A single value leaves hi empty, which tells it from a range. Only the low bound gets the
        // ordinal test; check then compares both bounds with the left operand.
        if (x->kind == ExprKind::Range) {
            el.lo = expr(*x->a);
            el.hi = expr(*x->b);
            if (!isOrdinal(el.lo->type) && el.lo->type->kind != TK::Variant)
                error(u"Ranges are allowed for ordinal values only"_qs, x->offset);
            check(*el.lo);
            check(*el.hi);
        } else {
            el.lo = expr(*x);
            check(*el.lo);
        }
        n->elems.push_back(std::move(el));
    }
    n->a = std::move(a);
    return n;
}

// Handles a[i, j] by wrapping: each index makes a node around the previous result, and the element
// type of one step is the array type of the next. For array[1..3] of array[0..4] of Double, the
// first node gets lo 1 and the inner array type, the second lo 0 and Double.
ENodeP Checker::index(const Expr &e)
{
    ENodeP base = expr(*e.a);
    ENodeP result = std::move(base);
    for (const auto &ix : e.args) {
        ENodeP i = expr(*ix);
        if (!isIntegral(i->type) && i->type->kind != TK::Variant && i->type->kind != TK::Char)
            incompatible(simpleType(TK::Integer), i->type, ix->offset);
        const Type *bt = result->type;
        auto n = mk<IndexNode>(e.offset, simpleType(TK::Variant));
        switch (bt->kind) {
        // The string flag tells a character of a string from an array element; hostArgs and member
        // use it because such a character cannot be passed by reference.
        case TK::String:
            n->string = true;
            n->type = simpleType(TK::Char);
            break;
        case TK::DynArray:
        case TK::OpenArray: n->type = bt->elem ? bt->elem : simpleType(TK::Variant); break;
        case TK::StaticArray:
            n->type = bt->elem;
            n->lo = bt->lo;
            break;
        case TK::Variant: break;
        default: error(u"Array type required"_qs, e.offset);
        }
        n->base = std::move(result);
        n->index = std::move(i);
        result = std::move(n);
    }
    return result;
}

// Arguments for a host function or method, converted to the declared parameter types.
void Checker::hostArgs(CallBase &n, const Signature &sig, const std::vector<const Expr *> &args,
                       int offset)
{
    if (args.size() > size_t(sig.params.size()))
        error(u"Too many arguments for '%1'"_qs.arg(sig.name), args[size_t(sig.params.size())]->offset);
    for (size_t i = 0; i < args.size(); ++i) {
        const Param &p = sig.params[qsizetype(i)];
        const Type *pt = resolveTypeName(p.type, true, offset);
        Arg a;
        a.type = pt;
        a.byRef = p.mode == script::ParamMode::Var || p.mode == script::ParamMode::Out;
        a.e = argExpr(*args[i], pt);
        // A by-reference argument needs a place to write back to: a variable or an array element.
        // Its type must fit in both directions, as the value goes in and comes back. An Integer
        // variable is refused for a var Double parameter, since Double does not fit into Integer,
        // but accepted for Int64.
        if (a.byRef) {
            const bool variable = dynamic_cast<VarNodeBase *>(a.e.get())
                                  || (dynamic_cast<IndexNode *>(a.e.get())
                                      && !static_cast<IndexNode *>(a.e.get())->string);
            if (!variable || a.e->isConst())
                error(u"Argument %1 of '%2' must be a variable"_qs.arg(i + 1).arg(sig.name),
                      args[i]->offset);
            noteResultAssigned(a.e.get());
            if (pt->kind != TK::Variant && pt->kind != TK::Untyped
                && !(assignable(pt, a.e->type) && assignable(a.e->type, pt)))
                incompatible(pt, a.e->type, args[i]->offset);
        } else {
            requireAssignable(pt, *a.e, args[i]->offset);
        }
        n.args.push_back(std::move(a));
    }
    // Omitted arguments come from the signature's defaults. With three parameters and one
    // argument, args gets one entry and defaults two, which belong to the second and third
    // parameters.
    for (qsizetype i = qsizetype(args.size()); i < sig.params.size(); ++i) {
        const Param &p = sig.params[i];
        if (!p.defaultValue)
            error(u"Not enough arguments for '%1'"_qs.arg(sig.name), offset);
        n.defaults.push_back(*p.defaultValue);
    }
}

// Compiles an argument and settles bracketed lists. For array and Variant parameters the list is
// retyped as Variant, which then passes requireAssignable; for others it must be refused here,
// before the retyping could hide the mismatch.
ENodeP Checker::argExpr(const Expr &x, const Type *paramType)
{
    ENodeP a = expr(x);
    if (a->type->kind == TK::SetLit) {
        if (paramType->kind != TK::OpenArray && paramType->kind != TK::Variant
            && paramType->kind != TK::DynArray)
            incompatible(paramType, a->type, x.offset);
        a->type = simpleType(TK::Variant);
    }
    return a;
}

const Type *Checker::resultTypeOf(const Signature &sig, int offset)
{
    if (sig.kind == Signature::Procedure)
        return simpleType(TK::Void);
    return resolveTypeName(sig.resultType, false, offset);
}

ENodeP Checker::hostCall(const Library::FunctionEntry *fn, const std::vector<const Expr *> &args, int offset)
{
    auto n = mk<HostCallNode>(offset, resultTypeOf(fn->sig, offset));
    n->fn = fn;
    hostArgs(*n, fn->sig, args, offset);
    return n;
}

// Arguments are matched from the left, and any count from minArgs to the number of parameters is
// valid. For (a; b = 1; c = 2) that is 1 to 3. Omitted arguments get no entry in the node.
ENodeP Checker::scriptCall(RoutineInfo *r, const std::vector<const Expr *> &args, int offset,
                           const QString &name)
{
    // Inside a function, its own name without arguments on the right side is a recursive call.
    if (args.size() > r->paramTypes.size())
        error(u"Too many arguments for '%1'"_qs.arg(r->name), args[r->paramTypes.size()]->offset);
    if (int(args.size()) < r->minArgs)
        error(u"Not enough arguments for '%1'"_qs.arg(r->name), offset);
    auto n = mk<ScriptCallNode>(offset, r->isFunction ? r->resultType : simpleType(TK::Void));
    n->routine = r;
    for (size_t i = 0; i < args.size(); ++i) {
        const Type *pt = r->paramTypes[i];
        ENodeP a = argExpr(*args[i], pt);
        // Script var parameters are stricter than the host's: types must be the same and not
        // merely assignable, so Integer for Int64 is refused. For simple and object types kind and
        // class decide; dynamic and static arrays must share the Type object. An open array
        // parameter also takes a dynamic array, and an untyped one takes any variable.
        if (r->paramByRef[i]) {
            if (!dynamic_cast<VarNodeBase *>(a.get()))
                error(u"Argument %1 of '%2' must be a variable"_qs.arg(i + 1).arg(r->name), args[i]->offset);
            noteResultAssigned(a.get());
            const bool same = pt->kind == TK::Untyped || a->type == pt
                              || (a->type->kind == pt->kind && a->type->cls == pt->cls
                                  && pt->kind != TK::DynArray && pt->kind != TK::StaticArray)
                              || (pt->kind == TK::OpenArray && a->type->kind == TK::DynArray);
            if (!same)
                error(u"Types of actual and formal var parameters must be identical"_qs, args[i]->offset);
        } else {
            requireAssignable(pt, *a, args[i]->offset);
        }
        n->args.push_back(std::move(a));
    }
    (void)name;
    return n;
}

ENodeP Checker::withMember(const Resolved &r, const Expr &e, const std::vector<const Expr *> *args,
                           bool lvalue)
{
    // The with statement keeps its object in a slot, and members are reached through that slot.
    // The object expression is in the tree once, in WithNode, and is not repeated for each member.
    const WithScope &w = m_withs[size_t(r.withIndex)];
    auto obj = mk<LocalNode>(e.offset, w.type);
    obj->slot = w.slot;
    return memberOf(std::move(obj), r.member, e.name, e.offset, args, lvalue);
}

ENodeP Checker::memberOf(ENodeP obj, const ClassMember *m, const QString &name, int offset,
                         const std::vector<const Expr *> *args, bool lvalue)
{
    if (m->isProperty()) {
        if (args && !args->empty())
            error(u"Too many arguments for '%1'"_qs.arg(m->sig.name), (*args)[0]->offset);
        if (lvalue && !m->set)
            error(u"Property '%1' is read-only"_qs.arg(m->sig.name), offset);
        auto n = mk<PropNode>(offset, resolveTypeName(m->sig.resultType, false, offset));
        n->obj = std::move(obj);
        n->member = m;
        n->name = m->sig.name;
        return n;
    }
    if (lvalue)
        error(u"Left side cannot be assigned to"_qs, offset);
    auto n = mk<MethodCallNode>(offset, resultTypeOf(m->sig, offset));
    n->obj = std::move(obj);
    n->member = m;
    static const std::vector<const Expr *> none;
    hostArgs(*n, m->sig, args ? *args : none, offset);
    (void)name;
    return n;
}

// Treats a.name by what a is: a class name allows only the Exception constructors, a Variant
// leaves the lookup to run time, and an object of a known class is looked up now. args is null
// when no parentheses were written.
ENodeP Checker::member(const Expr &e, const std::vector<const Expr *> *args, bool lvalue)
{
    const int nameOffset = int(e.ival);
    // Exception.Create(...) / Exception.CreateFmt(...): the only objects a script may create
    if (e.a->kind == ExprKind::Name) {
        Resolved r = resolve(e.a->name, e.a->offset);
        if (r.kind == Resolved::Class) {
            const bool create = e.name.compare(u"Create"_qs, Qt::CaseInsensitive) == 0;
            const bool createFmt = e.name.compare(u"CreateFmt"_qs, Qt::CaseInsensitive) == 0;
            if (r.cls != &exceptionClass())
                error(u"Not supported: creating objects other than Exception"_qs, e.offset);
            if (!create && !createFmt)
                undeclared(e.name, nameOffset);
            // The counts must be checked before args is read below, as args may be null. In that
            // case have is 0, which is less than want, and the error ends the check.
            const size_t want = create ? 1 : 2;
            const size_t have = args ? args->size() : 0;
            if (have > want)
                error(u"Too many arguments for '%1'"_qs.arg(e.name), (*args)[want]->offset);
            if (have < want)
                error(u"Not enough arguments for '%1'"_qs.arg(e.name), e.offset);
            auto n = mk<ExceptionCreateNode>(e.offset, P.classType(&exceptionClass()));
            n->msg = expr(*(*args)[0]);
            requireAssignable(simpleType(TK::String), *n->msg, (*args)[0]->offset);
            if (createFmt)
                n->fmtArgs = argExpr(*(*args)[1], arena(Type{TK::OpenArray}));
            return n;
        }
    }
    ENodeP obj = expr(*e.a);
    const Type *t = obj->type;
    if (t->kind == TK::Variant) {
        // The lookup waits until run time, so neither the member's existence nor whether it can be
        // assigned is tested here.
        auto n = mk<LateMemberNode>(nameOffset, simpleType(TK::Variant));
        n->obj = std::move(obj);
        n->name = e.name;
        if (args)
            for (const Expr *x : *args) {
                ENodeP a = argExpr(*x, simpleType(TK::Variant));
                // The member is only known at run time, so any variable may turn out to be a
                // var argument; the write-back happens then.
                const bool variable = (dynamic_cast<VarNodeBase *>(a.get())
                                       || (dynamic_cast<IndexNode *>(a.get())
                                           && !static_cast<IndexNode *>(a.get())->string))
                                      && !a->isConst();
                if (variable)
                    noteResultAssigned(a.get());
                n->argIsVariable.push_back(variable);
                n->args.push_back(std::move(a));
            }
        return n;
    }
    if (t->kind != TK::Object || !t->cls)
        error(u"Object type required for member '%1'"_qs.arg(e.name), nameOffset);
    const ClassMember *m = t->cls->findMember(e.name);
    if (!m)
        undeclared(e.name, nameOffset);
    return memberOf(std::move(obj), m, e.name, nameOffset, args, lvalue);
}

ENodeP Checker::call(const Expr &e, bool statement)
{
    std::vector<const Expr *> args;
    for (const auto &a : e.args)
        args.push_back(a.get());
    const Expr &callee = *e.a;
    if (callee.kind == ExprKind::Member)
        return member(callee, &args, false);
    if (callee.kind != ExprKind::Name)
        error(u"Routine name expected"_qs, callee.offset);
    const QString key = fold(callee.name);
    Resolved r = resolve(callee.name, callee.offset);
    // SetLength, High and Low win over a host function of the same name, but a script declaration
    // or a with member so named is kept.
    if (r.kind == Resolved::None || r.kind == Resolved::HostFn) {
        // intrinsics that need the static type of their argument
        if (key == u"setlength" && !isShadowed(key))
            return setLength(e, args);
        if ((key == u"high" || key == u"low") && !isShadowed(key)) {
            if (args.size() != 1)
                error(u"%1 '%2'"_qs.arg(args.size() > 1 ? u"Too many arguments for"_qs
                                                         : u"Not enough arguments for"_qs,
                                        callee.name),
                      e.offset);
            ENodeP a = expr(*args[0]);
            // The bounds of a static array are part of its type, so the answer is a constant: for
            // array[1..10] High gives 10 and Low gives 1, and the argument's node is dropped.
            // Other types leave it to run time.
            if (a->type->kind == TK::StaticArray)
                return constNode(Variant::fromInteger(key == u"high" ? a->type->hi : a->type->lo), e.offset,
                                 simpleType(TK::Integer));
            auto n = mk<HighLowNode>(e.offset, simpleType(TK::Integer));
            n->high = key == u"high";
            n->a = std::move(a);
            return n;
        }
    }
    switch (r.kind) {
    case Resolved::Routine: return scriptCall(r.routine, args, callee.offset, callee.name);
    case Resolved::HostFn: return hostCall(r.fn, args, callee.offset);
    case Resolved::WithMember: return withMember(r, callee, &args, false);
    case Resolved::None: undeclared(callee.name, callee.offset);
    default: break;
    }
    (void)statement;
    error(u"'%1' is not a routine"_qs.arg(callee.name), callee.offset);
}

// key must already be folded. The local symbols include parameters and, within its handler, the
// variable of an on clause.
bool Checker::isShadowed(const QString &key) const
{
    return P.routineByName.contains(key) || (m_scope && m_scope->syms.contains(key))
           || P.globalByName.contains(key);
}

ENodeP Checker::setLength(const Expr &e, const std::vector<const Expr *> &args)
{
    if (args.size() != 2)
        error(args.size() > 2 ? u"Too many arguments for 'SetLength'"_qs : u"Not enough arguments for 'SetLength'"_qs,
              e.offset);
    auto n = mk<SetLengthNode>(e.offset, simpleType(TK::Void));
    n->target = expr(*args[0]);
    if (!dynamic_cast<VarNodeBase *>(n->target.get()))
        error(u"Argument 1 of 'SetLength' must be a variable"_qs, args[0]->offset);
    const TK k = n->target->type->kind;
    // Only strings, dynamic arrays and Variants can change their length; static and open arrays
    // are refused. The array type built below serves the error text only.
    if (k != TK::String && k != TK::DynArray && k != TK::Variant)
        incompatible(arena(Type{TK::DynArray, nullptr, simpleType(TK::Variant)}), n->target->type,
                     args[0]->offset);
    n->elemType = n->target->type->elem;
    n->length = expr(*args[1]);
    requireAssignable(simpleType(TK::Integer), *n->length, args[1]->offset);
    return n;
}

// Feeds the warning about an undefined function result. By-reference arguments count as well as
// assignments, since the called routine may set the variable. One such place anywhere in the body
// is enough, as no paths are followed.
void Checker::noteResultAssigned(const ENode *n)
{
    if (dynamic_cast<const ResultNode *>(n) && m_scope)
        m_scope->assignsResult = true;
}

ENodeP Checker::lvalue(const Expr &e)
{
    switch (e.kind) {
    case ExprKind::Name: {
        Resolved r = resolve(e.name, e.offset);
        // Inside a function its own name on the left stands for the result, so F := 1 and Result
        // := 1 fill the same slot. Any other routine name goes on to the refusal below.
        if (r.kind == Resolved::Routine && m_scope && m_scope->routine == r.routine && r.routine->isFunction) {
            auto n = mk<ResultNode>(e.offset, r.routine->resultType);
            n->slot = r.routine->resultSlot;
            return n;
        }
        if (r.kind == Resolved::WithMember)
            return withMember(r, e, nullptr, true);
        if (r.kind == Resolved::None)
            undeclared(e.name, e.offset);
        if (r.kind == Resolved::Const || r.kind == Resolved::Routine || r.kind == Resolved::HostFn
            || r.kind == Resolved::Class)
            error(u"Left side cannot be assigned to"_qs, e.offset);
        return nameValue(e);
    }
    case ExprKind::Index: {
        ENodeP n = index(e);
        auto *ix = dynamic_cast<IndexNode *>(n.get());
        // index returns the base itself when the brackets are empty, so the cast can fail. The
        // indexed base must be a variable node.
        if (!ix || !dynamic_cast<VarNodeBase *>(ix->base.get()))
            error(u"Left side cannot be assigned to"_qs, e.offset);
        return n;
    }
    case ExprKind::Member: return member(e, nullptr, true);
    case ExprKind::Paren: return lvalue(*e.a);
    default: error(u"Left side cannot be assigned to"_qs, e.offset);
    }
}

void Checker::condition(const ENode &n, int offset)
{
    if (n.type->kind != TK::Boolean && n.type->kind != TK::Variant)
        error(u"Condition must be Boolean, not '%1'"_qs.arg(typeName(n.type)), offset);
}

// ---------------------------------------------------------------- statements

SNodeP Checker::stmt(const Stmt *sp)
{
    // Null is a normal result and stands for an empty or absent statement, such as a missing else.
    // Lists leave such entries out, while single branches keep the null pointer.
    if (!sp)
        return nullptr;
    const Stmt &s = *sp;
    switch (s.kind) {
    case StmtKind::Empty: return nullptr;
    case StmtKind::Block: {
        auto n = std::make_unique<BlockNode>();
        n->offset = s.offset;
        for (const auto &x : s.body)
            if (SNodeP c = stmt(x.get()))
                n->body.push_back(std::move(c));
        return n;
    }
    case StmtKind::Assign: {
        auto n = std::make_unique<AssignNode>();
        n->offset = s.offset;
        n->target = lvalue(*s.target);
        noteResultAssigned(n->target.get());
        n->value = expr(*s.value);
        if (n->value->type->kind == TK::SetLit
            && (n->target->type->kind == TK::Variant || n->target->type->kind == TK::DynArray))
            n->value->type = simpleType(TK::Variant);
        if (n->value->type->kind == TK::Void)
            error(u"Expression has no value (procedure call)"_qs, s.value->offset);
        requireAssignable(n->target->type, *n->value, s.value->offset);
        return n;
    }
    case StmtKind::ExprStmt: return callStatement(s);
    case StmtKind::If: {
        auto n = std::make_unique<IfNode>();
        n->offset = s.offset;
        n->cond = expr(*s.value);
        condition(*n->cond, s.value->offset);
        n->then = stmt(s.then.get());
        n->otherwise = stmt(s.otherwise.get());
        return n;
    }
    case StmtKind::While: {
        auto n = std::make_unique<WhileNode>();
        n->offset = s.offset;
        n->cond = expr(*s.value);
        condition(*n->cond, s.value->offset);
        // m_loops counts the loops around the current statement; callStatement refuses Break and
        // Continue when it is 0, so each increment needs its decrement.
        ++m_loops;
        n->body = stmt(s.then.get());
        --m_loops;
        return n;
    }
    case StmtKind::Repeat: {
        auto n = std::make_unique<RepeatNode>();
        n->offset = s.offset;
        ++m_loops;
        for (const auto &x : s.body)
            if (SNodeP c = stmt(x.get()))
                n->body.push_back(std::move(c));
        --m_loops;
        n->cond = expr(*s.value);
        condition(*n->cond, s.value->offset);
        return n;
    }
    case StmtKind::For: {
        auto n = std::make_unique<ForNode>();
        n->offset = s.offset;
        Resolved r = resolve(s.target->name, s.target->offset);
        if (r.kind == Resolved::None)
            undeclared(s.target->name, s.target->offset);
        // A var parameter has the kind Sym::Ref and cannot drive a loop, while a value parameter
        // can. Constants, Result and with members are refused too.
        if ((r.kind != Resolved::Local || r.sym->kind != Sym::Value) && r.kind != Resolved::Global)
            error(u"For loop control variable must be a simple local or global variable"_qs,
                  s.target->offset);
        n->var = nameValue(*s.target);
        const Type *vt = n->var->type;
        if (!isIntegral(vt) && vt->kind != TK::Char)
            error(u"For loop control variable must be of an integer or Char type"_qs, s.target->offset);
        n->isChar = vt->kind == TK::Char;
        n->from = expr(*s.value);
        requireAssignable(vt, *n->from, s.value->offset);
        n->to = expr(*s.value2);
        requireAssignable(vt, *n->to, s.value2->offset);
        n->downto = s.downto;
        ++m_loops;
        n->body = stmt(s.then.get());
        --m_loops;
        return n;
    }
    case StmtKind::Case: return caseStmt(s);
    case StmtKind::TryFinally: {
        auto n = std::make_unique<TryFinallyNode>();
        n->offset = s.offset;
        for (const auto &x : s.body)
            if (SNodeP c = stmt(x.get()))
                n->body.push_back(std::move(c));
        for (const auto &x : s.handlerBody)
            if (SNodeP c = stmt(x.get()))
                n->fin.push_back(std::move(c));
        return n;
    }
    case StmtKind::TryExcept: {
        auto n = std::make_unique<TryExceptNode>();
        n->offset = s.offset;
        for (const auto &x : s.body)
            if (SNodeP c = stmt(x.get()))
                n->body.push_back(std::move(c));
        // Counted only after the try body, so a raise without an object is accepted in the
        // handlers and the else part, but not in the protected statements unless an outer handler
        // surrounds them.
        ++m_excepts;
        for (const auto &x : s.handlerBody)
            if (SNodeP c = stmt(x.get()))
                n->plain.push_back(std::move(c));
        for (const auto &h : s.handlers) {
            // Exception is the only class accepted here, so the handler node is given no type to
            // match, just a slot and a body.
            if (h.typeName.compare(u"Exception"_qs, Qt::CaseInsensitive) != 0)
                undeclared(h.typeName, h.offset);
            Handler hn;
            if (!h.var.isEmpty()) {
                hn.slot = newSlot(P.classType(&exceptionClass()));
                const QString key = fold(h.var);
                // The handler's variable is known only in its own body. A symbol of the same name
                // is saved, replaced for that time and put back; if there was none, the entry is
                // removed. The slot stays reserved in the frame.
                std::optional<Sym> saved;
                if (auto it = m_scope->syms.find(key); it != m_scope->syms.end())
                    saved = *it;
                Sym sym;
                sym.kind = Sym::Value;
                sym.slot = hn.slot;
                sym.type = P.classType(&exceptionClass());
                sym.name = h.var;
                sym.used = true;
                sym.hidden = true;
                m_scope->syms.insert(key, sym);
                hn.body = stmt(h.body.get());
                if (saved)
                    m_scope->syms.insert(key, *saved);
                else
                    m_scope->syms.remove(key);
            } else {
                hn.body = stmt(h.body.get());
            }
            n->handlers.push_back(std::move(hn));
        }
        for (const auto &x : s.otherwiseBody)
            if (SNodeP c = stmt(x.get()))
                n->elseBody.push_back(std::move(c));
        --m_excepts;
        n->hasElse = s.hasElse;
        return n;
    }
    case StmtKind::Raise: {
        auto n = std::make_unique<RaiseNode>();
        n->offset = s.offset;
        if (s.value) {
            n->value = expr(*s.value);
            const Type *t = n->value->type;
            if (t->kind != TK::Variant && !(t->kind == TK::Object && t->cls == &exceptionClass()))
                error(u"Only Exception objects can be raised"_qs, s.value->offset);
        } else if (m_excepts == 0) {
            error(u"Re-raising an exception is only allowed in an exception handler"_qs, s.offset);
        }
        return n;
    }
    case StmtKind::With: {
        auto n = std::make_unique<WithNode>();
        n->offset = s.offset;
        const size_t before = m_withs.size();
        // Objects are opened one at a time, so a later one can be a member of an earlier one: in
        // "with A, B do" the name B is looked up in A first. Each gets its own slot, even if it is
        // a plain variable.
        for (const auto &x : s.exprs) {
            ENodeP o = expr(*x);
            if (o->type->kind != TK::Object || !o->type->cls)
                error(u"with needs an object type"_qs, x->offset);
            const int slot = newSlot(o->type);
            m_withs.push_back({slot, o->type->cls, o->type});
            n->objects.emplace_back(slot, std::move(o));
        }
        n->body = stmt(s.then.get());
        m_withs.resize(before);
        return n;
    }
    case StmtKind::Break:
    case StmtKind::Continue: break;
    }
    error(u"Statement expected"_qs, s.offset);
}

// Exit, Break and Continue are not reserved: they get their meaning here only if resolve finds
// nothing, so a script declaration, a with member or a host function so named comes first.
// Everything else is compiled as an expression that must turn out to be a call.
SNodeP Checker::callStatement(const Stmt &s)
{
    const Expr &e = *s.value;
    const Expr *nameExpr = e.kind == ExprKind::Call && e.a->kind == ExprKind::Name ? e.a.get()
                           : e.kind == ExprKind::Name                              ? &e
                                                                                   : nullptr;
    if (nameExpr) {
        const QString key = fold(nameExpr->name);
        if ((key == u"exit" || key == u"break" || key == u"continue") && !isShadowed(key)
            && resolve(nameExpr->name, nameExpr->offset).kind == Resolved::None) {
            auto n = std::make_unique<FlowNode>();
            n->offset = s.offset;
            const size_t nargs = e.kind == ExprKind::Call ? e.args.size() : 0;
            if (key == u"exit") {
                n->flow = Flow::Exit;
                if (nargs > 1)
                    error(u"Too many arguments for 'Exit'"_qs, e.args[1]->offset);
                if (nargs == 1) {
                    if (!m_scope || !m_scope->routine || !m_scope->routine->isFunction)
                        error(u"Exit with a value is allowed in functions only"_qs, e.offset);
                    n->value = expr(*e.args[0]);
                    requireAssignable(m_scope->routine->resultType, *n->value, e.args[0]->offset);
                    n->resultSlot = m_scope->routine->resultSlot;
                    n->resultType = m_scope->routine->resultType;
                    m_scope->assignsResult = true;
                }
            } else {
                if (nargs > 0)
                    error(u"Too many arguments for '%1'"_qs.arg(nameExpr->name), e.args[0]->offset);
                if (m_loops == 0)
                    error(u"%1 outside of a loop"_qs.arg(key == u"break" ? u"Break"_qs : u"Continue"_qs),
                          s.offset);
                n->flow = key == u"break" ? Flow::Break : Flow::Continue;
            }
            return n;
        }
    }
    ENodeP n;
    if (e.kind == ExprKind::Call)
        n = call(e, true);
    else if (e.kind == ExprKind::Member)
        n = member(e, nullptr, false);
    else
        n = expr(e);
    // The compiled node decides. Foo alone passes because a bare routine name becomes a call,
    // while x + 1 or a variable is refused. A late member passes, since it may turn out to be a
    // method.
    const bool isCall = dynamic_cast<CallBase *>(n.get()) || dynamic_cast<ScriptCallNode *>(n.get())
                        || dynamic_cast<LateMemberNode *>(n.get()) || dynamic_cast<SetLengthNode *>(n.get());
    if (!isCall)
        error(u"Statement expected, but expression of type '%1' found"_qs.arg(typeName(n->type)), e.offset);
    auto st = std::make_unique<ExprStmtNode>();
    st->offset = s.offset;
    st->e = std::move(n);
    return st;
}

// Labels are folded to constants, so the node holds values and no expressions for them. The type
// of a label is derived from its value and must suit the selector.
SNodeP Checker::caseStmt(const Stmt &s)
{
    auto n = std::make_unique<CaseNode>();
    n->offset = s.offset;
    n->selector = expr(*s.value);
    const Type *st = n->selector->type;
    if (!isOrdinal(st) && st->kind != TK::String && st->kind != TK::Variant)
        error(u"Ordinal or String type required"_qs, s.value->offset);
    n->stringSelector = isStringy(st);
    std::vector<std::pair<Variant, Variant>> seen;
    auto checkLabel = [&](const Variant &v, const Expr &x) {
        const Type *lt = typeOfValue(v);
        if (!assignable(st, lt) && !(isStringy(st) && isStringy(lt)))
            incompatible(st, lt, x.offset);
    };
    for (const auto &b : s.branches) {
        std::vector<CaseLabel> labels;
        for (const auto &x : b.labels) {
            CaseLabel l;
            if (x->kind == ExprKind::Range) {
                l.lo = constEval(*x->a);
                l.hi = constEval(*x->b);
                checkLabel(l.lo, *x->a);
                checkLabel(l.hi, *x->b);
            } else {
                l.lo = constEval(*x);
                checkLabel(l.lo, *x);
            }
            // A single label counts as a range with equal ends. Ranges overlap when each starts no
            // later than the other ends: after 1..5, label 4 is a duplicate (4 <= 5 and 1 <= 4),
            // but 6 is not (6 <= 5 fails). seen spans all branches of the statement.
            const Variant hi = l.hi.isUnassigned() ? l.lo : l.hi;
            for (const auto &[a, bb] : seen) {
                try {
                    if (rtl::varLessEqual(l.lo, bb) && rtl::varLessEqual(a, hi))
                        error(u"Duplicate case label"_qs, x->offset);
                } catch (const rtl::EVariantError &err) {
                    error(err.message(), x->offset);
                }
            }
            seen.emplace_back(l.lo, hi);
            labels.push_back(std::move(l));
        }
        n->branches.emplace_back(std::move(labels), stmt(b.body.get()));
    }
    for (const auto &x : s.otherwiseBody)
        if (SNodeP c = stmt(x.get()))
            n->otherwise.push_back(std::move(c));
    return n;
}

// Slots are given out upwards and not returned, so two with statements in a row use two slots.
// Needs m_scope and its routine to be set.
int Checker::newSlot(const Type *t)
{
    const int slot = m_scope->nextSlot++;
    m_scope->routine->locals.emplace_back(slot, t);
    return slot;
}

// ---------------------------------------------------------------- program

void Checker::hint(const QString &text, int offset, Diagnostic::Kind kind)
{
    Diagnostic d;
    d.kind = kind;
    d.offset = offset;
    d.text = text;
    m_notes.push_back(d);
}

// Serves the hints only. resolve looks at script names before the host's, so the script's own
// declaration wins.
bool Checker::hostHas(const QString &name) const
{
    for (const auto &lib : P.libs)
        if (lib->findFunction(name) || lib->findGlobal(name) || lib->findConstant(name))
            return true;
    return false;
}

// Constants go in first, so initial values of variables can use them. m_scope must already point
// to scope, because constEval finds local constants through it. body has entered the parameters by
// then, so a local with a parameter's name is refused.
void Checker::declareLocals(Scope &scope, const std::vector<ConstDecl> &consts, const std::vector<VarDecl> &vars)
{
    for (const auto &c : consts) {
        const QString key = fold(c.name);
        if (scope.syms.contains(key))
            error(u"Identifier redeclared: '%1'"_qs.arg(c.name), c.offset);
        Sym s;
        s.kind = Sym::Const;
        s.value = constEval(*c.value);
        s.type = c.type ? resolveType(c.type.get(), false) : typeOfValue(s.value);
        if (c.type)
            s.value = coerceFs(FormatSettings::defaults(), s.value, s.type);
        s.name = c.name;
        s.used = true;
        s.offset = c.offset;
        scope.syms.insert(key, s);
    }
    for (const auto &v : vars) {
        const QString key = fold(v.name);
        if (scope.syms.contains(key))
            error(u"Identifier redeclared: '%1'"_qs.arg(v.name), v.offset);
        Sym s;
        s.kind = Sym::Value;
        s.type = resolveType(v.type.get(), false);
        s.slot = scope.nextSlot++;
        s.name = v.name;
        s.offset = v.offset;
        if (v.init) {
            // locals start from a constant initial value: keep it as the slot's zero
            Variant init = coerceFs(FormatSettings::defaults(), constEval(*v.init), s.type);
            scope.inits.emplace_back(s.slot, init);
        }
        scope.routine->locals.emplace_back(s.slot, s.type);
        scope.syms.insert(key, s);
        // order lists variables only, in source order. body walks it for the unused hints, so
        // constants and parameters never cause one.
        scope.order.push_back(key);
    }
}

// Fills in what a caller needs, so calls can be checked before the body is compiled. paramTypes,
// paramByRef and defaults run parallel, one entry per parameter.
void Checker::heading(const Routine &r, RoutineInfo &info)
{
    info.name = r.name;
    info.offset = r.offset;
    info.isFunction = r.isFunction;
    info.lines = &P.lines;
    info.sig.kind = r.isFunction ? Signature::Function : Signature::Procedure;
    info.sig.name = r.name;
    bool seenDefault = false;
    for (const auto &p : r.params) {
        const Type *t = resolveType(p.type.get(), true);
        const bool byRef = p.mode == ast::ParamMode::Var || p.mode == ast::ParamMode::Out;
        if (!p.type && !byRef && p.mode != ast::ParamMode::Const)
            error(u"Parameter '%1' needs a type"_qs.arg(p.name), p.offset);
        Param sp;
        sp.name = p.name;
        sp.type = t->kind == TK::Untyped ? QString() : typeName(t);
        // The cast relies on both ParamMode enums listing their members in the same order.
        sp.mode = script::ParamMode(int(p.mode));
        std::optional<Variant> def;
        if (p.defaultValue) {
            def = coerceFs(FormatSettings::defaults(), constEval(*p.defaultValue), t);
            sp.defaultValue = def;
            // From the first default on, every parameter must have one. minArgs therefore counts
            // leading parameters only, which scriptCall depends on when it matches arguments from
            // the left.
            seenDefault = true;
        } else if (seenDefault) {
            error(u"Parameter '%1' needs a default value"_qs.arg(p.name), p.offset);
        } else {
            ++info.minArgs;
        }
        info.sig.params << sp;
        info.paramTypes.push_back(t);
        info.paramByRef.push_back(byRef);
        info.defaults.push_back(def);
    }
    if (r.isFunction) {
        info.resultType = resolveType(r.result.get(), false);
        info.sig.resultType = typeName(info.resultType);
    }
}

// Gives out slots in a fixed order: value parameters, the result, declared variables, then those
// that with and on clauses ask for. By-reference parameters are counted apart. For a function F(a;
// var b; c) with one variable, a is slot 0, b reference 0, c slot 1, the result slot 2 and the
// variable slot 3, so frameSize is 4 and refCount 1.
void Checker::body(const Routine &r, RoutineInfo &info)
{
    Scope scope;
    scope.routine = &info;
    int nextRef = 0;
    for (size_t i = 0; i < r.params.size(); ++i) {
        const auto &p = r.params[i];
        const QString key = fold(p.name);
        if (scope.syms.contains(key))
            error(u"Identifier redeclared: '%1'"_qs.arg(p.name), p.offset);
        Sym s;
        s.kind = info.paramByRef[i] ? Sym::Ref : Sym::Value;
        s.slot = info.paramByRef[i] ? nextRef++ : scope.nextSlot++;
        s.type = info.paramTypes[i];
        s.name = p.name;
        s.used = true;
        s.param = true;
        info.paramSlot.push_back(s.slot);
        scope.syms.insert(key, s);
    }
    if (info.isFunction) {
        info.resultSlot = scope.nextSlot++;
        info.locals.emplace_back(info.resultSlot, info.resultType);
    }
    m_scope = &scope;
    declareLocals(scope, r.consts, r.vars);
    auto block = stmt(r.body.get());
    info.body = std::move(block);
    // constant initial values of locals are applied after zeroing
    if (!scope.inits.empty()) {
        // Initial values become assignments in a block put before the body. Their targets are
        // typed Variant because declareLocals has already converted the values to the declared
        // types.
        auto wrap = std::make_unique<BlockNode>();
        for (auto &[slot, v] : scope.inits) {
            auto a = std::make_unique<AssignNode>();
            a->offset = r.offset;
            auto target = mk<LocalNode>(r.offset, simpleType(TK::Variant));
            target->slot = slot;
            a->target = std::move(target);
            a->value = constNode(v, r.offset);
            wrap->body.push_back(std::move(a));
        }
        wrap->body.push_back(std::move(info.body));
        info.body = std::move(wrap);
    }
    if (!info.body)
        info.body = std::make_unique<BlockNode>();
    // Read only after the body is compiled, since with and on clauses add slots on the way.
    // maxFrame and maxRefs keep the largest need of the whole program.
    info.frameSize = scope.nextSlot;
    info.refCount = nextRef;
    P.maxFrame = std::max(P.maxFrame, scope.nextSlot);
    P.maxRefs = std::max(P.maxRefs, nextRef);
    for (const QString &key : scope.order) {
        const Sym &s = scope.syms[key];
        if (!s.used)
            hint(u"Variable '%1' is declared but never used"_qs.arg(s.name), s.offset);
    }
    // Rests on noteResultAssigned and Exit with a value alone, so a function that sets its result
    // in just one branch of an if gets no warning.
    if (info.isFunction && !scope.assignsResult)
        hint(u"Return value of function '%1' might be undefined"_qs.arg(info.name), r.offset,
             Diagnostic::Warning);
    m_scope = nullptr;
}

// Works in stages that need the earlier ones: class types, host globals, script constants,
// globals, all headings, bodies, main block. With the headings done before any body, routines can
// call others declared further down. Hints on unused globals come last, when every use has been
// seen.
void Checker::compileProgram(const ast::Program &prog)
{
    if (prog.usesOffset >= 0)
        hint(u"uses clause ignored"_qs, prog.usesOffset);
    for (const auto &h : prog.lexHints)
        hint(h.text, h.offset);
    // classes of every library get a type once, so later lookups never write to the program
    P.classTypes.insert(&exceptionClass(), arena(Type{TK::Object, &exceptionClass()}));
    for (const auto &lib : P.libs)
        for (const auto &c : lib->classes())
            P.classTypes.insert(c.get(), arena(Type{TK::Object, c.get()}));
    for (const auto &lib : P.libs) {
        for (const auto &g : lib->globals()) {
            const QString key = fold(g.name);
            if (P.hostGlobalByName.contains(key))
                continue;
            HostGlobalInfo info{g.name, nullptr};
            P.hostGlobalByName.insert(key, int(P.hostGlobals.size()));
            P.hostGlobals.push_back(info);
        }
    }
    for (auto &g : P.hostGlobals) {
        const Library::GlobalEntry *ge = nullptr;
        for (const auto &lib : P.libs)
            if ((ge = lib->findGlobal(g.name)))
                break;
        // classTypes must be filled before this; otherwise a global of a class type would get the
        // plain Object type and its members could not be reached.
        g.type = resolveTypeName(ge->typeName, false, 0);
    }
    // constants and globals first, then every heading, then the bodies
    Scope globalScope;  // only for constEval of script constants
    for (const auto &c : prog.consts) {
        const QString key = fold(c.name);
        if (P.constants.contains(key) || P.globalByName.contains(key))
            error(u"Identifier redeclared: '%1'"_qs.arg(c.name), c.offset);
        Variant v = constEval(*c.value);
        const Type *t = c.type ? resolveType(c.type.get(), false) : typeOfValue(v);
        if (c.type)
            v = coerceFs(FormatSettings::defaults(), v, t);
        P.constants.insert(key, {v, t});
        if (hostHas(c.name))
            hint(u"'%1' hides a host routine of the same name"_qs.arg(c.name), c.offset);
    }
    for (const auto &v : prog.vars) {
        const QString key = fold(v.name);
        if (P.constants.contains(key) || P.globalByName.contains(key))
            error(u"Identifier redeclared: '%1'"_qs.arg(v.name), v.offset);
        GlobalInfo g;
        g.name = v.name;
        g.type = resolveType(v.type.get(), false);
        g.initValue = v.init ? coerceFs(FormatSettings::defaults(), constEval(*v.init), g.type)
                             : zeroValue(g.type);
        P.globalByName.insert(key, int(P.globals.size()));
        P.globals.push_back(std::move(g));
        m_globalDecl.push_back(v.offset);
        if (hostHas(v.name))
            hint(u"'%1' hides a host routine of the same name"_qs.arg(v.name), v.offset);
    }
    m_globalUsed.assign(P.globals.size(), false);

    // Pairs each routine that has a body with its info. The infos are held by unique_ptr, so these
    // pointers and those in routineByName stay valid while P.routines grows.
    std::vector<std::pair<const Routine *, RoutineInfo *>> bodies;
    for (const auto &r : prog.routines) {
        const QString key = fold(r->name);
        if (P.constants.contains(key) || P.globalByName.contains(key))
            error(u"Identifier redeclared: '%1'"_qs.arg(r->name), r->offset);
        auto it = P.routineByName.find(key);
        if (it != P.routineByName.end()) {
            RoutineInfo *existing = it.value();
            if (existing->defined || r->isForward)
                error(u"Identifier redeclared: '%1'"_qs.arg(r->name), r->offset);
            RoutineInfo probe;
            // probe serves the comparison only, which covers the number of parameters and function
            // against procedure. Types, by-reference flags and defaults of the forward heading
            // stay in force, while body takes the parameter names from this one.
            heading(*r, probe);
            if (probe.paramTypes.size() != existing->paramTypes.size() || probe.isFunction != existing->isFunction)
                error(u"Declaration of '%1' differs from previous declaration"_qs.arg(r->name), r->offset);
            existing->defined = true;
            bodies.emplace_back(r.get(), existing);
            continue;
        }
        auto info = std::make_unique<RoutineInfo>();
        heading(*r, *info);
        if (!r->isForward) {
            info->defined = true;
            bodies.emplace_back(r.get(), info.get());
        }
        if (hostHas(r->name))
            hint(u"'%1' hides a host routine of the same name"_qs.arg(r->name), r->offset);
        P.routineByName.insert(key, info.get());
        P.routines.push_back(std::move(info));
    }
    // Calls could already refer to a forward routine that has no body, so the program is refused
    // before the bodies are compiled.
    for (const auto &r : P.routines)
        if (!r->defined)
            error(u"Unsatisfied forward declaration: '%1'"_qs.arg(r->name), r->offset);
    for (auto &[r, info] : bodies)
        body(*r, *info);

    // The main block is compiled like a routine without parameters, which gives newSlot a routine
    // to enter slots in. The object exists even without a main block; hasMain tells the
    // difference.
    P.mainBlock = std::make_unique<RoutineInfo>();
    P.mainBlock->name = u"Main"_qs;
    P.mainBlock->lines = &P.lines;
    if (prog.main) {
        P.hasMain = true;
        P.mainBlock->offset = prog.main->offset;
        Scope scope;
        scope.routine = P.mainBlock.get();
        m_scope = &scope;
        P.mainBlock->body = stmt(prog.main.get());
        if (!P.mainBlock->body)
            P.mainBlock->body = std::make_unique<BlockNode>();
        P.maxFrame = std::max(P.maxFrame, scope.nextSlot);
        m_scope = nullptr;
    }
    for (size_t i = 0; i < P.globals.size(); ++i)
        if (!m_globalUsed[i])
            hint(u"Variable '%1' is declared but never used"_qs.arg(P.globals[i].name), m_globalDecl[i]);
}

// Compiles one expression against the names of a program whose tables compileProgram has filled.
// frame takes the place of the routine in the scope. A bracketed list is retyped as Variant, and a
// procedure call is refused because it gives no value.
std::unique_ptr<ENode> Checker::compileExpression(const ast::Expr &e, RoutineInfo &frame)
{
    Scope scope;
    scope.routine = &frame;
    m_scope = &scope;
    m_globalUsed.assign(P.globals.size(), false);
    ENodeP n = expr(e);
    if (n->type->kind == TK::SetLit)
        n->type = simpleType(TK::Variant);
    if (n->type->kind == TK::Void)
        error(u"Expression has no value (procedure call)"_qs, e.offset);
    frame.frameSize = scope.nextSlot;
    m_scope = nullptr;
    // Checking an expression takes no slots, as newSlot is called only for with and on clauses;
    // the test keeps the frame within maxFrame should that change.
    if (scope.nextSlot > P.maxFrame)
        error(u"Expression needs local storage"_qs, e.offset);
    return n;
}

}  // namespace script
