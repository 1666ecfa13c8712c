#pragma once

// Small widgets of the search dialogs: TDateInterval, the two-date range box (start editor on the
// left, end editor on the right, "to" between them). The inline filter panel has a class of the
// same name of its own, hence the nested namespace.

#include <QFrame>

namespace ostrivo::gui {
class TBIDateEdit;
}

namespace ostrivo::gui::componentes {

class TDateInterval : public QFrame
{
    Q_OBJECT
public:
    // percent: each editor's share of the panel's width (truncated).
    explicit TDateInterval(QWidget *owner = nullptr, int percent = 45);

    TBIDateEdit *DataInicial() const { return m_inicial; }
    TBIDateEdit *DataFinal() const { return m_final; }
    const QString &Text() const { return m_text; }
    // Each editor's width: 45 % of the panel's width, truncated.
    static int EditorWidth(int panelWidth, int percent = 45) { return panelWidth * percent / 100; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange();

    TBIDateEdit *m_inicial;
    TBIDateEdit *m_final;
    QString m_text = QStringLiteral("to");
    int m_percent;
};

} // namespace ostrivo::gui::componentes
