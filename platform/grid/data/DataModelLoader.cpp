#include "platform/grid/data/DataModelLoader.h"

#include "platform/sql/Connection.h"

namespace platform::grid {

using platform::sql::FieldType;

ColumnKind columnKindOf(int fieldType)
{
    switch (FieldType(fieldType)) {
    case FieldType::Boolean:
        return ColumnKind::Boolean;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return ColumnKind::Integer;
    case FieldType::Float:
        return ColumnKind::Float;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return ColumnKind::DateTime;
    case FieldType::Unknown:
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Blob:
        break;
    }
    return ColumnKind::Text;
}

DataModelLoader::DataModelLoader(platform::sql::Cursor &cursor, DataModel &model)
    : m_cursor(cursor), m_model(model)
{
    m_fieldCount = cursor.fieldCount();
    for (int i = 0; i < cursor.fieldCount(); ++i)
        model.addColumn(cursor.fieldInfo(i).name, columnKindOf(int(cursor.fieldInfo(i).type)));
}

int64_t DataModelLoader::fetch(int64_t maxRows)
{
    if (m_finished)
        return 0;
    // The cursor's fields only: the owner may have added columns of its own (calculated ones).
    const int n = m_fieldCount;
    std::vector<platform::sql::Field *> fields(static_cast<size_t>(n));
    std::vector<Column *> columns(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        fields[size_t(i)] = &m_cursor.field(i);
        columns[size_t(i)] = &m_model.column(i);
    }
    int64_t read = 0;
    while (maxRows < 0 || read < maxRows) {
        if (!m_cursor.next()) {
            m_finished = true;
            m_model.shrinkToFit();
            break;
        }
        for (int i = 0; i < n; ++i) {
            platform::sql::Field &f = *fields[size_t(i)];
            Column &c = *columns[size_t(i)];
            if (f.isNull()) {
                c.appendNull();
                continue;
            }
            switch (c.kind()) {
            case ColumnKind::Integer:
                c.appendInt(f.asInt64());
                break;
            case ColumnKind::Float:
                c.appendReal(f.asDouble());
                break;
            case ColumnKind::DateTime:
                c.appendReal(f.asDateTime());
                break;
            case ColumnKind::Boolean:
                c.appendBool(f.asBool());
                break;
            case ColumnKind::Text:
                if (f.hasUtf8()) {
                    c.appendText(f.asUtf8());
                } else {
                    const QByteArray utf8 = f.asString().toUtf8();
                    c.appendText({utf8.constData(), size_t(utf8.size())});
                }
                break;
            }
        }
        ++read;
        if (m_progress && (m_model.rowCount() % m_progressEvery) == 0)
            m_progress(m_model.rowCount());
    }
    return read;
}

DataModel loadAll(platform::sql::Cursor &cursor)
{
    DataModel model;
    DataModelLoader loader(cursor, model);
    loader.fetch();
    return model;
}

} // namespace platform::grid
