#pragma once

// The viewer's query and its fetch driver. The query (TKvGridQuery) reads its rows into the
// grid's columnar model through platform/grid's loader: opening brings one rowset, a later fetch
// brings the rest. TKvDatasetFetcher runs a fetch on the main thread with the wait window shown;
// Stop and Cancel only record the user's choice, the fetch itself runs to its end.

#include "platform/grid/data/DataModel.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform::sql {
class Connection;
class Cursor;
class Query;
} // namespace platform::sql
namespace platform::grid {
class DataModelLoader;
}

namespace ostrivo {

class TKvGridQuery
{
public:
    explicit TKvGridQuery(QString connectionName = QStringLiteral("BI"));
    ~TKvGridQuery();

    // The statement the query runs; BeforeOpen gets it (text, filter binds, variables) right
    // before each open and may change it.
    QString SQL;
    std::function<void(platform::sql::Query &)> BeforeOpen;
    // Rows per rowset: what opening reads.
    int RowsetSize = 300;
    // Called every so many rows while reading, with the rows read so far.
    std::function<void(int64_t rows)> OnProgress;
    // Called after rows were read (new columns of the model may be filled then).
    std::function<void(int64_t firstNewRow)> OnRowsAdded;

    const QString &ConnectionName() const { return m_connectionName; }
    void SetConnectionName(const QString &name);
    bool Active() const { return m_active; }
    // Open and every row read.
    bool Finished() const;
    int64_t RecordCount() const { return m_model.rowCount(); }
    platform::grid::DataModel &Model() { return m_model; }
    const platform::grid::DataModel &Model() const { return m_model; }

    // Runs the statement and reads the first rowset; the model starts empty.
    void Open();
    // Reads every remaining row.
    void FetchAll();
    // Frees the cursor and the connection; the rows read stay in the model until the next open.
    void Close();

private:
    void read(int64_t maxRows);

    QString m_connectionName;
    bool m_active = false;
    platform::grid::DataModel m_model;
    std::unique_ptr<platform::sql::Connection> m_connection;
    std::unique_ptr<platform::sql::Cursor> m_cursor;
    std::unique_ptr<platform::grid::DataModelLoader> m_loader;
};

class TKvDatasetFetcher
{
public:
    TKvDatasetFetcher(TKvGridQuery *ADataSet, bool AAllowPause);
    virtual ~TKvDatasetFetcher() = default;

    // One fetch: opens a closed query (first rowset) or reads the rest of an open one.
    virtual void QueryRecords(bool AFetchAll);
    void FetchAll() { QueryRecords(true); }
    void FetchPage() { QueryRecords(false); }
    void AutoFetch()
    {
        if (FAllowPause)
            FetchPage();
        else
            FetchAll();
    }
    bool HaveMoreToFetch() const;
    void DoOnCancelWait(bool ACancel);

    bool WasCanceled() const { return FWasCanceled; }
    bool WasPaused() const { return FWasPaused; }
    bool Fetching() const { return FInternalFetching; }
    int64_t FetchedRecCounter() const { return FFetchedRecCounter; }
    TKvGridQuery *DataSet() const { return FDataSet; }
    bool AllowPause() const { return FAllowPause; }
    void SetAllowPause(bool v) { FAllowPause = v; }

    std::function<void(TKvDatasetFetcher &)> FOnAfterFetch;

private:
    TKvGridQuery *FDataSet;
    bool FAllowPause;
    int64_t FFetchedRecCounter = 0;
    bool FWasCanceled = false;
    bool FWasPaused = false;
    bool FInternalFetching = false;
    std::function<void(int64_t)> FDoSetWaitQtde;
};

} // namespace ostrivo
