#include "platform/report/SqlQueryDataSet.h"

#include <stdexcept>

#include <QDateTime>

#include "platform/rtl/DateTimeUtils.h"

namespace rpt {

using platform::rtl::Variant;
using platform::rtl::VarKind;

Value toValue(const Variant &v)
{
    switch (v.kind()) {
    case VarKind::Boolean:
        return v.boolValue();
    case VarKind::Integer:
        return qint64(v.intValue());
    case VarKind::Double:
    case VarKind::Currency:
        return v.toDouble();
    case VarKind::DateTime:
        return platform::rtl::toQDateTime(v.dateTimeValue());
    case VarKind::String:
        return v.stringValue();
    default:
        return Value();
    }
}

Variant toVariant(const Value &v)
{
    if (!v.isValid() || v.isNull())
        return Variant::null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return Variant::fromInteger(v.toLongLong());
    case QMetaType::ULongLong:
        return Variant(v.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(v.toDouble());
    case QMetaType::QDateTime:
        return Variant::fromDateTime(platform::rtl::fromQDateTime(v.toDateTime()));
    case QMetaType::QDate:
        return Variant::fromDateTime(platform::rtl::fromQDate(v.toDate()));
    case QMetaType::QTime:
        return Variant::fromDateTime(platform::rtl::fromQTime(v.toTime()));
    case QMetaType::QByteArray:
        // A blob (a picture field) travels one byte a character, so it comes back unchanged;
        // read as UTF-8 its bytes would be lost.
        return Variant(QString::fromLatin1(v.toByteArray()));
    default:
        return Variant(v.toString());
    }
}

static FieldType mapType(platform::sql::FieldType t)
{
    using S = platform::sql::FieldType;
    switch (t) {
    case S::Boolean:
        return FieldType::Boolean;
    case S::SmallInt:
    case S::Integer:
    case S::LargeInt:
        return FieldType::Integer;
    case S::Float:
        return FieldType::Float;
    case S::String:
    case S::Memo:
        return FieldType::String;
    case S::Date:
        return FieldType::Date;
    case S::Time:
        return FieldType::Time;
    case S::DateTime:
        return FieldType::DateTime;
    case S::Blob:
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

SqlQueryDataSet::SqlQueryDataSet(QString name, QString connectionName, QString sql,
                                 platform::sql::Params params)
    : m_name(std::move(name)), m_connection(std::move(connectionName)), m_sql(std::move(sql)),
      m_params(std::move(params))
{
}

SqlQueryDataSet::~SqlQueryDataSet() = default;

void SqlQueryDataSet::setFieldFormat(const QString &field, FormatKind kind, const QString &format)
{
    m_formats.push_back({field, {kind, format}});
}

void SqlQueryDataSet::execute()
{
    m_cursor.reset();
    auto connection = platform::sql::Connection::open(m_connection);
    m_cursor = std::make_unique<platform::sql::Cursor>(connection.query(m_sql, m_params));
    m_fields.clear();
    for (int i = 0; i < m_cursor->fieldCount(); ++i) {
        const auto &info = m_cursor->fieldInfo(i);
        FieldInfo f;
        f.name = info.name;
        f.label = info.name;
        f.type = mapType(info.type);
        if (f.type == FieldType::Integer || f.type == FieldType::Float)
            f.alignment = HAlign::Right;
        for (const auto &[name, fmt] : m_formats) {
            if (name.compare(f.name, Qt::CaseInsensitive) == 0) {
                f.formatKind = fmt.first;
                f.format = fmt.second;
            }
        }
        m_fields.push_back(std::move(f));
    }
    m_eof = !m_cursor->next();
    m_atFirst = true;
}

void SqlQueryDataSet::open()
{
    execute();
}

void SqlQueryDataSet::close()
{
    m_cursor.reset();
    m_eof = true;
}

void SqlQueryDataSet::requireOpen() const
{
    if (!m_cursor)
        throw std::runtime_error(
            QStringLiteral("Data set '%1' is not open").arg(m_name).toStdString());
}

int SqlQueryDataSet::fieldCount() const
{
    requireOpen();
    return int(m_fields.size());
}

FieldInfo SqlQueryDataSet::field(int i) const
{
    requireOpen();
    return m_fields.at(size_t(i));
}

void SqlQueryDataSet::first()
{
    requireOpen();
    if (m_hook)
        m_hook(*this);
    // A fresh result is already on its first row; a cursor only moves forward, so any other
    // position means running the query again (with the parameters the hook may have changed).
    if (!m_atFirst || m_hook)
        execute();
}

void SqlQueryDataSet::next()
{
    requireOpen();
    m_atFirst = false;
    if (!m_eof)
        m_eof = !m_cursor->next();
}

Value SqlQueryDataSet::value(int field) const
{
    requireOpen();
    if (m_eof)
        return Value();
    return toValue(m_cursor->field(field).value());
}

} // namespace rpt
