#pragma once

// The options of a PDF export: page range and options, document information, security, viewer
// preferences, digital signature and signature image, in tabs on the left.

#include <memory>
#include <vector>

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace bipdfsigner {
struct TBIPFXUS;
}

namespace ostrivo {

class TKvPDFExport;

class TKvPDFExportDialog : public QDialog
{
    Q_OBJECT
public:
    TKvPDFExportDialog(TKvPDFExport &filter, QWidget *parent = nullptr);
    ~TKvPDFExportDialog() override;

    void InitControlsFromFilter();
    // Throws framework::EConvertError when the JPEG quality is no integer.
    void InitFilterFromDialog();
    // The signed-in user's IDs again, keeping the selection (else the last one).
    void LoadConfigUserPFX();

    // The image file when it still exists, else empty.
    QString RubricaPath() const;
    int IndexPosicaoRubrica() const;
    // The selected digital ID, or null.
    const bipdfsigner::TBIPFXUS *SelectedConfigPFX() const;

    void accept() override;

    // Controls, for the filter and for tests.
    QTabWidget *PageControl = nullptr;
    QWidget *ExportPage = nullptr, *InfoPage = nullptr, *SecurityPage = nullptr,
            *ViewerPage = nullptr, *SignPage = nullptr, *TSRubricaDigital = nullptr;
    QRadioButton *AllRB = nullptr, *CurPageRB = nullptr, *PageNumbersRB = nullptr;
    QLineEdit *PageNumbersE = nullptr;
    QCheckBox *PDFACB = nullptr, *EmbeddedCB = nullptr, *PrintOptCB = nullptr, *OutlineCB = nullptr,
              *BackgrCB = nullptr, *TransparencyCB = nullptr;
    QComboBox *QualityCB = nullptr;
    QLineEdit *TitleE = nullptr, *AuthorE = nullptr, *SubjectE = nullptr, *KeywordsE = nullptr,
              *CreatorE = nullptr, *ProducerE = nullptr;
    QLineEdit *OwnerPasswordE = nullptr, *UserPasswordE = nullptr;
    QCheckBox *PrintCB = nullptr, *ModifyCB = nullptr, *CopyCB = nullptr, *AnnotCB = nullptr;
    QCheckBox *HideToolbarCB = nullptr, *HideMenubarCB = nullptr, *HideWindowUICB = nullptr,
              *FitWindowCB = nullptr, *CenterWindowCB = nullptr, *PrintScalingCB = nullptr;
    QLineEdit *ReasonE = nullptr, *LocationE = nullptr, *ContactInfoE = nullptr;
    QComboBox *ConfigUserPFXCbox = nullptr;
    QLabel *ExpiraLbl = nullptr;
    QPushButton *MisArchivosB = nullptr;
    QLabel *RubricaImage = nullptr, *RubricaFileLbl = nullptr;
    QPushButton *RubricaBrowseB = nullptr;
    QButtonGroup *PosicaoRubricaRG = nullptr;
    QPushButton *OkB = nullptr, *CancelB = nullptr;
    QCheckBox *OpenCB = nullptr, *SignCB = nullptr;

private:
    void buildExportPage();
    void buildInfoPage();
    void buildSecurityPage();
    void buildViewerPage();
    void buildSignPage();
    void buildRubricaPage();
    void selectionChanged();
    void setRubricaFile(const QString &path);

    TKvPDFExport &m_filter;
    std::vector<std::unique_ptr<bipdfsigner::TBIPFXUS>> m_ids; // owned by the list's items
};

} // namespace ostrivo
