#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

namespace rpt {

using Value = QVariant;

// The report's variables: an ordered list in which an entry whose name begins with a blank is a
// category header owning the variables after it. An expression is evaluated at each use; a
// constant is used as it is and never compiled, which is how outside values must be stored.
class Variables
{
public:
    struct Entry
    {
        QString name;
        bool isExpression = false;
        QString expression; // isExpression
        Value value; // constant
        bool isCategory() const { return name.startsWith(u' '); }
    };

    const std::vector<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    // Variables (not categories) by name, ignoring case; nullptr when absent.
    const Entry *find(QStringView name) const;
    QStringList names() const;

    void addCategory(const QString &name); // " " is prefixed when missing
    // Removes the category (named with or without its blank) and its variables; no-op if absent.
    void deleteCategory(QStringView name);
    // Both replace a same-named variable (ignoring case) in place, else append to the category
    // (created at the end when missing; empty = the end of the list).
    void setExpression(const QString &name, const QString &expression,
                       const QString &category = {});
    void setConstant(const QString &name, const Value &value, const QString &category = {});
    void remove(QStringView name);

    // The literal SQL form: 'quoted' -> text with doubled quotes undone; a number -> the number;
    // NULL -> null; anything else -> the raw text.
    static Value constantFromLiteral(QStringView text);

    friend bool operator==(const Variables &, const Variables &) = default;

private:
    void put(Entry entry, const QString &category);
    std::vector<Entry> m_entries;
};

using VariableList = Variables;

} // namespace rpt
