#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QString>

#include "platform/expr/Types.h"

namespace expr {

namespace detail {
class Node;
struct Occurrence;
class Compiler;
} // namespace detail

// A compiled expression: immutable once built, so one instance may be shared by any number of
// evaluators on any threads.
class Compiled
{
public:
    ~Compiled();
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;

    // The values an evaluation needs, in the order the caller passes them. (Not named
    // slots(): Qt's keyword macro of that name would break every caller.)
    const QList<Slot> &slotList() const { return m_slots; }
    const QString &text() const { return m_text; }

private:
    friend class Evaluator;
    friend class detail::Compiler;
    Compiled();

    QString m_text;
    QList<Slot> m_slots;
    std::vector<detail::Occurrence> m_occurrences;
    std::unique_ptr<const detail::Node> m_root;
    int m_stackNeed = 0;
};

} // namespace expr
