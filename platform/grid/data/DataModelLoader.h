#pragma once

// Fills a DataModel from a platform/sql cursor, page by page: the viewer's paged fetching asks
// for one page, then for the rest. The cursor streams its rows (PostgreSQL sends them as it
// reads them), so the model is the only full copy of the result.

#include "platform/grid/data/DataModel.h"

#include <functional>

namespace platform::sql {
class Cursor;
}

namespace platform::grid {

ColumnKind columnKindOf(int fieldType); // a platform::sql::FieldType

class DataModelLoader
{
public:
    // Called every `progressEvery` rows with the rows loaded so far.
    using Progress = std::function<void(int64_t rows)>;

    // Borrows the cursor and the model; adds one column per field to the empty model. Columns
    // the caller adds after those are left to the caller to fill.
    DataModelLoader(platform::sql::Cursor &cursor, DataModel &model);

    // Reads at most `maxRows` more rows (all when negative); answers how many it read. Database
    // errors propagate as platform::sql::EDatabaseError with the rows read so far kept.
    int64_t fetch(int64_t maxRows = -1);
    bool finished() const { return m_finished; }
    void setProgress(Progress progress, int64_t every = 10000)
    {
        m_progress = std::move(progress);
        m_progressEvery = every > 0 ? every : 10000;
    }

private:
    platform::sql::Cursor &m_cursor;
    DataModel &m_model;
    bool m_finished = false;
    int m_fieldCount = 0;
    Progress m_progress;
    int64_t m_progressEvery = 10000;
};

// The whole result of `cursor` in a new model.
DataModel loadAll(platform::sql::Cursor &cursor);

} // namespace platform::grid
