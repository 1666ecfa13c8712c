#pragma once

// The Windows registry as files. TRegistry works like the Windows registry class callers know: pick
// a root key, open a key by a path with "\" separators (relative to the open key unless it starts
// with "\"), then read and write typed values of that key.
//
// Hives live in folders: HKEY_CURRENT_USER in $XDG_CONFIG_HOME/ostrivo/registry (default
// ~/.config/ostrivo/registry), HKEY_LOCAL_MACHINE in /var/lib/ostrivo/registry; the environment
// variables OSTRIVO_REGISTRY_HKCU and OSTRIVO_REGISTRY_HKLM name other folders.

#include "platform/registry/Hive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform::registry {

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

enum TRegDataType {
    rdUnknown,
    rdString,
    rdExpandString,
    rdInteger,
    rdBinary,
    rdInt64,
    rdMultiString
};

// The folder that holds a root key's hive (environment override or default).
QString HiveFolder(HKEY root);

class TRegistry
{
public:
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER);

    HKEY RootKey() const { return m_root; }
    // Closes the open key. Throws std::invalid_argument for a root other than HKCU and HKLM.
    void SetRootKey(HKEY root);
    // Path of the open key as the caller spelled it, without a leading "\" ("" when none).
    QString CurrentPath() const { return m_path.join(u'\\'); }

    // False when the key does not exist and create is false, or when it cannot be created.
    bool OpenKey(const QString &key, bool create);
    bool OpenKeyReadOnly(const QString &key);
    // Throws ERegistryException when the key cannot be created.
    bool CreateKey(const QString &key);
    void CloseKey();
    bool KeyExists(const QString &key) const;
    // Deletes the key with all its subkeys; false when it does not exist or cannot be deleted.
    bool DeleteKey(const QString &key);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;

    bool ValueExists(const QString &name) const;
    bool DeleteValue(const QString &name);
    TRegDataType GetDataType(const QString &name) const;

    // Missing value: "". A value of another type throws ERegistryException.
    QString ReadString(const QString &name) const;
    // Missing value or another type throws ERegistryException.
    int ReadInteger(const QString &name) const;
    bool ReadBool(const QString &name) const;
    qint64 ReadInt64(const QString &name) const;
    QByteArray ReadBinaryData(const QString &name) const;
    QStringList ReadMultiString(const QString &name) const;

    // Writes throw ERegistryException when the hive cannot be written or the open key was
    // deleted meanwhile.
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, int value);
    void WriteBool(const QString &name, bool value);
    void WriteInt64(const QString &name, qint64 value);
    void WriteBinaryData(const QString &name, const QByteArray &value);
    void WriteMultiString(const QString &name, const QStringList &value);

private:
    QStringList resolve(const QString &key) const;
    Value readValue(const QString &name, ValueType a, ValueType b) const;
    void writeValue(Value v);
    bool deleteValue(const QString &name);
    HiveFile hive() const;

    HKEY m_root;
    QStringList m_path;
};

} // namespace platform::registry
