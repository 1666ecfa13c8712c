#pragma once

// Drop-down content of the date-interval filter: start and end dates with OK, Cancel and Clear.
// The interval text ("<1:" start "/>" "<2:" end "/>") is the filter's value.

#include <QWidget>

#include "platform/rtl/Variant.h"

#include <functional>

class QGroupBox;
class QMenu;
class QToolButton;
class QLabel;
class QPushButton;

namespace ostrivo::gui {

using platform::rtl::Variant;
class TBIDateEdit;

class TBIFiltroDateIntervalContainer : public QWidget
{
    Q_OBJECT
public:
    // Dates are read and written in the installation's settings, as the filter kind reads them.
    explicit TBIFiltroDateIntervalContainer(QWidget *parent = nullptr);

    // Date of one end (1 start, 2 end) of an interval text, or null.
    static Variant ParseData(const QString &values, int which);
    // The words shown for a value: "De a hasta b", "A partir de a", "Anterior a b" or empty.
    QString GetDisplayText(const Variant &value) const;
    QString EncodeValues() const;
    void LoadValues(const QString &text);

    QGroupBox *gbPopupWindow;
    QLabel *cxLabel1;
    TBIDateEdit *edDataInicial;
    QLabel *cxLabel2;
    TBIDateEdit *edDataFinal;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnClear;
    QToolButton *btnWizard; // opens popupMenuWizard
    QMenu *popupMenuWizard;

    // The ready-made periods: both editors set to the week (Sunday to Saturday), month or
    // year that holds the date; nothing is posted until OK.
    void SetaSemana(double date);
    void SetaMes(double date);
    void SetaAno(double date);
    // Today's date for the ready-made periods; the system clock unless replaced.
    std::function<double()> Hoje;

signals:
    void Accepted(const QString &text); // OK: the interval text to store
    void Cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SyncDates(bool startChanged);
    void btnOKClick();
    void btnClearClick();
    void setaPeriodo(double inicio, double fim);

    QString FKW_De = QStringLiteral("De ");
    QString FKW_Ate = QStringLiteral(" hasta ");
    QString FKW_Apartir = QStringLiteral("A partir de ");
    QString FKW_Antes = QStringLiteral("Anterior a ");
    bool m_updating = false;
};

} // namespace ostrivo::gui
