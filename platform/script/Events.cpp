/*
 * Maps layout event names to one of two procedure headings, writes those headings as text and
 * checks script procedures against them. Binding finds the procedure first and compares its
 * signature second, so the two failures give different messages. Both parameterText and
 * fitsEventHeading treat every value other than Sender as SenderModified, so a new heading has to
 * be added to both.
 */
#include "platform/script/Events.h"

namespace script {

namespace {

struct EventEntry {
    const char16_t *name;
    EventHeading heading;
};

bool byValue(const Param &p) { return p.mode == ParamMode::Value || p.mode == ParamMode::Const; }
bool byVar(const Param &p) { return p.mode == ParamMode::Var || p.mode == ParamMode::Out; }
// Compares the spelling, not the resolved type: " tobject " matches TObject, but another name for
// the same type does not.
bool isType(const Param &p, QStringView type) { return p.type.trimmed().compare(type, Qt::CaseInsensitive) == 0; }

QString parameterText(EventHeading heading)
{
    return heading == EventHeading::Sender ? u"(Sender: TObject)"_qs
                                           : u"(Sender: TObject; var Modified: Boolean)"_qs;
}

}  // namespace

std::optional<EventHeading> layoutEventHeading(QStringView eventName)
{
    static const EventEntry table[] = {
        {u"OnBeforePrint", EventHeading::Sender},
        {u"OnAfterPrint", EventHeading::Sender},
        {u"OnAfterData", EventHeading::Sender},
        {u"OnManualBuild", EventHeading::Sender},
        {u"OnPreviewClick", EventHeading::SenderModified},
        {u"OnPreviewDblClick", EventHeading::SenderModified},
    };
    // The name is not trimmed here, so "onafterdata" is found but " OnAfterData" is not.
    for (const EventEntry &e : table)
        if (eventName.compare(QStringView(e.name), Qt::CaseInsensitive) == 0)
            return e.heading;
    return std::nullopt;
}

QString eventHeadingText(EventHeading heading, QStringView procName)
{
    return u"procedure "_qs + procName.toString() + parameterText(heading);
}

bool fitsEventHeading(const Signature &sig, EventHeading heading)
{
    if (sig.kind != Signature::Procedure)
        return false;
    const auto &p = sig.params;
    if (heading == EventHeading::Sender)
        return p.size() == 1 && byValue(p[0]) && isType(p[0], u"TObject");
    // The count is tested first, so p[1] is read only when it exists.
    return p.size() == 2 && byValue(p[0]) && isType(p[0], u"TObject") && byVar(p[1])
           && isType(p[1], u"Boolean");
}

ProcRef bindEvent(const Instance &instance, QStringView procName, QStringView objectName,
                  QStringView eventName, EventHeading heading)
{
    const QString name = procName.trimmed().toString();
    // A blank name skips the lookup and is reported as not found.
    const std::optional<ProcRef> proc = name.isEmpty() ? std::nullopt : instance.find(name);
    // The multi-argument arg() substitutes in one pass, so a "%2" inside a name stays as it is.
    if (!proc)
        throw EventError(u"Script procedure '%1' named by %2.%3 not found"_qs.arg(
            name, objectName.toString(), eventName.toString()));
    const std::optional<Signature> sig = instance.program().signature(name);
    if (!sig || !fitsEventHeading(*sig, heading))
        throw EventError(u"Procedure %1 does not fit the event heading %2"_qs.arg(
            sig ? sig->name : name, parameterText(heading)));
    return *proc;
}

}  // namespace script
