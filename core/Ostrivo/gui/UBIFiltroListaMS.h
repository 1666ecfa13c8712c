#pragma once

// The multi-select list dialog of a "Lista-MultiSel." filter: the list's rows above
// ("Available"), the rows picked so far below ("Selected"); rows move by buttons, double-clicks
// and drag and drop, and a picked row leaves the upper list.

#include <memory>
#include <set>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/filters/UBIPesquisaSQL.h"

class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace ostrivo {
class TBIResultList;
class TBIResultRecord;
} // namespace ostrivo

namespace ostrivo::gui {

struct TBICaixaPesquisa;

class TFBIFiltroListaMS : public QDialog
{
    Q_OBJECT
public:
    // Runs the dialog over the filter's loaded list. Null when cancelled or when the list has no
    // rows (a box says why); validaMaxQuant tells, on OK only, whether over 1000 rows were picked.
    static std::unique_ptr<TBIResultList>
    Seleciona(TBIFiltroCompListaMS &filtro, const Variant &oldSelecao, bool &validaMaxQuant);
    // The text of the no-data box.
    static QString TextoSemDados(const TBIFiltroCompListaMS &filtro);

    TFBIFiltroListaMS(TBIFiltroCompListaMS &filtro, const Variant &oldSelecao,
                      QWidget *parent = nullptr);
    ~TFBIFiltroListaMS() override;

    bool ListaVaziaAoAbrir() const { return FListaDataSetWasEmptyOnOpen; }
    std::unique_ptr<TBIResultList> GetResultList() const;
    int SelecionadosCount() const;
    const QStringList &Filtros() const { return FFiltros; } // exclusion lines
    QStringList Disponiveis(const QString &campo) const; // the upper list's values of a column

    void MoveSelecionadoToList();
    void MoveTudoToList();
    void MoveSelecionadoToGrid();
    void MoveTudoToGrid();
    void HabilitaBotoes();
    void Search();

    QWidget *groupFiltros;
    QWidget *LayoutLeftColumn;
    QWidget *LayoutRightControl;
    QPushButton *btnPesquisar;
    QPushButton *btnSelectAllDisponivel;
    QTableView *DBTVDisponiveis;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnSel1;
    QPushButton *btnDeSel1;
    QPushButton *btnSelAll;
    QPushButton *btnDeSelAll;
    QTreeWidget *tlSelecionados;
    QPushButton *btnSelectAllSelecionados;
    QLabel *footerDisponiveis;
    QLabel *footerSelecionados;
    QLabel *statusBar;
    QWidget *FilterFocus = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CarregaCampos();
    void fillGrid();
    std::unique_ptr<TBIResultRecord> CriaResultRecord(int row) const;
    void CarregaOldResult(const QString &selecao);
    void IncluiNode(std::unique_ptr<TBIResultRecord> record);
    bool JaFoiIncluido(const TBIResultRecord &record) const;
    void AddFiltro(const QString &line);
    void ApplyFilter();
    QString linha(const TBIResultRecord &record) const;
    std::vector<int> selectedSourceRows() const;

    TBIFiltroCompListaMS &FMS;
    TBIListaDataSet *FDAtaset;
    bool FListaDataSetWasEmptyOnOpen = false;
    QString CampoChave;
    QStringList FkeyFields;
    QStringList FlistFields;
    QStringList FFiltros;
    std::vector<TBICaixaPesquisa> FComponentes;
    std::vector<std::unique_ptr<TBIResultRecord>> m_nodes; // records of tlSelecionados, in order
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    std::set<QString> m_excluded; // key texts hidden from the upper list
};

// F1 of the dialog's search boxes.
QString TextoAjudaSelecao();

} // namespace ostrivo::gui
