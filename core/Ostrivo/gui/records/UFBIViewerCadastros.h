#pragma once

// The record viewer: a report of type 3 shown as a list a host window picks, opens, inserts,
// edits or deletes its own records from. The record buttons hand their actions to the host
// through IBICadastroImpl; the viewer answers the focused and selected rows as result records
// and positions on a row by its key values.

#include "core/Ostrivo/gui/viewer/UFBIViewer.h"

// moc cannot read the C++20 library headers below; it needs none of their names.
#ifndef Q_MOC_RUN
#include "platform/grid/data/DataModel.h"
#include "platform/grid/data/GridState.h"
#endif

#include <functional>
#include <memory>

class QPushButton;
class QModelIndex;

namespace platform::grid {
class BandedGridView;
}

namespace ostrivo {

class TBICampo;
class TBIResultRecord;
class TBIResultList;

enum TCadAcao {
    caInsere,
    caEdita,
    caDeleta,
    caGrava,
    caCancela,
    caVisualizaFicha,
    caVisualizaLista,
    caAtualiza,
    caImprime,
    caAprovar,
    caAuditar,
    caMudouRegistro
};

// What a host of the record viewer does with its record actions.
class IBICadastroImpl
{
public:
    virtual ~IBICadastroImpl() = default;
    virtual void Acao(TCadAcao AAcao) = 0;
};

// The next value of a ";"-separated text: the text up to the first ";" (the rest stays in
// AValores after it), or the whole text when there is none.
QString GetProximoValorStr(QString &AValores);

// What the grid's columns bind to: the field behind each grid column.
struct TBICampoCadastro
{
    QString Nome;
    QString Descricao;
    bool IsKeyField = false;
    int KeyIndex = 0;
    bool IsPrimaryKey = false;
    QString ValueType;
    TBICampo *Campo = nullptr;
};

// What the Print Models button calls instead of the print-documents routine (viewer, report UID,
// pairs field name, value of the focused record's primary key); none: ShowDialogPrintDoc.
using TImprimeModelosProc = std::function<void(
    QWidget *ASender, const QString &AUID, const std::vector<platform::rtl::Variant> &AChaves)>;

class TFBIViewerCadastros : public TFBIViewer
{
    Q_OBJECT
    Q_CLASSINFO("UnitName", "UFBIViewerCadastros")
public:
    TFBIViewerCadastros(QWidget *AOwner, const QString &AConnectionName, int AIdConexao);
    ~TFBIViewerCadastros() override;

    // Registers this viewer for report type 3 (the first registration of a type wins).
    static void Registra();

    void CarregaRelatorio(std::unique_ptr<TBIReport> ABIReport, const QString &AConnectionName,
                          int AIdConexao) override;
    void DoOnAfterFetch(TKvDatasetFetcher &AFetcher) override;

    virtual void ExecAcao(TCadAcao AAcao);
    virtual QStringList GetCamposChave() const;
    virtual void SetCadastroImpl(IBICadastroImpl *AImpl);
    virtual void SetBotoesCadastroVisiveis(bool AVisivel);
    virtual void HabilitaBotoes(bool AEmAlteracao);
    virtual void SetMultiSelecao(bool AMulti);
    virtual std::unique_ptr<TBIResultRecord> GetFocusedRecord();
    virtual std::unique_ptr<TBIResultList> GetSelectedRecords();
    virtual int GetSelectedRecordCount() const;
    virtual bool GetHasFocusedRecord() const;
    virtual int GetRecordCount() const;
    virtual void ImprimeModelos();
    void PosicionaRegistro(const QString &AValores) override;
    void PosicionaRegistroRedirect(const QString &AValor, const QMetaObject *AClass) override;
    virtual void RefreshRecord();

    TBIReport *Relatorio() const { return Report(); }
    // Whether the report has a filter the user sees (none: a lookup shows only the list).
    bool TemFiltrosVisiveis() const;
    // The values of the report's variables, in their order (a lookup's opening values).
    virtual void SetVariableValues(const std::vector<platform::rtl::Variant> &AValores)
    {
        FValoresVariaveis = AValores;
    }
    const std::vector<platform::rtl::Variant> &ValoresVariaveis() const
    {
        return FValoresVariaveis;
    }

    static void SetImprimeModelosProc(TImprimeModelosProc proc);

    QPushButton *btnInsert = nullptr;
    QPushButton *btnEditar = nullptr;
    QPushButton *btnDeleta = nullptr;
    QPushButton *btnVisualizar = nullptr;
    QPushButton *btnPrintModelos = nullptr;

protected:
    // Rows read elsewhere, with the field behind each state column (same order as the columns).
    void SetDados(platform::grid::DataModel ADados, const platform::grid::GridState &AState,
                  std::vector<TBICampoCadastro> ACampos);
    // Whether more rows wait beyond what the fetcher knows of (rows read elsewhere).
    void SetHasMoreRows(bool AMais);
    // Filters the report's query by those key values (in key-field order) and brings the grid to
    // their row.
    virtual void AplicaValoresChave(const QStringList &AValores);
    void DoOnLoGridDblClick(const QModelIndex &AIndex);
    void DoOnFocusedRecordChanged(int64_t APrev, int64_t ANovo);

private:
    void ConectaGrade();
    void CarregaCampos();
    void FocaValoresChave(const QStringList &AValores);

    IBICadastroImpl *FCadastroImpl = nullptr;
    std::vector<TBICampoCadastro> FCampos;
    QObject *FGradeConectada = nullptr;
    QMetaObject::Connection FConexaoFoco;
    bool FHasMoreRows = false;
    int64_t FFocado = -1;
    std::vector<platform::rtl::Variant> FValoresVariaveis;
};

} // namespace ostrivo
