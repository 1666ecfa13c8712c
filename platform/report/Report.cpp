#include "platform/report/Report.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/report/Builder.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/script/Script.h"

#include <QRegularExpression>

namespace rpt {

Report::Report(Layout layout, ReportOptions options)
    : m_layout(std::move(layout)), m_options(options),
      m_settings(platform::rtl::FormatSettings::installation())
{
}

Report::~Report() = default;

namespace {

// Parsed declarations, process-wide: hosts register the same functions for every report.
script::Signature parsedDeclaration(const QString &declaration)
{
    static std::mutex mutex;
    static std::map<QString, script::Signature> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(declaration);
    if (it != cache.end())
        return it->second;
    script::Signature sig = script::parseDeclaration(declaration);
    for (const script::Param &p : sig.params) {
        if (p.mode == script::ParamMode::Var || p.mode == script::ParamMode::Out)
            throw std::invalid_argument(
                QStringLiteral("%1: var parameters are not allowed in host functions")
                    .arg(sig.name)
                    .toStdString());
    }
    if (sig.kind == script::Signature::Property)
        throw std::invalid_argument(
            QStringLiteral("%1: a host function must be a function or a procedure")
                .arg(sig.name)
                .toStdString());
    return cache.emplace(declaration, sig).first->second;
}

} // namespace

void Report::addFunction(QStringView declaration, QStringView category, QStringView description)
{
    const QString text = declaration.toString().trimmed();
    const script::Signature sig = parsedDeclaration(text);
    std::erase_if(m_functions, [&](const HostFunction &f) {
        return f.name.compare(sig.name, Qt::CaseInsensitive) == 0;
    });
    m_functions.push_back({sig.name, text, category.toString(), description.toString()});
}

bool Report::scriptDeclares(QStringView name) const
{
    QList<script::Diagnostic> diagnostics;
    const auto program = script::Program::compile(m_layout.script, {script::Library::standard()},
                                                  {}, &diagnostics);
    if (program)
        return program->declares(name);
    // After a syntax error: the routines declared before it.
    int errorOffset = int(m_layout.script.size());
    for (const script::Diagnostic &d : diagnostics) {
        if (d.kind == script::Diagnostic::Error && d.offset >= 0) {
            errorOffset = d.offset;
            break;
        }
    }
    const QString before = m_layout.script.left(errorOffset);
    static const QRegularExpression heading(
        QStringLiteral("\\b(?:procedure|function)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = heading.globalMatch(before);
    while (it.hasNext()) {
        if (it.next().captured(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::vector<HostFunction> Report::functionCatalog() const
{
    std::vector<HostFunction> out;
    for (const HostFunction &f : m_functions) {
        if (!scriptDeclares(f.name))
            out.push_back(f);
    }
    return out;
}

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
    Layout clone = m_layout;
    PrepareResult result = build({clone, m_options, m_dataSets, m_settings, m_clock, m_terminate,
                                  m_events, m_functions, m_handler, m_drill});
    auto &report = const_cast<PreparedReport &>(*result.report);
    report.title = clone.root().reportName;
    // The same clock as the layout's Date and Time, so a file's date matches what its pages show.
    report.created
        = m_clock ? platform::rtl::toQDateTime(m_clock()).toUTC() : QDateTime::currentDateTimeUtc();
    return result;
}

} // namespace rpt
