#pragma once

// Editing the filter-script event names in the designer: a typed or accepted name creates its
// procedure in the script text when missing, a rename moves the heading, and the drop-down lists
// the procedures whose parameter list fits the event.

#include <QString>
#include <QStringList>

namespace platform::rtti {
class TStringList;
}

namespace ostrivo {

class TBIFiltroEventos;

// The event property being edited: its name ("OnChange") and its event type's name.
struct TBIEventoPropInfo
{
    QString Name;
    QString TypeName;
};

// The event types of the filter events and their Pascal parameter lists.
inline const QString kTBIFiltroEventosNotify = QStringLiteral("TBIFiltroEventosNotify");
inline const QString kTBIFiltroEventosNotifyValidate
    = QStringLiteral("TBIFiltroEventosNotifyValidate");

// The designer's script editor.
class IBIEventosGUIHandler
{
public:
    virtual ~IBIEventosGUIHandler() = default;
    virtual platform::rtti::TStringList &GetCode() = 0;
    virtual void SetCodeFocus(int col, int line) = 0; // line is 1-based
};

class IBIEventosHandler
{
public:
    virtual ~IBIEventosHandler() = default;
    // refObj: the filter's event holder, or null (the default name then starts "SemNome").
    virtual void DoEditarEvento(TBIFiltroEventos *refObj, const TBIEventoPropInfo &propInfo,
                                QString &newValue, const QString &oldValue)
        = 0;
    virtual QStringList GetListaEventos(const TBIEventoPropInfo &propInfo) = 0;
};

class TBIEventosHandler : public IBIEventosHandler
{
public:
    explicit TBIEventosHandler(IBIEventosGUIHandler *guiHandler) : m_gui(guiHandler) { }

    // Adds (or replaces) the parameter list of an event type; the filter types are registered
    // from the start.
    static void RegisterType(const QString &typeName, const QString &procParams);

    void DoEditarEvento(TBIFiltroEventos *eventos, const TBIEventoPropInfo &propInfo,
                        QString &newValue, const QString &oldValue) override;
    QStringList GetListaEventos(const TBIEventoPropInfo &propInfo) override;

    static QString GetParams(const TBIEventoPropInfo &propInfo);
    QString CreateMethod(const QString &name, const TBIEventoPropInfo &propInfo);
    QString RenameMethod(const QString &oldName, const QString &newName);
    int GotoMethod(const QString &name);
    // Where new procedures go (the main block's "begin"); may append a main block.
    static int LocateMainProc(QStringList &lines);
    static int LocateEventHandler(const QStringList &lines, const QString &name);
    static QString MakeMethodName(const QString &name);
    static QString Accent(const QString &text);

private:
    IBIEventosGUIHandler *m_gui;
};

} // namespace ostrivo
