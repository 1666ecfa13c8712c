#include "core/Ostrivo/gui/viewer/UKvWaitWFetch.h"

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace ostrivo {

namespace {

// The one window shown, the form active when it was shown, the windows disabled for it.
QPointer<TFormWaitWFetch> g_wait;
QPointer<QWidget> g_activeForm;
std::vector<QPointer<QWidget>> g_disabled;
bool g_hiding = false;

} // namespace

TFormWaitWFetch::TFormWaitWFetch(QWidget *AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormWaitWFetch"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    PanelCaption = new QLabel(QStringLiteral("Preparing List"), this);
    PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
    QFont bold = PanelCaption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    PanelCaption->setFont(bold);
    PanelCaption->setAlignment(Qt::AlignCenter);
    lblSubCaption = new QLabel(QStringLiteral("Please Wait, processing data..."), this);
    lblSubCaption->setObjectName(QStringLiteral("lblSubCaption"));
    lblSubCaption->setAlignment(Qt::AlignCenter);
    auto *grid = new QGridLayout;
    lbWaitQtde = new QLabel(QStringLiteral("0"), this);
    lbWaitQtde->setObjectName(QStringLiteral("lbWaitQtde"));
    labelEnlapsedCounter = new QLabel(QStringLiteral("00:00:00"), this);
    labelEnlapsedCounter->setObjectName(QStringLiteral("labelEnlapsedCounter"));
    grid->addWidget(new QLabel(QStringLiteral("Records processed:"), this), 0, 0);
    grid->addWidget(lbWaitQtde, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Elapsed time:"), this), 1, 0);
    grid->addWidget(labelEnlapsedCounter, 1, 1);
    auto *buttons = new QHBoxLayout;
    btnParar = new QPushButton(QStringLiteral("Stop"), this);
    btnParar->setObjectName(QStringLiteral("btnParar"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Centred when Stop is hidden.
    buttons->addStretch();
    buttons->addWidget(btnParar);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    layout->addWidget(PanelCaption);
    layout->addWidget(lblSubCaption);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedWidth(320);
    Timer10fps = new QTimer(this);
    Timer10fps->setInterval(100);
    TimerEnlapsed = new QTimer(this);
    TimerEnlapsed->setInterval(1000);
    connect(Timer10fps, &QTimer::timeout, this, [] { QApplication::processEvents(); });
    connect(TimerEnlapsed, &QTimer::timeout, this,
            [this] { labelEnlapsedCounter->setText(ElapsedText()); });
    connect(btnParar, &QPushButton::clicked, this, [this] {
        if (FOnCancelWait)
            FOnCancelWait(false);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (FOnCancelWait)
            FOnCancelWait(true);
    });
}

QString TFormWaitWFetch::ElapsedText() const
{
    const qint64 secs = FTimeStart.isValid() ? FTimeStart.secsTo(QDateTime::currentDateTime()) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

void TFormWaitWFetch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FTimeStart = QDateTime::currentDateTime();
    Timer10fps->start();
    TimerEnlapsed->start();
    if (QWidget *form = g_activeForm) {
        const QPoint origin = form->mapToGlobal(QPoint(0, 0));
        move(origin.x() + (form->width() - width()) / 2,
             origin.y() + (form->height() - height()) / 2);
    }
}

bool TFormWaitWFetch::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !g_hiding
        && QApplication::activeWindow() != nullptr && QApplication::activeWindow() != this)
        QTimer::singleShot(0, [] { UKvWaitWFetch::HideWait(); });
    return QWidget::event(event);
}

bool TFormWaitWFetch::DeveAtualizarInfoWaitWindow(int64_t AQtde, int ACoef)
{
    return AQtde <= 0 || ACoef <= 0 || AQtde % ACoef == 0;
}

void TFormWaitWFetch::DoSetWaitQtde(int64_t AQtde)
{
    try {
        if (!FVerificaSeAtualizaInfoQtd || DeveAtualizarInfoWaitWindow(AQtde, FValorCoefInfoQtd)) {
            lbWaitQtde->setText(platform::rtl::FormatFloat(
                u",0.", double(AQtde), platform::rtl::FormatSettings::defaults()));
            QApplication::processEvents();
        }
    } catch (...) {
        // A counter that cannot be shown must not stop the fetch.
    }
}

QString TFormWaitWFetch::GetWaitCaption() const
{
    return PanelCaption->text();
}

void TFormWaitWFetch::SetWaitCaption(const QString &ACaption)
{
    PanelCaption->setText(ACaption);
}

int64_t TFormWaitWFetch::GetWaitQtde() const
{
    QString digits;
    for (QChar c : lbWaitQtde->text())
        if (c.isDigit() || c == QLatin1Char('-'))
            digits += c;
    return digits.toLongLong();
}

namespace UKvWaitWFetch {

TFormWaitWFetch *Current()
{
    return g_wait.data();
}

void ShowWait(const QString &ACaption, bool AAllowPause)
{
    HideWait();
    g_activeForm = QApplication::activeWindow();
    g_disabled.clear();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            g_disabled.emplace_back(w);
        }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto *form = new TFormWaitWFetch(g_activeForm);
    form->lbWaitQtde->setText(QStringLiteral("0"));
    form->btnParar->setVisible(AAllowPause);
    form->SetWaitCaption(ACaption);
    g_wait = form;
    form->show();
    QApplication::processEvents();
}

TOnSetWaitQtde ShowWaitCB(const QString &ACaption, TOnCancelWait AOnCancelWait, bool AAllowPause)
{
    ShowWait(ACaption, AAllowPause);
    TFormWaitWFetch *form = g_wait;
    if (!form)
        return {};
    form->FOnCancelWait = std::move(AOnCancelWait);
    form->FValorCoefInfoQtd = 0;
    form->FVerificaSeAtualizaInfoQtd = false;
    QPointer<TFormWaitWFetch> guard(form);
    return [guard](int64_t q) {
        if (guard)
            guard->DoSetWaitQtde(q);
    };
}

void HideWait()
{
    if (!g_wait || g_hiding)
        return;
    g_hiding = true;
    try {
        for (const QPointer<QWidget> &w : g_disabled)
            if (w)
                w->setEnabled(true);
        g_disabled.clear();
        QApplication::processEvents();
        TFormWaitWFetch *form = g_wait;
        g_wait = nullptr;
        delete form;
        QApplication::restoreOverrideCursor();
    } catch (...) {
    }
    g_hiding = false;
}

} // namespace UKvWaitWFetch

} // namespace ostrivo
