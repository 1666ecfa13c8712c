#pragma once

// The print-documents dialog and its entry point, ShowDialogPrintDoc, through which a form prints
// its documents and print models; ChangeUserQuerys, which prepares a form's components for the
// ERP session; and the two plain components base forms carry (TTessamoTag, TCompCollector).

#include "framework/Forms/UFormBase.h"
#include "framework/Rotinas/UPublicoModelosImpressaoFilter.h"
#include "platform/rtl/Variant.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;

namespace framework {

// The ERP menu action of the form that holds it.
class TTessamoTag : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAction *ActionMenu READ ActionMenu WRITE SetActionMenu)
public:
    explicit TTessamoTag(QObject *owner = nullptr) : QObject(owner) { }
    QAction *ActionMenu() const { return FActionMenu; }
    void SetActionMenu(QAction *a) { FActionMenu = a; }

private:
    QPointer<QAction> FActionMenu;
};

// An empty component; several forms carry one named "CompCollector".
class TCompCollector : public QObject
{
    Q_OBJECT
public:
    explicit TCompCollector(QObject *owner = nullptr) : QObject(owner) { }
};

// A query on the ERP connection held by a form: its SQL text. The ERP session is not part of this
// system, so such a query can never be prepared for it.
class TKvQueryComponent : public QObject
{
    Q_OBJECT
public:
    explicit TKvQueryComponent(QObject *owner = nullptr) : QObject(owner) { }
    QString SQL;
};

// Prepares AComponent's owned components for the ERP session: recolours them as unfocused,
// right-aligns labels without the ctag_NAO_MUDA_ALINHA bit, gives the form a TTessamoTag only
// when a menu action is found for it; a query component makes it throw "Error Message" (after
// its "TESSAMO." schema is replaced by ASchema).
void ChangeUserQuerys(QWidget *AComponent, const QString &ASchema);

enum TTipoImpressaoDoc { tipDefault, tipMatricial, tipGrafico };

class TFormDialogPrintDoc : public QDialog
{
    Q_OBJECT
public:
    explicit TFormDialogPrintDoc(QWidget *AOwner);

    QListWidget *lista = nullptr;
    QCheckBox *cbVisualizar = nullptr;
    QCheckBox *cbTodos = nullptr;
    QCheckBox *cbExportar = nullptr;
    QLabel *LAcao = nullptr;
    QLabel *LPonto = nullptr;
    QComboBox *dblPontoExpedicao = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancela = nullptr;
    QPushButton *BtnReImprimir = nullptr;
    QStatusBar *StatusBar = nullptr;
    TKvQueryComponent *ODSPontos = nullptr;
};

// Prints a form's documents. The print models are chosen and run by the ERP program, which this
// system does not carry: called for a form it throws "Error Message" and prints nothing; the
// dialog never outlives the call.
QString ShowDialogPrintDoc(QWidget *Sender, int NumDocs, const QStringList &Titulos,
                           const std::vector<platform::rtl::Variant> &AValoresChave,
                           QString AModuloClasse = QString(),
                           TTipoImpressaoDoc ATipoImpressao = tipDefault,
                           double ATipoDocumento = 0, int CodigoBanco = 0,
                           const QString &FileName = QString(),
                           TModelosImpressaoFilter *AModelosImpressaoFilter = nullptr);

// Runs between the dialog's creation and the failure (tests look at the dialog there).
void SetPrintDocInspector(std::function<void(TFormDialogPrintDoc &)> inspector);

} // namespace framework
