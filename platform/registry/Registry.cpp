/*
 * Gives callers an open key on a hive and typed reads and writes of its values. The object itself
 * holds just the root and the path of the open key; hive data is loaded from the file for each
 * lookup, so changes by other processes are seen at the next call. An empty path stands for the
 * hive's root key, which is where calls work until a key is opened. Changes go through
 * HiveFile::update, whose callback finds the key again in the freshly loaded tree.
 */
#include "platform/registry/Registry.h"

#include <QDir>

#include <algorithm>

#include <stdexcept>

namespace platform::registry {

namespace {

[[noreturn]] void readError(const QString &name)
{
    throw ERegistryException(("Invalid data type for '" + name + "'").toStdString());
}

} // namespace

// The environment is read at each call, so a changed variable takes effect with the next
// operation. An override is used as it stands, while XDG_CONFIG_HOME gets a suffix: /tmp/c gives
// /tmp/c/ostrivo/registry.
QString HiveFolder(HKEY root)
{
    if (root == HKEY_CURRENT_USER) {
        QString dir = qEnvironmentVariable("OSTRIVO_REGISTRY_HKCU");
        if (!dir.isEmpty())
            return dir;
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.config");
        return base + QStringLiteral("/ostrivo/registry");
    }
    if (root == HKEY_LOCAL_MACHINE) {
        QString dir = qEnvironmentVariable("OSTRIVO_REGISTRY_HKLM");
        return dir.isEmpty() ? QStringLiteral("/var/lib/ostrivo/registry") : dir;
    }
    throw std::invalid_argument("Only HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are available");
}

TRegistry::TRegistry(HKEY root) : m_root(HKEY_CURRENT_USER)
{
    SetRootKey(root);
}

void TRegistry::SetRootKey(HKEY root)
{
    // Called for its exception, before anything changes: a refused root leaves the current root
    // and open key as they were.
    HiveFolder(root); // refuses the roots we do not keep
    m_root = root;
    CloseKey();
}

HiveFile TRegistry::hive() const
{
    return HiveFile(HiveFolder(m_root), m_root == HKEY_CURRENT_USER);
}

// With Software\App open, "Sub" gives Software\App\Sub, "\Sub" gives Sub, "" the open key itself
// and "\" the root.
QStringList TRegistry::resolve(const QString &key) const
{
    QStringList segments = HiveTree::splitPath(key);
    if (key.startsWith(u'\\'))
        return segments;
    return m_path + segments;
}

// Looks without a lock first, so opening an existing key writes nothing. The open key changes only
// on success; after false the previous one stays open. A hive that cannot be read or parsed throws
// from this first load, which is outside the try.
bool TRegistry::OpenKey(const QString &key, bool create)
{
    const QStringList target = resolve(key);
    if (!hive().load().find(target)) {
        if (!create)
            return false;
        // Callers test the answer: a key that cannot be created is false, not an error.
        try {
            hive().update([&](HiveTree &tree) {
                // Another process may have created the key since the first look. Answering false
                // then skips the write, and the key still opens.
                if (tree.find(target))
                    return false;
                tree.create(target);
                return true;
            });
        } catch (const ERegistryException &) {
            return false;
        }
    }
    m_path = target;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    return OpenKey(key, false);
}

// Also answers true when the key was there already, and leaves the open key unchanged.
bool TRegistry::CreateKey(const QString &key)
{
    const QStringList target = resolve(key);
    hive().update([&](HiveTree &tree) {
        if (tree.find(target))
            return false;
        tree.create(target);
        return true;
    });
    return true;
}

void TRegistry::CloseKey()
{
    m_path.clear();
}

bool TRegistry::KeyExists(const QString &key) const
{
    return hive().load().find(resolve(key)) != nullptr;
}

// "" means the open key. The path stays set after its key is deleted: listings are then empty and
// writes throw until a key is opened or created there again.
bool TRegistry::DeleteKey(const QString &key)
{
    const QStringList target = resolve(key);
    // An empty target is the hive's root, which cannot be deleted; this saves taking the locks.
    if (target.isEmpty())
        return false;
    try {
        return hive().update([&](HiveTree &tree) { return tree.remove(target); });
    } catch (const ERegistryException &) {
        return false;
    }
}

QStringList TRegistry::GetKeyNames() const
{
    // The tree must stay in a named variable, because k points into it.
    const HiveTree tree = hive().load();
    const Key *k = tree.find(m_path);
    return k ? k->keyNames() : QStringList();
}

QStringList TRegistry::GetValueNames() const
{
    const HiveTree tree = hive().load();
    const Key *k = tree.find(m_path);
    return k ? k->valueNames() : QStringList();
}

bool TRegistry::HasSubKeys() const
{
    return !GetKeyNames().isEmpty();
}

bool TRegistry::ValueExists(const QString &name) const
{
    const HiveTree tree = hive().load();
    const Key *k = tree.find(m_path);
    return k && k->value(name);
}

bool TRegistry::DeleteValue(const QString &name)
{
    try {
        return deleteValue(name);
    } catch (const ERegistryException &) {
        return false;
    }
}

// Throws when the hive cannot be updated; DeleteValue turns that into false. A missing key or
// value answers false and leaves the file unwritten.
bool TRegistry::deleteValue(const QString &name)
{
    return hive().update([&](HiveTree &tree) {
        Key *k = tree.find(m_path);
        if (!k)
            return false;
        // erase needs an iterator, so this repeats the case-blind match of Key::value, which
        // yields a pointer.
        auto it = std::find_if(k->values.begin(), k->values.end(), [&](const Value &v) {
            return v.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == k->values.end())
            return false;
        k->values.erase(it);
        return true;
    });
}

TRegDataType TRegistry::GetDataType(const QString &name) const
{
    const HiveTree tree = hive().load();
    const Key *k = tree.find(m_path);
    const Value *v = k ? k->value(name) : nullptr;
    if (!v)
        return rdUnknown;
    switch (v->type) {
    case ValueType::String:
        return rdString;
    case ValueType::ExpandString:
        return rdExpandString;
    case ValueType::DWord:
        return rdInteger;
    case ValueType::QWord:
        return rdInt64;
    case ValueType::Binary:
        return rdBinary;
    case ValueType::MultiString:
        return rdMultiString;
    }
    return rdUnknown;
}

// Accepts either of two types; callers that want one type pass it twice. The value is returned as
// a copy because the tree it comes from ends with this call.
Value TRegistry::readValue(const QString &name, ValueType a, ValueType b) const
{
    const HiveTree tree = hive().load();
    const Key *k = tree.find(m_path);
    const Value *v = k ? k->value(name) : nullptr;
    if (!v)
        throw ERegistryException(("Failed to get data for '" + name + "'").toStdString());
    if (v->type != a && v->type != b)
        readError(name);
    return *v;
}

// Does its own lookup instead of using readValue, since a missing value is an empty string here
// and not an error.
QString TRegistry::ReadString(const QString &name) const
{
    const HiveTree tree = hive().load();
    const Key *k = tree.find(m_path);
    const Value *v = k ? k->value(name) : nullptr;
    if (!v)
        return {};
    if (v->type != ValueType::String && v->type != ValueType::ExpandString)
        readError(name);
    return v->text;
}

int TRegistry::ReadInteger(const QString &name) const
{
    // The 32 bits are read as signed: a stored 4294967295 comes back as -1.
    return int(quint32(readValue(name, ValueType::DWord, ValueType::DWord).number));
}

bool TRegistry::ReadBool(const QString &name) const
{
    return ReadInteger(name) != 0;
}

qint64 TRegistry::ReadInt64(const QString &name) const
{
    const Value v = readValue(name, ValueType::QWord, ValueType::DWord);
    // A DWord is widened without its sign, so -1 stored by WriteInteger reads as 4294967295 here,
    // but as -1 through ReadInteger.
    return v.type == ValueType::DWord ? qint64(quint32(v.number)) : qint64(v.number);
}

QByteArray TRegistry::ReadBinaryData(const QString &name) const
{
    return readValue(name, ValueType::Binary, ValueType::Binary).bytes;
}

QStringList TRegistry::ReadMultiString(const QString &name) const
{
    return readValue(name, ValueType::MultiString, ValueType::MultiString).strings;
}

// Adds the value or replaces one of the same name, whose type may change and whose place in the
// list stays. A deleted key is not brought back: the exception leaves update before anything is
// written.
void TRegistry::writeValue(Value v)
{
    const QStringList path = m_path;
    hive().update([&](HiveTree &tree) {
        Key *k = tree.find(path);
        if (!k)
            throw ERegistryException(("Failed to set data for '" + v.name + "': the key \\"
                                      + path.join(u'\\') + " no longer exists")
                                         .toStdString());
        if (Value *existing = k->value(v.name)) {
            v.name = existing->name; // the case first written stays
            *existing = v;
        } else {
            k->values.push_back(v);
        }
        return true;
    });
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    Value v;
    v.name = name;
    v.type = ValueType::String;
    v.text = value;
    writeValue(std::move(v));
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    Value v;
    v.name = name;
    v.type = ValueType::ExpandString;
    v.text = value;
    writeValue(std::move(v));
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    Value v;
    v.name = name;
    v.type = ValueType::DWord;
    // Without the cast to 32 bits, -1 would widen to 18446744073709551615, which the hive parser
    // refuses for a DWord. With it, 4294967295 is stored.
    v.number = quint32(value);
    writeValue(std::move(v));
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteInt64(const QString &name, qint64 value)
{
    Value v;
    v.name = name;
    v.type = ValueType::QWord;
    // Keeps the bits: -1 is stored as 18446744073709551615 and ReadInt64 casts it back.
    v.number = quint64(value);
    writeValue(std::move(v));
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    Value v;
    v.name = name;
    v.type = ValueType::Binary;
    v.bytes = value;
    writeValue(std::move(v));
}

void TRegistry::WriteMultiString(const QString &name, const QStringList &value)
{
    Value v;
    v.name = name;
    v.type = ValueType::MultiString;
    v.strings = value;
    writeValue(std::move(v));
}

} // namespace platform::registry
