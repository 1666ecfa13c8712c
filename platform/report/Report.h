#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QStringList>

#include "platform/report/DataSet.h"
#include "platform/report/Layout.h"
#include "platform/report/PreparedReport.h"
#include "platform/rtl/FormatSettings.h"

namespace rpt {

// A build that cannot go on; the message names the band or object.
class PrepareError : public std::runtime_error
{
public:
    explicit PrepareError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct ReportOptions
{
    bool printIfEmpty = false; // false: no data row printed gives 0 pages
    int maxPages = 100000;
    qint64 maxMemory = 100 * 1024 * 1024;
};

enum class PrepareStatus { Completed, Terminated };

// Callbacks fired on the building thread. progress fires at most every 100 ms with the pass (1 is
// the first of two passes, 2 the final one; a single pass is 2) and the pages built so far.
struct ReportEvents
{
    std::function<void()> progressStart;
    std::function<void(int pass, int pages)> progress;
    std::function<void()> progressStop;
    std::function<void(const QString &)> warning;
};

struct PrepareResult
{
    std::shared_ptr<const PreparedReport> report;
    PrepareStatus status = PrepareStatus::Completed;
    QStringList warnings;
};

// One run of a layout over host data; used by one thread at a time. Only terminate() and
// isBuilding() may be called from other threads.
class Report
{
public:
    explicit Report(Layout layout, ReportOptions options = {});
    ~Report();

    Layout &layout() { return m_layout; }
    DataSetList &dataSets() { return m_dataSets; }
    Variables &variables() { return m_layout.variables; }
    platform::rtl::FormatSettings &formatSettings() { return m_settings; }
    // The clock behind Date and Time (a TDateTime serial); empty = the system clock.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

    void setEvents(ReportEvents events) { m_events = std::move(events); }

    // Throws LayoutError, PrepareError.
    PrepareResult prepare();
    void terminate() { m_terminate = true; }
    bool isBuilding() const { return m_building; }

private:
    Layout m_layout;
    ReportOptions m_options;
    DataSetList m_dataSets;
    platform::rtl::FormatSettings m_settings;
    std::function<double()> m_clock;
    ReportEvents m_events;
    std::atomic<bool> m_terminate {false};
    std::atomic<bool> m_building {false};
};

} // namespace rpt
