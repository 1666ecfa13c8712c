#pragma once

// The rows a user picked in a lookup or search dialog: records of named fields, some of them key
// fields, with comparison by key, binary search and the key text a lookup filter keeps.

#include "framework/Entities/UKvGenericABS.h"
#include "platform/rtl/Variant.h"
#include "platform/rtti/Persistent.h"

#include <QString>

#include <memory>
#include <span>

namespace ostrivo {

class TBICampo;

double VariantToExtended(const platform::rtl::Variant &value); // Null -> 0
std::int32_t VariantToInteger(const platform::rtl::Variant &value); // Null -> 0
QString VariantToString(const platform::rtl::Variant &value); // Null -> ''

// -1, 0 or 1; 1 also when the two values cannot be ordered (Null against a value, a text that
// is not a number against a number).
int ComparaVariant(const platform::rtl::Variant &a, const platform::rtl::Variant &b);

class TBIResultField : public platform::rtti::TCollectionItem
{
    OSTRIVO_RTTI(TBIResultField)
public:
    explicit TBIResultField(platform::rtti::TCollection *owner);

    const QString &Campo() const { return FCampo; }
    void SetCampo(const QString &v) { FCampo = v; }
    // The caption; the field name when none is given.
    const QString &Descricao() const { return FDescricao; }
    void SetDescricao(const QString &v) { FDescricao = v; }
    const platform::rtl::Variant &Valor() const { return FValor; }
    void SetValor(const platform::rtl::Variant &v) { FValor = v; }
    bool Chave() const { return FChave; }
    void SetChave(bool v) { FChave = v; }
    // The editor value type (a display hint), by class name.
    const QString &ValueType() const { return FValueType; }
    void SetValueType(const QString &v) { FValueType = v; }
    // The list field the value comes from (not owned).
    TBICampo *BiCampo() const { return FBiCampo; }

    void SetProps(const QString &campo, const platform::rtl::Variant &valor,
                  const QString &descricao, TBICampo *biCampo, bool chave,
                  const QString &valueType);
    // Same name (exactly) and equal value.
    bool Igual(const TBIResultField &field) const;
    int ComparaValor(const platform::rtl::Variant &value) const;
    int ComparaCampo(const TBIResultField &field) const;

    double AsDateTime() const;
    double AsFloat() const;
    std::int32_t AsInteger() const;
    QString AsString() const;
    // The value as it is written in a key text: quoted when it is a text.
    QString GetValorAsString() const;

    void Assign(const platform::rtti::TPersistent &source) override;

private:
    QString FCampo;
    QString FDescricao;
    platform::rtl::Variant FValor = platform::rtl::Variant::null();
    bool FChave = false;
    QString FValueType;
    TBICampo *FBiCampo = nullptr;
};

class TBIResultFields : public platform::rtti::TCollection
{
    OSTRIVO_RTTI(TBIResultFields)
public:
    TBIResultFields() : TCollection(TBIResultField::StaticClass()) { }
};

// One picked row: its fields in column order.
class TBIResultRecord : public framework::TKvGenericABS
{
    OSTRIVO_RTTI(TBIResultRecord)
public:
    TBIResultRecord();
    ~TBIResultRecord() override;

    int Count() const { return FFields->Count(); }
    TBIResultFields &Fields() const { return *FFields; }
    TBIResultField *GetField(int index) const;
    // The first field of that name, without regard to case, or none.
    TBIResultField *GetField(const QString &campo) const;
    platform::rtl::Variant GetFieldValue(const QString &campo,
                                         const platform::rtl::Variant &padrao) const;
    platform::rtl::Variant GetFieldValue(const QString &campo) const;
    // Updates the field of that name when there is one, else appends one.
    TBIResultField *AddField(const QString &campo, const platform::rtl::Variant &valor,
                             const QString &descricao = QString(), TBICampo *biCampo = nullptr,
                             bool chave = false, const QString &valueType = QString());

    bool Igual(const TBIResultRecord &record) const;
    // Key fields by position, first difference decides.
    int ComparaRecord(const TBIResultRecord &record) const;
    // Key fields in order against one value each.
    int ComparaChaves(std::span<const platform::rtl::Variant> chaves) const;
    QString FieldsValuesToString() const;
    // A new record with copies of the key fields only.
    std::unique_ptr<TBIResultRecord> GetPKs() const;

private:
    std::unique_ptr<TBIResultFields> FFields;
};

// Owns its records.
class TBIResultList : public framework::TKvGenericABSList
{
public:
    TBIResultList() = default;
    ~TBIResultList() override;

    TBIResultRecord *GetItem(int index) const
    {
        return static_cast<TBIResultRecord *>(Items(index));
    }
    int Compare(const framework::TKvGenericABS &a,
                const framework::TKvGenericABS &b) const override;
    int CompareKey(const framework::TKvGenericABS &entity,
                   std::span<const platform::rtl::Variant> key) const override;
    // Binary search of a sorted list; index is left alone on an empty list.
    TBIResultRecord *Pesquisa(std::span<const platform::rtl::Variant> chaves, int &index) const;
    QString RecordsToString() const;
};

} // namespace ostrivo
