#pragma once

// "Search Filters": find and pick rows of a lookup filter's list when the list is long. One
// search box per search field of the list narrows the list's own SQL (values bound); the
// answer is the key values of the chosen rows.

#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/filters/UBIPesquisaSQL.h"

class QGridLayout;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QLabel;

namespace ostrivo {
class TBICampo;
class TBIResultList;
} // namespace ostrivo

namespace ostrivo::gui {

namespace componentes {
class TDateInterval;
}
class TBICurrencyEdit;

// A search box of a list field, placed with its caption (right-aligned) in a new row of a
// layout column: an upper-case text, a whole number or a start/end date.
struct TBICaixaPesquisa
{
    QString campo;
    TBICriterioPesquisa::Tipo tipo;
    QWidget *editor;
    QWidget *focus; // the widget that takes the focus
};
class TFBIViewerFiltrosPesquisa : public QDialog
{
    Q_OBJECT
public:
    // Runs the dialog modally over the list's query; null when cancelled or nothing chosen.
    static std::unique_ptr<TBIResultList> Pesquisa(TBIListaDataSet &dataset, const QString &caption,
                                                   const QStringList &keyNames, bool multiSelect,
                                                   int tag, const TBIListaDefinicao &lista);

    TFBIViewerFiltrosPesquisa(TBIListaDataSet &dataset, const TBIListaDefinicao &lista,
                              QWidget *parent = nullptr);
    ~TFBIViewerFiltrosPesquisa() override;

    void LoadData(const QStringList &keyNames, bool multiSelect);
    std::unique_ptr<TBIResultList> GetSelecao() const;
    void HabilitaBotoes();
    void Search(); // btnPesquisar

    QTableView *gridPesq;
    QStandardItemModel *DSPesq;
    QWidget *LayoutLeftColumn;
    QWidget *LayoutRightControl;
    QWidget *LayoutSearch;
    QWidget *topBox;
    QPushButton *btnPesquisar;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QLabel *statusBar;
    QWidget *FilterFocus = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGrid();
    QString descricao(const QString &campo) const;
    const TBICampo *campo(const QString &nome) const;

    TBIListaDataSet &FDataset;
    const TBIListaDefinicao &FLista;
    QStringList FColunasDaPk;
    std::vector<TBICaixaPesquisa> FFiltros;
};

// F1 of the search boxes.
QString TextoAjudaPesquisa();

TBICaixaPesquisa CriaCaixaPesquisa(QWidget *column, TBICriterioPesquisa::Tipo tipo,
                                   const QString &campo, const QString &caption);
TBICriterioPesquisa LeCaixaPesquisa(const TBICaixaPesquisa &caixa);
// The kind of box a result column gets, from its first value; none for other values.
std::optional<TBICriterioPesquisa::Tipo> TipoDaColuna(const TBIListaDataSet &ds, int column);

} // namespace ostrivo::gui
