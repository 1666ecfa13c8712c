#pragma once

// The viewer's export dialog: the format, the four choices and then the save dialog for the
// file. "Use native format (without formatting)" applies to Excel only: another format disables
// and clears it.

#include "core/Ostrivo/gui/viewer/UBIViewerExport.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace ostrivo {

class TFBIViewerExportDlg : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFBIViewerExportDlg")
public:
    explicit TFBIViewerExportDlg(QWidget *AOwner = nullptr);
    ~TFBIViewerExportDlg() override;

    // Shows the dialog modally, then on OK the save dialog in its last folder proposing
    // AFileName with the format's extension; answers True when a file was chosen (AFileName
    // is then that file).
    static bool Execute(TTipoExport &AFormato, bool &AExpandir, bool &AFormatoNativo,
                        bool &AAutoOpen, QString &AFileName, bool &ANumeroSemFormato,
                        QWidget *AOwner = nullptr);
    static bool Execute(TBIExportChoice &AChoice, QWidget *AOwner = nullptr);

    TTipoExport Formato() const;
    void SetFormato(TTipoExport AFormato);

    QGroupBox *gbFormato;
    QButtonGroup *grupoFormato;
    QCheckBox *ckExpandir, *ckFormatoNativo, *ckAutoOpen, *ckNumeroSemFormato;
    QPushButton *btnOK, *btnCancel;
    QFileDialog *SaveDialog1;

private:
    void gbFormatoClick();
};

} // namespace ostrivo
