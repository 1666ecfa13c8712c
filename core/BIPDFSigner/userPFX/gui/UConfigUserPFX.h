#pragma once

// "My Digital ID Files": the signed-in account's digital IDs in a grid, with a toolbar to import
// ("Agregar ID", F3) and delete ("Eliminar ID", F5) them and to close ("Cerrar", F10). The work
// is done by TConfigUserPFXLogic; this window only shows it and asks the user.

#include "core/BIPDFSigner/userPFX/UConfigUserPFXLogic.h"

#include <QDialog>

#include <memory>

class QAction;
class QTreeWidget;

namespace framework {
class TKvConnection;
}

namespace bipdfsigner {

class TFConfigUserPFX : public QDialog
{
    Q_OBJECT
public:
    // Lists the IDs of the account `ownerUserCode` on an own connection to "BI". The prompts
    // default to Qt dialogs; tests pass their own.
    TFConfigUserPFX(QWidget *owner, qint32 ownerUserCode,
                    std::optional<TConfigUserPFXPrompts> prompts = std::nullopt);
    ~TFConfigUserPFX() override;

    // Closes an open window of this class, shows a new one modally; answers whether IDs were
    // added or deleted.
    static bool ShowAsModal(QWidget *AOwner, qint32 ownerUserCode);

    QAction *actAgregarID() const { return m_agregar; }
    QAction *actEliminarID() const { return m_eliminar; }
    QAction *actCerrar() const { return m_cerrar; }
    QAction *actCompartir() const { return m_compartir; }
    QTreeWidget *grid() const { return m_grid; }
    const TConfigUserPFXLogic &logic() const { return *m_logic; }

private:
    TConfigUserPFXPrompts dialogPrompts();
    void fillGrid();
    void updateActions();
    void agregar();
    void eliminar();

    std::unique_ptr<framework::TKvConnection> m_connection;
    std::unique_ptr<TBIPFXUSService> m_service;
    std::unique_ptr<TConfigUserPFXLogic> m_logic;
    QTreeWidget *m_grid = nullptr;
    QAction *m_agregar = nullptr;
    QAction *m_eliminar = nullptr;
    QAction *m_cerrar = nullptr;
    QAction *m_compartir = nullptr;
};

} // namespace bipdfsigner
