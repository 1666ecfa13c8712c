#include "platform/report/Report.h"

#include "platform/report/Builder.h"

namespace rpt {

Report::Report(Layout layout, ReportOptions options)
    : m_layout(std::move(layout)), m_options(options),
      m_settings(platform::rtl::FormatSettings::installation())
{
}

Report::~Report() = default;

PrepareResult Report::prepare()
{
    m_building = true;
    m_terminate = false;
    if (m_events.progressStart)
        m_events.progressStart();
    struct Guard
    {
        std::atomic<bool> &flag;
        const ReportEvents &events;
        ~Guard()
        {
            flag = false;
            if (events.progressStop)
                events.progressStop();
        }
    } guard {m_building, m_events};
    // Scripts change only this copy, so every prepare starts from the same layout.
    const Layout clone = m_layout;
    PrepareResult result = build({clone, m_options, m_dataSets, m_settings, m_clock, m_terminate,
                                  m_events});
    auto &report = const_cast<PreparedReport &>(*result.report);
    report.title = clone.root().reportName;
    report.created = QDateTime::currentDateTimeUtc();
    return result;
}

} // namespace rpt
