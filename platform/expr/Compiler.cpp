/*
 * Turns expression text into a tree of nodes and evaluates that tree. Compiler::compile has the
 * text tokenized, lets a recursive descent Parser build the nodes, and moves the root, slot list,
 * occurrences and stack need into a Compiled. Evaluation starts at the root's eval and passes one
 * EvalState down the tree; its scratch stack holds the arguments of eager calls. The stack need is
 * worked out while the nodes are built, so the evaluator can size the scratch beforehand. Faults
 * of the text come back through Error and a null node, faults of evaluation as a thrown Fault with
 * a source offset.
 */
#include "platform/expr/Compiler.h"

#include <algorithm>

#include "platform/expr/Functions.h"
#include "platform/expr/Lexer.h"
#include "platform/expr/Node.h"
#include "platform/expr/SlotValues.h"
#include "platform/rtl/RtlError.h"

namespace expr {

// Constructor and destructor are defined here because the header only declares Node and
// Occurrence, and the unique_ptr and the vector need the complete types to destroy their contents.
Compiled::Compiled() = default;
Compiled::~Compiled() = default;

namespace detail {

using platform::rtl::EVariantError;

// Accepts only Boolean and the three numeric kinds; Null, text and dates throw and do not count as
// false. IIF and truthValue share this rule.
bool truthOf(const Variant &v)
{
    switch (v.kind()) {
    case platform::rtl::VarKind::Boolean:
        return v.boolValue();
    case platform::rtl::VarKind::Integer:
        return v.intValue() != 0;
    case platform::rtl::VarKind::Double:
        return v.doubleValue() != 0;
    case platform::rtl::VarKind::Currency:
        return v.currencyUnits() != 0;
    default:
        throw EVariantError(QStringLiteral("Cannot convert %1 to Boolean").arg(v.kindName()));
    }
}

namespace {

// ---- the evaluation tree ----

class ConstNode final : public Node
{
public:
    ConstNode(int offset, Variant value) : Node(offset), m_value(std::move(value)) { }
    Variant eval(EvalState &) const override { return m_value; }

private:
    Variant m_value;
};

// Reads one value passed by the caller and converts it by the kind of its slot; the value of a
// Name slot is returned as it is.
class SlotNode final : public Node
{
public:
    SlotNode(int offset, int slot, SlotKind kind) : Node(offset), m_slot(slot), m_kind(kind) { }
    Variant eval(EvalState &st) const override
    {
        const Variant *v = rawSlot(st, m_slot, m_offset);
        switch (m_kind) {
        case SlotKind::Field:
            return fieldOperand(*v);
        case SlotKind::Inner:
            // The conversion's error knows no position. A Fault adds this node's offset, whereas
            // evaluate reports a bare EVariantError with offset -1.
            try {
                return innerOperand(*v, st.fs);
            } catch (const EVariantError &e) {
                throw Fault {e.message(), m_offset};
            }
        case SlotKind::Name:
            break;
        }
        return *v;
    }

private:
    int m_slot;
    SlotKind m_kind;
};

// A string literal holding field placeholders: a concatenation of text and field text forms.
class TemplateNode final : public Node
{
public:
    TemplateNode(int offset, std::vector<TextPiece> pieces)
        : Node(offset), m_pieces(std::move(pieces))
    {
    }
    Variant eval(EvalState &st) const override
    {
        QString out;
        for (const TextPiece &p : m_pieces) {
            // A negative slot marks plain text. With the piece "No. " and a slot whose text form
            // is 5, the result is "No. 5".
            if (p.slot < 0)
                out += p.text;
            else {
                try {
                    out += fieldText(*rawSlot(st, p.slot, m_offset), st.fs);
                } catch (const EVariantError &e) {
                    // The fault points at the start of the literal, not at the placeholder inside
                    // it.
                    throw Fault {e.message(), m_offset};
                }
            }
        }
        return Variant(std::move(out));
    }

private:
    std::vector<TextPiece> m_pieces;
};

enum class ArithOp { Add, Sub, Mul, Div };

// A chain of operators of one precedence level, applied from left to right: 10 - 4 - 3 holds 10
// and two steps, giving 6 and then 3. Because the chain is flat, a long sum costs a loop and not a
// native stack frame per operator.
class ArithNode final : public Node
{
public:
    struct Step
    {
        ArithOp op;
        // Place of the step's operator, which a failing step reports instead of the start of the
        // chain.
        int offset;
        NodePtr operand;
    };
    // The Node base is initialised before the members, so first is still filled when its offset is
    // read and is moved only afterwards.
    ArithNode(NodePtr first, std::vector<Step> steps)
        : Node(first->offset()), m_first(std::move(first)), m_steps(std::move(steps))
    {
        // Operands run one after another and calls give their slots back, so the chain needs the
        // largest need among them, not the sum.
        m_stackNeed = m_first->stackNeed();
        for (const Step &s : m_steps)
            m_stackNeed = std::max(m_stackNeed, s.operand->stackNeed());
    }
    Variant eval(EvalState &st) const override
    {
        Variant acc = m_first->eval(st);
        for (const Step &s : m_steps) {
            const Variant rhs = s.operand->eval(st);
            try {
                switch (s.op) {
                case ArithOp::Add:
                    acc = platform::rtl::varAdd(acc, rhs, st.fs);
                    break;
                case ArithOp::Sub:
                    acc = platform::rtl::varSub(acc, rhs, st.fs);
                    break;
                case ArithOp::Mul:
                    acc = platform::rtl::varMul(acc, rhs);
                    break;
                case ArithOp::Div:
                    acc = platform::rtl::varDivide(acc, rhs);
                    break;
                }
            } catch (const EVariantError &e) {
                throw Fault {e.message(), s.offset};
            }
        }
        return acc;
    }

private:
    NodePtr m_first;
    std::vector<Step> m_steps;
};

class CompareNode final : public Node
{
public:
    CompareNode(int offset, TokenKind op, NodePtr left, NodePtr right)
        : Node(offset), m_op(op), m_left(std::move(left)), m_right(std::move(right))
    {
        m_stackNeed = std::max(m_left->stackNeed(), m_right->stackNeed());
    }
    Variant eval(EvalState &st) const override
    {
        // Both sides are evaluated before comparing, so a fault in the right side shows whatever
        // the left side gave.
        const Variant a = m_left->eval(st);
        const Variant b = m_right->eval(st);
        try {
            switch (m_op) {
            case TokenKind::Equal:
                return platform::rtl::varEqual(a, b, st.fs);
            case TokenKind::NotEqual:
                return platform::rtl::varNotEqual(a, b, st.fs);
            case TokenKind::Less:
                return platform::rtl::varLess(a, b, st.fs);
            case TokenKind::Greater:
                return platform::rtl::varGreater(a, b, st.fs);
            case TokenKind::LessEqual:
                return platform::rtl::varLessEqual(a, b, st.fs);
            // Only GreaterEqual is left for this branch, because the parser builds the node just
            // for the kinds isComparison accepts.
            default:
                return platform::rtl::varGreaterEqual(a, b, st.fs);
            }
        } catch (const EVariantError &e) {
            throw Fault {e.message(), m_offset};
        }
    }

private:
    TokenKind m_op;
    NodePtr m_left;
    NodePtr m_right;
};

// Evaluates an operand of AND, OR or NOT as a Boolean. Only the conversion is inside the try: its
// failure is placed at the operator, while a Fault from inside the operand keeps its own offset.
bool operandTruth(const Node &node, EvalState &st, int opOffset)
{
    const Variant v = node.eval(st);
    try {
        return v.toBoolean();
    } catch (const EVariantError &e) {
        throw Fault {e.message(), opOffset};
    }
}

// AND/OR chains; the first deciding operand ends the evaluation.
class LogicNode final : public Node
{
public:
    // Expects at least one operand and one operator offset. The parser passes two or more operands
    // and one offset fewer than operands.
    LogicNode(bool isAnd, std::vector<NodePtr> operands, std::vector<int> opOffsets)
        : Node(operands.front()->offset()), m_isAnd(isAnd), m_operands(std::move(operands)),
          m_opOffsets(std::move(opOffsets))
    {
        for (const NodePtr &n : m_operands)
            m_stackNeed = std::max(m_stackNeed, n->stackNeed());
    }
    Variant eval(EvalState &st) const override
    {
        for (size_t i = 0; i < m_operands.size(); ++i) {
            // The first two operands share the first operator: in a OR b OR c, operands 0, 1 and 2
            // report offsets 0, 0 and 1 of the list.
            const int at = m_opOffsets[i == 0 ? 0 : i - 1];
            // An operand that differs from m_isAnd decides: a false one ends AND with false, a
            // true one ends OR with true. Operands after it are not evaluated, so their faults
            // stay unseen.
            if (operandTruth(*m_operands[i], st, at) != m_isAnd)
                return !m_isAnd;
        }
        return m_isAnd;
    }

private:
    bool m_isAnd;
    std::vector<NodePtr> m_operands;
    std::vector<int> m_opOffsets;
};

enum class UnaryOp { Not, Negate, Plus };

class UnaryNode final : public Node
{
public:
    UnaryNode(int offset, UnaryOp op, NodePtr operand)
        : Node(offset), m_op(op), m_operand(std::move(operand))
    {
        m_stackNeed = m_operand->stackNeed();
    }
    Variant eval(EvalState &st) const override
    {
        if (m_op == UnaryOp::Not)
            return !operandTruth(*m_operand, st, m_offset);
        const Variant v = m_operand->eval(st);
        try {
            if (m_op == UnaryOp::Negate)
                return platform::rtl::varNegate(v);
            // Unary plus leaves Null, numbers and dates unchanged and converts other values to a
            // number.
            if (v.isNull() || v.isNumeric() || v.isDateTime())
                return v;
            return v.toNumber();
        } catch (const EVariantError &e) {
            throw Fault {e.message(), m_offset};
        }
    }

private:
    UnaryOp m_op;
    NodePtr m_operand;
};

// Calls a function of the table. A lazy function gets the unevaluated nodes and decides itself
// which to run; an eager one gets values in consecutive scratch slots and is skipped, with Null as
// the result, when one of them is Null.
class CallNode final : public Node
{
public:
    CallNode(int offset, const FunctionDef *def, std::vector<NodePtr> args)
        : Node(offset), m_def(def), m_args(std::move(args))
    {
        for (const NodePtr &n : m_args)
            m_stackNeed = std::max(m_stackNeed, n->stackNeed());
        // This call's own slots are already taken while its arguments run, so they add to the
        // neediest argument: MAX(1, MIN(2, 3)) needs 2 for MIN plus 2 for MAX, 4 in all.
        if (!m_def->lazy)
            m_stackNeed += int(m_args.size());
    }
    Variant eval(EvalState &st) const override
    {
        try {
            if (m_def->lazy)
                return m_def->lazy(st, m_args);
            const int base = st.top;
            const int n = int(m_args.size());
            // The slots are reserved before the arguments run; otherwise a nested call would start
            // at the same base and overwrite arguments already stored.
            st.top += n;
            Variant *a = st.stack + base;
            bool anyNull = false;
            for (int i = 0; i < n; ++i) {
                a[i] = m_args[size_t(i)]->eval(st);
                // A Null does not stop the loop, so later arguments are still evaluated and can
                // still fault.
                anyNull = anyNull || a[i].isNull();
            }
            Variant r
                = anyNull ? Variant::null() : m_def->eager(st, std::span<const Variant>(a, n));
            // Clearing drops the data the arguments hold and leaves the slots empty for the next
            // call. A throw skips this step; evaluate then clears the whole scratch, and each
            // evaluation starts with a new state.
            for (int i = 0; i < n; ++i)
                a[i] = Variant();
            st.top = base;
            return r;
        } catch (const EVariantError &e) {
            throw Fault {e.message(), m_offset};
        }
    }

private:
    const FunctionDef *m_def;
    std::vector<NodePtr> m_args;
};

// ---- the parser ----

bool isWord(const Token &t, const char16_t *word)
{
    // Keywords arrive as ordinary identifiers and are told apart by their text, in upper or lower
    // case.
    return t.kind == TokenKind::Identifier
        && QStringView(t.text).compare(QStringView(word), Qt::CaseInsensitive) == 0;
}

bool isComparison(TokenKind k)
{
    return k == TokenKind::Equal || k == TokenKind::NotEqual || k == TokenKind::Less
        || k == TokenKind::Greater || k == TokenKind::LessEqual || k == TokenKind::GreaterEqual;
}

// Recursive descent with the loosest binding first: OR, AND, NOT, comparison, + and -, * and /,
// sign, primary. A null node means that fail was already called, so callers hand it up without
// reporting again. The token list has to end with an End token, because cur does not check the
// range; m_pos steps only over tokens that were matched, so it stops there.
class Parser
{
public:
    Parser(QStringView text, const LexOutput &lex, Error *error)
        : m_text(text), m_tokens(lex.tokens), m_error(error)
    {
    }

    NodePtr parse()
    {
        NodePtr root = parseOr();
        // The expression must use up the tokens, so "1 2" or a stray closing bracket is an error.
        if (root && cur().kind != TokenKind::End)
            return unexpected();
        return root;
    }

private:
    const Token &cur() const { return m_tokens[m_pos]; }

    NodePtr fail(const QString &message, int offset)
    {
        if (m_error)
            *m_error = Error {message, offset};
        return nullptr;
    }
    NodePtr unexpected()
    {
        // An Invalid token carries its message as its text. It is reported only when the parser
        // reaches it, so an earlier syntax error comes first.
        if (cur().kind == TokenKind::Invalid)
            return fail(cur().text, cur().offset);
        return fail(QStringLiteral("Syntax error: unexpected %1").arg(describe(cur(), m_text)),
                    cur().offset);
    }

    // Every construct that can hold a nested expression passes here, which bounds the native
    // stack for any input.
    bool enter(int offset)
    {
        // Level 256 is still accepted and level 257 fails. The count is not restored on failure,
        // because the whole parse then ends.
        if (++m_depth > MaxNesting) {
            fail(QStringLiteral("Expression nested too deeply (more than %1 levels)")
                     .arg(MaxNesting),
                 offset);
            return false;
        }
        return true;
    }
    void leave() { --m_depth; }

    NodePtr parseOr() { return parseLogic(true); }

    // One body serves both levels: OR takes its operands from the AND level and AND takes them
    // from NOT, so a OR b AND c groups as a OR (b AND c). A single operand is returned without a
    // wrapping node.
    NodePtr parseLogic(bool isOr)
    {
        const char16_t *word = isOr ? u"OR" : u"AND";
        NodePtr first = isOr ? parseLogic(false) : parseNot();
        if (!first || !isWord(cur(), word))
            return first;
        std::vector<NodePtr> operands;
        std::vector<int> offsets;
        operands.push_back(std::move(first));
        while (isWord(cur(), word)) {
            offsets.push_back(cur().offset);
            ++m_pos;
            NodePtr operand = isOr ? parseLogic(false) : parseNot();
            if (!operand)
                return nullptr;
            operands.push_back(std::move(operand));
        }
        return std::make_unique<LogicNode>(!isOr, std::move(operands), std::move(offsets));
    }

    // NOT binds looser than a comparison, so NOT a = b means NOT (a = b). Repeated NOTs recurse,
    // which is why each counts as a nesting level.
    NodePtr parseNot()
    {
        if (!isWord(cur(), u"NOT"))
            return parseComparison();
        const int at = cur().offset;
        if (!enter(at))
            return nullptr;
        ++m_pos;
        NodePtr operand = parseNot();
        leave();
        if (!operand)
            return nullptr;
        return std::make_unique<UnaryNode>(at, UnaryOp::Not, std::move(operand));
    }

    NodePtr parseComparison()
    {
        NodePtr left = parseAdditive();
        if (!left || !isComparison(cur().kind))
            return left;
        const TokenKind op = cur().kind;
        const int at = cur().offset;
        ++m_pos;
        NodePtr right = parseAdditive();
        if (!right)
            return nullptr;
        if (isComparison(cur().kind))
            return unexpected(); // a < b < c means nothing useful: say so
        return std::make_unique<CompareNode>(at, op, std::move(left), std::move(right));
    }

    NodePtr parseAdditive() { return parseArith(true); }

    // The flag picks the level: + and - take products as operands, * and / take signed values. For
    // 2 + 3 * 4 the additive level reads 2, then the product 3 * 4 as the operand of +, and the
    // tree yields 14.
    NodePtr parseArith(bool additive)
    {
        NodePtr first = additive ? parseArith(false) : parseUnary();
        if (!first)
            return nullptr;
        std::vector<ArithNode::Step> steps;
        while (true) {
            const TokenKind k = cur().kind;
            ArithOp op;
            if (additive && k == TokenKind::Plus)
                op = ArithOp::Add;
            else if (additive && k == TokenKind::Minus)
                op = ArithOp::Sub;
            else if (!additive && k == TokenKind::Star)
                op = ArithOp::Mul;
            else if (!additive && k == TokenKind::Slash)
                op = ArithOp::Div;
            else
                break;
            const int at = cur().offset;
            ++m_pos;
            NodePtr operand = additive ? parseArith(false) : parseUnary();
            if (!operand)
                return nullptr;
            steps.push_back({op, at, std::move(operand)});
        }
        if (steps.empty())
            return first;
        return std::make_unique<ArithNode>(std::move(first), std::move(steps));
    }

    // A sign binds tighter than * and /, so -2 * 3 is (-2) * 3.
    NodePtr parseUnary()
    {
        const TokenKind k = cur().kind;
        if (k != TokenKind::Minus && k != TokenKind::Plus)
            return parsePrimary();
        const int at = cur().offset;
        if (!enter(at))
            return nullptr;
        ++m_pos;
        NodePtr operand = parseUnary();
        leave();
        if (!operand)
            return nullptr;
        return std::make_unique<UnaryNode>(
            at, k == TokenKind::Minus ? UnaryOp::Negate : UnaryOp::Plus, std::move(operand));
    }

    NodePtr parsePrimary()
    {
        // The reference stays valid after m_pos moves, because the token vector does not change
        // during parsing.
        const Token &t = cur();
        switch (t.kind) {
        case TokenKind::Integer:
            ++m_pos;
            return std::make_unique<ConstNode>(t.offset, Variant::fromInteger(t.integer));
        case TokenKind::Double:
            ++m_pos;
            return std::make_unique<ConstNode>(t.offset, Variant(t.number));
        case TokenKind::String:
            ++m_pos;
            if (!t.pieces.empty())
                return std::make_unique<TemplateNode>(t.offset, t.pieces);
            return std::make_unique<ConstNode>(t.offset, Variant(t.text));
        case TokenKind::Slot: {
            ++m_pos;
            // The kind is copied into the node, so evaluation need not look up the slot's
            // definition.
            return std::make_unique<SlotNode>(t.offset, t.slot, m_slotKinds->at(t.slot).kind);
        }
        case TokenKind::LParen: {
            if (!enter(t.offset))
                return nullptr;
            ++m_pos;
            NodePtr inner = parseOr();
            leave();
            if (!inner)
                return nullptr;
            if (cur().kind != TokenKind::RParen)
                return unexpected();
            ++m_pos;
            return inner;
        }
        case TokenKind::Identifier:
            return parseIdentifier();
        default:
            return unexpected();
        }
    }

    NodePtr parseIdentifier()
    {
        const Token &t = cur();
        if (isWord(t, u"TRUE") || isWord(t, u"FALSE")) {
            ++m_pos;
            return std::make_unique<ConstNode>(t.offset, Variant(isWord(t, u"TRUE")));
        }
        if (isWord(t, u"NULL")) {
            ++m_pos;
            return std::make_unique<ConstNode>(t.offset, Variant::null());
        }
        // Without this test an operator word in an operand's place would be reported as an unknown
        // identifier.
        if (isWord(t, u"AND") || isWord(t, u"OR") || isWord(t, u"NOT"))
            return unexpected();
        const FunctionDef *def = findFunction(t.text);
        if (!def)
            return fail(QStringLiteral("Unknown identifier '%1'").arg(t.text), t.offset);
        const QString name = QString::fromUtf16(def->name);
        const int at = t.offset;
        ++m_pos;
        std::vector<NodePtr> args;
        if (cur().kind == TokenKind::LParen) {
            if (!enter(at))
                return nullptr;
            ++m_pos;
            if (cur().kind != TokenKind::RParen) {
                while (true) {
                    NodePtr arg = parseOr();
                    if (!arg)
                        return nullptr;
                    args.push_back(std::move(arg));
                    if (cur().kind != TokenKind::Comma)
                        break;
                    ++m_pos;
                }
            }
            leave();
            if (cur().kind != TokenKind::RParen)
                return unexpected();
            ++m_pos;
        }
        // A bare name is a call without arguments (TODAY), so arity decides as for "()".
        if (int(args.size()) < def->minArgs)
            return fail(QStringLiteral("Missing parameter in function %1").arg(name), at);
        // A negative maxArgs means no upper limit.
        if (def->maxArgs >= 0 && int(args.size()) > def->maxArgs)
            return fail(QStringLiteral("Too many parameters in function %1").arg(name), at);
        return std::make_unique<CallNode>(at, def, std::move(args));
    }

public:
    // Must be set before parse. It points into the LexOutput, whose slot list must not be moved
    // away until parsing has ended.
    const QList<Slot> *m_slotKinds = nullptr;

private:
    QStringView m_text;
    const std::vector<Token> &m_tokens;
    Error *m_error;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

std::shared_ptr<const Compiled> Compiler::compile(QStringView text, const Context &context,
                                                  Error *error)
{
    if (text.size() > MaxSourceLength) {
        if (error)
            *error = Error {
                QStringLiteral("Expression too long: more than %1 characters").arg(MaxSourceLength),
                MaxSourceLength};
        return nullptr;
    }
    LexOutput lex;
    tokenize(text, context, lex);
    Parser parser(text, lex, error);
    parser.m_slotKinds = &lex.slotDefs;
    NodePtr root = parser.parse();
    if (!root)
        return nullptr;
    // make_shared could not reach the private constructor; Compiler is a friend, so a plain new
    // works here.
    std::shared_ptr<Compiled> compiled(new Compiled());
    compiled->m_text = text.toString();
    // Emptying lex is allowed only now, since the parser has finished with its tokens and slot
    // list.
    compiled->m_slots = std::move(lex.slotDefs);
    compiled->m_occurrences = std::move(lex.occurrences);
    // Has to be read before root is moved away on the next line.
    compiled->m_stackNeed = root->stackNeed();
    compiled->m_root = std::move(root);
    return compiled;
}

} // namespace detail
} // namespace expr
