// The interpreter: node execution, conversions to static types, budget, errors and the Instance.

#include "platform/script/Nodes.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

#include <limits>

namespace script {

namespace {

// Where a length is checked against these two limits, going past one ends the run through abort(),
// which a script's own except block cannot catch.
constexpr qsizetype maxStringLength = 16 * 1024 * 1024;
constexpr qsizetype maxArrayLength = 1024 * 1024;

[[noreturn]] void convError(const QString &msg) { throw rtl::EVariantError(msg); }

// Shared by array and string indexes, for bounds and SetLength. Null is refused here with its own
// message; a value that is not an integer goes through the variant's 64-bit conversion.
qint64 toIndex(const Variant &v)
{
    if (v.isInteger())
        return v.intValue();
    if (v.isNull())
        convError(u"Cannot convert Null to Integer"_qs);
    return v.toInt64();
}

}  // namespace

RoutineInfo::RoutineInfo() = default;
RoutineInfo::~RoutineInfo() = default;
ProgramData::ProgramData() = default;
ProgramData::~ProgramData() = default;
ExprInfo::ExprInfo() = default;
ExprInfo::~ExprInfo() = default;
// The call context starts without host data. The nodes copy c.host into it just before they call
// host code, so a later setHostData takes effect.
InstanceData::InstanceData(Instance *owner) : self(owner), cc{*owner, nullptr} {}
InstanceData::~InstanceData() = default;

// ---------------------------------------------------------------- conversions

Variant zeroValue(const Type *t)
{
    switch (t->kind) {
    case TK::Integer:
    case TK::Int64: return Variant::fromInteger(0);
    case TK::Double: return Variant(0.0);
    case TK::Currency: return Variant::fromCurrencyUnits(0);
    case TK::Boolean: return Variant(false);
    case TK::String: return Variant(QString());
    // A zero Char is a string of one #0 character, not an empty string, which keeps the rule that
    // a Char value has length 1.
    case TK::Char: return Variant(QString(QChar(0)));
    case TK::DateTime: return Variant::fromDateTime(0);
    case TK::Object:
    case TK::Nil: return Variant::nil();
    case TK::DynArray: return Variant::fromArray({});
    case TK::StaticArray: {
        // Both bounds are inclusive: lo 1 and hi 3 give 3 elements. The recursive call builds
        // nested static arrays, so an array of 2 rows of 3 starts with its rows already in place.
        VariantList items(size_t(t->hi - t->lo + 1), zeroValue(t->elem));
        return Variant::fromArray(std::move(items));
    }
    default: return Variant();
    }
}

Variant coerceFs(const FormatSettings &fs, const Variant &v, const Type *t)
{
    // These types take the value unchanged, Null included, so they have to be sorted out before
    // the Null check below.
    switch (t->kind) {
    case TK::Variant:
    case TK::OpenArray:
    case TK::Untyped:
    case TK::SetLit:
    case TK::Void: return v;
    default: break;
    }
    if (v.isNull())
        convError(u"Cannot convert Null to "_qs + typeName(t));
    switch (t->kind) {
    case TK::Integer:
        // An integer variant may hold more than 32 bits. 3000000000 is already an integer but does
        // not fit here, so it is not passed through and goes to toInteger() instead.
        if (v.isInteger() && v.intValue() >= std::numeric_limits<qint32>::min()
            && v.intValue() <= std::numeric_limits<qint32>::max())
            return v;
        return Variant::fromInteger(v.toInteger());
    case TK::Int64:
        if (v.isInteger())
            return v;
        return Variant::fromInteger(v.toInt64());
    case TK::Double:
        if (v.isDouble())
            return v;
        return Variant(v.toDouble());
    case TK::Currency:
        if (v.isCurrency())
            return v;
        return Variant::fromCurrencyUnits(v.toCurrencyUnits());
    case TK::Boolean:
        if (v.isBoolean())
            return v;
        return Variant(v.toBoolean());
    case TK::String:
        if (v.isString())
            return v;
        return Variant(v.toString(fs));
    case TK::Char: {
        if (v.isUnassigned())
            return Variant(QString(QChar(0)));
        QString s = v.isString() ? v.stringValue() : v.toString(fs);
        // Exactly one character is needed after conversion to text: 7 becomes '7', while '' and
        // 'ab' raise the error.
        if (s.size() != 1)
            convError(u"Cannot convert '%1' to Char"_qs.arg(s));
        return v.isString() ? v : Variant(std::move(s));
    }
    case TK::DateTime:
        if (v.isDateTime())
            return v;
        return Variant::fromDateTime(v.toDateTime(fs));
    case TK::Object:
    case TK::Nil:
        if (v.isUnassigned())
            return Variant::nil();
        if (v.isObject()) {
            // The class is compared when both sides name one; a target type without a class takes
            // any object. The cast relies on object variants carrying a HostClass pointer, as
            // objectRef and newException give them.
            const auto *cls = static_cast<const HostClass *>(v.objectClass());
            if (t->cls && cls && !cls->derivesFrom(t->cls))
                convError(u"Cannot convert %1 to %2"_qs.arg(cls->name(), typeName(t)));
            return v;
        }
        convError(u"Cannot convert %1 to %2"_qs.arg(v.kindName(), typeName(t)));
    case TK::DynArray:
    case TK::StaticArray:
        // An array is accepted as a whole: neither its length nor its element types are compared
        // with the target type.
        if (v.isArray())
            return v;
        if (v.isUnassigned())
            return zeroValue(t);
        convError(u"Cannot convert %1 to %2"_qs.arg(v.kindName(), typeName(t)));
    default: return v;
    }
}

Variant coerce(InstanceData &c, const Variant &v, const Type *t) { return coerceFs(c.fs, v, t); }

bool truth(InstanceData &, const Variant &v)
{
    if (v.isBoolean())
        return v.boolValue();
    if (v.isNull())
        convError(u"Cannot convert Null to Boolean"_qs);
    return v.toBoolean();
}

void checkSize(InstanceData &c, const Variant &v)
{
    // Uses abort() and not fail(), so the script ends here and cannot handle the error. Callers on
    // hot paths test the string length themselves first and come here when it is exceeded.
    if (v.isString() && v.stringValue().size() > maxStringLength)
        c.abort(RunError::SizeLimit, u"Script stopped: string longer than 16777216 characters"_qs);
    if (v.isArray() && v.arrayLength() > maxArrayLength)
        c.abort(RunError::SizeLimit, u"Script stopped: array larger than 1048576 elements"_qs);
}

// ---------------------------------------------------------------- errors and budget

void InstanceData::checkpoint()
{
    // Steps are drawn from the budget in batches of up to 1024, and cancel flag and clocks are
    // looked at once per batch to keep single steps cheap. A budget of 2500 gives batches of 1024,
    // 1024 and 452; the checkpoint after that finds 0 left and aborts.
    if (stepsLeft <= 0)
        abort(RunError::StepLimit, u"Script stopped: step limit %1 exceeded"_qs.arg(budget.steps));
    const qint64 take = std::min<qint64>(1024, stepsLeft);
    stepsLeft -= take;
    countdown = int(take) - 1;
    // Relaxed order is enough because the flag stands alone; no other data is read on the strength
    // of it.
    if (cancel && cancel->load(std::memory_order_relaxed))
        abort(RunError::Cancelled, u"Script stopped: cancelled"_qs);
    if (budget.wallMs > 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        if (ms > budget.wallMs)
            abort(RunError::TimeLimit,
                  u"Script stopped: time limit %1 ms exceeded"_qs.arg(budget.wallMs));
    }
    // This deadline is a fixed point in time set by setSharedTimeLimit, so it spans several calls.
    // wallMs above is measured from the start of the current outermost call.
    if (sharedWallMs > 0 && std::chrono::steady_clock::now() > sharedDeadline)
        abort(RunError::TimeLimit, u"Script stopped: time limit %1 ms exceeded"_qs.arg(sharedWallMs));
}

FrameStore &InstanceData::reserveFrame()
{
    // sp is the number of frames in use, so the entry frame does not count towards the depth. With
    // maxDepth 2, frames 0, 1 and 2 are granted and the request for a fourth aborts.
    if (sp > budget.maxDepth)
        abort(RunError::DepthLimit, u"Script stopped: call depth %1 exceeded"_qs.arg(budget.maxDepth));
    if (size_t(sp) >= frames.size()) {
        // Stores are kept after a call and used again by the next one at that depth. Each is sized
        // by the program's largest frame, and each sits behind a unique_ptr so that growing the
        // list does not move frames that Frame pointers and by-reference parameters still point
        // into.
        auto fs = std::make_unique<FrameStore>();
        fs->vals.resize(size_t(prog->maxFrame));
        fs->refs.resize(size_t(prog->maxRefs));
        frames.push_back(std::move(fs));
    }
    return *frames[size_t(sp++)];
}

RunError InstanceData::where() const
{
    RunError e;
    bool first = true;
    // Walks from the innermost frame outwards. The first frame fills the location fields; each
    // frame adds a stack line such as "Name.3:7". In a calling frame pos is the call site, since
    // ScriptCallNode stores it before entering the callee.
    for (const Frame *f = frame; f; f = f->parent) {
        int line = 0, col = 0;
        if (f->routine && f->routine->lines)
            f->routine->lines->locate(f->pos, &line, &col);
        const QString name = f->routine ? f->routine->name : QString();
        if (first) {
            e.routine = name;
            e.line = line;
            e.column = col;
            e.offset = f->pos;
            first = false;
        }
        e.stack << u"%1.%2:%3"_qs.arg(name).arg(line).arg(col);
    }
    return e;
}

void InstanceData::abort(RunError::Kind kind, const QString &message)
{
    // ScriptAbort is a type apart from ScriptError: the try nodes pass it on without running
    // handlers or finally blocks, so a limit or a cancel really stops the script.
    ScriptAbort a{where()};
    a.error.kind = kind;
    a.error.message = message;
    throw a;
}

Variant InstanceData::newException(const QString &message)
{
    // The list owns the object and the variant carries its address. It has to outlive the handlers
    // that see it, so the list is emptied when the outermost call ends, in TopLevel.
    exceptions.push_back(std::make_unique<ExceptionObject>(ExceptionObject{message}));
    return Variant::fromObject(exceptions.back().get(), &exceptionClass());
}

ScriptError InstanceData::makeError(const QString &message)
{
    // where() reads the current frame chain, so this must run before the failing routine's frame
    // is popped; afterwards the location would be that of the caller.
    ScriptError e{message, newException(message), where()};
    e.where.message = message;
    return e;
}

void InstanceData::fail(const QString &message) { throw makeError(message); }

const HostClass &exceptionClass()
{
    // One shared instance for the whole process. RaiseNode compares class pointers with it, so a
    // second HostClass named Exception would not be recognised.
    static const HostClass *cls = [] {
        auto *c = new HostClass(u"Exception"_qs, u"TObject"_qs);
        c->property(u"property Message: String", [](CallContext &, void *self) {
            return Variant(static_cast<ExceptionObject *>(self)->message);
        });
        return c;
    }();
    return *cls;
}

// ---------------------------------------------------------------- expressions

void ENode::assign(InstanceData &c, Variant) const { c.fail(u"Cannot assign to this expression"_qs); }

void VarNodeBase::assign(InstanceData &c, Variant v) const
{
    Variant *p = ref(c);
    *p = coerce(c, v, type);
    if (p->isString() && p->stringValue().size() > maxStringLength)
        checkSize(c, *p);
}

Variant SlotNode::eval(InstanceData &c) const
{
    // A slot that was not supplied, Null, Unassigned and '' all count as 0, so arithmetic on an
    // empty field works.
    if (size_t(index) >= c.slotValues.size())
        return Variant::fromInteger(0);
    const Variant &v = c.slotValues[size_t(index)];
    if (v.isNull() || v.isUnassigned() || (v.isString() && v.stringValue().isEmpty()))
        return Variant::fromInteger(0);
    if (v.isString()) {
        double d = 0;
        QString s = v.stringValue();
        // Accepts comma or dot as the decimal sign, whatever the format settings say: '12' gives
        // the integer 12 and '3,5' the double 3.5. Text that is no number, such as 'abc', is
        // returned unchanged.
        s.replace(u',', u'.');
        if (rtl::tryParseDotNumber(s, d)) {
            std::int64_t i = 0;
            if (rtl::TryStrToInt64(s.trimmed(), i) && !s.contains(u'$') && !s.contains(u'x'))
                return Variant::fromInteger(i);
            return Variant(d);
        }
    }
    return v;
}

Variant TextTemplateNode::eval(InstanceData &c) const
{
    QString out;
    for (const Part &p : parts) {
        // A negative slot marks a literal piece of the template; 0 and up is an index into the
        // slot values.
        if (p.slot < 0) {
            out += p.text;
            continue;
        }
        // Inside quotes a field is its text: Null or '' -> "0", a number in its "." form, a
        // String as it is (quotes and %...% in it stay text).
        const Variant v = size_t(p.slot) < c.slotValues.size() ? c.slotValues[size_t(p.slot)]
                                                                : Variant();
        if (v.isNull() || v.isUnassigned() || (v.isString() && v.stringValue().isEmpty()))
            out += u'0';
        else if (v.isString())
            out += v.stringValue();
        else
            out += v.toString(c.fs);
    }
    Variant r(std::move(out));
    checkSize(c, r);
    return r;
}

Variant UnaryNode::eval(InstanceData &c) const
{
    Variant v = a->eval(c);
    switch (op) {
    case Tok::Minus: return rtl::varNegate(v);
    case Tok::Plus:
        // Unary plus leaves Null, numbers and dates as they are and turns other values, such as
        // text, into a number.
        if (v.isNull())
            return v;
        return v.isNumeric() || v.isDateTime() ? v : v.toNumber();
    default: return rtl::varNot(v);
    }
}

Variant BinaryNode::eval(InstanceData &c) const
{
    // Separate statements fix the order: the left operand runs before the right one, which C++
    // would not promise for two arguments of one call.
    Variant x = a->eval(c);
    Variant y = b->eval(c);
    switch (op) {
    case Tok::Plus: {
        // Concatenation can make a string grow, so the sum is measured here; a loop that keeps
        // doubling a string is stopped once it passes the limit.
        Variant r = rtl::varAdd(x, y, c.fs);
        if (r.isString() && r.stringValue().size() > maxStringLength)
            checkSize(c, r);
        return r;
    }
    case Tok::Minus: return rtl::varSub(x, y, c.fs);
    case Tok::Star: return rtl::varMul(x, y);
    case Tok::Slash: return rtl::varDivide(x, y);
    case Tok::KwDiv: return rtl::varIntDiv(x, y);
    case Tok::KwMod: return rtl::varMod(x, y);
    case Tok::KwXor: return rtl::varXor(x, y);
    case Tok::KwShl: return rtl::varShl(x, y);
    case Tok::KwShr: return rtl::varShr(x, y);
    case Tok::KwAnd: return rtl::varAnd(x, y);
    case Tok::KwOr: return rtl::varOr(x, y);
    default: return Variant();
    }
}

Variant LogicNode::eval(InstanceData &c) const
{
    Variant x = a->eval(c);
    // The right side is skipped only when a Boolean on the left settles the result: False for
    // "and", True for "or". With any other left value, Null or an integer for example, both sides
    // are evaluated and the variant routine decides.
    if (x.isBoolean()) {
        if (isAnd && !x.boolValue())
            return Variant(false);
        if (!isAnd && x.boolValue())
            return Variant(true);
    }
    Variant y = b->eval(c);
    return isAnd ? rtl::varAnd(x, y) : rtl::varOr(x, y);
}

Variant CompareNode::eval(InstanceData &c) const
{
    Variant x = a->eval(c);
    Variant y = b->eval(c);
    switch (op) {
    case Tok::Eq: return Variant(rtl::varEqual(x, y, c.fs));
    case Tok::Ne: return Variant(rtl::varNotEqual(x, y, c.fs));
    case Tok::Lt: return Variant(rtl::varLess(x, y, c.fs));
    case Tok::Gt: return Variant(rtl::varGreater(x, y, c.fs));
    case Tok::Le: return Variant(rtl::varLessEqual(x, y, c.fs));
    default: return Variant(rtl::varGreaterEqual(x, y, c.fs));
    }
}

Variant InNode::eval(InstanceData &c) const
{
    Variant v = a->eval(c);
    // Elements are evaluated in order up to the first hit, so a call in a later element may not
    // run. Ranges include both ends: 3 is in [1..3].
    for (const auto &e : elems) {
        Variant lo = e.lo->eval(c);
        if (e.hi) {
            Variant hi = e.hi->eval(c);
            if (rtl::varGreaterEqual(v, lo, c.fs) && rtl::varLessEqual(v, hi, c.fs))
                return Variant(true);
        } else if (rtl::varEqual(v, lo, c.fs)) {
            return Variant(true);
        }
    }
    return Variant(false);
}

Variant ArrayLitNode::eval(InstanceData &c) const
{
    VariantList items;
    items.reserve(elems.size());
    for (const auto &e : elems)
        items.push_back(e->eval(c));
    return Variant::fromArray(std::move(items));
}

Variant IndexNode::eval(InstanceData &c) const
{
    Variant b = base->eval(c);
    const qint64 i = toIndex(index->eval(c));
    // Text is indexed from 1: 'abc'[1] is 'a' and index 0 is out of range. The branch is taken for
    // a static string, whose value is converted to text if needed, and also when a Variant turns
    // out at run time to hold something that is not an array.
    if (string || (!b.isArray() && !b.isNull() && !b.isUnassigned())) {
        if (!b.isString() && !string)
            c.fail(u"Cannot index a value of type %1"_qs.arg(b.kindName()));
        const QString s = b.isString() ? b.stringValue() : b.toString(c.fs);
        if (i < 1 || i > s.size())
            c.fail(u"Range check error: index %1 outside 1..%2"_qs.arg(i).arg(s.size()));
        return Variant(QString(s[qsizetype(i - 1)]));
    }
    const qint64 n = b.arrayLength();
    // lo is the declared lower bound, while storage starts at 0. With lo 5 and three elements,
    // index 6 reads element 1, and 8 fails because 8 - 5 is not below 3.
    if (i - lo < 0 || i - lo >= n)
        c.fail(u"Range check error: index %1 outside %2..%3"_qs.arg(i).arg(lo).arg(lo + n - 1));
    return b.at(qsizetype(i - lo));
}

void IndexNode::assign(InstanceData &c, Variant v) const
{
    // ref() yields the stored variable itself, not a copy, so the element is changed in place. An
    // expression without storage gives null and cannot be assigned.
    Variant *p = base->ref(c);
    if (!p)
        c.fail(u"Cannot assign to this expression"_qs);
    const qint64 i = toIndex(index->eval(c));
    if (string || p->isString()) {
        // A character is replaced in a copy that is then stored back. Assigning never lengthens
        // the string: position 4 of a string of 3 is a range error, and so is any position of an
        // empty one.
        QString s = p->isString() ? p->stringValue() : QString();
        if (i < 1 || i > s.size())
            c.fail(u"Range check error: index %1 outside 1..%2"_qs.arg(i).arg(s.size()));
        const Variant ch = coerce(c, v, simpleType(TK::Char));
        s[qsizetype(i - 1)] = ch.stringValue().isEmpty() ? QChar(0) : ch.stringValue()[0];
        *p = Variant(std::move(s));
        return;
    }
    const qint64 n = p->arrayLength();
    if (!p->isArray() || i - lo < 0 || i - lo >= n)
        c.fail(u"Range check error: index %1 outside %2..%3"_qs.arg(i).arg(lo).arg(lo + n - 1));
    // Converted before the element is touched, so a failed conversion leaves the old element in
    // place.
    Variant value = coerce(c, v, type);
    p->itemRef(qsizetype(i - lo)) = std::move(value);
}

namespace {
void *objectOf(InstanceData &c, const Variant &o, const QString &member)
{
    if (!o.isObject() || o.isNil())
        c.fail(u"Object reference is nil (member %1)"_qs.arg(member));
    return o.objectPointer();
}
}  // namespace

Variant PropNode::eval(InstanceData &c) const
{
    Variant o = obj->eval(c);
    void *self = objectOf(c, o, name);
    // Refreshed before the accessor runs, because setHostData changes c.host and not the call
    // context.
    c.cc.host = c.host;
    return coerce(c, member->get(c.cc, self), type);
}

void PropNode::assign(InstanceData &c, Variant v) const
{
    Variant o = obj->eval(c);
    void *self = objectOf(c, o, name);
    // The nil and read-only checks come first, so their errors win over a conversion error in the
    // value.
    if (!member->set)
        c.fail(u"Property '%1' is read-only"_qs.arg(name));
    c.cc.host = c.host;
    member->set(c.cc, self, coerce(c, v, type));
}

// Common path for host functions and methods. Arguments are evaluated and converted into a buffer,
// fn works on that buffer, by-reference arguments are then assigned back, and the result is
// converted to its static type. Script variables therefore change after fn returns, and not at all
// when it throws.
template<typename F>
Variant CallBase::invoke(InstanceData &c, F &&fn) const
{
    const size_t n = args.size() + defaults.size();
    std::array<Variant, 6> small;
    std::vector<Variant> big;
    Variant *buf = small.data();
    // Up to six arguments stay on the stack; a call with seven uses the vector for all of them, as
    // fn needs one contiguous span.
    if (n > small.size()) {
        big.resize(n);
        buf = big.data();
    }
    for (size_t i = 0; i < args.size(); ++i)
        buf[i] = coerce(c, args[i].e->eval(c), args[i].type);
    for (size_t j = 0; j < defaults.size(); ++j)
        buf[args.size() + j] = defaults[j];
    // Set after the arguments have run, because calls inside them move the position of this same
    // frame; an error in fn must point at this call.
    c.frame->pos = offset;
    c.cc.host = c.host;
    Variant r = fn(std::span<Variant>(buf, n));
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].byRef)
            args[i].e->assign(c, std::move(buf[i]));
    if (type && type->kind != TK::Void && type->kind != TK::Variant)
        return coerce(c, r, type);
    return r;
}

Variant HostCallNode::eval(InstanceData &c) const
{
    c.step();
    return invoke(c, [&](std::span<Variant> s) { return fn->fn(c.cc, s); });
}

Variant MethodCallNode::eval(InstanceData &c) const
{
    c.step();
    Variant o = obj->eval(c);
    void *self = objectOf(c, o, member->sig.name);
    return invoke(c, [&](std::span<Variant> s) { return member->method(c.cc, self, s); });
}

Variant LateMemberNode::eval(InstanceData &c) const
{
    Variant o = obj->eval(c);
    void *self = objectOf(c, o, name);
    const auto *cls = static_cast<const HostClass *>(o.objectClass());
    // The static type did not name the member, so it is looked up by name in the object's actual
    // class on each evaluation.
    const ClassMember *m = cls ? cls->findMember(name) : nullptr;
    if (!m)
        c.fail(u"Unknown member '%1' of class %2"_qs.arg(name, cls ? cls->name() : u"TObject"_qs));
    c.frame->pos = offset;
    c.cc.host = c.host;
    if (m->isProperty()) {
        if (!args.empty())
            c.fail(u"Too many arguments for '%1'"_qs.arg(name));
        return m->get(c.cc, self);
    }
    const auto &ps = m->sig.params;
    if (args.size() > size_t(ps.size()))
        c.fail(u"Too many arguments for '%1'"_qs.arg(name));
    std::vector<Variant> buf;
    buf.reserve(size_t(ps.size()));
    for (qsizetype i = 0; i < ps.size(); ++i) {
        if (size_t(i) < args.size()) {
            // The host writes to these parameters and the value is assigned back after the call,
            // so the argument has to be something assignable. This is tested before the argument
            // is evaluated.
            const bool byRef = ps[i].mode == ParamMode::Var || ps[i].mode == ParamMode::Out;
            if (byRef && !argIsVariable[size_t(i)])
                c.fail(u"Argument %1 of '%2' must be a variable"_qs.arg(i + 1).arg(m->sig.name));
            // A type name that is not a simple type gives null, and then the argument is passed
            // without conversion.
            const Type *t = simpleTypeByName(ps[i].type);
            Variant v = args[size_t(i)]->eval(c);
            buf.push_back(t ? coerce(c, v, t) : v);
        } else if (ps[i].defaultValue) {
            buf.push_back(*ps[i].defaultValue);
        } else {
            c.fail(u"Not enough arguments for '%1'"_qs.arg(name));
        }
    }
    c.step();
    Variant r = m->method(c.cc, self, std::span<Variant>(buf.data(), buf.size()));
    // Runs over the arguments given, not the parameters: one filled from its default has no
    // variable to write back to.
    for (size_t i = 0; i < args.size(); ++i) {
        const ParamMode mode = ps[qsizetype(i)].mode;
        if (mode == ParamMode::Var || mode == ParamMode::Out)
            args[i]->assign(c, std::move(buf[i]));
    }
    if (const Type *t = simpleTypeByName(m->sig.resultType))
        return coerce(c, r, t);
    return r;
}

void LateMemberNode::assign(InstanceData &c, Variant v) const
{
    Variant o = obj->eval(c);
    void *self = objectOf(c, o, name);
    const auto *cls = static_cast<const HostClass *>(o.objectClass());
    const ClassMember *m = cls ? cls->findMember(name) : nullptr;
    if (!m || !m->isProperty())
        c.fail(u"Unknown member '%1' of class %2"_qs.arg(name, cls ? cls->name() : u"TObject"_qs));
    if (!m->set)
        c.fail(u"Property '%1' is read-only"_qs.arg(name));
    c.cc.host = c.host;
    const Type *t = simpleTypeByName(m->sig.resultType);
    m->set(c.cc, self, t ? coerce(c, v, t) : v);
}

namespace {
// Restores frame and stack depth on every way out, exceptions included, so a handler in the caller
// runs in the caller's own frame. It must be created before reserveFrame, which raises sp.
struct FramePop {
    InstanceData &c;
    Frame *saved;
    int sp;
    explicit FramePop(InstanceData &d) : c(d), saved(d.frame), sp(d.sp) {}
    ~FramePop()
    {
        c.frame = saved;
        c.sp = sp;
    }
};

// Library and host exceptions become script errors here, while the callee's frame is still
// current. One level further out the frame is popped and the error would lose its line and its
// stack entry.
void runBody(InstanceData &c, const RoutineInfo &r)
{
    try {
        r.body->exec(c);
    } catch (const rtl::EVariantError &e) {
        throw c.makeError(e.message());
    } catch (const HostError &e) {
        throw c.makeError(QString::fromUtf8(e.what()));
    }
}

void enterFrame(InstanceData &c, FrameStore &fs, const RoutineInfo &r)
{
    // The store may hold values from an earlier call, so the locals are reset. Parameters are
    // already in place and are left alone. c.frame is switched last, so that parent can still take
    // the caller.
    for (const auto &[slot, t] : r.locals)
        fs.vals[size_t(slot)] = zeroValue(t);
    fs.frame.vals = fs.vals.data();
    fs.frame.refs = fs.refs.data();
    fs.frame.routine = &r;
    fs.frame.parent = c.frame;
    fs.frame.pos = r.offset;
    c.frame = &fs.frame;
}
}  // namespace

Variant ScriptCallNode::eval(InstanceData &c) const
{
    c.step();
    c.frame->pos = offset;
    const RoutineInfo &r = *routine;
    FramePop pop(c);
    // Reserved before the arguments run, so a nested call gets the next store: in F(G(1)) F takes
    // store 1, G takes and frees store 2. c.frame stays the caller's until enterFrame, so argument
    // expressions still see the caller's variables.
    FrameStore &fs = c.reserveFrame();
    for (size_t i = 0; i < args.size(); ++i) {
        const int slot = r.paramSlot[i];
        // A by-reference parameter points straight at the caller's variable, so writes show at
        // once. Host calls differ: they write back after returning.
        if (r.paramByRef[i])
            fs.refs[size_t(slot)] = args[i]->ref(c);
        else
            fs.vals[size_t(slot)] = coerce(c, args[i]->eval(c), r.paramTypes[i]);
    }
    for (size_t i = args.size(); i < r.paramSlot.size(); ++i)
        fs.vals[size_t(r.paramSlot[i])] = *r.defaults[i];
    enterFrame(c, fs, r);
    runBody(c, r);
    if (r.isFunction)
        return std::move(fs.vals[size_t(r.resultSlot)]);
    return Variant();
}

Variant ExceptionCreateNode::eval(InstanceData &c) const
{
    QString text = msg->eval(c).toString(c.fs);
    if (fmtArgs) {
        Variant a = fmtArgs->eval(c);
        // A single value that is not an array serves as a list of one, since Format expects a
        // list.
        const VariantList items = a.isArray() ? a.arrayItems() : VariantList{a};
        text = rtl::Format(text, items, c.fs);
    }
    return c.newException(text);
}

Variant SetLengthNode::eval(InstanceData &c) const
{
    c.step();
    Variant *p = target->ref(c);
    qint64 n = toIndex(length->eval(c));
    if (n < 0)
        n = 0;
    // The static type counts too, so a String variable whose value is not yet text takes the
    // string path. The limit is tested before resizing, so no memory is claimed for a refused
    // length. Added characters are #0.
    if (p->isString() || target->type->kind == TK::String) {
        if (n > maxStringLength)
            c.abort(RunError::SizeLimit, u"Script stopped: string longer than 16777216 characters"_qs);
        QString s = p->isString() ? p->stringValue() : QString();
        s.resize(qsizetype(n), QChar(0));
        *p = Variant(std::move(s));
        return Variant();
    }
    if (n > maxArrayLength)
        c.abort(RunError::SizeLimit, u"Script stopped: array larger than 1048576 elements"_qs);
    const qsizetype old = p->isArray() ? p->arrayLength() : 0;
    p->setArrayLength(qsizetype(n));
    // Only the new tail gets zero values: growing from 2 to 5 fills elements 2, 3 and 4, and
    // shrinking fills nothing. Variant elements are left as setArrayLength made them.
    if (elemType && elemType->kind != TK::Variant)
        for (qsizetype i = old; i < n; ++i)
            p->itemRef(i) = zeroValue(elemType);
    return Variant();
}

Variant HighLowNode::eval(InstanceData &c) const
{
    Variant v = a->eval(c);
    // An empty array gives Low 0 and High -1, an empty string 1 and 0, so a for loop from Low to
    // High does not run on either.
    if (v.isArray())
        return Variant::fromInteger(high ? v.arrayLength() - 1 : 0);
    if (v.isString())
        return Variant::fromInteger(high ? v.stringValue().size() : 1);
    c.fail(u"High and Low need an array or a string"_qs);
}

// ---------------------------------------------------------------- statements

Flow runStatements(InstanceData &c, const std::vector<SNodeP> &list)
{
    for (const auto &s : list) {
        // The first statement that ends in anything but Normal stops the list and hands its flow
        // up: loops consume Break, while Exit travels on to the routine body.
        const Flow f = s->exec(c);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

Flow AssignNode::exec(InstanceData &c) const
{
    c.step();
    c.frame->pos = offset;
    // The right side runs to its end before the target looks at its own parts: in a[i] := F, a
    // change that F makes to i decides which element is written.
    target->assign(c, value->eval(c));
    return Flow::Normal;
}

Flow IfNode::exec(InstanceData &c) const
{
    c.step();
    c.frame->pos = offset;
    if (truth(c, cond->eval(c)))
        return then ? then->exec(c) : Flow::Normal;
    return otherwise ? otherwise->exec(c) : Flow::Normal;
}

Flow WhileNode::exec(InstanceData &c) const
{
    for (;;) {
        // A step is charged per round, so a loop with an empty body still reaches the limits. The
        // position is set again each time because the body's statements have moved it.
        c.step();
        c.frame->pos = offset;
        if (!truth(c, cond->eval(c)))
            return Flow::Normal;
        const Flow f = body ? body->exec(c) : Flow::Normal;
        if (f == Flow::Break)
            return Flow::Normal;
        if (f == Flow::Exit)
            return f;
    }
}

Flow RepeatNode::exec(InstanceData &c) const
{
    for (;;) {
        c.step();
        // The body runs before the first test. Any flow other than Break or Exit goes on to the
        // condition, which is what ends the loop when it is true.
        const Flow f = runStatements(c, body);
        if (f == Flow::Break)
            return Flow::Normal;
        if (f == Flow::Exit)
            return f;
        c.frame->pos = offset;
        if (truth(c, cond->eval(c)))
            return Flow::Normal;
    }
}

Flow ForNode::exec(InstanceData &c) const
{
    c.step();
    c.frame->pos = offset;
    auto bound = [&](const Variant &v) -> qint64 {
        if (isChar) {
            const Variant ch = coerce(c, v, simpleType(TK::Char));
            return ch.stringValue().isEmpty() ? 0 : ch.stringValue()[0].unicode();
        }
        return toIndex(v);
    };
    // Both bounds are evaluated once, before the first round, so changing their variables in the
    // body does not alter the number of rounds. Char loops count character codes: 'a' to 'c' runs
    // from 97 to 99.
    const qint64 a = bound(from->eval(c));
    const qint64 b = bound(to->eval(c));
    // With an empty range the loop variable is not assigned at all.
    if (downto ? a < b : a > b)
        return Flow::Normal;
    // The end is tested after the body and before stepping, so i never goes beyond b, which would
    // overflow at the ends of the 64-bit range. From 1 to 3 the body runs for 1, 2 and 3 and the
    // variable is left at 3. The count is kept in i, so assigning to the variable in the body does
    // not change it.
    for (qint64 i = a;; downto ? --i : ++i) {
        c.step();
        var->assign(c, isChar ? Variant(QString(QChar(char16_t(i)))) : Variant::fromInteger(i));
        const Flow f = body ? body->exec(c) : Flow::Normal;
        if (f == Flow::Break || f == Flow::Exit)
            return f == Flow::Exit ? f : Flow::Normal;
        if (i == b)
            return Flow::Normal;
    }
}

Flow CaseNode::exec(InstanceData &c) const
{
    c.step();
    c.frame->pos = offset;
    Variant v = selector->eval(c);
    if (v.isNull())
        convError(u"Cannot convert Null to %1"_qs.arg(stringSelector ? u"String"_qs : u"Integer"_qs));
    for (const auto &[labels, body] : branches) {
        for (const auto &l : labels) {
            // An unassigned hi marks a single value; otherwise the label is a range with both ends
            // included. Labels are tried in order and the first hit ends the search, so one branch
            // at most runs.
            const bool hit = l.hi.isUnassigned()
                                 ? rtl::varEqual(v, l.lo, c.fs)
                                 : rtl::varGreaterEqual(v, l.lo, c.fs) && rtl::varLessEqual(v, l.hi, c.fs);
            if (hit)
                return body ? body->exec(c) : Flow::Normal;
        }
    }
    return runStatements(c, otherwise);
}

Flow FlowNode::exec(InstanceData &c) const
{
    // A value given with the statement is stored in the routine's result slot before the flow is
    // passed up; the caller reads that slot after the body ends.
    if (value) {
        c.step();
        c.frame->pos = offset;
        c.frame->vals[resultSlot] = coerce(c, value->eval(c), resultType);
    }
    return flow;
}

Flow TryFinallyNode::exec(InstanceData &c) const
{
    Flow f = Flow::Normal;
    try {
        f = runStatements(c, body);
    } catch (const ScriptAbort &) {
        // A limit or cancel skips the finally block, so a stopped script cannot go on working
        // there.
        throw;
    } catch (const ScriptError &) {
        // The flow of the finally block is ignored here, so an Exit in it does not swallow the
        // error. An error raised in it replaces the first one.
        runStatements(c, fin);
        throw;
    } catch (const rtl::EVariantError &e) {
        // Built before the finally block runs, because its statements move the frame's position
        // and the error would then point into them.
        ScriptError se = c.makeError(e.message());
        runStatements(c, fin);
        throw se;
    } catch (const HostError &e) {
        ScriptError se = c.makeError(QString::fromUtf8(e.what()));
        runStatements(c, fin);
        throw se;
    }
    const Flow g = runStatements(c, fin);
    // After a normal body, an Exit or Break in the finally block wins over the flow of the body.
    return g != Flow::Normal ? g : f;
}

namespace {
Flow handleException(InstanceData &c, const TryExceptNode &n, const ScriptError &e)
{
    // The pointer is valid because e lives in the caller's catch clause until this function
    // returns. Handlers can nest, so this is a stack: a bare raise takes the innermost error, and
    // Pop removes it however the handler ends.
    c.handling.push_back(&e);
    struct Pop {
        InstanceData &c;
        ~Pop() { c.handling.pop_back(); }
    } pop{c};
    if (!n.handlers.empty()) {
        const Handler &h = n.handlers.front();  // Exception is the only exception class
        if (h.slot >= 0)
            c.frame->vals[h.slot] = e.object;
        return h.body ? h.body->exec(c) : Flow::Normal;
    }
    return runStatements(c, n.plain);
}
}  // namespace

Flow TryExceptNode::exec(InstanceData &c) const
{
    try {
        return runStatements(c, body);
    } catch (const ScriptAbort &) {
        throw;
    } catch (const ScriptError &e) {
        // Frames of called routines are already popped here, so the handler runs in the frame that
        // holds the try statement. The two cases below first wrap their exception as a script
        // error, to give the handler an object and a location.
        return handleException(c, *this, e);
    } catch (const rtl::EVariantError &e) {
        return handleException(c, *this, c.makeError(e.message()));
    } catch (const HostError &e) {
        return handleException(c, *this, c.makeError(QString::fromUtf8(e.what())));
    }
}

Flow RaiseNode::exec(InstanceData &c) const
{
    c.step();
    c.frame->pos = offset;
    if (!value) {
        if (c.handling.empty())
            c.fail(u"Re-raising an exception is only allowed in an exception handler"_qs);
        // Throws a copy, since the original goes away with the handler being left. The copy keeps
        // the location of the first raise.
        throw ScriptError(*c.handling.back());
    }
    Variant o = value->eval(c);
    if (!o.isObject() || o.objectClass() != &exceptionClass() || !o.objectPointer())
        c.fail(u"Only Exception objects can be raised"_qs);
    const QString msg = static_cast<ExceptionObject *>(o.objectPointer())->message;
    // The location is that of the raise statement, not of the place where the object was created.
    // The handler receives the same object.
    ScriptError e{msg, o, c.where()};
    e.where.message = msg;
    throw e;
}

Flow WithNode::exec(InstanceData &c) const
{
    c.step();
    c.frame->pos = offset;
    // Each object is evaluated once and kept in a frame slot, so the body goes on using it even if
    // the variable it came from changes.
    for (const auto &[slot, e] : objects)
        c.frame->vals[slot] = e->eval(c);
    return body ? body->exec(c) : Flow::Normal;
}

// ---------------------------------------------------------------- Instance

namespace {

struct TopLevel {
    InstanceData &c;
    Frame *savedFrame;
    int savedSp;
    explicit TopLevel(InstanceData &d) : c(d), savedFrame(d.frame), savedSp(d.sp)
    {
        // Only the outermost entry starts a fresh budget. When host code called by a script calls
        // back into this instance, the inner run spends what is left of the outer one.
        if (c.level++ == 0) {
            c.stepsLeft = c.budget.steps;
            c.countdown = 0;
            c.started = std::chrono::steady_clock::now();
        }
    }
    ~TopLevel()
    {
        c.frame = savedFrame;
        c.sp = savedSp;
        // Exceptions made by an inner run may still be held by the outer script, so they are freed
        // when the last level ends.
        if (--c.level == 0) {
            c.exceptions.clear();
            c.handling.clear();
        }
    }
};

// Runs fn and turns every script-level failure into a RunError. Foreign exceptions pass.
template<typename F>
std::optional<RunError> guarded(InstanceData &c, F &&fn)
{
    // Read before TopLevel raises the level; afterwards it would be true for the outermost call as
    // well.
    const bool nested = c.level > 0;
    try {
        TopLevel top(c);
        fn();
        return std::nullopt;
    } catch (const ScriptError &e) {
        // TopLevel has already been unwound and may have freed the exception object, so just the
        // location record, which has its own copy of the message, is used.
        return e.where;
    } catch (const ScriptAbort &a) {
        if (nested)
            throw;  // a limit ends the outermost call too
        return a.error;
    } catch (const rtl::EVariantError &e) {
        RunError r;
        r.message = e.message();
        return r;
    } catch (const HostError &e) {
        RunError r;
        r.message = QString::fromUtf8(e.what());
        return r;
    }
}

}  // namespace

Instance::Instance(std::shared_ptr<const Program> program) : d(std::make_unique<InstanceData>(this))
{
    d->program = std::move(program);
    // prog is a plain pointer into the program; the shared pointer stored above keeps it alive for
    // as long as the instance.
    d->prog = &d->program->data();
    d->globals.resize(d->prog->globals.size());
    for (size_t i = 0; i < d->prog->globals.size(); ++i)
        d->globals[i] = d->prog->globals[i].initValue;
    // Host globals hold the zero value of their type until bindGlobal supplies one.
    d->hostGlobals.resize(d->prog->hostGlobals.size());
    for (size_t i = 0; i < d->prog->hostGlobals.size(); ++i)
        d->hostGlobals[i] = zeroValue(d->prog->hostGlobals[i].type);
}

Instance::~Instance() = default;

const Program &Instance::program() const { return *d->program; }
const FormatSettings &Instance::formatSettings() const { return d->fs; }
void *Instance::hostData() const { return d->host; }
void Instance::setBudget(Budget budget) { d->budget = budget; }
void Instance::setSharedTimeLimit(qint64 wallMs)
{
    // Zero or a negative number turns the shared limit off. The time starts to run at this call,
    // not at the next script run.
    d->sharedWallMs = std::max<qint64>(0, wallMs);
    d->sharedDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(d->sharedWallMs);
}
void Instance::setCancel(const std::atomic<bool> *flag) { d->cancel = flag; }
void Instance::setHostData(void *host) { d->host = host; }
void Instance::setFormatSettings(FormatSettings fs) { d->fs = std::move(fs); }
void Instance::setClock(std::function<double()> clock) { d->clock = std::move(clock); }

double Instance::now() const
{
    if (d->clock)
        return d->clock();
    // Without a host clock the engine has no notion of "now": it answers the epoch instead of
    // reading the system clock behind the host's back.
    return 0.0;
}

void Instance::setSlots(std::span<const Variant> values) { d->slotValues.assign(values.begin(), values.end()); }

void Instance::bindGlobal(QStringView name, const Variant &value)
{
    const QString key = name.toString().toCaseFolded();
    // A host global is looked up before a script global. runMain resets script globals to their
    // initial values but not host globals, so a value for a script global has to be bound after
    // runMain.
    if (auto it = d->prog->hostGlobalByName.constFind(key); it != d->prog->hostGlobalByName.constEnd()) {
        d->hostGlobals[size_t(it.value())] = value;
        return;
    }
    if (auto it = d->prog->globalByName.constFind(key); it != d->prog->globalByName.constEnd()) {
        d->globals[size_t(it.value())] = value;
        return;
    }
    throw std::invalid_argument("bindGlobal: no global named " + name.toString().toStdString());
}

std::optional<RunError> Instance::runMain()
{
    // The reset happens even when there is no main block, so runMain also serves to put the
    // globals back to their start.
    for (size_t i = 0; i < d->prog->globals.size(); ++i)
        d->globals[i] = d->prog->globals[i].initValue;
    if (!d->prog->hasMain)
        return std::nullopt;
    InstanceData &c = *d;
    return guarded(c, [&] {
        const RoutineInfo &r = *c.prog->mainBlock;
        FrameStore &fs = c.reserveFrame();
        enterFrame(c, fs, r);
        c.frame->parent = nullptr;
        runBody(c, r);
    });
}

std::optional<ProcRef> Instance::find(QStringView name) const
{
    auto it = d->prog->routineByName.constFind(name.trimmed().toString().toCaseFolded());
    if (it == d->prog->routineByName.constEnd())
        return std::nullopt;
    return ProcRef{it.value()};
}

std::optional<RunError> Instance::call(const ProcRef &proc, std::span<Variant> args, Variant *result)
{
    const RoutineInfo *rp = proc.routine;
    if (!rp) {
        RunError e;
        e.message = u"Call of an unknown procedure"_qs;
        return e;
    }
    const RoutineInfo &r = *rp;
    // The counts are checked before anything runs. Omitted trailing parameters are allowed down to
    // minArgs and take their defaults further below.
    if (args.size() > r.paramSlot.size()) {
        RunError e;
        e.message = u"Too many arguments for '%1'"_qs.arg(r.name);
        return e;
    }
    if (int(args.size()) < r.minArgs) {
        RunError e;
        e.message = u"Not enough arguments for '%1'"_qs.arg(r.name);
        return e;
    }
    InstanceData &c = *d;
    std::array<Variant, 6> small;
    std::vector<Variant> big;
    Variant *temps = small.data();
    // By-reference parameters point into this buffer during the run, so it gets its full size
    // first and is not resized later.
    if (args.size() > small.size()) {
        big.resize(args.size());
        temps = big.data();
    }
    Variant res;
    auto err = guarded(c, [&] {
        Frame *caller = c.frame;
        FrameStore &fs = c.reserveFrame();
        for (size_t i = 0; i < args.size(); ++i) {
            const int slot = r.paramSlot[i];
            if (r.paramByRef[i]) {
                // The script works on a converted copy. The caller's argument is overwritten after
                // a successful run, so on an error args keep their values.
                temps[i] = coerce(c, args[i], r.paramTypes[i]);
                fs.refs[size_t(slot)] = &temps[i];
            } else {
                fs.vals[size_t(slot)] = coerce(c, args[i], r.paramTypes[i]);
            }
        }
        for (size_t i = args.size(); i < r.paramSlot.size(); ++i)
            fs.vals[size_t(r.paramSlot[i])] = *r.defaults[i];
        enterFrame(c, fs, r);
        c.frame->parent = caller;
        runBody(c, r);
        if (r.isFunction)
            res = std::move(fs.vals[size_t(r.resultSlot)]);
    });
    if (err)
        return err;
    for (size_t i = 0; i < args.size(); ++i)
        if (r.paramByRef[i])
            args[i] = std::move(temps[i]);
    // For a procedure this stores an unassigned value.
    if (result)
        *result = std::move(res);
    return std::nullopt;
}

std::optional<RunError> Instance::evaluate(const ExprRef &expr, Variant *result)
{
    if (expr.index < 0 || size_t(expr.index) >= d->exprs.size()) {
        RunError e;
        e.message = u"Unknown expression"_qs;
        return e;
    }
    InstanceData &c = *d;
    const ExprInfo &x = *d->exprs[size_t(expr.index)];
    Variant res;
    auto err = guarded(c, [&] {
        Frame *caller = c.frame;
        FrameStore &fs = c.reserveFrame();
        enterFrame(c, fs, x.routine);
        c.frame->parent = caller;
        // Charging a step makes even a constant expression pass through the budget, so
        // cancellation and time limits are noticed when many short expressions run.
        c.step();
        // Converted here and not left to guarded, whose own handlers have no location: makeError
        // finds line and column through the line table of this expression.
        try {
            res = x.node->eval(c);
        } catch (const rtl::EVariantError &e) {
            throw c.makeError(e.message());
        } catch (const HostError &e) {
            throw c.makeError(QString::fromUtf8(e.what()));
        }
    });
    if (err)
        return err;
    if (result)
        *result = std::move(res);
    return std::nullopt;
}

Variant objectRef(const HostClass &cls, void *p)
{
    // A null pointer becomes a plain nil without a class, so member access on it reports a nil
    // reference.
    if (!p)
        return Variant::nil();
    return Variant::fromObject(p, &cls);
}

}  // namespace script
