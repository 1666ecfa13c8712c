#include "core/Ostrivo/gui/viewer/UKvDatasetFetcher.h"

#include "core/Ostrivo/gui/viewer/UKvWaitWFetch.h"
#include "platform/grid/data/DataModelLoader.h"
#include "platform/sql/Connection.h"

namespace ostrivo {

TKvGridQuery::TKvGridQuery(QString connectionName) : m_connectionName(std::move(connectionName))
{
}

TKvGridQuery::~TKvGridQuery()
{
    Close();
}

void TKvGridQuery::SetConnectionName(const QString &name)
{
    Close();
    m_connectionName = name;
}

bool TKvGridQuery::Finished() const
{
    return m_active && (!m_loader || m_loader->finished());
}

void TKvGridQuery::Open()
{
    Close();
    m_model = platform::grid::DataModel();
    m_connection = std::make_unique<platform::sql::Connection>(
        platform::sql::Connection::open(m_connectionName));
    // The statement is prepared on a query object (filters, binds, variables on this very
    // connection), then streamed through a cursor of the same text and parameters.
    platform::sql::Query query(*m_connection);
    query.setSql(SQL);
    if (BeforeOpen)
        BeforeOpen(query);
    m_cursor = std::make_unique<platform::sql::Cursor>(
        m_connection->query(query.sql(), query.params()));
    m_loader = std::make_unique<platform::grid::DataModelLoader>(*m_cursor, m_model);
    m_active = true;
    read(RowsetSize > 0 ? RowsetSize : -1);
}

void TKvGridQuery::FetchAll()
{
    if (!m_active)
        return;
    read(-1);
}

void TKvGridQuery::read(int64_t maxRows)
{
    const int64_t first = m_model.rowCount();
    if (OnProgress)
        m_loader->setProgress(OnProgress, 100);
    else
        m_loader->setProgress({});
    m_loader->fetch(maxRows);
    if (m_loader->finished()) {
        // Every row is in the model: give the connection back now.
        m_cursor.reset();
        m_connection.reset();
    }
    if (OnRowsAdded)
        OnRowsAdded(first);
}

void TKvGridQuery::Close()
{
    m_loader.reset();
    m_cursor.reset();
    m_connection.reset();
    m_active = false;
}

TKvDatasetFetcher::TKvDatasetFetcher(TKvGridQuery *ADataSet, bool AAllowPause)
    : FDataSet(ADataSet), FAllowPause(AAllowPause)
{
}

bool TKvDatasetFetcher::HaveMoreToFetch() const
{
    return FDataSet->Active() && !FDataSet->Finished();
}

void TKvDatasetFetcher::DoOnCancelWait(bool ACancel)
{
    FWasCanceled = ACancel;
    FWasPaused = !ACancel;
}

void TKvDatasetFetcher::QueryRecords(bool AFetchAll)
{
    (void)AFetchAll; // an open query always reads the rest; a closed one its first rowset
    if ((FDataSet->Active() && FDataSet->Finished()) || FInternalFetching
        || FDataSet->SQL.trimmed().isEmpty())
        return;
    FInternalFetching = true;
    FFetchedRecCounter = 0;
    FWasCanceled = false;
    FWasPaused = false;
    auto progress = FDataSet->OnProgress;
    try {
        FDoSetWaitQtde = UKvWaitWFetch::ShowWaitCB(
            QStringLiteral("Preparando Lista"), [this](bool c) { DoOnCancelWait(c); },
            FAllowPause);
        if (FDoSetWaitQtde)
            FDoSetWaitQtde(0);
        FDataSet->OnProgress = [this](int64_t rows) {
            FFetchedRecCounter = rows;
            if (FDoSetWaitQtde)
                FDoSetWaitQtde(rows);
        };
        if (FDataSet->Active())
            FDataSet->FetchAll();
        else
            FDataSet->Open();
        FFetchedRecCounter = FDataSet->RecordCount();
        if (FDoSetWaitQtde)
            FDoSetWaitQtde(FFetchedRecCounter);
    } catch (...) {
        FDataSet->OnProgress = progress;
        UKvWaitWFetch::HideWait();
        FInternalFetching = false;
        FDoSetWaitQtde = {};
        throw;
    }
    FDataSet->OnProgress = progress;
    UKvWaitWFetch::HideWait();
    FInternalFetching = false;
    FDoSetWaitQtde = {};
    if (FOnAfterFetch)
        FOnAfterFetch(*this);
}

} // namespace ostrivo
