/*
 * Holds a registry hive as a tree of keys in memory and converts it to and from JSON text.
 * HiveFile reads that text for a lookup, and for a change it takes two locks, loads the tree, lets
 * a callback edit it and writes the result back. Subkeys are found through a map by folded name,
 * values by a linear search that ignores case. Failures to read, parse, lock or write surface as
 * ERegistryException.
 */
#include "platform/registry/Hive.h"

#include "platform/rtl/SafeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <algorithm>
#include <mutex>

namespace platform::registry {

namespace {

// parse compares this text exactly, so changing it makes existing hive files unreadable.
const QString kFormat = QStringLiteral("ostrivo-registry-hive 1");
// The longest wait for another process's lock, 15 seconds, before update fails.
constexpr int kLockTimeoutMs = 15000;

QString fold(const QString &name)
{
    return name.toCaseFolded();
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct TypeName
{
    ValueType type;
    const char *name;
};
// Used in both directions, by valueToJson and valueFromJson: a new ValueType needs a row here and
// a case in both switches.
constexpr TypeName kTypeNames[] = {
    {ValueType::String, "REG_SZ"},     {ValueType::ExpandString, "REG_EXPAND_SZ"},
    {ValueType::DWord, "REG_DWORD"},   {ValueType::QWord, "REG_QWORD"},
    {ValueType::Binary, "REG_BINARY"}, {ValueType::MultiString, "REG_MULTI_SZ"},
};

QJsonObject valueToJson(const Value &v)
{
    QJsonObject o;
    o["name"] = v.name;
    for (const TypeName &t : kTypeNames)
        if (t.type == v.type)
            o["type"] = QString::fromLatin1(t.name);
    switch (v.type) {
    case ValueType::String:
    case ValueType::ExpandString:
        o["data"] = v.text;
        break;
    case ValueType::DWord:
    case ValueType::QWord:
        // As text: a 64-bit number does not survive a JSON double.
        o["data"] = QString::number(v.number);
        break;
    case ValueType::Binary:
        o["data"] = QString::fromLatin1(v.bytes.toHex());
        break;
    case ValueType::MultiString:
        o["data"] = QJsonArray::fromStringList(v.strings);
        break;
    }
    return o;
}

QJsonObject keyToJson(const Key &k)
{
    QJsonObject o;
    o["name"] = k.name;
    QJsonArray values;
    for (const Value &v : k.values)
        values.append(valueToJson(v));
    QJsonArray keys;
    // The folded name is not stored; keyFromJson works it out again from the name.
    for (const auto &[folded, sub] : k.subkeys)
        keys.append(keyToJson(sub));
    o["values"] = values;
    o["keys"] = keys;
    return o;
}

[[noreturn]] void damaged(const QString &origin, const QString &why)
{
    throw ERegistryException(
        ("The registry file " + origin + " is damaged (" + why + ")").toStdString());
}

// Reads what valueToJson writes. Wrong data stops the load with an exception instead of becoming a
// default value, since the next update would write that default back over the file.
Value valueFromJson(const QJsonObject &o, const QString &origin)
{
    Value v;
    v.name = o["name"].toString();
    const QString type = o["type"].toString();
    const TypeName *found = nullptr;
    for (const TypeName &t : kTypeNames)
        if (type == QLatin1String(t.name))
            found = &t;
    if (!found)
        damaged(origin, "value \"" + v.name + "\" has the unknown type \"" + type + "\"");
    v.type = found->type;
    const QJsonValue data = o["data"];
    bool ok = true;
    switch (v.type) {
    case ValueType::String:
    case ValueType::ExpandString:
        ok = data.isString();
        v.text = data.toString();
        break;
    case ValueType::DWord:
    case ValueType::QWord:
        // A missing entry or a plain JSON number gives an empty string here, which fails to
        // convert and clears ok.
        v.number = data.toString().toULongLong(&ok);
        // A DWord of 4294967295 passes, 4294967296 is bad data.
        if (v.type == ValueType::DWord && v.number > 0xFFFFFFFFu)
            ok = false;
        break;
    case ValueType::Binary:
        ok = data.isString();
        v.bytes = QByteArray::fromHex(data.toString().toLatin1());
        break;
    case ValueType::MultiString:
        ok = data.isArray();
        for (const QJsonValue &s : data.toArray())
            v.strings << s.toString();
        break;
    }
    if (!ok)
        damaged(origin, "value \"" + v.name + "\" has bad data");
    return v;
}

// The root has depth 0 and each level below adds one, so depth 512 is still read and 513 is
// refused. This bounds the recursion on a deeply nested file.
Key keyFromJson(const QJsonObject &o, const QString &origin, int depth)
{
    if (depth > 512)
        damaged(origin, "keys nested too deep");
    Key k;
    k.name = o["name"].toString();
    for (const QJsonValue &v : o["values"].toArray()) {
        Value value = valueFromJson(v.toObject(), origin);
        // Of two values whose names differ just in case, the first in the file wins; emplace below
        // treats subkeys the same way.
        if (!k.value(value.name))
            k.values.push_back(std::move(value));
    }
    for (const QJsonValue &s : o["keys"].toArray()) {
        Key sub = keyFromJson(s.toObject(), origin, depth + 1);
        if (sub.name.isEmpty())
            damaged(origin, "a subkey of \"" + k.name + "\" has no name");
        // std::move is a mere cast here: fold has read the name before emplace moves the key into
        // the map.
        k.subkeys.emplace(fold(sub.name), std::move(sub));
    }
    return k;
}

// Threads of one process take this before the lock file: QLockFile guards against other
// processes, not against a second lock object of the same process.
std::mutex &processMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

Key *Key::child(const QString &name)
{
    auto it = subkeys.find(fold(name));
    return it == subkeys.end() ? nullptr : &it->second;
}

const Key *Key::child(const QString &name) const
{
    auto it = subkeys.find(fold(name));
    return it == subkeys.end() ? nullptr : &it->second;
}

// The pointer leads into the values vector, so adding or erasing a value can invalidate it.
const Value *Key::value(const QString &name) const
{
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const Value &v) { return same(v.name, name); });
    return it == values.end() ? nullptr : &*it;
}

Value *Key::value(const QString &name)
{
    return const_cast<Value *>(std::as_const(*this).value(name));
}

QStringList Key::keyNames() const
{
    QStringList names;
    for (const auto &[folded, sub] : subkeys)
        names << sub.name;
    return names;
}

QStringList Key::valueNames() const
{
    QStringList names;
    for (const Value &v : values)
        names << v.name;
    return names;
}

// "\Software\\App\" gives Software and App, while "" and "\" give an empty list, which find takes
// as the root. A "/" is an ordinary character of a name.
QStringList HiveTree::splitPath(const QString &path)
{
    return path.split(u'\\', Qt::SkipEmptyParts);
}

const Key *HiveTree::find(const QStringList &segments) const
{
    const Key *k = &root;
    for (const QString &s : segments) {
        k = k->child(s);
        if (!k)
            return nullptr;
    }
    return k;
}

Key *HiveTree::find(const QStringList &segments)
{
    return const_cast<Key *>(std::as_const(*this).find(segments));
}

// Walks down the path and adds the keys that are missing. With "software" present, the path
// Software\App keeps the old spelling and adds App below it.
Key &HiveTree::create(const QStringList &segments)
{
    Key *k = &root;
    for (const QString &s : segments) {
        Key *next = k->child(s);
        if (!next) {
            Key fresh;
            fresh.name = s;
            // A std::map does not move its elements when others are inserted, so this pointer
            // stays valid on the way down.
            next = &k->subkeys.emplace(fold(s), std::move(fresh)).first->second;
        }
        k = next;
    }
    return *k;
}

// Erasing the map entry drops the whole subtree. The root has no parent to be erased from, so an
// empty path answers false; for a single segment the parent is the root.
bool HiveTree::remove(const QStringList &segments)
{
    if (segments.isEmpty())
        return false;
    Key *parent = find(segments.mid(0, segments.size() - 1));
    return parent && parent->subkeys.erase(fold(segments.last())) > 0;
}

QByteArray HiveTree::serialize() const
{
    QJsonObject doc;
    doc["format"] = kFormat;
    doc["root"] = keyToJson(root);
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

HiveTree HiveTree::parse(const QByteArray &text, const QString &origin)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (doc.isNull())
        damaged(origin, error.errorString());
    const QJsonObject o = doc.object();
    // Valid JSON that is not an object, such as an array, ends here too, because object() is then
    // empty.
    if (o["format"].toString() != kFormat)
        damaged(origin, "unknown format");
    HiveTree tree;
    tree.root = keyFromJson(o["root"].toObject(), origin, 0);
    return tree;
}

HiveFile::HiveFile(QString folder, bool ownerOnly)
    : m_folder(std::move(folder)), m_ownerOnly(ownerOnly)
{
}

QString HiveFile::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("hive.reg"));
}

// Takes no lock, and must not: update calls it while holding both locks, and the process mutex is
// not recursive.
HiveTree HiveFile::load() const
{
    QFile f(filePath());
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw ERegistryException(("Cannot read the registry file " + filePath()).toStdString());
    return HiveTree::parse(f.readAll(), filePath());
}

// `change` runs with both locks held, so it must not call update itself. If it throws, the file
// stays as it was and the locks are released on the way out.
bool HiveFile::update(const std::function<bool(HiveTree &)> &change) const
{
    const QString path = filePath();
    auto fail = [&](const QString &why) {
        throw ERegistryException(
            ("Cannot write the registry file " + path + ": " + why).toStdString());
    };

    std::lock_guard processLock(processMutex());
    // The lock file lives in this folder, so the folder has to exist first.
    if (!QDir().mkpath(m_folder))
        fail("cannot create its folder");
    if (m_ownerOnly)
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs))
        fail(lock.error() == QLockFile::LockFailedError ? "another program holds its lock"
                                                        : "cannot create its lock file");

    // Loaded after locking, so the tree includes what other writers finished before; a tree read
    // earlier could overwrite their changes.
    HiveTree tree = load();
    if (!change(tree))
        return false;

    platform::rtl::SafeWriteOptions options;
    if (m_ownerOnly)
        options.mode = 0600;
    // Turned into ERegistryException, the type that TRegistry's methods catch.
    try {
        platform::rtl::WriteFileSafely(path, tree.serialize(), options);
    } catch (const platform::rtl::EFileWriteError &e) {
        fail(e.reason());
    }
    return true;
}

} // namespace platform::registry
