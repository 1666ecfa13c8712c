#pragma once

// Event handlers of report-layout objects: which heading an event needs, and finding the script
// procedure an object's event names with a check of its heading.

#include "platform/script/Script.h"

namespace script {

enum class EventHeading {
    Sender,          // procedure X(Sender: TObject)
    SenderModified,  // procedure X(Sender: TObject; var Modified: Boolean)
};

// A missing or misfitting handler; the message is the text shown to the user.
struct EventError : std::runtime_error {
    explicit EventError(const QString &text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

// The heading of a layout event (OnBeforePrint, OnPreviewClick, ...; any case); nullopt for an
// event that runs no script procedure.
std::optional<EventHeading> layoutEventHeading(QStringView eventName);

// "procedure X(Sender: TObject)" or "procedure X(Sender: TObject; var Modified: Boolean)".
QString eventHeadingText(EventHeading heading, QStringView procName);

// Parameter names are free; kinds, modes and types must match the heading.
bool fitsEventHeading(const Signature &sig, EventHeading heading);

// The procedure that objectName.eventName names (procName as written in the layout, blanks around
// it ignored). Throws EventError "Script procedure 'X' named by Memo1.OnBeforePrint not found",
// or "Procedure X does not fit the event heading (Sender: TObject)".
ProcRef bindEvent(const Instance &instance, QStringView procName, QStringView objectName,
                  QStringView eventName, EventHeading heading);

}  // namespace script
