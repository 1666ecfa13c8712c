#include "core/Ostrivo/gui/viewer/UFBIViewerExportDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrivo {

namespace {

// The save dialog's folder between calls (the dialog's own folder after each choice).
QString &ultimaPasta()
{
    static QString pasta;
    return pasta;
}

// "Excel(*.xls)|*.xls" as a Qt name filter: "Excel(*.xls)".
QString filtroQt(TTipoExport ATipo)
{
    return FiltroExport(ATipo).section(QLatin1Char('|'), 0, 0);
}

} // namespace

TFBIViewerExportDlg::TFBIViewerExportDlg(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FBIViewerExportDlg"));
    setWindowTitle(QStringLiteral("Choose File Format"));
    auto *main = new QVBoxLayout(this);

    gbFormato = new QGroupBox(QStringLiteral("Formats"), this);
    gbFormato->setObjectName(QStringLiteral("gbFormato"));
    auto *formatos = new QGridLayout(gbFormato);
    grupoFormato = new QButtonGroup(this);
    const QString nomes[] = {QStringLiteral("Excel"), QStringLiteral("Html"),
                             QStringLiteral("Text"),  QStringLiteral("PDF"),
                             QStringLiteral("XLSX"),  QStringLiteral("CSV")};
    for (int i = 0; i < 6; ++i) {
        auto *r = new QRadioButton(nomes[i], gbFormato);
        r->setObjectName(QStringLiteral("rbFormato%1").arg(i));
        grupoFormato->addButton(r, i);
        formatos->addWidget(r, 0, i); // six columns
    }
    grupoFormato->button(teEXCEL)->setChecked(true);
    main->addWidget(gbFormato);

    auto check = [this, main](const char *name, const QString &text, const QString &hint) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(QString::fromLatin1(name));
        c->setToolTip(hint);
        main->addWidget(c);
        return c;
    };
    ckExpandir = check("ckExpandir", QStringLiteral("Expand groupings"),
                       QStringLiteral("Unchecked: will export in the same way as displayed in "
                                      "the window.\r\nChecked: Expands all groupings, exporting "
                                      "everything."));
    ckFormatoNativo = check("ckFormatoNativo",
                            QStringLiteral("Use native format (without formatting)"), QString());
    ckFormatoNativo->setChecked(true);
    ckAutoOpen = check("ckAutoOpen", QStringLiteral("Open file after export"),
                       QStringLiteral("View File"));
    ckNumeroSemFormato = check("ckNumeroSemFormato",
                               QStringLiteral("Use numbers without formatting"), QString());

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    botoes->addWidget(btnOK);
    botoes->addWidget(btnCancel);
    main->addLayout(botoes);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // The same dialog on every desktop (and one a test can drive).
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);

    connect(grupoFormato, &QButtonGroup::idClicked, this, [this] { gbFormatoClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    adjustSize();
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TFBIViewerExportDlg::~TFBIViewerExportDlg() = default;

TTipoExport TFBIViewerExportDlg::Formato() const
{
    return TTipoExport(std::max(0, grupoFormato->checkedId()));
}

void TFBIViewerExportDlg::SetFormato(TTipoExport AFormato)
{
    grupoFormato->button(AFormato)->setChecked(true);
    gbFormatoClick();
}

void TFBIViewerExportDlg::gbFormatoClick()
{
    const bool excel = Formato() == teEXCEL;
    ckFormatoNativo->setEnabled(excel);
    if (!excel)
        ckFormatoNativo->setChecked(false);
}

bool TFBIViewerExportDlg::Execute(TTipoExport &AFormato, bool &AExpandir, bool &AFormatoNativo,
                                  bool &AAutoOpen, QString &AFileName, bool &ANumeroSemFormato,
                                  QWidget *AOwner)
{
    TFBIViewerExportDlg dlg(AOwner);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    AFormato = dlg.Formato();
    AExpandir = dlg.ckExpandir->isChecked();
    AFormatoNativo = dlg.ckFormatoNativo->isChecked();
    AAutoOpen = dlg.ckAutoOpen->isChecked();
    ANumeroSemFormato = dlg.ckNumeroSemFormato->isChecked();

    QString pasta = ultimaPasta();
    if (!pasta.isEmpty() && !pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    const QString extensao = ExtensaoExport(AFormato);
    if (!pasta.isEmpty())
        dlg.SaveDialog1->setDirectory(pasta);
    dlg.SaveDialog1->setNameFilter(filtroQt(AFormato));
    dlg.SaveDialog1->setDefaultSuffix(extensao.mid(1));
    dlg.SaveDialog1->selectFile(pasta + AFileName + extensao);
    if (dlg.SaveDialog1->exec() != QDialog::Accepted || dlg.SaveDialog1->selectedFiles().isEmpty())
        return false;
    AFileName = dlg.SaveDialog1->selectedFiles().constFirst();
    ultimaPasta() = dlg.SaveDialog1->directory().absolutePath();
    return true;
}

bool TFBIViewerExportDlg::Execute(TBIExportChoice &AChoice, QWidget *AOwner)
{
    return Execute(AChoice.Formato, AChoice.Expandir, AChoice.FormatoNativo, AChoice.AutoOpen,
                   AChoice.FileName, AChoice.NumeroSemFormato, AOwner);
}

} // namespace ostrivo
