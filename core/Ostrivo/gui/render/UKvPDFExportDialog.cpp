#include "core/Ostrivo/gui/render/UKvPDFExportDialog.h"

#include "core/BIPDFSigner/userPFX/UBIPFXUSService.h"
#include "core/Ostrivo/gui/render/UKvPDFExport.h"
#include "framework/Rotinas/UKvAuditBridge.h"
#include "framework/Session/KvExceptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrivo {

namespace {

const QString kCampoID = QStringLiteral("Archivo de ID digital:");

QCheckBox *check(const QString &text, QLayout *layout)
{
    auto *box = new QCheckBox(text);
    layout->addWidget(box);
    return box;
}

QWidget *page(QTabWidget *tabs, const char *name, const QString &caption)
{
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    tabs->addTab(w, caption);
    return w;
}

} // namespace

TKvPDFExportDialog::TKvPDFExportDialog(TKvPDFExport &filter, QWidget *parent)
    : QDialog(parent), m_filter(filter)
{
    setObjectName(QStringLiteral("KvPDFExportDialog"));
    setWindowTitle(QStringLiteral("Export to PDF"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    PageControl = new QTabWidget(this);
    PageControl->setTabPosition(QTabWidget::West);
    PageControl->setUsesScrollButtons(false); // every tab in sight
    buildExportPage();
    buildInfoPage();
    buildSecurityPage();
    buildViewerPage();
    buildSignPage();
    buildRubricaPage();
    PageControl->setCurrentWidget(TSRubricaDigital);

    OpenCB = new QCheckBox(QStringLiteral("Abrir después de exportar"));
    OpenCB->setChecked(true);
    SignCB = new QCheckBox(QStringLiteral("Firmar documento"));
    OkB = new QPushButton(QStringLiteral("Aceptar"));
    OkB->setDefault(true);
    CancelB = new QPushButton(QStringLiteral("Cancelar"));
    connect(OkB, &QPushButton::clicked, this, &TKvPDFExportDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, [this] { done(TKvPDFExport::mrCancel); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(OpenCB);
    bottom->addWidget(SignCB);
    bottom->addStretch();
    bottom->addWidget(OkB);
    bottom->addWidget(CancelB);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(bottom);

    LoadConfigUserPFX();
}

TKvPDFExportDialog::~TKvPDFExportDialog() = default;

void TKvPDFExportDialog::buildExportPage()
{
    ExportPage = page(PageControl, "ExportPage", QStringLiteral("Exportar"));
    auto *range = new QGroupBox(QStringLiteral("Rango de Páginas"));
    auto *rl = new QVBoxLayout(range);
    AllRB = new QRadioButton(QStringLiteral("Todo"));
    AllRB->setChecked(true);
    CurPageRB = new QRadioButton(QStringLiteral("Página actual"));
    PageNumbersRB = new QRadioButton(QStringLiteral("Páginas:"));
    PageNumbersE = new QLineEdit;
    PageNumbersE->setObjectName(QStringLiteral("PageNumbersE"));
    PageNumbersE->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,\\-]*")), this));
    connect(PageNumbersE, &QLineEdit::textEdited, this,
            [this] { PageNumbersRB->setChecked(true); });
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(PageNumbersRB);
    numbers->addWidget(PageNumbersE);
    auto *note = new QLabel(QStringLiteral("Indique los números de página y/o un rango, separado "
                                           "por comas. Por ejemplo: 1,3,5-12"));
    note->setWordWrap(true);
    rl->addWidget(AllRB);
    rl->addWidget(CurPageRB);
    rl->addLayout(numbers);
    rl->addWidget(note);

    auto *options = new QGroupBox(QStringLiteral("Opciones de Exportar"));
    auto *ol = new QVBoxLayout(options);
    PDFACB = check(QStringLiteral("PDF/A"), ol);
    EmbeddedCB = check(QStringLiteral("Fuentes Embebidas"), ol);
    EmbeddedCB->setChecked(true);
    PrintOptCB = check(QStringLiteral("Impresión Optimizada"), ol);
    OutlineCB = check(QStringLiteral("Outline"), ol);
    OutlineCB->setChecked(true);
    BackgrCB = check(QStringLiteral("Segundo Plano"), ol);
    BackgrCB->setChecked(true);
    auto *quality = new QHBoxLayout;
    quality->addWidget(new QLabel(QStringLiteral("JPEG Quality")));
    QualityCB = new QComboBox;
    QualityCB->setEditable(true);
    QualityCB->addItems({QStringLiteral("100"), QStringLiteral("90"), QStringLiteral("80"),
                         QStringLiteral("70"), QStringLiteral("60"), QStringLiteral("50")});
    quality->addWidget(QualityCB);
    quality->addStretch();
    ol->addLayout(quality);
    TransparencyCB = check(QStringLiteral("Transparencia"), ol);

    auto *l = new QVBoxLayout(ExportPage);
    l->addWidget(range);
    l->addWidget(options);
    l->addStretch();
}

void TKvPDFExportDialog::buildInfoPage()
{
    InfoPage = page(PageControl, "InfoPage", QStringLiteral("Información"));
    auto *box = new QGroupBox(QStringLiteral("Información del Documento"));
    auto *form = new QFormLayout(box);
    for (auto [edit, label] : {std::pair {&TitleE, "Título"},
                               {&AuthorE, "Autor"},
                               {&SubjectE, "Asunto"},
                               {&KeywordsE, "Palabras clave"},
                               {&CreatorE, "Creador"},
                               {&ProducerE, "Productor"}}) {
        *edit = new QLineEdit;
        form->addRow(QString::fromUtf8(label), *edit);
    }
    auto *l = new QVBoxLayout(InfoPage);
    l->addWidget(box);
    l->addStretch();
}

void TKvPDFExportDialog::buildSecurityPage()
{
    SecurityPage = page(PageControl, "SecurityPage", QStringLiteral("Seguridad"));
    auto *auth = new QGroupBox(QStringLiteral("Autentificación"));
    auto *form = new QFormLayout(auth);
    OwnerPasswordE = new QLineEdit;
    OwnerPasswordE->setEchoMode(QLineEdit::Password);
    UserPasswordE = new QLineEdit;
    UserPasswordE->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Contraseña de Propietario"), OwnerPasswordE);
    form->addRow(QStringLiteral("Contraseña de Usuario"), UserPasswordE);
    auto *perms = new QGroupBox(QStringLiteral("Permisos"));
    auto *pl = new QVBoxLayout(perms);
    PrintCB = check(QStringLiteral("Imprimir el documento"), pl);
    ModifyCB = check(QStringLiteral("Modificar el documento"), pl);
    CopyCB = check(QStringLiteral("Copiar texto y gráficos"), pl);
    AnnotCB = check(QStringLiteral("Añadir o modificar anotaciones"), pl);
    for (QCheckBox *b : {PrintCB, ModifyCB, CopyCB, AnnotCB})
        b->setChecked(true);
    auto *l = new QVBoxLayout(SecurityPage);
    l->addWidget(auth);
    l->addWidget(perms);
    l->addStretch();
}

void TKvPDFExportDialog::buildViewerPage()
{
    ViewerPage = page(PageControl, "ViewerPage", QStringLiteral("Visor"));
    auto *box = new QGroupBox(QStringLiteral("Preferencias del visor"));
    auto *bl = new QVBoxLayout(box);
    HideToolbarCB = check(QStringLiteral("Ocultar barra de herramientas"), bl);
    HideMenubarCB = check(QStringLiteral("Ocultar barra de menú"), bl);
    HideWindowUICB = check(QStringLiteral("Ocultar ventana de usuario"), bl);
    FitWindowCB = check(QStringLiteral("Ajustar ventana"), bl);
    CenterWindowCB = check(QStringLiteral("Centrar ventana"), bl);
    PrintScalingCB = check(QStringLiteral("Imprimir escalado"), bl);
    auto *l = new QVBoxLayout(ViewerPage);
    l->addWidget(box);
    l->addStretch();
}

void TKvPDFExportDialog::buildSignPage()
{
    SignPage = page(PageControl, "SignPage", QStringLiteral("Firma Digital "));
    auto *info = new QGroupBox(QStringLiteral("Información para Firmar"));
    auto *form = new QFormLayout(info);
    ReasonE = new QLineEdit;
    LocationE = new QLineEdit;
    ContactInfoE = new QLineEdit;
    form->addRow(QStringLiteral("Razón"), ReasonE);
    form->addRow(QStringLiteral("Ubicación"), LocationE);
    form->addRow(QStringLiteral("Datos de contacto"), ContactInfoE);

    auto *certs = new QGroupBox(QStringLiteral("Información de Certificados Electrónicos"));
    auto *cl = new QVBoxLayout(certs);
    cl->addWidget(new QLabel(kCampoID));
    ConfigUserPFXCbox = new QComboBox;
    ConfigUserPFXCbox->setObjectName(QStringLiteral("ConfigUserPFXCbox"));
    cl->addWidget(ConfigUserPFXCbox);
    ExpiraLbl = new QLabel(QStringLiteral("-"));
    cl->addWidget(ExpiraLbl);
    MisArchivosB = new QPushButton(QStringLiteral("&Mis Archivos..."));
    cl->addWidget(MisArchivosB, 0, Qt::AlignLeft);
    connect(ConfigUserPFXCbox, &QComboBox::currentIndexChanged, this,
            &TKvPDFExportDialog::selectionChanged);
    connect(MisArchivosB, &QPushButton::clicked, this, [this] {
        if (m_filter.ManageDigitalIds && m_filter.ManageDigitalIds(this))
            LoadConfigUserPFX();
    });

    auto *l = new QVBoxLayout(SignPage);
    l->addWidget(info);
    l->addWidget(certs);
    l->addStretch();
}

void TKvPDFExportDialog::buildRubricaPage()
{
    TSRubricaDigital = page(PageControl, "TSRubricaDigital", QStringLiteral("Rubrica Digital"));
    auto *box = new QGroupBox(QStringLiteral("Rúbrica digital"));
    auto *bl = new QVBoxLayout(box);
    RubricaImage = new QLabel;
    RubricaImage->setFixedSize(245, 160);
    RubricaImage->setFrameShape(QFrame::Box);
    RubricaImage->setAlignment(Qt::AlignCenter);
    RubricaFileLbl = new QLabel(QStringLiteral("Seleccionar archivo..."));
    RubricaBrowseB = new QPushButton(QStringLiteral("..."));
    connect(RubricaBrowseB, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), QString(), QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp)"));
        if (!file.isEmpty())
            setRubricaFile(file);
    });
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(RubricaFileLbl, 1);
    fileRow->addWidget(RubricaBrowseB);
    bl->addWidget(RubricaImage);
    bl->addLayout(fileRow);

    auto *pos = new QGroupBox(QStringLiteral("Posicionamiento de la rúbrica"));
    auto *grid = new QGridLayout(pos);
    PosicaoRubricaRG = new QButtonGroup(this);
    const char *names[]
        = {"Superior izquierdo", "Inferior izquierdo", "Superior derecho", "Inferior derecho"};
    for (int i = 0; i < 4; ++i) {
        auto *rb = new QRadioButton(QString::fromUtf8(names[i]));
        PosicaoRubricaRG->addButton(rb, i);
        grid->addWidget(rb, i % 2, i / 2); // two columns: 0 and 1 left, 2 and 3 right
    }
    PosicaoRubricaRG->button(0)->setChecked(true);

    auto *l = new QVBoxLayout(TSRubricaDigital);
    l->addWidget(box);
    l->addWidget(pos);
    l->addStretch();
}

void TKvPDFExportDialog::setRubricaFile(const QString &path)
{
    RubricaFileLbl->setText(path);
    RubricaImage->setPixmap(
        QPixmap(path).scaled(RubricaImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QString TKvPDFExportDialog::RubricaPath() const
{
    const QString path = RubricaFileLbl->text();
    return QFileInfo(path).isFile() ? path : QString();
}

int TKvPDFExportDialog::IndexPosicaoRubrica() const
{
    return PosicaoRubricaRG->checkedId();
}

void TKvPDFExportDialog::LoadConfigUserPFX()
{
    const QString selected = ConfigUserPFXCbox->currentData().toString();
    ConfigUserPFXCbox->blockSignals(true);
    ConfigUserPFXCbox->clear();
    m_ids.clear();
    if (m_filter.ListDigitalIds)
        m_ids = m_filter.ListDigitalIds();
    for (const auto &id : m_ids)
        ConfigUserPFXCbox->addItem(id->fCNOMEPFXUS, id->fUIDPFXUS);
    int index = ConfigUserPFXCbox->findData(selected);
    if (index < 0)
        index = ConfigUserPFXCbox->count() - 1;
    ConfigUserPFXCbox->setCurrentIndex(index);
    ConfigUserPFXCbox->blockSignals(false);
    selectionChanged();
}

const bipdfsigner::TBIPFXUS *TKvPDFExportDialog::SelectedConfigPFX() const
{
    const int i = ConfigUserPFXCbox->currentIndex();
    return i >= 0 && i < int(m_ids.size()) ? m_ids[size_t(i)].get() : nullptr;
}

void TKvPDFExportDialog::selectionChanged()
{
    if (const auto *id = SelectedConfigPFX()) {
        ExpiraLbl->setText(QStringLiteral("Caduca en ")
                           + id->fDEXPIPFXUS.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
        SignCB->setText(QStringLiteral("Firmar como: ") + id->fCNOMEPFXUS);
    } else {
        ExpiraLbl->clear();
        SignCB->setText(QStringLiteral("Firmar documento"));
    }
}

void TKvPDFExportDialog::accept()
{
    if (SignCB->isChecked() && !SelectedConfigPFX()) {
        PageControl->setCurrentWidget(SignPage);
        framework::ValidaCampo_NotNull(QString(), kCampoID,
                                       [this] { ConfigUserPFXCbox->setFocus(); });
        return;
    }
    done(TKvPDFExport::mrOk);
}

void TKvPDFExportDialog::InitControlsFromFilter()
{
    const TKvPDFExport &f = m_filter;
    OpenCB->setChecked(f.OpenAfterExport);
    OpenCB->setVisible(!f.Slave);
    PDFACB->setChecked(f.PDFA);
    EmbeddedCB->setChecked(f.EmbeddedFonts);
    PrintOptCB->setChecked(f.PrintOptimized);
    OutlineCB->setChecked(f.Outline);
    OutlineCB->setEnabled(f.Outline);
    BackgrCB->setChecked(f.Background);
    QualityCB->setCurrentText(QString::number(f.Quality));
    PageNumbersE->setText(f.PageNumbers);
    if (f.PageRange == TKvPDFExport::prCurrent)
        CurPageRB->setChecked(true);
    else if (f.PageRange == TKvPDFExport::prPages || !f.PageNumbers.isEmpty())
        PageNumbersRB->setChecked(true);
    else
        AllRB->setChecked(true);
    OwnerPasswordE->setText(f.OwnerPassword);
    UserPasswordE->setText(f.UserPassword);
    PrintCB->setChecked(f.AllowPrint);
    ModifyCB->setChecked(f.AllowModify);
    CopyCB->setChecked(f.AllowCopy);
    AnnotCB->setChecked(f.AllowAnnotate);
    TitleE->setText(f.Title);
    AuthorE->setText(f.Author);
    SubjectE->setText(f.Subject);
    KeywordsE->setText(f.Keywords);
    CreatorE->setText(f.Creator);
    ProducerE->setText(f.Producer);
    HideToolbarCB->setChecked(f.HideToolbar);
    HideMenubarCB->setChecked(f.HideMenubar);
    HideWindowUICB->setChecked(f.HideWindowUI);
    FitWindowCB->setChecked(f.FitWindow);
    CenterWindowCB->setChecked(f.CenterWindow);
    PrintScalingCB->setChecked(f.PrintScaling);
    TransparencyCB->setChecked(f.Transparency);
    SignCB->setChecked(f.SignDoc);
    ReasonE->setText(f.Reason);
    LocationE->setText(f.Location);
    ContactInfoE->setText(f.ContactInfo);
    const int id = ConfigUserPFXCbox->findData(f.ConfigUserPDFX_UID);
    if (id >= 0)
        ConfigUserPFXCbox->setCurrentIndex(id);
    if (!f.RubricaPath.isEmpty())
        setRubricaFile(f.RubricaPath);
    if (auto *b = PosicaoRubricaRG->button(f.IndexPosicaoRubrica))
        b->setChecked(true);
    PageControl->setCurrentWidget(f.SignDoc ? SignPage : ExportPage);
}

void TKvPDFExportDialog::InitFilterFromDialog()
{
    bool ok = false;
    const int quality = QualityCB->currentText().trimmed().toInt(&ok);
    if (!ok)
        throw framework::EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(QualityCB->currentText()));
    TKvPDFExport &f = m_filter;
    f.OwnerPassword = OwnerPasswordE->text();
    f.UserPassword = UserPasswordE->text();
    f.AllowPrint = PrintCB->isChecked();
    f.AllowCopy = CopyCB->isChecked();
    f.AllowModify = ModifyCB->isChecked();
    f.AllowAnnotate = AnnotCB->isChecked();
    if (CurPageRB->isChecked()) {
        f.PageRange = TKvPDFExport::prCurrent;
        f.PageNumbers.clear();
    } else if (PageNumbersRB->isChecked() && !PageNumbersE->text().isEmpty()) {
        f.PageRange = TKvPDFExport::prPages;
        f.PageNumbers = PageNumbersE->text();
    } else {
        f.PageRange = TKvPDFExport::prAll;
        f.PageNumbers.clear();
    }
    f.OpenAfterExport = OpenCB->isChecked();
    f.PDFA = PDFACB->isChecked();
    f.EmbeddedFonts = EmbeddedCB->isChecked();
    f.PrintOptimized = PrintOptCB->isChecked();
    f.Outline = OutlineCB->isChecked();
    f.Background = BackgrCB->isChecked();
    f.Transparency = TransparencyCB->isChecked();
    f.Quality = quality;
    f.Title = TitleE->text();
    f.Author = AuthorE->text();
    f.Subject = SubjectE->text();
    f.Keywords = KeywordsE->text();
    f.Creator = CreatorE->text();
    f.Producer = ProducerE->text();
    f.HideToolbar = HideToolbarCB->isChecked();
    f.HideMenubar = HideMenubarCB->isChecked();
    f.HideWindowUI = HideWindowUICB->isChecked();
    f.FitWindow = FitWindowCB->isChecked();
    f.CenterWindow = CenterWindowCB->isChecked();
    f.PrintScaling = PrintScalingCB->isChecked();
    f.SignDoc = SignCB->isChecked();
    f.Reason = ReasonE->text();
    f.Location = LocationE->text();
    f.ContactInfo = ContactInfoE->text();
    const auto *id = SelectedConfigPFX();
    f.ConfigUserPDFX_UID = id ? id->fUIDPFXUS : QString();
    f.RubricaPath = RubricaPath();
    f.IndexPosicaoRubrica = IndexPosicaoRubrica();
}

} // namespace ostrivo
