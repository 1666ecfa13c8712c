#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/report/DataSet.h"
#include "platform/sql/Connection.h"

namespace rpt {

// Rows of a query on a connection definition (platform/sql). Values are always bound as
// parameters. The host calls open(); the engine's first() re-runs the query only when rows were
// already read, after the first hook (where a host changes the parameters of a detail query).
class SqlQueryDataSet : public DataSet
{
public:
    SqlQueryDataSet(QString name, QString connectionName, QString sql,
                    platform::sql::Params params = {});
    ~SqlQueryDataSet() override;

    platform::sql::Params &params() { return m_params; }
    void setFirstHook(std::function<void(SqlQueryDataSet &)> hook) { m_hook = std::move(hook); }
    // A display format for a field, used by memos that show the field alone.
    void setFieldFormat(const QString &field, FormatKind kind, const QString &format);

    void open(); // runs the query; throws platform::sql errors
    void close();
    bool isOpen() const { return m_cursor != nullptr; }

    QString name() const override { return m_name; }
    int fieldCount() const override;
    FieldInfo field(int i) const override;
    void first() override;
    void next() override;
    bool eof() const override { return m_eof; }
    Value value(int field) const override;

private:
    void execute();
    void requireOpen() const;

    QString m_name, m_connection, m_sql;
    platform::sql::Params m_params;
    std::function<void(SqlQueryDataSet &)> m_hook;
    std::vector<FieldInfo> m_fields;
    std::vector<std::pair<QString, std::pair<FormatKind, QString>>> m_formats;
    std::unique_ptr<platform::sql::Cursor> m_cursor;
    bool m_eof = true;
    bool m_atFirst = false;
};

} // namespace rpt
