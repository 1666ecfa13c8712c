#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QSet>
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

// A fault of the layout script or of a host function it called. message() reads
// "<object>.<event>, <line>:<column>: <text>" or "<object>: expression '<text>', ...".
class ScriptError : public PrepareError
{
public:
    ScriptError(const QString &where, int line, int column, const QString &text)
        : PrepareError(
            line > 0 ? QStringLiteral("%1, %2:%3: %4").arg(where).arg(line).arg(column).arg(text)
                     : QStringLiteral("%1: %2").arg(where, text)),
          m_where(where), m_line(line), m_column(column), m_text(text)
    {
    }
    const QString &where() const { return m_where; }
    int line() const { return m_line; }
    int column() const { return m_column; }
    const QString &text() const { return m_text; }

private:
    QString m_where;
    int m_line, m_column;
    QString m_text;
};

// A function the host offers to layout scripts and expressions, e.g.
// "function MascaraDinamica(Tipo, Decimais : Integer): String".
struct HostFunction
{
    QString name;
    QString declaration;
    QString category;
    QString description;
};

// Answers a host function call on the building thread: arguments arrive converted to the declared
// types with defaults filled; an invalid Value is null. An exception fails the preparation with a
// ScriptError naming the function.
using UserFunctionHandler = std::function<Value(const QString &name, const QList<Value> &args)>;

// The drill-down groups the preview has expanded, by group header name and condition value (as
// text); the Report keeps it across prepares.
class DrillState
{
public:
    bool isExpanded(const QString &group, const QString &value) const
    {
        return m_expanded.contains(key(group, value));
    }
    void setExpanded(const QString &group, const QString &value, bool expanded)
    {
        if (expanded)
            m_expanded.insert(key(group, value));
        else
            m_expanded.remove(key(group, value));
    }
    void clear() { m_expanded.clear(); }

private:
    static QString key(const QString &group, const QString &value)
    {
        return group.toLower() + QChar(0x1F) + value;
    }
    QSet<QString> m_expanded;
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
    DrillState &drillState() { return m_drill; }

    // Registers a host function. The declaration is "function|procedure Name [(params)] [: Type]";
    // a var parameter or a bad declaration throws std::invalid_argument. Registering a name again
    // replaces it.
    void addFunction(QStringView declaration, QStringView category, QStringView description);
    void setUserFunctionHandler(UserFunctionHandler handler) { m_handler = std::move(handler); }
    // Whether the layout script declares a top-level routine of that name (ignoring case); after a
    // syntax error, from the routines declared before it.
    bool scriptDeclares(QStringView name) const;
    // The registered functions the script does not declare itself, for the designer.
    std::vector<HostFunction> functionCatalog() const;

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
    std::vector<HostFunction> m_functions;
    UserFunctionHandler m_handler;
    DrillState m_drill;
    std::atomic<bool> m_terminate {false};
    std::atomic<bool> m_building {false};
};

} // namespace rpt
