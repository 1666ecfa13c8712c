#pragma once

// The borderless wait window of a fetch: a caption, the records processed, the elapsed time and
// the buttons Stop and Cancel. At most one is shown; while it shows, the application's other
// windows are disabled so that only its buttons take input, and its timers keep the interface
// alive during the fetch on the main thread.

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace ostrivo {

// ACancel: Cancel (true) or Stop (false) was pressed.
using TOnCancelWait = std::function<void(bool ACancel)>;
using TOnSetWaitQtde = std::function<void(int64_t AQtde)>;

class TFormWaitWFetch : public QWidget
{
    Q_OBJECT
public:
    explicit TFormWaitWFetch(QWidget *AOwner);

    void DoSetWaitQtde(int64_t AQtde);
    static bool DeveAtualizarInfoWaitWindow(int64_t AQtde, int ACoef);
    QString GetWaitCaption() const;
    void SetWaitCaption(const QString &ACaption);
    int64_t GetWaitQtde() const;
    QString ElapsedText() const;

    QLabel *PanelCaption;
    QLabel *lblSubCaption;
    QLabel *lbWaitQtde;
    QLabel *labelEnlapsedCounter;
    QPushButton *btnParar;
    QPushButton *btnCancel;
    QTimer *Timer10fps;
    QTimer *TimerEnlapsed;

    int FValorCoefInfoQtd = 0;
    bool FVerificaSeAtualizaInfoQtd = false;
    QDateTime FTimeStart;
    TOnCancelWait FOnCancelWait;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
};

namespace UKvWaitWFetch {

void ShowWait(const QString &ACaption, bool AAllowPause);
// ShowWait, then the callback installed; answers the window's counter setter.
TOnSetWaitQtde ShowWaitCB(const QString &ACaption, TOnCancelWait AOnCancelWait, bool AAllowPause);
void HideWait();
// The window shown, or null.
TFormWaitWFetch *Current();

} // namespace UKvWaitWFetch

} // namespace ostrivo
