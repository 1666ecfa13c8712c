#pragma once

// The tray window of the desktop program: it starts the API on the port of the command line,
// lists the newest jobs of the account remembered on this machine and follows each request
// through the report service's notifications, shown as the tray icon's hint. Closing only
// hides it; minimising hides it behind the tray icon.

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSystemTrayIcon;
class QTableView;

namespace service {
class IRepositorioJob;
class TDataSource;
} // namespace service

namespace desktop {

// The job grid's columns over the data source's in-memory table.
class TJobTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TJobTableModel(service::TDataSource &source, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The text of a field of a row ("" when the table or field is missing).
    QString Text(int row, const QString &field) const;
    void Reset();

private:
    service::TDataSource &m_source;
};

class TFrmPrincipal : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "Preview.MainForm")
public:
    struct TOptions
    {
        // The job repository; a repository on "BI" when empty.
        std::shared_ptr<service::IRepositorioJob> Repositorio;
        // Starts the API on a port; service::StartServer when empty.
        std::function<void(int port)> StartServer;
    };

    // arguments: the command line without the program name. Creation reports its failures
    // (no port, the server not starting) through the application's standard error display
    // and the window is still created.
    TFrmPrincipal(const QStringList &arguments, TOptions options, QWidget *parent = nullptr);
    ~TFrmPrincipal() override;

    void AtualizarGrid();
    void ExibirNotificacaoTrayIcon(const QString &text);
    void AbrirArquivo(int row);

    QString TrayHint() const { return m_hint; }
    int Recargas() const { return m_reloads; }
    int PortaApi() const { return m_port; }
    QTableView *Grid() const { return m_grid; }
    TJobTableModel *Modelo() const { return m_model; }
    QSystemTrayIcon *TrayIcon() const { return m_tray; }

protected:
    void customEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormCreate(const QStringList &arguments);
    void WndProc(quint32 msg, quintptr wParam);
    void ApplicationEventsMinimize();
    void TrayIconDblClick();

    TOptions m_options;
    std::shared_ptr<service::IRepositorioJob> FRepositorio;
    std::unique_ptr<service::TDataSource> DataSource;
    TJobTableModel *m_model;
    QTableView *m_grid;
    QSystemTrayIcon *m_tray = nullptr;
    QString m_hint;
    int m_reloads = 0;
    int m_port = 0;
};

} // namespace desktop
