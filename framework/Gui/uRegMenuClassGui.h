#pragma once

// A registered menu class together with the action the menu shows for it.

#include "framework/Rotinas/UTessamoPrivileges.h"

#include <memory>

class QAction;

namespace framework {

// The entry owns its action; the action's data points back to the entry. Destroying the entry
// takes the action out of every menu, tool bar and action group it was put in.
class TClassesDoMenuGui : public TClassesDoMenu
{
public:
    TClassesDoMenuGui(const QString &AClasse, void *AClasseVar, TShowMode AShowMode, int ANode,
                      bool AReqSession, std::uint8_t AUsersAllowed, std::uint32_t AAreasLiberada,
                      bool AMatrizOnly, std::uint16_t ARestringeEmpresa);
    ~TClassesDoMenuGui() override;
    TClassesDoMenuGui(const TClassesDoMenuGui &) = delete;
    TClassesDoMenuGui &operator=(const TClassesDoMenuGui &) = delete;

    QAction *FAction() const { return m_action.get(); }
    // The entry an action of this kind belongs to; null for any other action.
    static TClassesDoMenuGui *FromAction(const QAction *action);

private:
    std::unique_ptr<QAction> m_action;
};

} // namespace framework
