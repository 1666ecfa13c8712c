#pragma once

// One registry hive: a tree of keys holding typed values, kept in one text file (JSON laid out
// as the tree). Key and value names match without regard to case and keep the case first
// written. Every operation reads the file afresh; changes are read-modify-write under a lock
// file and replace the file atomically, so threads and processes do not lose each other's writes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::registry {

class ERegistryException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class ValueType { String, ExpandString, DWord, QWord, Binary, MultiString };

struct Value
{
    QString name;
    ValueType type = ValueType::String;
    QString text; // String, ExpandString
    quint64 number = 0; // DWord (low 32 bits), QWord
    QByteArray bytes; // Binary
    QStringList strings; // MultiString
};

struct Key
{
    QString name;
    std::vector<Value> values; // in the order first written
    std::map<QString, Key> subkeys; // by case-folded name

    Key *child(const QString &name);
    const Key *child(const QString &name) const;
    const Value *value(const QString &name) const;
    Value *value(const QString &name);
    // Subkey names as first written, sorted without regard to case.
    QStringList keyNames() const;
    QStringList valueNames() const;
};

// The tree in memory and its text form.
struct HiveTree
{
    Key root;

    // Path segments split at "\" with empty segments dropped.
    static QStringList splitPath(const QString &path);
    const Key *find(const QStringList &segments) const;
    Key *find(const QStringList &segments);
    Key &create(const QStringList &segments);
    bool remove(const QStringList &segments);

    QByteArray serialize() const;
    // Throws ERegistryException naming `origin` when the text is not a hive.
    static HiveTree parse(const QByteArray &text, const QString &origin);
};

// The file of one hive.
class HiveFile
{
public:
    // folder: where "hive.reg" and its lock file live; ownerOnly: files readable by the owner only.
    HiveFile(QString folder, bool ownerOnly);

    QString filePath() const;

    // The tree as it is now on disk (empty when there is no file yet).
    HiveTree load() const;
    // Read-modify-write under the lock; `change` answers whether it changed anything (only then
    // is the file written). Its result is passed back.
    bool update(const std::function<bool(HiveTree &)> &change) const;

private:
    QString m_folder;
    bool m_ownerOnly;
};

} // namespace platform::registry
