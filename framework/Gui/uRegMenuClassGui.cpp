/*
 * Ties a registered menu class to the QAction shown for it. The constructor stores the entry's
 * address in the action's data and sets a marker property; FromAction follows that address back
 * only when the marker is there. The destructor detaches the action before the entry's unique_ptr
 * deletes it.
 */
#include "framework/Gui/uRegMenuClassGui.h"

#include <QAction>
#include <QActionGroup>
#include <QVariant>
#include <QWidget>

namespace framework {

namespace {
constexpr char kEntryProperty[] = "kvMenuClassEntry";
}

TClassesDoMenuGui::TClassesDoMenuGui(const QString &AClasse, void *AClasseVar, TShowMode AShowMode,
                                     int ANode, bool AReqSession, std::uint8_t AUsersAllowed,
                                     std::uint32_t AAreasLiberada, bool AMatrizOnly,
                                     std::uint16_t ARestringeEmpresa)
    : TClassesDoMenu(AClasse, AClasseVar, AShowMode, ANode, AReqSession, AUsersAllowed,
                     AAreasLiberada, AMatrizOnly, ARestringeEmpresa),
      m_action(std::make_unique<QAction>(FCaption))
{
    // Stored as void* from a pointer of this class, so FromAction must cast back to the same type.
    m_action->setData(QVariant::fromValue(static_cast<void *>(this)));
    // Marks the action as one of ours, so FromAction never trusts data set by someone else.
    m_action->setProperty(kEntryProperty, true);
}

TClassesDoMenuGui::~TClassesDoMenuGui()
{
    if (QActionGroup *group = m_action->actionGroup())
        group->removeAction(m_action.get());
    // Menus and tool bars are QWidgets, so one removeAction serves both.
    for (QObject *owner : m_action->associatedObjects())
        if (auto *w = qobject_cast<QWidget *>(owner))
            w->removeAction(m_action.get());
}

TClassesDoMenuGui *TClassesDoMenuGui::FromAction(const QAction *action)
{
    if (!action || !action->property(kEntryProperty).toBool())
        return nullptr;
    return static_cast<TClassesDoMenuGui *>(action->data().value<void *>());
}

} // namespace framework
