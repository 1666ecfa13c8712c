#pragma once

// "Settings" of an open report: the behaviour settings (rows per fetch, how and when the filters
// open, grouping, grand totals, print type), which filters show and where the search starts, and
// the report's standard configuration (declare the current one standard, or copy the standard).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace ostrivo {

class TBIFiltrosParser;
class TBIPerformanceConfig;
class TBIReport;

// The checks and choices the enabling rules look at, without widgets.
struct TBIViewerConfigEstado
{
    bool AbrirAoIniciar = false, AbrirAoIniciarEnabled = true;
    bool AplicarAoIniciar = false, AplicarAoIniciarEnabled = true;
    bool JanelaSeparada = false;
    bool FocusEnabled = true;
    int FocusIndex = -1; // -1: none
    bool PosPesquisaEnabled = true;
    int PosPesquisaIndex = 0; // 0 "Return to filter(s)", 1 "Go to search results"
};

// HabilitaControles: ASenderSeparada when the separate-window box changed; AFastReport when the
// dialog belongs to the FastReport preview.
void HabilitaControles(TBIViewerConfigEstado &AEstado, bool ASenderSeparada, bool AFastReport);

class TFBIViewerConfiguracoes : public QDialog
{
    Q_OBJECT
public:
    explicit TFBIViewerConfiguracoes(QWidget *AOwner);

    // True when closed with OK (also through "Save" or "Copy"); only then are the settings, the
    // parser items' Visible and Focused, the frame filters' search type and the two flags
    // written.
    static bool Execute(QWidget *AOwner, TBIPerformanceConfig &APerfConfig,
                        TBIFiltrosParser &AParser, bool &ATemplate, bool &ALoad,
                        bool APodeGravar, bool ATemplateExists, const TBIReport &AReport);

    QSpinBox *edCacheLeitura;
    QGroupBox *GroupBox2;
    QPushButton *btnSalvarTemplate;
    QPushButton *btnCopiartemplate;
    QCheckBox *ckAbrirFiltroAoIniciar;
    QCheckBox *ckGrandTotal;
    QCheckBox *ckAplicarFiltroAoIniciar;
    QCheckBox *ckAbrirJanelaSeparada;
    QGroupBox *GroupBox1;
    QCheckBox *ckSelecionarTodos;
    QTreeWidget *tlFiltros;
    QComboBox *lstFocusList;
    QComboBox *cbbPosPesquisa;
    QCheckBox *ckAgruparColunas;
    QComboBox *CbTipoImpressao;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    bool Starting = false;
    bool Template = false;
    bool Load = false;
    QWidget *FOwner = nullptr;

    void HabilitaControles(QObject *ASender);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool fastReportOwner() const;
};

} // namespace ostrivo
