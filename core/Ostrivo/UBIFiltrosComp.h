#pragma once

// The built-in filter kinds (model side: stored properties, display and print texts, SQL forms
// and checks). Their editors belong to the viewer.

#include <functional>
#include <memory>

#include "core/Ostrivo/UBICamposTipo.h"
#include "core/Ostrivo/UBIFiltros.h"

namespace ostrivo {

enum TTipoBusca { stDefault, stFrame };
enum TBIConvertDateTimeFlag { cdtMenorDia, cdtMaiorDia, cdtMenorHora, cdtMaiorHora };
using TBIConvertDateTime = unsigned; // set of TBIConvertDateTimeFlag (bit = ordinal)

// One element of a selection text: a quoted text (quotes removed, doubled quotes undone) or
// any other element as it stands.
struct TBISelecaoValor
{
    QString text;
    bool quoted = false;
};
using TBISelecaoRecord = std::vector<TBISelecaoValor>;
// Records separated by ","; a record of several keys in parentheses.
std::vector<TBISelecaoRecord> ParseSelecao(const QString &text);
// Non-empty elements counted up to the first empty one.
int ContaSelecao(const QString &text);

class TBiFiltroCompCombo : public TBIFiltro
{
    OSTRIVO_RTTI(TBiFiltroCompCombo)
public:
    explicit TBiFiltroCompCombo(TCollection *owner);
    TBiFiltroCompKeyValueItems *Items() const { return m_items.get(); }

    void SetTextoImpressao(QString &printText, const Variant &value) override;
    QString GetValorSQL(const Variant &value, TBIBindVariables *binds) override;
    bool Valida(QString &erro, const QString &connectionName, int idConexao) override;
    int GetImageIndex() const override { return 27; }

private:
    std::unique_ptr<TBiFiltroCompKeyValueItems> m_items
        = std::make_unique<TBiFiltroCompKeyValueItems>();
};

class TBICampos;
class TBIFiltroListaGenerica;

// A lookup list as a filter loaded it: its name, SQL text and fields.
class TBIListaDefinicao
{
public:
    virtual ~TBIListaDefinicao() = default;
    virtual QString Nome() const = 0;
    virtual QString SQL() const = 0;
    virtual const TBICampos *Campos() const = 0;
};

// The query that reads a lookup list: its connection, statement and bound values, and once open
// its columns and rows with a current row. Values reach the statement only as bound parameters.
class TBIListaDataSet
{
public:
    struct Coluna
    {
        QString Nome;
        QString DisplayLabel;
        // Declared length of a text column; 0 for unbounded text, -1 for any other type.
        int TamanhoTexto = -1;
    };

    QString ConnectionName;
    QString SQL;
    std::vector<std::pair<QString, Variant>> Params;
    std::vector<Coluna> Fields;
    std::vector<std::vector<Variant>> Rows;

    bool Active() const { return m_active; }
    void Open(); // through the installed list backend
    void Close();
    void SetOpened(); // the backend filled Fields and Rows
    bool IsEmpty() const { return Rows.empty(); }
    int RecordCount() const { return int(Rows.size()); }
    int RecNo() const { return m_recNo; } // 0-based; -1 when there is no row
    void First() { m_recNo = Rows.empty() ? -1 : 0; }
    void Next();
    int FieldIndex(const QString &nome) const; // case-insensitive, -1 when absent
    // The current row's value of a column, null without a row or column.
    Variant FieldValue(const QString &nome) const;
    // Moves to the first row whose key columns equal the values (texts compared as texts,
    // numbers as numbers); the current row stays when none does.
    bool Locate(const QStringList &keys, const std::vector<Variant> &values);

private:
    bool m_active = false;
    int m_recNo = -1;
};

// Where lookup lists are read and run: installed by the storage layer.
class IBIListaBackend
{
public:
    virtual ~IBIListaBackend() = default;
    // The stored list of the filter for the registered database, read from connectionName.
    // Throws framework::EAssertionFailed naming the list and the filter when there is none.
    virtual std::unique_ptr<TBIListaDefinicao>
    CarregaLista(const TBIFiltroListaGenerica &filtro, const QString &connectionName, int idConexao)
        = 0;
    // The list's SQL restricted by the master value (bound) on the query.
    virtual void SetSQLComMestre(TBIListaDataSet &query, const TBIListaDefinicao &lista,
                                 const Variant &mestreValue)
        = 0;
    // Runs the query: fills its columns and rows. Parameters nobody gave read as NULL.
    virtual void Open(TBIListaDataSet &query) = 0;
};
void SetListaBackend(std::shared_ptr<IBIListaBackend> backend);
std::shared_ptr<IBIListaBackend> ListaBackend();

class TBIFiltroListaGenerica : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroListaGenerica)
public:
    explicit TBIFiltroListaGenerica(TCollection *owner) : TBIFiltro(owner) { }
    ~TBIFiltroListaGenerica() override;
    QString Lista;
    // Caption of the master filter whose value this list depends on.
    const QString &Mestre() const { return m_mestre; }
    void SetMestre(const QString &mestre);
    int IdConexao = 0;

    // The list loaded by CarregaLista and the query that reads it (owned; null before).
    const TBIListaDefinicao *BILista() const { return m_lista.get(); }
    TBIListaDataSet *DataSet() const { return m_dataSet.get(); }
    const Variant &MestreValue() const { return m_mestreValue; }
    // The list's list fields, remembered by the first AtualizaLista.
    const QStringList &ListFields() const { return m_listFields; }

    virtual void CarregaLista(const QString &connectionName, int idConexao);
    virtual void AtualizaLista(const QString &connectionName);
    virtual void SetSQLWithMasterToDataSet(TBIListaDataSet &query);
    virtual void ApplyMestreValue(const Variant &value, const QString &connectionName);
    virtual void RefreshLista(const QString &connectionName);
    // The list fields of the current row joined by " - ".
    QString TextoListaAtual() const;
    // Positions the list on the row of a key value (an array for several keys).
    bool LocalizaChave(const Variant &value);

    void SetDisplayText(QString &displayText, const Variant &value) override;

private:
    std::unique_ptr<TBIListaDefinicao> m_lista;
    std::unique_ptr<TBIListaDataSet> m_dataSet;
    Variant m_mestreValue = Variant::null();
    QStringList m_listFields;
    bool m_listFieldsRead = false;

public:
    // Whether a lookup list of that name exists for the registered database; installed by the
    // lookup-list storage. Without it the existence check passes.
    using ListaExisteFn
        = std::function<bool(const QString &lista, const QString &connectionName, int idConexao)>;
    static void SetListaExiste(ListaExisteFn fn);

    bool Valida(QString &erro, const QString &connectionName, int idConexao) override;
    int GetImageIndex() const override { return 28; }
    void CaptionRenamed(const QString &oldCaption, const QString &newCaption) override;

private:
    QString m_mestre;
};

class TBIFiltroCompLista : public TBIFiltroListaGenerica
{
    OSTRIVO_RTTI(TBIFiltroCompLista)
public:
    explicit TBIFiltroCompLista(TCollection *owner) : TBIFiltroListaGenerica(owner) { }
    TTipoBusca SearchType = stDefault;
};

class TBIFiltroEditFrame : public TBIFiltroListaGenerica
{
    OSTRIVO_RTTI(TBIFiltroEditFrame)
public:
    explicit TBIFiltroEditFrame(TCollection *owner) : TBIFiltroListaGenerica(owner) { }
    int GetImageIndex() const override { return 44; }
};

class TBIFiltroCompListaMS : public TBIFiltroListaGenerica
{
    OSTRIVO_RTTI(TBIFiltroCompListaMS)
public:
    explicit TBIFiltroCompListaMS(TCollection *owner) : TBIFiltroListaGenerica(owner) { }
    bool UseCheckBoxUI = false;

    // One selected record needs the loaded list to show its text; without it the base rule.
    void SetDisplayText(QString &displayText, const Variant &value) override;
    QString GetOperadorSQL(const Variant &value, TBIBindVariables *binds) override;
    QString GetValorSQL(const Variant &value, TBIBindVariables *binds) override;
    bool IsRepoReadOnly() const override { return true; }
    int GetImageIndex() const override { return 29; }
};

class TBIFiltroCompCheckBox : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroCompCheckBox)
public:
    explicit TBIFiltroCompCheckBox(TCollection *owner);
    Variant ValueChecked = Variant(QStringLiteral("S"));
    Variant ValueUnChecked = Variant(QStringLiteral("N"));
    bool ImprimirQuandoChecked = true;
    bool ImprimirQuandoUnChecked = false;

    void SetTextoImpressao(QString &printText, const Variant &value) override;
    bool DeveImprimirFiltro(const Variant &value) override;
    Variant GetEmptyValue() override { return Variant(QStringLiteral("N")); }
    int GetImageIndex() const override { return 30; }
};

class TBIFiltroCompTextEdit : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroCompTextEdit)
public:
    explicit TBIFiltroCompTextEdit(TCollection *owner) : TBIFiltro(owner) { }
    std::uint32_t Comprimento = 0;
    QString Mascara;
    bool Usar_Like_antes = false;
    bool Usar_Like_depois = false;
    TEditCharCase CharCase = ecUpperCase;

    // Trims the value and empties one that looks like injected SQL.
    static Variant Screen(const Variant &value);
    QString GetOperadorSQL(const Variant &value, TBIBindVariables *binds) override;
    int GetImageIndex() const override { return 31; }
};

class TBIFiltroBarCodeEdit : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroBarCodeEdit)
public:
    explicit TBIFiltroBarCodeEdit(TCollection *owner) : TBIFiltro(owner) { EmptyText.clear(); }
    int GetImageIndex() const override { return 36; }
};

class TBIFiltroComp_Selecao : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroComp_Selecao)
public:
    explicit TBIFiltroComp_Selecao(TCollection *owner) : TBIFiltro(owner) { }

    void SetDisplayText(QString &displayText, const Variant &value) override;
    QString GetOperadorSQL(const Variant &value, TBIBindVariables *binds) override;
    QString GetValorSQL(const Variant &value, TBIBindVariables *binds) override;
    bool IsRepoReadOnly() const override { return true; }
    // The kind's own selection step: answers whether a new selection text was chosen.
    virtual bool DoRepoClick(const QString &selecao, QString &novaSelecao) = 0;
};

class TBIFiltroComp_GruposMerc : public TBIFiltroComp_Selecao
{
    OSTRIVO_RTTI(TBIFiltroComp_GruposMerc)
public:
    explicit TBIFiltroComp_GruposMerc(TCollection *owner) : TBIFiltroComp_Selecao(owner) { }
    bool DoRepoClick(const QString &, QString &) override { return false; }
    int GetImageIndex() const override { return 34; }
};

class TBIFiltroCompDate : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroCompDate)
public:
    explicit TBIFiltroCompDate(TCollection *owner) : TBIFiltro(owner) { EmptyText.clear(); }
    bool DataEHora = false;
    TBIConvertDateTime ConverteDataEHora() const { return m_convert; }
    virtual void SetConvertDateTime(TBIConvertDateTime flags);
    QString Mascara;
    QString ConnectionName; // not stored

    QString GetValorSQL(const Variant &value, TBIBindVariables *binds) override;
    Variant ConvertValue(const Variant &value) override;
    int GetImageIndex() const override { return 32; }

private:
    TBIConvertDateTime m_convert = 0;
};

class TBIFiltroCompDateInterval : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroCompDateInterval)
public:
    explicit TBIFiltroCompDateInterval(TCollection *owner) : TBIFiltro(owner) { EmptyText.clear(); }

    // One end of an interval text ("<1:" start "/>" "<2:" end "/>"): a date, or null.
    static Variant ParseData(const QString &text, int which);
    QString GetOperadorSQL(const Variant &value, TBIBindVariables *binds) override;
    QString GetValorSQL(const Variant &value, TBIBindVariables *binds) override;
    int GetImageIndex() const override { return 35; }
};

class TBIFiltroCompNumEdit : public TBIFiltro
{
    OSTRIVO_RTTI(TBIFiltroCompNumEdit)
public:
    explicit TBIFiltroCompNumEdit(TCollection *owner) : TBIFiltro(owner) { }
    std::uint32_t Comprimento = 0;
    std::uint32_t DecimalPlaces = 2;
    QString Mascara = QStringLiteral(",0.00;,0.00");
    bool Usar_Like_antes = false;
    bool Usar_Like_depois = false;

    void SetDisplayText(QString &displayText, const Variant &value) override;
    void SetTextoImpressao(QString &printText, const Variant &value) override;
    QString GetOperadorSQL(const Variant &value, TBIBindVariables *binds) override;
    int GetImageIndex() const override { return 33; }
};

// Registers the eleven built-in kinds in their fixed order (once per process).
void RegisterBuiltInFiltros();

} // namespace ostrivo
