/*
 * Shows an account's digital IDs in a grid and lets the user add or delete one. The window owns a
 * connection, a service on it and the logic on top, and leaves the work to the logic, which asks
 * the user through callbacks that open dialogs here. After a change the grid is rebuilt from the
 * logic's rows and a row is selected again. Grid positions serve as row indexes, so both must keep
 * the same order.
 */
#include "core/BIPDFSigner/userPFX/gui/UConfigUserPFX.h"

#include "framework/Session/TKvConnection.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace bipdfsigner {

namespace {
// Becomes null by itself when the window is destroyed, so it does not dangle although the window
// lives on the stack of ShowAsModal.
QPointer<TFConfigUserPFX> g_open;
}

TFConfigUserPFX::TFConfigUserPFX(QWidget *owner, qint32 ownerUserCode,
                                 std::optional<TConfigUserPFXPrompts> prompts)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FConfigUserPFX"));
    setWindowTitle(QStringLiteral("My Digital ID Files"));
    resize(640, 320);

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The actions belong to the window, and their shortcuts work wherever the focus is inside it.
    auto makeAction = [&](const QString &text, const QString &hint, QKeySequence key) {
        auto *a = new QAction(text, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        toolbar->addAction(a);
        return a;
    };
    m_agregar = makeAction(QStringLiteral("Agregar ID"),
                           QStringLiteral("Agrega una nueva ID Digital"), Qt::Key_F3);
    m_eliminar = makeAction(QStringLiteral("Eliminar ID"),
                            QStringLiteral("Elimina una nueva ID Digital"), Qt::Key_F5);
    m_compartir = makeAction(QStringLiteral("Compartir"), QString(), QKeySequence());
    m_compartir->setVisible(false);
    m_compartir->setEnabled(false);
    m_cerrar
        = makeAction(QStringLiteral("Cerrar"), QStringLiteral("Cerra esta pantalla"), Qt::Key_F10);

    m_grid = new QTreeWidget(this);
    m_grid->setRootIsDecorated(false);
    m_grid->setAlternatingRowColors(true);
    m_grid->setHeaderLabels(
        {QStringLiteral("Nombre"), QStringLiteral("Emisor"), QStringLiteral("Caduca")});
    m_grid->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_grid->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_grid);

    // Built from the bottom up: the service takes the connection's pointer and the logic keeps a
    // reference to the service. Prompts passed in replace the dialogs, so the window can run
    // without a user.
    m_connection = std::make_unique<framework::TKvConnection>(QStringLiteral("BI"));
    m_service = std::make_unique<TBIPFXUSService>(m_connection.get(), ownerUserCode);
    m_logic
        = std::make_unique<TConfigUserPFXLogic>(*m_service, prompts ? *prompts : dialogPrompts());
    // Rows are loaded and the first one selected before the signals are connected, so the buttons
    // are brought up to date by a direct call.
    m_logic->Load();
    fillGrid();
    if (m_grid->topLevelItemCount() > 0)
        m_grid->setCurrentItem(m_grid->topLevelItem(0));
    updateActions();

    connect(m_grid, &QTreeWidget::currentItemChanged, this, [this] { updateActions(); });
    connect(m_agregar, &QAction::triggered, this, [this] { agregar(); });
    connect(m_eliminar, &QAction::triggered, this, [this] { eliminar(); });
    connect(m_cerrar, &QAction::triggered, this, &QDialog::reject);
}

// Taken down in reverse order, so the logic and the service are gone before the connection they
// work through is closed.
TFConfigUserPFX::~TFConfigUserPFX()
{
    m_logic.reset();
    m_service.reset();
    if (m_connection)
        m_connection->Disconnect();
}

// Closes a window that is still open before showing a new one. exec returns when the user closes
// the window, and only then is Changed read, so the caller learns of additions and deletions
// alike.
bool TFConfigUserPFX::ShowAsModal(QWidget *AOwner, qint32 ownerUserCode)
{
    if (g_open)
        g_open->close();
    TFConfigUserPFX window(AOwner, ownerUserCode);
    g_open = &window;
    window.exec();
    return window.logic().Changed();
}

// The callbacks capture this window. They are kept by the logic, which the window owns and
// destroys first, so they do not outlive it.
TConfigUserPFXPrompts TFConfigUserPFX::dialogPrompts()
{
    TConfigUserPFXPrompts p;
    p.OpenFile = [this]() -> std::optional<QString> {
        QFileDialog dialog(this, QStringLiteral("Buscar archivo de ID digitales"));
        dialog.setNameFilter(QStringLiteral("Archivos de ID digitales (*.pfx *.p12)"));
        dialog.setDefaultSuffix(QStringLiteral("pfx"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Cancel gives nothing, which the logic can tell from a chosen file.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    p.Password = [this](const QString &caption) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, QStringLiteral("Contrasena:"),
                                                   QLineEdit::Password, QString(), &ok);
        // An empty text confirmed with OK is still a password; only Cancel gives nothing.
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    p.Error = [this](const QString &m) {
        QMessageBox::critical(this, windowTitle(), m);
    };
    p.Info = [this](const QString &m) {
        QMessageBox::information(this, windowTitle(), m);
    };
    // Whatever closes the box other than Yes counts as No.
    p.Confirm = [this](const QString &m) {
        return QMessageBox::question(this, windowTitle(), m, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    return p;
}

// Adds the rows in the order of Rows(), on which agregar and eliminar rely; sorting the grid would
// break the match. Clearing also drops the current item, so callers select one afterwards.
void TFConfigUserPFX::fillGrid()
{
    m_grid->clear();
    for (const auto &row : m_logic->Rows()) {
        auto *item = new QTreeWidgetItem(m_grid);
        item->setText(0, row->fCNOMEPFXUS);
        item->setText(1, row->fCEMISPFXUS);
        item->setText(2, row->fDEXPIPFXUS.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        item->setData(0, Qt::UserRole, row->fUIDPFXUS); // ObjPtr: the row it shows
    }
}

void TFConfigUserPFX::updateActions()
{
    m_eliminar->setEnabled(m_grid->currentItem() != nullptr);
}

void TFConfigUserPFX::agregar()
{
    // Nothing comes back when no ID was added; the grid and its selection then stay as they are.
    // Otherwise the index is that of the new row, valid in the grid only after the refill.
    if (const std::optional<int> added = m_logic->AgregarID()) {
        fillGrid();
        m_grid->setCurrentItem(m_grid->topLevelItem(*added));
    }
    updateActions();
}

void TFConfigUserPFX::eliminar()
{
    // Without a current item the index is -1 and there is nothing to delete.
    const int index = m_grid->indexOfTopLevelItem(m_grid->currentItem());
    if (index < 0)
        return;
    // After a deletion the selection goes to the row that moved into the gap, or to the last one.
    // Deleting index 2 of 3 rows leaves 2, and min(2, 1) selects index 1; with no rows left
    // nothing is selected and updateActions disables the button.
    if (m_logic->EliminarID(index)) {
        fillGrid();
        if (m_grid->topLevelItemCount() > 0)
            m_grid->setCurrentItem(
                m_grid->topLevelItem(std::min(index, m_grid->topLevelItemCount() - 1)));
    }
    updateActions();
}

} // namespace bipdfsigner
