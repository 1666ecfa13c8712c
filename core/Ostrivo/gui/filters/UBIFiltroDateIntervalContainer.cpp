#include "core/Ostrivo/gui/filters/UBIFiltroDateIntervalContainer.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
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
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(edDataInicial, &TBIDateEdit::ValueEdited, this, [this] { SyncDates(true); });
    connect(edDataFinal, &TBIDateEdit::ValueEdited, this, [this] { SyncDates(false); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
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
