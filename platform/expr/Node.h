#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/expr/Types.h"

namespace expr::detail {

// An evaluation fault at a place in the authored text; caught by Evaluator::evaluate.
struct Fault
{
    QString message;
    int offset = -1;
};

// Everything one evaluation reads; the tree itself stays const.
struct EvalState
{
    std::span<const Variant> slotValues;
    const QList<Slot> &slotInfo;
    const FormatSettings &fs;
    const std::function<double()> &clock;
    Variant *stack = nullptr; // scratch for call arguments, sized by Compiled's stack need
    int top = 0;
};

class Node
{
public:
    explicit Node(int offset) : m_offset(offset) { }
    virtual ~Node() = default;
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    virtual Variant eval(EvalState &state) const = 0;

    int offset() const { return m_offset; }
    // Scratch entries this subtree needs for call arguments.
    int stackNeed() const { return m_stackNeed; }

protected:
    int m_offset;
    int m_stackNeed = 0;
};

using NodePtr = std::unique_ptr<Node>;

// The value of the test conditions of IIF and of AND/OR/NOT operands.
bool truthOf(const Variant &v);

} // namespace expr::detail
