#include "core/Ostrivo/gui/filters/UBIFiltroDateIntervalContainer.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <cmath>

#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "platform/rtl/DateTimeUtils.h"

namespace ostrivo::gui {

namespace rtl = platform::rtl;

TBIFiltroDateIntervalContainer::TBIFiltroDateIntervalContainer(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gbPopupWindow = new QGroupBox(this);
    gbPopupWindow->setFlat(true);
    outer->addWidget(gbPopupWindow);

    cxLabel1 = new QLabel(QStringLiteral("Start Date"), gbPopupWindow);
    edDataInicial = new TBIDateEdit(false, gbPopupWindow);
    cxLabel2 = new QLabel(QStringLiteral("End Date"), gbPopupWindow);
    edDataFinal = new TBIDateEdit(false, gbPopupWindow);
    btnOK = new QPushButton(QStringLiteral("OK"), gbPopupWindow);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), gbPopupWindow);
    btnClear = new QPushButton(QStringLiteral("Clear"), gbPopupWindow);
    // Enter in a date editor is handled below; no button may take it as the default.
    for (QPushButton *b : {btnOK, btnCancel, btnClear})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout(gbPopupWindow);
    grid->addWidget(cxLabel1, 0, 0);
    grid->addWidget(edDataInicial, 0, 1);
    grid->addWidget(cxLabel2, 1, 0);
    grid->addWidget(edDataFinal, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClear);
    buttons->addStretch();
    btnWizard = new QToolButton(gbPopupWindow);
    btnWizard->setObjectName(QStringLiteral("btnWizard"));
    btnWizard->setText(QStringLiteral("..."));
    btnWizard->setPopupMode(QToolButton::InstantPopup);
    popupMenuWizard = new QMenu(btnWizard);
    btnWizard->setMenu(popupMenuWizard);
    buttons->addWidget(btnWizard);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(edDataInicial, &TBIDateEdit::ValueEdited, this, [this] { SyncDates(true); });
    connect(edDataFinal, &TBIDateEdit::ValueEdited, this, [this] { SyncDates(false); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    Hoje = [] {
        const QDate d = QDate::currentDate();
        return rtl::EncodeDate(d.year(), d.month(), d.day());
    };
    // Rows: this, last, next; columns: week, month, year.
    const struct
    {
        const char *name, *caption;
        int step; // -1 last, 0 this, 1 next
    } rows[] = {{"popW_Neste", "en este(a)", 0},
                {"popW_Ultimo", "Último(a)", -1},
                {"popW_Proximo", "Próximo(a)", 1}};
    for (const auto &row : rows) {
        QMenu *sub = popupMenuWizard->addMenu(QString::fromUtf8(row.caption));
        sub->menuAction()->setObjectName(QString::fromUtf8(row.name));
        const int step = row.step;
        auto add = [&](const char *suffix, const char *caption, auto apply) {
            QAction *a = sub->addAction(QString::fromUtf8(caption));
            a->setObjectName(QString::fromUtf8(row.name) + QString::fromUtf8(suffix));
            connect(a, &QAction::triggered, this, [this, apply] { apply(std::floor(Hoje())); });
        };
        add("_Semana", "Semana", [this, step](double t) { SetaSemana(t + 7 * step); });
        add("_Mes", "Mes", [this, step](double t) { SetaMes(rtl::IncMonth(t, step)); });
        add("_Ano", "Año", [this, step](double t) { SetaAno(rtl::IncMonth(t, 12 * step)); });
    }
    connect(btnCancel, &QPushButton::clicked, this, [this] { emit Cancelled(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    edDataInicial->installEventFilter(this);
    edDataFinal->installEventFilter(this);
}

Variant TBIFiltroDateIntervalContainer::ParseData(const QString &values, int which)
{
    return TBIFiltroCompDateInterval::ParseData(values, which);
}

QString TBIFiltroDateIntervalContainer::GetDisplayText(const Variant &value) const
{
    const QString text = rtl::varToStr(value);
    const Variant d1 = ParseData(text, 1), d2 = ParseData(text, 2);
    const auto &fs = rtl::FormatSettings::defaults();
    auto show = [&](const Variant &d) {
        return rtl::DateToStr(d.dateTimeValue(), fs);
    };
    if (!d1.isNull() && !d2.isNull())
        return FKW_De + show(d1) + FKW_Ate + show(d2);
    if (!d1.isNull())
        return FKW_Apartir + show(d1);
    if (!d2.isNull())
        return FKW_Antes + show(d2);
    return {};
}

QString TBIFiltroDateIntervalContainer::EncodeValues() const
{
    QString text;
    if (!edDataInicial->IsNull())
        text += QStringLiteral("<1:") + edDataInicial->Text() + QStringLiteral("/>");
    if (!edDataFinal->IsNull())
        text += QStringLiteral("<2:") + edDataFinal->Text() + QStringLiteral("/>");
    return text;
}

void TBIFiltroDateIntervalContainer::LoadValues(const QString &text)
{
    const bool was = std::exchange(m_updating, true);
    edDataInicial->SetValue(ParseData(text, 1));
    edDataFinal->SetValue(ParseData(text, 2));
    m_updating = was;
}

void TBIFiltroDateIntervalContainer::setaPeriodo(double inicio, double fim)
{
    const bool was = std::exchange(m_updating, true);
    edDataInicial->SetValue(Variant::fromDateTime(inicio));
    edDataFinal->SetValue(Variant::fromDateTime(fim));
    m_updating = was;
}

void TBIFiltroDateIntervalContainer::SetaSemana(double date)
{
    const double x = std::floor(date);
    const int isoDay = (rtl::DayOfWeek(x) + 5) % 7 + 1; // Monday 1 .. Sunday 7
    const double inicio = x - isoDay;
    setaPeriodo(inicio, inicio + 6);
}

void TBIFiltroDateIntervalContainer::SetaMes(double date)
{
    int y = 0, m = 0, d = 0;
    rtl::DecodeDate(date, y, m, d);
    const double inicio = rtl::EncodeDate(y, m, 1);
    setaPeriodo(inicio, rtl::IncMonth(inicio, 1) - 1);
}

void TBIFiltroDateIntervalContainer::SetaAno(double date)
{
    int y = 0, m = 0, d = 0;
    rtl::DecodeDate(date, y, m, d);
    setaPeriodo(rtl::EncodeDate(y, 1, 1), rtl::EncodeDate(y, 12, 31));
}

void TBIFiltroDateIntervalContainer::SyncDates(bool startChanged)
{
    if (m_updating)
        return;
    m_updating = true;
    if (!edDataInicial->IsNull() && !edDataFinal->IsNull()
        && edDataInicial->Value().dateTimeValue() > edDataFinal->Value().dateTimeValue()) {
        if (startChanged)
            edDataFinal->SetValue(edDataInicial->Value());
        else
            edDataInicial->SetValue(edDataFinal->Value());
    }
    m_updating = false;
}

void TBIFiltroDateIntervalContainer::btnOKClick()
{
    // Typed but not yet confirmed sections count as the editors' values.
    edDataInicial->interpretText();
    edDataFinal->interpretText();
    emit Accepted(EncodeValues());
}

void TBIFiltroDateIntervalContainer::btnClearClick()
{
    const bool was = std::exchange(m_updating, true);
    edDataInicial->SetValue(Variant::null());
    edDataFinal->SetValue(Variant::null());
    m_updating = was;
    if (edDataInicial->isEnabled())
        edDataInicial->setFocus();
}

bool TBIFiltroDateIntervalContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edDataInicial) {
                edDataFinal->setFocus();
                return true;
            }
            if (watched == edDataFinal) {
                btnOKClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ostrivo::gui
