#include "core/Ostrivo/gui/render/UFBIFastReportPreview.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/gui/UBIFormConfigWindow.h"
#include "core/Ostrivo/gui/auth/AuthenticationForm.h"
#include "core/Ostrivo/gui/render/UKvPDFExport.h"
#include "core/Ostrivo/render/UFBIFastReportPreviewRules.h"
#include "core/Ostrivo/repository/UBILib.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "core/Ostrivo/storage/UBIRelatCFGUsua.h"
#include "framework/Gui/UTagUtils.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Rotinas/URotinasPub.h"
#include "framework/Session/KvExceptions.h"
#include "platform/sql/Connection.h"
#include "platform/report/Classes.h"
#include "platform/report/PdfExport.h"
#include "platform/report/export/TextExport.h"
#include "platform/report/widgets/PreviewWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ostrivo {

namespace {

// Modal results of the window.
constexpr int mrOk = 1;
constexpr int mrPrinted = 3;
// The control tag bit that keeps Enter from moving to the next control (form family rule).
constexpr int kTagDontNextDlg = 8192;

const QStringList kZoomEntries
    = {QStringLiteral("25%"),        QStringLiteral("50%"),       QStringLiteral("75%"),
       QStringLiteral("100%"),       QStringLiteral("150%"),      QStringLiteral("200%"),
       QStringLiteral("Page width"), QStringLiteral("Whole page")};

QString messageOf(const std::exception &e)
{
    if (const auto *p = dynamic_cast<const rpt::PrepareError *>(&e))
        return p->message();
    if (const auto *x = dynamic_cast<const rpt::ExportError *>(&e))
        return x->message();
    if (const auto *f = dynamic_cast<const framework::Exception *>(&e))
        return f->message();
    return QString::fromUtf8(e.what());
}

// The mail dialog: recipient, subject, server and the account; the password is typed hidden
// and never kept beyond the send.
std::optional<rpt::MailExporter::Settings> PerguntaEmail(QWidget *parent,
                                                         rpt::MailExporter::Settings s)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("EmailDialog"));
    dialog.setWindowTitle(QStringLiteral("Enviar por E-mail"));
    auto *form = new QFormLayout(&dialog);
    auto line = [&](const char *name, const QString &label, const QString &value) {
        auto *e = new QLineEdit(value, &dialog);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(label, e);
        return e;
    };
    QLineEdit *to = line("ParaE", QStringLiteral("Para:"), s.to);
    QLineEdit *subject = line("AssuntoE", QStringLiteral("Asunto:"), s.subject);
    QLineEdit *from = line("DeE", QStringLiteral("De:"), s.from);
    QLineEdit *server = line("ServidorE", QStringLiteral("Servidor SMTP:"), s.server);
    auto *port = new QSpinBox(&dialog);
    port->setObjectName(QStringLiteral("PortaE"));
    port->setRange(1, 65535);
    port->setValue(s.port);
    form->addRow(QStringLiteral("Puerto:"), port);
    auto *security = new QComboBox(&dialog);
    security->setObjectName(QStringLiteral("SegurancaCB"));
    security->addItems({QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")});
    security->setCurrentIndex(s.security == rpt::MailExporter::Security::StartTls ? 1 : 0);
    form->addRow(QStringLiteral("Seguridad:"), security);
    QLineEdit *user = line("UsuarioE", QStringLiteral("Usuario:"), s.user);
    QLineEdit *password = line("SenhaE", QStringLiteral("Contraseña:"), QString());
    password->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    s.to = to->text().trimmed();
    s.subject = subject->text();
    s.from = from->text().trimmed();
    s.server = server->text().trimmed();
    s.port = port->value();
    s.security = security->currentIndex() == 1 ? rpt::MailExporter::Security::StartTls
                                               : rpt::MailExporter::Security::ImplicitTls;
    s.user = user->text();
    s.password = password->text();
    return s;
}

// The pages chosen in a print dialog: all, a range, or the page shown.
rpt::PageSelection PaginasEscolhidas(const QPrinter &printer, int currentPage)
{
    if (printer.printRange() == QPrinter::PageRange)
        return rpt::PageSelection(
            QStringLiteral("%1-%2").arg(printer.fromPage()).arg(printer.toPage()));
    if (printer.printRange() == QPrinter::CurrentPage)
        return rpt::PageSelection::currentPage(currentPage);
    return {};
}

} // namespace

TFBIFastReportPreview::TFBIFastReportPreview(QWidget *AOwner, const QString &AConnectionName,
                                             int AIdConexao)
    : TFBIBaseViewer(AOwner, AConnectionName, AIdConexao), FPDFExport(new TKvPDFExport)
{
    setObjectName(QStringLiteral("FBIFastReportPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(1000, 760);

    m_preview = new rpt::PreviewWidget(this);
    m_preview->setObjectName(QStringLiteral("FPreview"));
    buildToolBar();
    buildStatusBar();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addWidget(m_preview, 1);
    layout->addWidget(StatusBar1);

    // The PDF entry of the export menu goes through the PDF filter and its dialog.
    m_preview->exportHandler = [this](const rpt::ExportFormat &format) {
        if (format.id == QStringLiteral("pdf"))
            return ExportPdf();
        return m_preview->exportWithPrompt(format);
    };
    auto forwardClick = [this](bool doubleClick) {
        return [this, doubleClick](const rpt::SourceObject &object, const rpt::Item &item) {
            if (OnPreviewClick && m_runner && !FAtualizando && !m_runner->frxReport1().isBuilding())
                OnPreviewClick(m_runner->frxReport1(), object, item, doubleClick);
        };
    };
    m_preview->onPreviewClick = forwardClick(false);
    m_preview->onPreviewDblClick = forwardClick(true);
    connect(m_preview, &rpt::PreviewWidget::statusTextChanged, this,
            [this](const QString &text) { m_panels[0]->setText(text); });
    connect(m_preview, &rpt::PreviewWidget::pageChanged, this,
            [this](int pageNo, int) { PageE->setText(QString::number(pageNo)); });
    connect(m_preview, &rpt::PreviewWidget::zoomChanged, this,
            [this] { QTimer::singleShot(0, this, &TFBIFastReportPreview::UpdateZoomBox); });
    connect(m_preview, &rpt::PreviewWidget::exportFailed, this,
            [this](const QString &message) { SetMessageText(message); });
    UpdateControls();
    HideProgress();
}

TFBIFastReportPreview::~TFBIFastReportPreview()
{
    // A build still running on the pool uses the runner: stop it and wait for its end.
    if (m_buildFinished && !*m_buildFinished) {
        m_runner->frxReport1().terminate();
        while (!*m_buildFinished)
            QThread::msleep(5);
    }
    if (FBIRelatCFGUsuaPadrao && !FPreview)
        GravaConfigUsuario(*FBIRelatCFGUsuaPadrao, true);
}

void TFBIFastReportPreview::CarregaConfigPadrao()
{
    if (FPreview || !m_biReport)
        return;
    std::unique_ptr<TBIRelatCFGUsua> row;
    try {
        row = TBIRelatCFGUsuaDAO(QStringLiteral("BI"))
                  .BuscaConfigPadrao(m_biReport->UID(), FActiveUserCode);
    } catch (const std::exception &) {
        row.reset(); // no stored row readable: a new one, as for a first opening
    }
    if (row) {
        try {
            row->CarregaConfigUsuario();
        } catch (const std::exception &) {
            framework::MsgTessamo(
                QStringLiteral("No fue posible cargar su configuración personalizada.\r\nLa "
                               "configuración padron será utilizada!"),
                framework::tmAutoSelect, nullptr);
        }
    } else {
        row = std::make_unique<TBIRelatCFGUsua>();
        row->SetUIDCFGUS(framework::CriaNovoUID());
        row->SetUIDRELAT(m_biReport->UID());
        row->SetNCODIUSUA(FActiveUserCode);
        row->SetPadrao(true);
        row->SetPublica(false);
        row->SetDescricao(QStringLiteral("custom"));
    }
    FBIRelatCFGUsuaPadrao = std::move(row);
    AplicaConfiguracoes();
}

void TFBIFastReportPreview::AplicaConfiguracoes()
{
    const TBIConfigUsuario *config
        = FBIRelatCFGUsuaPadrao ? FBIRelatCFGUsuaPadrao->RefConfigUsuario() : nullptr;
    if (!config || !config->FastReportConfig())
        return;
    const TBIFastReportConfig &fr = *config->FastReportConfig();
    switch (fr.ZoomMode) {
    case zmPageWidth:
        m_preview->setZoomMode(rpt::ZoomMode::PageWidth);
        break;
    case zmWholePage:
        m_preview->setZoomMode(rpt::ZoomMode::WholePage);
        break;
    default:
        if (fr.Zoom > 0)
            m_preview->setZoom(fr.Zoom);
        break;
    }
    m_zoomFromConfig = true;
}

void TFBIFastReportPreview::GravaConfigUsuario(TBIRelatCFGUsua &ARow, bool ATudo)
{
    // Whatever fails here never keeps the window from closing.
    try {
        if (!ARow.RefConfigUsuario())
            ARow.CarregaConfigUsuario();
        TBIConfigUsuario *config = ARow.RefConfigUsuario();
        if (!config)
            return;
        if (TBIFastReportConfig *fr = config->FastReportConfig()) {
            switch (m_preview->zoomMode()) {
            case rpt::ZoomMode::PageWidth:
                fr->ZoomMode = zmPageWidth;
                break;
            case rpt::ZoomMode::WholePage:
                fr->ZoomMode = zmWholePage;
                break;
            default:
                fr->ZoomMode = zmDefault;
                break;
            }
            fr->Zoom = m_preview->zoom();
        }
        if (ATudo && config->Form())
            gui::GetValuesFrom(*config->Form(), *this);
        ARow.SetXMLConfiguracoes(GetXmlFromConfigUsuario(*config));
        ARow.SetChanged(true);
        framework::TKvGenericDAO::DoInternalGrava<TBIRelatCFGUsuaDAO>(QStringLiteral("BI"), ARow);
    } catch (const std::exception &) {
    }
}

void TFBIFastReportPreview::buildToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Enter in the page and zoom boxes applies the value instead of moving to the next control.
    framework::SetControlTag(ToolBar, kTagDontNextDlg);
    auto button = [this](const char *name, const QString &text, const QString &hint,
                         QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        auto *b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint.isEmpty() ? text : hint);
        if (icon != QStyle::SP_CustomBase) {
            b->setIcon(style()->standardIcon(icon));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        ToolBar->addWidget(b);
        return b;
    };
    PrintB = button("PrintB", QStringLiteral("Print"), {});
    connect(PrintB, &QToolButton::clicked, this, [this] { PrintReport(); });
    SaveTxtB = button("SaveTxtB", QStringLiteral("Text"), QStringLiteral("Export File"));
    connect(SaveTxtB, &QToolButton::clicked, this, &TFBIFastReportPreview::ExportAsText);
    ExportB = button("ExportB", QStringLiteral("Export"), {});
    ExportB->setMenu(m_preview->exportMenu());
    ExportB->setPopupMode(QToolButton::InstantPopup);
    PdfB = button("PdfB", QStringLiteral("PDF"), QStringLiteral("Export to PDF"));
    connect(PdfB, &QToolButton::clicked, this, [this] { ExportPdf(); });
    EmailB = button("EmailB", QStringLiteral("E-mail"), QStringLiteral("Export to E-mail"));
    connect(EmailB, &QToolButton::clicked, this, [this] { ExportEmail(); });
    // The mail filter needs its settings and a window, so the window adds it to the export menu.
    QAction *mailMI = m_preview->exportMenu()->addAction(QStringLiteral("E-mail..."));
    mailMI->setObjectName(QStringLiteral("EmailMI"));
    connect(mailMI, &QAction::triggered, this, [this] { ExportEmail(); });
    ToolBar->addSeparator();
    FindB = button("FindB", QStringLiteral("Find"), {});
    connect(FindB, &QToolButton::clicked, this, &TFBIFastReportPreview::FindText);
    ZoomPlusB = button("ZoomPlusB", QStringLiteral("+"), QStringLiteral("Zoom In"));
    ZoomPlusB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(ZoomPlusB, &QToolButton::clicked, this, [this] { m_preview->zoomIn(0.25); });
    ZoomCB = new QComboBox(ToolBar);
    ZoomCB->setObjectName(QStringLiteral("ZoomCB"));
    ZoomCB->setEditable(true);
    ZoomCB->addItems(kZoomEntries);
    ZoomCB->setMinimumContentsLength(7);
    ZoomCB->setInsertPolicy(QComboBox::NoInsert);
    ToolBar->addWidget(ZoomCB);
    connect(ZoomCB, &QComboBox::activated, this, [this] { ZoomBoxChosen(); });
    connect(ZoomCB->lineEdit(), &QLineEdit::returnPressed, this, [this] { ZoomBoxChosen(); });
    ZoomMinusB = button("ZoomMinusB", QStringLiteral("-"), QStringLiteral("Zoom Out"));
    ZoomMinusB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(ZoomMinusB, &QToolButton::clicked, this, [this] { m_preview->zoomOut(0.25); });
    FullScreenBtn = button("FullScreenBtn", QStringLiteral("Full Screen"), {});
    connect(FullScreenBtn, &QToolButton::clicked, this, [this] { SetFullScreen(!FFullScreen); });
    OutlineB = button("OutlineB", QStringLiteral("Outline"), {});
    OutlineB->setCheckable(true);
    connect(OutlineB, &QToolButton::toggled, m_preview, &rpt::PreviewWidget::setOutlineVisible);
    ToolBar->addSeparator();
    FirstB = button("FirstB", QStringLiteral("First"), QStringLiteral("First Page"),
                    QStyle::SP_MediaSkipBackward);
    connect(FirstB, &QToolButton::clicked, m_preview, &rpt::PreviewWidget::first);
    PriorB = button("PriorB", QStringLiteral("Prior"), QStringLiteral("Previous Page"),
                    QStyle::SP_MediaSeekBackward);
    connect(PriorB, &QToolButton::clicked, m_preview, &rpt::PreviewWidget::prior);
    PageE = new QLineEdit(ToolBar);
    PageE->setObjectName(QStringLiteral("PageE"));
    PageE->setValidator(new QIntValidator(1, 9999999, PageE));
    PageE->setMaximumWidth(60);
    PageE->setAlignment(Qt::AlignCenter);
    ToolBar->addWidget(PageE);
    connect(PageE, &QLineEdit::returnPressed, this,
            [this] { m_preview->setPageNo(PageE->text().toInt()); });
    NextB = button("NextB", QStringLiteral("Next"), QStringLiteral("Next Page"),
                   QStyle::SP_MediaSeekForward);
    connect(NextB, &QToolButton::clicked, m_preview, &rpt::PreviewWidget::next);
    LastB = button("LastB", QStringLiteral("Last"), QStringLiteral("Last Page"),
                   QStyle::SP_MediaSkipForward);
    connect(LastB, &QToolButton::clicked, m_preview, &rpt::PreviewWidget::last);
    ToolBar->addSeparator();
    btnFiltrar = new QPushButton(QStringLiteral("&Filter"), ToolBar);
    btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
    ToolBar->addWidget(btnFiltrar);
    connect(btnFiltrar, &QPushButton::clicked, this, [this] { FiltraRelatorio(true, true); });
    BtnInterromper = new QPushButton(QStringLiteral("&Interrupt"), ToolBar);
    BtnInterromper->setObjectName(QStringLiteral("BtnInterromper"));
    ToolBar->addWidget(BtnInterromper);
    connect(BtnInterromper, &QPushButton::clicked, this, [this] {
        if (m_runner && m_runner->frxReport1().isBuilding())
            m_runner->frxReport1().terminate();
    });
    btnPesquisar = new QPushButton(QStringLiteral("&Search"), ToolBar);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    ToolBar->addWidget(btnPesquisar);
    connect(btnPesquisar, &QPushButton::clicked, this, [this] { FiltraRelatorio(false, true); });
    ToolBar->addSeparator();
    CheckB = button("CheckB", QStringLiteral("Check"), QStringLiteral("Check"));
    popCheck = new QMenu(CheckB);
    popCheck->setObjectName(QStringLiteral("popCheck"));
    miAprobar = popCheck->addAction(QStringLiteral("Approve"));
    miAprobar->setObjectName(QStringLiteral("miAprobar"));
    miAprobar->setToolTip(QStringLiteral("Approves and releases for use"));
    miRechazar = popCheck->addAction(QStringLiteral("Reject"));
    miRechazar->setObjectName(QStringLiteral("miRechazar"));
    miRechazar->setToolTip(QStringLiteral("Rejects and returns to development"));
    popCheck->setToolTipsVisible(true);
    CheckB->setMenu(popCheck);
    CheckB->setPopupMode(QToolButton::InstantPopup);
    connect(popCheck, &QMenu::aboutToShow, this, &TFBIFastReportPreview::AbrePopCheck);
    connect(miAprobar, &QAction::triggered, this, [this] { MudaEstado(true); });
    connect(miRechazar, &QAction::triggered, this, [this] { MudaEstado(false); });
    CancelB = button("CancelB", QStringLiteral("Close"), QStringLiteral("Close the Report"));
    connect(CancelB, &QToolButton::clicked, this, &QWidget::close);

    // The context menu: the visible toolbar buttons that have hints.
    RightMenu = new QMenu(this);
    RightMenu->setObjectName(QStringLiteral("RightMenu"));
    for (QToolButton *b : {PrintB, SaveTxtB, PdfB, EmailB, FindB, ZoomPlusB, ZoomMinusB, FullScreenBtn,
                           OutlineB, FirstB, PriorB, NextB, LastB, CancelB}) {
        QAction *a = RightMenu->addAction(b->toolTip());
        connect(a, &QAction::triggered, b, &QToolButton::click);
    }
    m_drillSeparator = RightMenu->addSeparator();
    CollapseMI = RightMenu->addAction(QStringLiteral("Collapse All"));
    CollapseMI->setObjectName(QStringLiteral("CollapseMI"));
    connect(CollapseMI, &QAction::triggered, this, [this] { ExpandeTudo(false); });
    ExpandMI = RightMenu->addAction(QStringLiteral("Expand All"));
    ExpandMI->setObjectName(QStringLiteral("ExpandMI"));
    connect(ExpandMI, &QAction::triggered, this, [this] { ExpandeTudo(true); });
    m_preview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_preview, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { RightMenu->popup(m_preview->mapToGlobal(at)); });
}

void TFBIFastReportPreview::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int widths[] = {100, 250, 100, 120, 120};
    const QString texts[] = {QStringLiteral("Page 000 of 000"), QString(),
                             QStringLiteral("File 00000"), QString(), QString()};
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(texts[i], StatusBar1);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        m_panels.push_back(panel);
    }
    progressBarSB = new QProgressBar(m_panels[3]);
    progressBarSB->setObjectName(QStringLiteral("progressBarSB"));
    progressBarSB->setTextVisible(false);
    auto *pl = new QVBoxLayout(m_panels[3]);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->addWidget(progressBarSB);
    for (int i = 0; i < 5; ++i)
        StatusBar1->addWidget(m_panels[size_t(i)], i == 1 ? 1 : 0);
}

QLabel *TFBIFastReportPreview::StatusPanel(int index) const
{
    return index >= 0 && index < int(m_panels.size()) ? m_panels[size_t(index)] : nullptr;
}

void RegistraFastReportPreview()
{
    const TFBIBaseViewerClass make = [](QWidget *owner, const QString &name, int id) {
        return new TFBIFastReportPreview(owner, name, id);
    };
    for (TBIReportType tipo : {rtFRRelatorio, rtFRModelo, rtCheque, rtArquivoBanco})
        TFBIBaseViewer::SetViewerImpl(tipo, make);
}

void TFBIFastReportPreview::CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport,
                                             const QString &AConnectionName, int AIdConexao)
{
    m_runner = std::make_unique<TFBIFastReportBase>(AConnectionName, AIdConexao, false);
    m_runner->CarregaRelatorio(ABIReport.get(), AConnectionName, AIdConexao);
    m_biReport = std::move(ABIReport);
    CarregaConfigPadrao();
    const auto *configs = m_biReport->Configs();
    if (configs && !configs->Descricao().isEmpty())
        setWindowTitle(configs->Descricao());
    const double arquivo = configs ? configs->CodigoArquivo : 0;
    m_panels[2]->setText(arquivo <= 0
                             ? QStringLiteral("Sin Revision")
                             : QStringLiteral("Archivo ") + QString::number(arquivo, 'f', 0));
    UpdateControls();
}

bool TFBIFastReportPreview::FiltraRelatorio(bool, bool)
{
    if (FAtualizando || !m_runner)
        return false;
    try {
        // The host facts and filter values of this run, as the report reads them.
        m_runner->CarregaVariaveis(m_runner->frxReport1());
    } catch (const std::exception &e) {
        SetMessageText(messageOf(e));
        framework::msgErro(messageOf(e));
        return false;
    }
    FAtualizando = true;
    NotifyReportStatus(TKvReportStatus::krsBeforeOpenDataSet);
    NotifyReportStatus(TKvReportStatus::krsReportBuildStart);

    // The runner belongs to the pool thread until the build ends; only terminate() and
    // isBuilding() are called on it from here meanwhile.
    struct Outcome
    {
        std::optional<rpt::PrepareResult> result;
        QString error;
        QPointer<QEventLoop> loop; // read on this thread only
    };
    // Pages built so far reach the status bar while the pool thread builds ("First pass" during
    // the first of two passes). The preview outlives the build: this function waits for it.
    rpt::ReportEvents events;
    const bool twoPass = m_runner->frxReport1().layout().root().doublePass;
    events.progress = m_preview->progressCallback(twoPass);
    m_runner->frxReport1().setEvents(std::move(events));

    auto outcome = std::make_shared<Outcome>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_buildFinished = finished;
    QEventLoop loop;
    outcome->loop = &loop;
    QThreadPool::globalInstance()->start([runner = m_runner.get(), outcome, finished] {
        try {
            outcome->result = runner->FiltraRelatorio(false, false);
        } catch (const std::exception &e) {
            outcome->error = messageOf(e);
        } catch (...) {
            outcome->error = QStringLiteral("Unknown error while building the report.");
        }
        *finished = true;
        QMetaObject::invokeMethod(
            qApp,
            [outcome] {
                if (outcome->loop)
                    outcome->loop->quit();
            },
            Qt::QueuedConnection);
    });
    // An application-wide exit also ends this loop: wait on until the build has really ended.
    while (!*finished)
        loop.exec();
    outcome->loop = nullptr;

    FAtualizando = false;
    m_runner->frxReport1().setEvents({});
    if (outcome->result && outcome->result->report)
        m_preview->setReport(outcome->result->report);
    // The build is over: the page panel goes back from the pass text to the page count.
    m_preview->reportProgress(2, m_preview->pageCount(), twoPass);
    NotifyReportStatus(TKvReportStatus::krsReportBuildStop);
    if (!outcome->error.isEmpty()) {
        SetMessageText(outcome->error);
        framework::msgErro(outcome->error);
    } else if (!outcome->result) {
        SetMessageText(QStringLiteral("Another report is being built; try again when it ends."));
    } else if (outcome->result->status == rpt::PrepareStatus::Terminated) {
        SetMessageText(QStringLiteral("Interrupted"));
    }
    UpdateControls();
    return outcome->result.has_value();
}

int TFBIFastReportPreview::Preview(const QString &,
                                   const std::vector<platform::rtl::Variant> &AValoresChave,
                                   bool AImprimir, bool, bool, const QString &AFileName)
{
    if (m_runner && m_runner->VariaveisParser())
        m_runner->VariaveisParser()->SetVariableValues(AValoresChave);
    FJustPrintAndGo = AImprimir;
    FFileName = AFileName;
    if (m_runner && m_runner->GeraArquivoBancario())
        return GeraArquivoBanco();
    return exec();
}

int TFBIFastReportPreview::GeraArquivoBanco()
{
    if (!FiltraRelatorio(false, false))
        return mrOk;
    const auto report = m_preview->report();
    if (!report || m_preview->pageCount() == 0)
        return mrOk;
    const QString extension = m_runner->ExtensaoArquivoBancario();
    QString path;
    if (SalvarArquivoBanco) {
        path = SalvarArquivoBanco(this, FFileName, extension);
    } else {
        QFileDialog dialog(this, QStringLiteral("Guardar Como"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        const QStringList filters = {QStringLiteral("Archivo TXT (*.TXT *.txt)"),
                                     QStringLiteral("Archivo CSV (*.CSV *.csv)"),
                                     QStringLiteral("Todos los Tipos (*)")};
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.at(extension == QStringLiteral("csv") ? 1 : 0));
        dialog.setDefaultSuffix(extension);
        if (!FFileName.isEmpty())
            dialog.selectFile(FFileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return mrOk;
    try {
        if (!m_runner->ExportaArquivoBancario(*report, path))
            return mrOk;
    } catch (const std::exception &e) {
        framework::msgErro(messageOf(e));
        return mrOk;
    }
    if (framework::MsgTessamo(QStringLiteral("Archivo generado con éxito! \r\nQuiere abrir la "
                                             "carpeta donde se ha generado el archivo?"),
                              framework::tmDuvida, nullptr)) {
        if (AbrePasta)
            AbrePasta(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
    return mrOk;
}

void TFBIFastReportPreview::ShowPrepared(std::shared_ptr<const rpt::PreparedReport> APrepared,
                                         bool AMatricial)
{
    m_preparedMatricial = AMatricial;
    m_preview->setReport(std::move(APrepared));
    if (m_preview->report() && !m_preview->report()->title.isEmpty() && !m_biReport)
        setWindowTitle(m_preview->report()->title);
    UpdateControls();
}

void TFBIFastReportPreview::NotifyReportStatus(TKvReportStatus AStatus)
{
    switch (AStatus) {
    case TKvReportStatus::krsPreviewShow:
        SetMessageText(QString());
        HideProgress();
        break;
    case TKvReportStatus::krsBeforeOpenDataSet:
        FEnlapsedTimeWatch.restart();
        ShowProgress();
        break;
    case TKvReportStatus::krsAfterOpenDataSet:
        break;
    case TKvReportStatus::krsReportBuildStart:
        UpdateControls();
        BtnInterromper->setEnabled(true);
        btnFiltrar->setEnabled(false);
        ShowProgress();
        break;
    case TKvReportStatus::krsReportBuildStop:
        UpdateControls();
        BtnInterromper->setEnabled(false);
        btnFiltrar->setEnabled(true);
        HideProgress();
        break;
    }
}

void TFBIFastReportPreview::SetMessageText(const QString &Value, bool)
{
    QMetaObject::invokeMethod(this, [this, Value] { m_panels[1]->setText(Value); });
}

void TFBIFastReportPreview::ShowProgress()
{
    m_panels[4]->clear();
    m_panels[4]->hide();
    m_panels[3]->show();
    progressBarSB->setRange(0, 0); // marquee
    progressBarSB->show();
}

void TFBIFastReportPreview::HideProgress()
{
    progressBarSB->setRange(0, 100);
    progressBarSB->hide();
    m_panels[3]->hide();
    if (FEnlapsedTimeWatch.isValid()) {
        m_panels[4]->setText(TextoTempoDecorrido(FEnlapsedTimeWatch.elapsed()));
        FEnlapsedTimeWatch.invalidate();
    }
    m_panels[4]->show();
}

void TFBIFastReportPreview::UpdateControls()
{
    const bool running = FAtualizando;
    const bool hasRunner = m_runner != nullptr;
    btnFiltrar->setEnabled(!running && hasRunner);
    btnPesquisar->setEnabled(!running && hasRunner);
    BtnInterromper->setEnabled(running);
    CancelB->setEnabled(!running);
    CheckB->setEnabled(!running);
    // Only a report from the repository has a file whose state can change.
    for (QAction *a : ToolBar->actions())
        if (ToolBar->widgetForAction(a) == CheckB)
            a->setVisible(m_biReport != nullptr);
    const bool pages = !running && m_preview->pageCount() > 0;
    for (QToolButton *b : {PrintB, SaveTxtB, ExportB, PdfB, EmailB, FindB})
        b->setEnabled(pages);
    const bool drill = !running && m_runner && rpt::hasDrillDown(m_runner->frxReport1().layout());
    for (QAction *a : {m_drillSeparator, CollapseMI, ExpandMI})
        a->setVisible(drill);
}

void TFBIFastReportPreview::ExpandeTudo(bool AExpandir)
{
    if (FAtualizando || !m_runner)
        return;
    rpt::setAllDrillDown(m_runner->frxReport1(), AExpandir);
    FiltraRelatorio(false, false);
    if (!AExpandir)
        m_preview->first();
}

void TFBIFastReportPreview::UpdateZoomBox()
{
    const QString text = rpt::zoomText(m_preview->zoom());
    if (ZoomCB->currentText() != text)
        ZoomCB->setCurrentText(text);
}

void TFBIFastReportPreview::ZoomBoxChosen()
{
    const int index = ZoomCB->findText(ZoomCB->currentText());
    if (index == 6) {
        m_preview->setZoomMode(rpt::ZoomMode::PageWidth);
    } else if (index == 7) {
        m_preview->setZoomMode(rpt::ZoomMode::WholePage);
    } else if (const auto zoom = rpt::parseZoomText(ZoomCB->currentText())) {
        m_preview->setZoom(*zoom);
    }
    QTimer::singleShot(0, this, &TFBIFastReportPreview::UpdateZoomBox);
}

TBIFastReportConfig *TFBIFastReportPreview::FastReportConfig() const
{
    const TBIConfigUsuario *config
        = FBIRelatCFGUsuaPadrao ? FBIRelatCFGUsuaPadrao->RefConfigUsuario() : nullptr;
    return config ? config->FastReportConfig() : nullptr;
}

QString TFBIFastReportPreview::TipoModelo() const
{
    return m_biReport && m_biReport->Configs() ? m_biReport->Configs()->TipoModelo : QString();
}

bool TFBIFastReportPreview::Matricial() const
{
    if (m_runner)
        return LayoutMatricial(m_runner->frxReport1().layout());
    return m_preparedMatricial;
}

void TFBIFastReportPreview::GuardaImpressora(const TConfigImpressora &AConfig)
{
    if (!FBIRelatCFGUsuaPadrao)
        return;
    try {
        // A first opening has no configuration yet: the printer starts it.
        if (!FBIRelatCFGUsuaPadrao->RefConfigUsuario())
            FBIRelatCFGUsuaPadrao->CarregaConfigUsuario();
    } catch (const std::exception &) {
        return; // unreadable: the window saves nothing of it either
    }
    if (TBIFastReportConfig *fr = FastReportConfig()) {
        fr->Printer = AConfig.Impressora;
        fr->EscModel = AConfig.EscModel;
    }
}

bool TFBIFastReportPreview::LeReimpressaoPermitida() const
{
    if (ReimpressaoPermitida)
        return ReimpressaoPermitida();
    // A database without the setting does not allow reprinting.
    try {
        auto conn = platform::sql::Connection::open(QStringLiteral("BI"));
        auto cur = conn.query(QStringLiteral("SELECT CMLAYABER FROM CFGGERA"), {});
        return cur.next() && cur.field(0).asString().trimmed() == QStringLiteral("S");
    } catch (const std::exception &) {
        return false;
    }
}

bool TFBIFastReportPreview::PrintReport()
{
    if (!m_preview->report())
        return false;
    const QString tipoModelo = TipoModelo();
    const TPlanoImpressao plano = PlanoImpressao(Matricial(), tipoModelo, FJustPrintAndGo,
                                                 [this] { return LeReimpressaoPermitida(); });
    const bool impresso = plano.Matricial ? PrintMatricial(plano) : PrintGrafico(plano);
    // A failed print keeps the window, so the message is read and the print can be repeated.
    if (impresso && plano.Fecha)
        done(mrPrinted);
    return impresso;
}

bool TFBIFastReportPreview::PrintMatricial(const TPlanoImpressao &APlano)
{
    const QString tipoModelo = TipoModelo();
    TBIFastReportConfig *fr = FastReportConfig();
    const TDialogoImpressao dialogo = [this](const TEscolhaImpressao &proposta)
        -> std::optional<TEscolhaImpressao> {
        if (EscolheImpressao)
            return EscolheImpressao(this, proposta);
        QPrinter printer;
        if (!proposta.Impressora.isEmpty())
            printer.setPrinterName(proposta.Impressora);
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        dialog.setMinMax(1, m_preview->pageCount());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        TEscolhaImpressao escolha;
        escolha.Impressora = printer.printerName();
        escolha.Paginas = PaginasEscolhidas(printer, m_preview->pageNo());
        escolha.Copias = std::max(1, printer.copyCount());
        return escolha;
    };
    const TResultadoImpressao r = ImprimeMatricialPreview(
        *m_preview->report(), APlano, tipoModelo, fr, QPrinterInfo::availablePrinterNames(),
        QPrinterInfo::defaultPrinterName(), dialogo);
    switch (r.Estado) {
    case TResultadoImpressao::Cancelado:
        return false;
    case TResultadoImpressao::Falhou:
        SetMessageText(r.Erro);
        framework::msgErro(r.Erro);
        return false;
    case TResultadoImpressao::Impresso:
        break;
    }
    if (APlano.Dialogo)
        GuardaImpressora(r.Config);
    SetMessageText(QString());
    return true;
}

bool TFBIFastReportPreview::PrintGrafico(const TPlanoImpressao &APlano)
{
    const QString tipoModelo = TipoModelo();
    TBIFastReportConfig *fr = FastReportConfig();
    QPrinter printer(QPrinter::HighResolution);
    // With a stored configuration or a document type the report's printer is chosen first.
    if (fr || !tipoModelo.trimmed().isEmpty()) {
        try {
            const TConfigImpressora config = CarregaConfigImpressora(
                tipoModelo, fr, QPrinterInfo::availablePrinterNames(),
                QPrinterInfo::defaultPrinterName());
            if (!config.Impressora.isEmpty())
                printer.setPrinterName(config.Impressora);
        } catch (const std::exception &e) {
            const QString erro = MensagemFalhaImpressao(QString(), messageOf(e));
            SetMessageText(erro);
            framework::msgErro(erro);
            return false;
        }
    }
    if (APlano.Dialogo) {
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        dialog.setMinMax(1, m_preview->pageCount());
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    const rpt::PageSelection pages = PaginasEscolhidas(printer, m_preview->pageNo());
    // The copies are printed here, collated, so the driver must not repeat them.
    const int copies = std::max(1, printer.copyCount());
    printer.setCopyCount(1);
    try {
        m_preview->print(printer, pages, copies);
    } catch (const rpt::ExportError &e) {
        const QString erro = MensagemFalhaImpressao(printer.printerName(), e.message());
        SetMessageText(erro);
        framework::msgErro(erro);
        return false;
    }
    if (APlano.Dialogo) {
        TConfigImpressora usada;
        usada.Impressora = printer.printerName();
        usada.EscModel = fr && fr->EscModel != 0 ? fr->EscModel : 1;
        GuardaImpressora(usada);
    }
    return true;
}

void TFBIFastReportPreview::ExportAsText()
{
    if (!m_preview->report())
        return;
    const QString proposed = QDir(QDir::currentPath())
                                 .filePath(FFileName.isEmpty() ? QStringLiteral("Arquivo.txt")
                                                               : QFileInfo(FFileName).fileName());
    QString path;
    if (m_preview->fileNameProvider) {
        path = m_preview->fileNameProvider(*rpt::findExportFormat(QStringLiteral("txt")), proposed);
    } else {
        QFileDialog dialog(this, QString(), proposed, QStringLiteral("Text file (*.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return;
    try {
        rpt::TextExporter({/*frames*/ false, /*emptyLines*/ false, /*pageBreaks*/ false})
            .writeFile(*m_preview->report(), path);
        if (m_biReport && m_biReport->Configs() && m_biReport->Configs()->Tipo() == rtArquivoBanco)
            QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    } catch (const rpt::ExportError &e) {
        SetMessageText(e.message());
        framework::msgErro(e.message());
    }
}

bool TFBIFastReportPreview::ExportPdf()
{
    auto report = m_preview->report();
    if (!report)
        return false;
    PreparaExportPdf();
    TKvPDFExport &pdf = *FPDFExport;
    pdf.CurPage = m_preview->pageNo();
    if (pdf.ShowModal(this, report.get(), m_preview->outlineVisible()) != TKvPDFExport::mrOk)
        return false;
    // The signature image the dialog chose goes into the layout; the pages are built again
    // with it (the preview shows them too).
    if (m_runner
        && TKvPDFExport::ConfigRubricaDigital(m_runner->frxReport1().layout(),
                                              pdf.IndexPosicaoRubrica, pdf.RubricaPath)) {
        FiltraRelatorio(false, false);
        report = m_preview->report();
        if (!report)
            return false;
    }
    try {
        pdf.Export(*report);
    } catch (const std::exception &e) {
        SetMessageText(messageOf(e));
        framework::msgErro(messageOf(e));
        return false;
    }
    return true;
}

void TFBIFastReportPreview::PreparaExportPdf()
{
    TKvPDFExport &pdf = *FPDFExport;
    // Prepared as the report asks: the export file name the script set, and the description.
    if (!FFileName.isEmpty())
        pdf.FileName = QFileInfo(FFileName).completeBaseName() + QStringLiteral(".pdf");
    if (m_biReport && m_biReport->Configs()) {
        pdf.Title = m_biReport->Configs()->Descricao();
        pdf.Subject = m_biReport->Configs()->Descricao();
    }
    pdf.Author = FNomeEmpresa;
    pdf.Creator = FActiveUserName;
    if (pdf.Reason.isEmpty())
        pdf.Reason = QStringLiteral("Firmado");
}

rpt::MailExporter::Settings TFBIFastReportPreview::PropostaEmail() const
{
    rpt::MailExporter::Settings s;
    if (m_runner)
        s.to = m_runner->Funcoes().EmailEnvio();
    s.subject = windowTitle();
    s.server = framework::GetSMTPAddress();
    s.from = framework::ActiveUserMail();
    if (!FFileName.isEmpty())
        s.attachmentName = QFileInfo(FFileName).completeBaseName() + QStringLiteral(".pdf");
    s.logFile = rpt::MailExporter::defaultLogFile();
    return s;
}

bool TFBIFastReportPreview::ExportEmail()
{
    const auto report = m_preview->report();
    if (!report)
        return false;
    const std::optional<rpt::MailExporter::Settings> settings = MailSettingsPrompt
        ? MailSettingsPrompt(this, PropostaEmail())
        : PerguntaEmail(this, PropostaEmail());
    if (!settings)
        return false;
    PreparaExportPdf();
    try {
        rpt::MailExporter(*settings, std::make_unique<rpt::PdfExporter>(FPDFExport->ExporterSettings()),
                          QStringLiteral("pdf"), QStringLiteral("application/pdf"))
            .send(*report);
    } catch (const std::exception &e) {
        // The exporter's messages name the server, never a credential.
        SetMessageText(messageOf(e));
        framework::msgErro(messageOf(e));
        return false;
    }
    SetMessageText(QStringLiteral("E-mail enviado"));
    return true;
}

void TFBIFastReportPreview::FindText()
{
    QString text;
    if (FindTextPrompt) {
        text = FindTextPrompt(this);
    } else {
        bool ok = false;
        text = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Text to find:"),
                                     QLineEdit::Normal, m_lastFind, &ok);
        if (!ok)
            return;
    }
    if (text.isEmpty())
        return;
    m_lastFind = text;
    if (!m_preview->find(text))
        SetMessageText(QStringLiteral("Text not found"));
    else
        SetMessageText(QString());
}

void TFBIFastReportPreview::AbrePopCheck()
{
    bool emTeste = false;
    if (m_biReport && m_biReport->Configs()) {
        try {
            emTeste = GetState(nullptr, m_biReport->Configs()->CodigoArquivo) == stTeste;
        } catch (const std::exception &e) {
            SetMessageText(messageOf(e));
        }
    }
    if (!emTeste)
        framework::MsgTessamo(
            QStringLiteral("Cannot Approve or Reject if the artifact is not IN TEST"),
            framework::tmAutoSelect, nullptr);
    miAprobar->setEnabled(emTeste);
    miRechazar->setEnabled(emTeste);
}

void TFBIFastReportPreview::MudaEstado(bool AAprobar)
{
    if (!m_biReport)
        return;
    const TUsuarioBI conta = AcessarConta ? AcessarConta() : TAuthenticationForm::Acessar();
    if (conta.UserID.isEmpty())
        return;
    try {
        ChangeState(nullptr, *m_biReport, AAprobar ? stHomologado : stReprovado,
                    conta.Email.isEmpty() ? conta.UserID : conta.Email, true, stTeste, false);
    } catch (const std::exception &e) {
        SetMessageText(messageOf(e));
        framework::msgErro(messageOf(e));
    }
}

void TFBIFastReportPreview::DoAction(TFBIViewerAction AAction)
{
    if (AAction == vaPesquisar && btnPesquisar->isEnabled())
        btnPesquisar->click();
    else if (AAction == vaFocusPesquisar && btnPesquisar->isEnabled())
        btnPesquisar->setFocus();
}

void TFBIFastReportPreview::SetFullScreen(bool on)
{
    if (on == FFullScreen)
        return;
    FFullScreen = on;
    ToolBar->setVisible(!on);
    StatusBar1->setVisible(!on);
    if (on) {
        FOldState = windowState();
        setWindowState(windowState() | Qt::WindowFullScreen);
    } else {
        setWindowState(FOldState);
    }
}

void TFBIFastReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F3:
        if (!m_lastFind.isEmpty())
            m_preview->findNext();
        else
            FindText();
        return;
    case Qt::Key_F11:
        SetFullScreen(!FFullScreen);
        return;
    case Qt::Key_F10:
        close();
        return;
    case Qt::Key_O:
        if (event->modifiers() & Qt::AltModifier) {
            if (btnFiltrar->isEnabled())
                btnFiltrar->click();
            return;
        }
        break;
    case Qt::Key_P:
        if (event->modifiers() & Qt::ControlModifier) {
            if (!(m_biReport && m_biReport->Configs()
                  && m_biReport->Configs()->Tipo() == rtFRModelo)
                && PrintB->isEnabled())
                PrintB->click();
            return;
        }
        break;
    case Qt::Key_PageDown:
        m_preview->next();
        return;
    case Qt::Key_PageUp:
        m_preview->prior();
        return;
    case Qt::Key_Escape:
        if (FFullScreen) {
            SetFullScreen(false);
            return;
        }
        break;
    default:
        break;
    }
    TFBIBaseViewer::keyPressEvent(event);
}

void TFBIFastReportPreview::closeEvent(QCloseEvent *event)
{
    // Closing during a run stops the build and keeps the window.
    if (FAtualizando) {
        if (m_runner)
            m_runner->frxReport1().terminate();
        event->ignore();
        return;
    }
    setResult(mrOk);
    TFBIBaseViewer::closeEvent(event);
}

void TFBIFastReportPreview::showEvent(QShowEvent *event)
{
    TFBIBaseViewer::showEvent(event);
    if (!m_afterShowDone) {
        m_afterShowDone = true;
        NotifyReportStatus(TKvReportStatus::krsPreviewShow);
        if (!m_zoomFromConfig)
            m_preview->setZoomMode(rpt::ZoomMode::PageWidth);
        QTimer::singleShot(0, this, &TFBIFastReportPreview::AfterShow);
    }
}

void TFBIFastReportPreview::AfterShow()
{
    // A list report takes back its stored window placement.
    const TBIConfigUsuario *config
        = FBIRelatCFGUsuaPadrao ? FBIRelatCFGUsuaPadrao->RefConfigUsuario() : nullptr;
    if (config && config->Form() && m_biReport && m_biReport->Configs()
        && m_biReport->Configs()->Tipo() == rtFRRelatorio)
        gui::SetValuesTo(*config->Form(), *this);
    if (m_runner)
        FiltraRelatorio(false, false);
    // A print model without pages closes at once.
    if (m_biReport && m_biReport->Configs() && m_biReport->Configs()->Tipo() == rtFRModelo
        && !FPreview && m_preview->pageCount() == 0) {
        done(mrPrinted);
        return;
    }
    // Print-and-go: the modal result tells the caller whether the pages went out. A document
    // type that may be reprinted asks until the print came out right.
    if (FJustPrintAndGo) {
        const bool impresso = !TipoModelo().trimmed().isEmpty() && LeReimpressaoPermitida()
            ? ImprimeComConfirmacao([this] { return PrintReport(); }, &PerguntaImpressaoCorreta)
            : PrintReport();
        done(impresso ? mrPrinted : mrOk);
    }
}

} // namespace ostrivo
