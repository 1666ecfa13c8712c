#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/report/Classes.h"
#include "platform/rtl/Variant.h"

namespace rpt {

using Value = QVariant;

enum class FieldType { Unknown, Boolean, Integer, Float, String, Date, Time, DateTime, Blob };

struct FieldInfo
{
    QString name;
    QString label;
    FieldType type = FieldType::Unknown;
    HAlign alignment = HAlign::Left;
    // Used by a memo without its own display format whose whole text is this field.
    FormatKind formatKind = FormatKind::Auto;
    QString format;
};

// A source of rows. The host opens and closes it; the engine only moves through it.
class DataSet
{
public:
    virtual ~DataSet();
    virtual QString name() const = 0; // as the layout names it (ignoring case)
    virtual int fieldCount() const = 0;
    virtual int indexOf(QStringView field) const; // ignoring case; -1 if absent
    virtual FieldInfo field(int i) const = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual Value value(int field) const = 0;
};

// Rows supplied by host callbacks.
class UserDataSet : public DataSet
{
public:
    UserDataSet(QString name, QStringList fields);

    std::function<void()> onFirst;
    std::function<void()> onNext;
    std::function<bool()> onEof;
    std::function<Value(const QString &field)> onValue;

    QString name() const override { return m_name; }
    int fieldCount() const override { return int(m_fields.size()); }
    FieldInfo field(int i) const override;
    void first() override;
    void next() override;
    bool eof() const override;
    Value value(int field) const override;

private:
    QString m_name;
    QStringList m_fields;
};

// The data sets a report may use, in the order the host added them. Nothing is global.
class DataSetList
{
public:
    void add(std::shared_ptr<DataSet> dataSet);
    DataSet *find(QStringView name) const; // ignoring case
    const std::vector<std::shared_ptr<DataSet>> &items() const { return m_items; }
    void clear() { m_items.clear(); }

private:
    std::vector<std::shared_ptr<DataSet>> m_items;
};

// QVariant <-> the platform's Variant, as the engine converts field values.
Value toValue(const platform::rtl::Variant &v);
platform::rtl::Variant toVariant(const Value &v);

} // namespace rpt
