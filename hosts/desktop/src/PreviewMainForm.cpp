/*
 * Shows the report jobs of the signed-in user in a grid, starts the report server and lives behind
 * a tray icon. Job notifications arrive as posted message events; each recognised one updates the
 * tray hint and may reload the grid at once or after a delay. A reload refills the shared data
 * source through the repository and then resets the table model, which reads its cells straight
 * from that source. Closing or minimising hides the window when a tray exists, and a double click
 * on the icon brings it back and reloads the list.
 */
#include "hosts/desktop/src/PreviewMainForm.h"

#include "core/oauth/AuthDataModule.h"
#include "core/oauth/AuthGlobal.h"
#include "framework/Gui/UShellOpen.h"
#include "framework/HostForm/KvApplication.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvPresenter.h"
#include "hosts/desktop/src/TrayNotifications.h"
#include "platform/messages/WindowMessages.h"
#include "service/Models/MemTable.h"
#include "service/Repositories/RepositorioJob.h"
#include "service/Server/Server.h"
#include "service/Utils/NotificationManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

namespace desktop {

namespace {

struct TColuna
{
    const char *Titulo;
    const char *Campo;
};

// The position in this array is the grid's column number, so reordering entries reorders the grid.
// Titles and field names are read as Latin-1.
constexpr TColuna kColunas[] = {
    {"#", "NIDJOB"},
    {"Status", "CSTATUSJOB"},
    {"File Name", "CNOMEARQUIVO"},
    {"Completed at", "DTHRCONCLUSAO"},
    {"Message", "CMENSAGEMERRO"},
};

// The tray picture: a small report page.
QIcon trayPicture()
{
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(4, 2, 24, 28, 3, 3);
    p.setBrush(Qt::white);
    // Draws three bars, at y = 8, 13 and 18; the next step, 23, is past the limit.
    for (int y = 8; y <= 22; y += 5)
        p.drawRect(8, y, 16, 2);
    return QIcon(pixmap);
}

void reportException(QObject *sender, const std::exception &error)
{
    framework::TKvApplication::HandleException(sender, error);
}

} // namespace

// Keeps only a reference, so the source must outlive every use of the model.
TJobTableModel::TJobTableModel(service::TDataSource &source, QObject *parent)
    : QAbstractTableModel(parent), m_source(source)
{
}

int TJobTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children. A source without a
    // data set counts as empty.
    if (parent.isValid() || !m_source.DataSet())
        return 0;
    return m_source.DataSet()->RecordCount();
}

int TJobTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::size(kColunas));
}

// Looks a value up by field name, not by column, so callers can also read fields the grid does not
// show, such as CDIRETORIOARQUIVO. An absent table, a row out of range, an unknown field and a
// null value all give an empty string.
QString TJobTableModel::Text(int row, const QString &field) const
{
    const service::TMemTable *table = m_source.DataSet();
    if (!table || row < 0 || row >= table->RecordCount() || table->FieldIndex(field) < 0)
        return {};
    const auto &value = table->Value(row, field);
    return value.isNull() || value.isUnassigned() ? QString() : value.toString();
}

QVariant TJobTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The column selects the field: column 2, for example, reads CNOMEARQUIVO.
    if (role == Qt::DisplayRole)
        return Text(index.row(), QString::fromLatin1(kColunas[index.column()].Campo));
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant TJobTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < columnCount())
        return QString::fromLatin1(kColunas[section].Titulo);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The source is refilled outside the model, so no row-level changes are known. A full reset makes
// the view ask for the row count and cells again.
void TJobTableModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// Builds the widgets first and calls FormCreate last, because that step attaches the model to the
// grid and may already start the server.
TFrmPrincipal::TFrmPrincipal(const QStringList &arguments, TOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)),
      DataSource(std::make_unique<service::TDataSource>())
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(QStringLiteral("Ostrivo - Report Previewer"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    resize(820, 460);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Report Previewer Status List"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(
        new QLabel(QStringLiteral("Real-time report requests monitoring and managing."), this));

    m_model = new TJobTableModel(*DataSource, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);
    // The grid shows the model directly, without a sorting proxy, so the view's row is also the
    // table's row.
    connect(m_grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { AbrirArquivo(index.row()); });

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Created here but not shown; the icon appears only once the window is minimised.
        m_tray = new QSystemTrayIcon(trayPicture(), this);
        m_tray->setToolTip(QStringLiteral("Listening your requests"));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick)
                        TrayIconDblClick();
                });
    }
    m_hint = QStringLiteral("Listening your requests");
    setWindowIcon(trayPicture());

    // Centres by the window's own size: on a free area of 1920 by 1040 the centre is (959, 519),
    // so an 820 by 460 window moves to (549, 289).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    FormCreate(arguments);
}

// Members are destroyed before the QWidget base deletes its children, so a grid left to its parent
// would outlive DataSource.
TFrmPrincipal::~TFrmPrincipal()
{
    // The grid's model reads the data source: let the view go first.
    delete m_grid;
}

void TFrmPrincipal::FormCreate(const QStringList &arguments)
{
    // A repository passed in the options takes precedence over the default one.
    FRepositorio = m_options.Repositorio ? m_options.Repositorio
                                         : service::TRepositorioJob::Create(QStringLiteral("BI"));
    m_grid->setModel(m_model);
    // The window is registered as receiver before the server starts, so notifications from the
    // first requests already have a target.
    service::TNotificationManager::RegisterMainHandle(platform::messages::registerReceiver(this));
    try {
        const auto port = PortaDaApi(arguments);
        // A missing port takes the same path as a failed start: the error is shown and the window
        // stays open without a server.
        if (!port)
            throw framework::Exception(QString::fromLatin1(kMensagemSemPorta));
        if (m_options.StartServer)
            m_options.StartServer(*port);
        else
            service::StartServer(*port);
        // Set only after the start call has returned without an exception.
        m_port = *port;
    } catch (const std::exception &error) {
        // No application-wide handler exists yet: the standard display shows it.
        framework::TKvApplication::ShowException(error);
    }
}

void TFrmPrincipal::AtualizarGrid()
{
    // Counts attempts, so a reload that fails is included.
    ++m_reloads;
    try {
        oauth::TAuthDataModule *auth = oauth::AuthDataModule();
        // Without an authentication module the query runs with an empty user id.
        const QString usuario = auth ? auth->LoadCredentialsFromRegistry().UserID : QString();
        FRepositorio->CarregarRelatoriosUsuario(usuario, *DataSource, kQuantidadeJobs);
        m_model->Reset();
    } catch (const std::exception &error) {
        // The load may have changed the source before it failed, so the view is reset here too.
        // The caller then gets the cause behind a prefix, such as "Error loading reports: closed".
        m_model->Reset();
        throw framework::Exception(QStringLiteral("Error loading reports: ")
                                   + QString::fromUtf8(error.what()));
    }
}

void TFrmPrincipal::ExibirNotificacaoTrayIcon(const QString &text)
{
    // The text is kept even when there is no tray icon to show it.
    m_hint = text;
    if (m_tray)
        m_tray->setToolTip(text);
}

void TFrmPrincipal::AbrirArquivo(int row)
{
    // Both parts of the path come from the clicked row; an empty result ends the action silently,
    // while a path whose file is gone is reported to the user.
    const QString path = CaminhoDoArquivo(m_model->Text(row, QStringLiteral("CDIRETORIOARQUIVO")),
                                          m_model->Text(row, QStringLiteral("CNOMEARQUIVO")));
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path)) {
        framework::ShellOpen(QUrl::fromLocalFile(path));
        return;
    }
    if (auto presenter = framework::KvPresenter())
        presenter->MessageBox(QApplication::applicationName(), QStringLiteral("File not found."),
                              framework::TKvMsgIcon::Information, framework::TKvMsgButtons::Ok,
                              false);
}

void TFrmPrincipal::customEvent(QEvent *event)
{
    if (event->type() == platform::messages::TMessageEvent::EventType()) {
        const auto *message = static_cast<platform::messages::TMessageEvent *>(event);
        // Exceptions must not leave a Qt event handler, so reload errors are displayed here.
        try {
            WndProc(message->Msg, message->WParam);
        } catch (const std::exception &error) {
            reportException(this, error);
        }
        return;
    }
    QWidget::customEvent(event);
}

void TFrmPrincipal::WndProc(quint32 msg, quintptr wParam)
{
    // Messages that call for no reaction leave both the hint and the grid untouched.
    const auto reaction = ReacaoNotificacao(msg, wParam);
    if (!reaction)
        return;
    // The hint changes before the reload, so it stays current even if the reload throws.
    ExibirNotificacaoTrayIcon(reaction->Hint);
    switch (reaction->Recarga) {
    case TRecarga::Nenhuma:
        break;
    case TRecarga::Imediata:
        AtualizarGrid();
        break;
    case TRecarga::Atrasada: {
        // The wait runs on the pool; the reload comes back to the main thread.
        QPointer<TFrmPrincipal> self(this);
        // The window may be destroyed during the wait. The pool thread therefore only carries the
        // guarded pointer, and the call is queued to the application object; the pointer is tested
        // on the main thread, where widgets are deleted.
        QThreadPool::globalInstance()->start([self] {
            QThread::msleep(kAtrasoRecargaMs);
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (!self)
                        return;
                    // By now the handler in customEvent has long returned, so the queued call
                    // needs its own.
                    try {
                        self->AtualizarGrid();
                    } catch (const std::exception &error) {
                        reportException(self, error);
                    }
                },
                Qt::QueuedConnection);
        });
        break;
    }
    }
}

void TFrmPrincipal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show reloads the list, which also covers the return from the tray.
    try {
        AtualizarGrid();
    } catch (const std::exception &error) {
        reportException(this, error);
    }
}

void TFrmPrincipal::closeEvent(QCloseEvent *event)
{
    // The process keeps serving until it is ended from outside.
    event->ignore();
    // Hiding instead of closing keeps the window object, and with it the notification receiver,
    // alive.
    hide();
}

void TFrmPrincipal::changeEvent(QEvent *event)
{
    // State changes also fire on restoring and maximising, so the minimised bit is tested before
    // going to the tray.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        ApplicationEventsMinimize();
}

void TFrmPrincipal::ApplicationEventsMinimize()
{
    // Without a tray on the desktop a hidden window could never come back: it stays minimised.
    if (!m_tray)
        return;
    hide();
    // The minimised bit stays set while the window is hidden; TrayIconDblClick clears it again.
    setWindowState(windowState() | Qt::WindowMinimized);
    if (m_tray)
        m_tray->setVisible(true);
}

void TFrmPrincipal::TrayIconDblClick()
{
    if (m_tray)
        m_tray->setVisible(false);
    // Clears only the minimised bit and leaves other state flags alone before the window is shown,
    // raised and given focus.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

} // namespace desktop
