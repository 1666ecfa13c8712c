#pragma once

// "Report Filters": the runtime filters of an opened report in a two-column tree (caption,
// value editor), dependent filters nested under their master. Edits go into each filter's new
// value; OK commits them, Cancel rolls them back.

#include <map>

#include <QDialog>

#include "core/Ostrivo/gui/filters/UBIListaDados.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ostrivo::gui {

class TBIFiltroCellEditor;

class TFBIViewerFiltros : public QDialog
{
    Q_OBJECT
public:
    // Both flags: shown modally unless there are no filters (True for none or OK). One flag:
    // not shown, True. Neither: False, and the filter script's initial events still run. Every
    // empty text becomes null; then values are committed on True, rolled back on False.
    // idConexao: the registered database whose lookup lists the filters read.
    static bool Filtrar(TBIFiltrosParser *parser, bool show, bool separateWindow,
                        const QString &connectionName, int idConexao = 0,
                        TBIListaLoader loader = {});

    // The console program's look, process-wide and set at start-up: the tree and editors keep
    // the default style, and disabled filters get their own (disabled) editor too. Otherwise
    // the desktop look: grid lines in the highlight colour and flat editors on the window
    // colour (button face when disabled), disabled filters shown as plain text.
    static void SetAparenciaPadrao(bool padrao);
    static bool AparenciaPadrao();

    TFBIViewerFiltros(TBIFiltrosParser *parser, const QString &connectionName, int idConexao = 0,
                      TBIListaLoader loader = {}, QWidget *parent = nullptr);
    ~TFBIViewerFiltros() override;

    void SelecionaFiltro(TBIFiltrosParserItem *item);
    void ExibirPesquisa();
    void LimpaFiltros(); // btnLimparFiltros
    void AfterShow(); // the filter script's initial events
    TBIFiltroCellEditor *Editor(const QString &caption) const;
    QTreeWidgetItem *Node(const QString &caption) const;
    int CaptionWidth() const { return m_captionWidth; }

    QTreeWidget *tlFiltros;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnLimparFiltros;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void montaEditor(QTreeWidgetItem *node, TBIFiltrosParserItem *item);
    void atualizaEstilo(QTreeWidgetItem *node, TBIFiltrosParserItem *item);
    void LimpaFiltro(QTreeWidgetItem *node);
    void DoOnItemPropsChange(TBIFiltrosParserItem *sender);
    TBIFiltrosParserItem *itemOf(QTreeWidgetItem *node) const;

    TBIFiltrosParser *FFiltrosParser;
    QString FConnectionName;
    int FIdConexao;
    TBIListaLoader m_loader;
    std::map<TBIFiltrosParserItem *, QTreeWidgetItem *> m_nodes;
    int m_captionWidth = 0;
    bool m_shown = false;
};

} // namespace ostrivo::gui
