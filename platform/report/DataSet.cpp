#include "platform/report/DataSet.h"

#include <stdexcept>

namespace rpt {

DataSet::~DataSet() = default;

int DataSet::indexOf(QStringView field) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i) {
        if (this->field(i).name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

UserDataSet::UserDataSet(QString name, QStringList fields)
    : m_name(std::move(name)), m_fields(std::move(fields))
{
}

FieldInfo UserDataSet::field(int i) const
{
    FieldInfo f;
    f.name = m_fields.at(i);
    f.label = f.name;
    return f;
}

void UserDataSet::first()
{
    if (onFirst)
        onFirst();
}

void UserDataSet::next()
{
    if (onNext)
        onNext();
}

bool UserDataSet::eof() const
{
    // Without a callback the set has no rows: a missing eof must not loop for ever.
    return onEof ? onEof() : true;
}

Value UserDataSet::value(int field) const
{
    return onValue ? onValue(m_fields.at(field)) : Value();
}

void DataSetList::add(std::shared_ptr<DataSet> dataSet)
{
    if (!dataSet)
        throw std::invalid_argument("DataSetList::add: null data set");
    m_items.push_back(std::move(dataSet));
}

DataSet *DataSetList::find(QStringView name) const
{
    for (const auto &d : m_items) {
        if (d->name().compare(name, Qt::CaseInsensitive) == 0)
            return d.get();
    }
    return nullptr;
}

} // namespace rpt
