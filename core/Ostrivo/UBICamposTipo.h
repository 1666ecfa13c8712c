/*
 * Models how a query field is shown and edited. A TBICamposTipo bundles grid and pivot settings,
 * expressions and one options object, whose class, not a stored value, tells the field's kind.
 * Each options class adds its own settings to the shared alignments and answers a display format
 * and a database type. Changing the kind therefore means replacing the object through RecriaOpcao,
 * after which pointers to the old options are invalid.
 */
#pragma once

// Field kinds and display options of query fields; the key-value list shared with the combo
// filter kind.

#include <memory>

#include "core/Ostrivo/UBIGridColumnPosition.h"
#include "platform/rtl/Variant.h"
#include "platform/rtti/Persistent.h"

namespace ostrivo {

using platform::rtl::Variant;
using platform::rtti::ClassInfo;
using platform::rtti::NotifyEvent;

// Each kind has one options class, paired in OptionsClassOf. A new kind also needs a place in the
// list that GetTipo walks and a name in TBITipoTextName.
enum TBITipo { tcTexto, tcNumero, tcDataHora, tcCombo, tcMemo };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TVerticalAlignment { taTopJustify, taBottomJustify, taVCenter };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TDateKind { ckDate, ckDateTime };
enum TBlobEditKind { bekAuto, bekMemo, bekPict, bekOle, bekBlob };
enum TBlobPaintStyle { bpsDefault, bpsIcon, bpsText };
enum TBIExprEngineType { eeEvaluator, eePascalScript };

// Database field types as the data-access layer reports them.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftTimeStampOffset,
    ftSingle
};

QString TBITipoTextName(TBITipo tipo); // "Texto", "Número", ...

class TBiFiltroCompKeyValueItem : public TCollectionItem
{
    OSTRIVO_RTTI(TBiFiltroCompKeyValueItem)
public:
    explicit TBiFiltroCompKeyValueItem(TCollection *owner) : TCollectionItem(owner) { }
    QString Descricao;
    // Serves as the key in GetItemByKey. Nothing here keeps it unique; a combo's Valida only
    // demands that it is neither null nor empty as text.
    Variant Valor;

protected:
    void AssignTo(TPersistent &dest) const override;
};

class TBiFiltroCompKeyValueItems : public TCollection
{
    OSTRIVO_RTTI(TBiFiltroCompKeyValueItems)
public:
    TBiFiltroCompKeyValueItems() : TCollection(TBiFiltroCompKeyValueItem::StaticClass()) { }
    TBiFiltroCompKeyValueItem *Item(int i) const
    {
        // The cast holds because the constructor fixes the element class for the whole list.
        return static_cast<TBiFiltroCompKeyValueItem *>(Items(i));
    }
    TBiFiltroCompKeyValueItem *AddPair(const QString &descricao, const Variant &valor);
    // First item whose Valor equals the value (same kind and value), or null.
    TBiFiltroCompKeyValueItem *GetItemByKey(const Variant &key) const;
};

class TBICamposTipoOpcoes : public TPersistent
{
    OSTRIVO_RTTI(TBICamposTipoOpcoes)
public:
    TAlignment AlignmentHorz() const { return m_alignHorz; }
    void SetAlignmentHorz(TAlignment v) { m_alignHorz = v; }
    TVerticalAlignment AlignmentVert() const { return m_alignVert; }
    void SetAlignmentVert(TVerticalAlignment v) { m_alignVert = v; }

    // Answers whether the options can be used and writes the reason to erro. TBICamposTipo::Valida
    // looks at the text alone, so a failure without a message would count as success.
    virtual bool Valida(QString &erro) const;
    virtual QString GetDisplayFormat() const { return {}; }
    // Not the inverse of OracleTypeToTipoCampo: memo and combo options answer ftString, which that
    // function maps to tcTexto. A number makes the round trip, from tcNumero to ftFloat and back.
    virtual TFieldType GetOracleType() const = 0;
    // Derived from the object's class at each call, so it cannot disagree with the options and has
    // no setter.
    TBITipo GetTipo() const;
    QString GetTipoStr() const { return TBITipoTextName(GetTipo()); }

protected:
    TBICamposTipoOpcoes() = default;
    void AssignTo(TPersistent &dest) const override;
    // The kind's own properties, copied only between options of the same class.
    virtual void assignOwn(TBICamposTipoOpcoes &) const { }

    // Protected rather than private, so that a derived constructor can set another default, as the
    // number options do.
    TAlignment m_alignHorz = taLeftJustify;
    TVerticalAlignment m_alignVert = taTopJustify;
};

class TBICamposTipoOpcoesTexto : public TBICamposTipoOpcoes
{
    OSTRIVO_RTTI(TBICamposTipoOpcoesTexto)
public:
    TBICamposTipoOpcoesTexto() = default;
    TEditCharCase CharCase = ecNormal;
    TFieldType GetOracleType() const override { return TFieldType::ftString; }

protected:
    void assignOwn(TBICamposTipoOpcoes &d) const override;
};

class TBICamposTipoOpcoesNumero : public TBICamposTipoOpcoes
{
    OSTRIVO_RTTI(TBICamposTipoOpcoesNumero)
public:
    // Applies to a newly made object only. When RecriaOpcao turns text options into number
    // options, the old alignment is copied over this one afterwards, so a left-aligned field stays
    // left-aligned.
    TBICamposTipoOpcoesNumero() { m_alignHorz = taRightJustify; }
    // Held in one byte, so the range is 0 to 255. It does not shape GetDisplayFormat, which
    // answers DisplayFormat unchanged.
    std::uint8_t DecimalPlaces = 0;
    QString DisplayFormat;
    QString FilterFormat;
    QString GetDisplayFormat() const override { return DisplayFormat; }
    TFieldType GetOracleType() const override { return TFieldType::ftFloat; }

protected:
    void assignOwn(TBICamposTipoOpcoes &d) const override;
};

class TBICamposTipoOpcoesDataHora : public TBICamposTipoOpcoes
{
    OSTRIVO_RTTI(TBICamposTipoOpcoesDataHora)
public:
    TBICamposTipoOpcoesDataHora() = default;
    // Also decides the display format: ckDateTime adds the time to the date.
    TDateKind Kind = ckDate;
    QString GetDisplayFormat() const override;
    TFieldType GetOracleType() const override { return TFieldType::ftDate; }

protected:
    void assignOwn(TBICamposTipoOpcoes &d) const override;
};

class TBICamposTipoOpcoesCombo : public TBICamposTipoOpcoes
{
    OSTRIVO_RTTI(TBICamposTipoOpcoesCombo)
public:
    TBICamposTipoOpcoesCombo() = default;
    TBiFiltroCompKeyValueItems *Items() const { return m_items.get(); }
    bool Valida(QString &erro) const override;
    TFieldType GetOracleType() const override { return TFieldType::ftString; }

protected:
    void assignOwn(TBICamposTipoOpcoes &d) const override;

private:
    // Created with the object and never replaced, so Items() is not null.
    std::unique_ptr<TBiFiltroCompKeyValueItems> m_items
        = std::make_unique<TBiFiltroCompKeyValueItems>();
};

class TBICamposTipoOpcoesMemo : public TBICamposTipoOpcoes
{
    OSTRIVO_RTTI(TBICamposTipoOpcoesMemo)
public:
    TBICamposTipoOpcoesMemo() = default;
    TBlobEditKind BlobEditKind = bekAuto;
    TBlobPaintStyle BlobPaintStyle = bpsDefault;
    TFieldType GetOracleType() const override { return TFieldType::ftString; }

protected:
    void assignOwn(TBICamposTipoOpcoes &d) const override;
};

// The options class of a kind.
const ClassInfo &OptionsClassOf(TBITipo tipo);

class TBICamposExpressoes : public TPersistent
{
    OSTRIVO_RTTI(TBICamposExpressoes)
public:
    TBICamposExpressoes() = default;
    TBIExprEngineType CalcFieldEngine = eeEvaluator;
    QString CalcFieldExpression;
    TBIExprEngineType GroupEngine = eeEvaluator;
    QString GroupExpression;
    QString RefFieldName; // not stored

protected:
    void AssignTo(TPersistent &dest) const override;
};

// Owns its parts; the getters lend plain pointers that the caller must not delete. Only the
// options may be missing or be exchanged during the field's life.
class TBICamposTipo : public TPersistent
{
    OSTRIVO_RTTI(TBICamposTipo)
public:
    TBICamposTipo() : TBICamposTipo(tcTexto, false) { }
    TBICamposTipo(TBITipo tipo, bool criaOpcao);

    TBIGridColumnPosition *GridColumnPosition() const { return m_position.get(); }
    TBIGridColumnSummary *GridColumnSummary() const { return m_summary.get(); }
    TBIPivotColumnSummary *PivotColumnSummary() const { return m_pivot.get(); }
    // Null after the default constructor, or after copying from a field that has no options, so
    // callers have to check.
    TBICamposTipoOpcoes *Opcoes() const { return m_opcoes.get(); }
    TBICamposExpressoes *Expressoes() const { return m_expressoes.get(); }

    // Replaces the options by a new object of the kind, keeping what Assign carries over.
    void RecriaOpcao(TBITipo tipo);
    // Takes ownership. With options already present, only the class of the given object is used
    // and the old values are carried into a new one; otherwise the object itself is kept.
    void SetOpcoes(std::unique_ptr<TBICamposTipoOpcoes> opcoes);
    bool Valida(QString &erro) const;
    static TBITipo OracleTypeToTipoCampo(TFieldType type);

    // Called by DoNotify with this object. Assigning from another field leaves it as it is.
    NotifyEvent OnChange;
    virtual void DoNotify();

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    std::unique_ptr<TBIGridColumnPosition> m_position = std::make_unique<TBIGridColumnPosition>();
    std::unique_ptr<TBIGridColumnSummary> m_summary = std::make_unique<TBIGridColumnSummary>();
    std::unique_ptr<TBIPivotColumnSummary> m_pivot = std::make_unique<TBIPivotColumnSummary>();
    std::unique_ptr<TBICamposTipoOpcoes> m_opcoes;
    std::unique_ptr<TBICamposExpressoes> m_expressoes = std::make_unique<TBICamposExpressoes>();
};

void RegisterCamposTipoClasses();

} // namespace ostrivo
