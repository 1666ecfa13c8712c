#pragma once

// The built-in filter kinds (model side: stored properties, display and print texts, SQL forms
// and checks). Their editors belong to the viewer.

#include <functional>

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
