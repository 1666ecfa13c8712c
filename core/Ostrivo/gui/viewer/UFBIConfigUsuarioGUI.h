#pragma once

// "Save As": the name and the public flag of a named user layout, asked when the grid viewer
// saves a new one or renames one ("Public" can change only when inserting).

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ostrivo {

class TFBIConfigUsuarioGUI : public QDialog
{
    Q_OBJECT
public:
    explicit TFBIConfigUsuarioGUI(QWidget *AOwner);

    // True when closed with OK: ANome takes the text as typed (may be empty), APublico the box.
    static bool Execute(bool AInserindo, QString &ANome, bool &APublico);

    QLineEdit *edNome;
    QCheckBox *ckPublico;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

} // namespace ostrivo
