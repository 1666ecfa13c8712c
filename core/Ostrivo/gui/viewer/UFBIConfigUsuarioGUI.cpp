#include "core/Ostrivo/gui/viewer/UFBIConfigUsuarioGUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ostrivo {

TFBIConfigUsuarioGUI::TFBIConfigUsuarioGUI(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FBIConfigUsuarioGUI"));
    setWindowTitle(QStringLiteral("Save As"));
    auto *grid = new QGridLayout(this);
    auto *label = new QLabel(QStringLiteral("Name"), this);
    edNome = new QLineEdit(this);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setMaxLength(100);
    edNome->setMinimumWidth(280);
    label->setBuddy(edNome);
    ckPublico = new QCheckBox(QStringLiteral("Public"), this);
    ckPublico->setObjectName(QStringLiteral("ckPublico"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edNome, 0, 1);
    grid->addWidget(ckPublico, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setFixedSize(sizeHint());
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFBIConfigUsuarioGUI::Execute(bool AInserindo, QString &ANome, bool &APublico)
{
    TFBIConfigUsuarioGUI dialog(QApplication::activeWindow());
    dialog.edNome->setText(ANome);
    dialog.ckPublico->setChecked(APublico);
    dialog.ckPublico->setEnabled(AInserindo);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ANome = dialog.edNome->text();
    APublico = dialog.ckPublico->isChecked();
    return true;
}

} // namespace ostrivo
