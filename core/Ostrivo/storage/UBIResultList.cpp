/*
 * Holds query results in memory as records of named fields and compares, searches and prints them
 * by their key fields. AddField fills a record; the fields flagged Chave, in the order they stand,
 * then decide how the list orders its records, how Pesquisa finds one and what RecordsToString
 * writes. All these comparisons end in ComparaVariant, which sets the rules for nulls and mixed
 * types. Records hold copies of the values, but keep the TBICampo as a plain pointer.
 */
#include "core/Ostrivo/storage/UBIResultList.h"

#include "core/Ostrivo/UBIQueries.h"
#include "platform/rtti/ClassBuilder.h"

#include <optional>

namespace ostrivo {

using namespace platform::rtti;
using platform::rtl::Variant;

// Null and unassigned are caught before the conversion and count as zero; the two functions below
// follow the same rule, with an empty string for text.
double VariantToExtended(const Variant &value)
{
    return value.isNull() || value.isUnassigned() ? 0.0 : value.toDouble();
}

std::int32_t VariantToInteger(const Variant &value)
{
    return value.isNull() || value.isUnassigned() ? 0 : value.toInteger();
}

QString VariantToString(const Variant &value)
{
    return value.isNull() || value.isUnassigned() ? QString() : value.toString();
}

namespace {

bool ordinal(const Variant &v)
{
    return v.isNumeric() || v.isDateTime() || v.isBoolean();
}

// Text is tried as a number too: "12" gives 12, while "abc" makes the conversion throw, which is
// swallowed and answered as no number.
std::optional<double> comoNumero(const Variant &v)
{
    if (ordinal(v))
        return v.toDouble();
    if (v.isString()) {
        try {
            return v.toDouble();
        } catch (...) {
        }
    }
    return std::nullopt;
}

// Keeps only the sign, because casting a difference to int would turn 0.4 into 0 and make
// different values look equal.
int sinal(double d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

} // namespace

int ComparaVariant(const Variant &a, const Variant &b)
{
    const bool na = a.isNull() || a.isUnassigned();
    const bool nb = b.isNull() || b.isUnassigned();
    // Two nulls are equal, and a null never equals a value, not even 0 or an empty string.
    if (na || nb)
        return na && nb ? 0 : 1;
    // Two strings are compared as case-sensitive text even when both look like numbers, so "10"
    // comes before "9".
    if (a.isString() && b.isString()) {
        const int r = QString::compare(a.stringValue(), b.stringValue());
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // One numeric, date or boolean side is enough to compare as numbers: "10" against 9 gives 1.
    // If the other side cannot be read as a number, the pair counts as different.
    if (ordinal(a) || ordinal(b)) {
        const auto x = comoNumero(a);
        const auto y = comoNumero(b);
        if (x && y)
            return sinal(*x - *y);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------

const ClassInfo &TBIResultField::StaticClass()
{
    using T = TBIResultField;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIResultField"), TCollectionItem::StaticClass())
            .string(QStringLiteral("Campo"), &T::Campo, &T::SetCampo)
            .string(QStringLiteral("Descricao"), &T::Descricao, &T::SetDescricao)
            .variant(QStringLiteral("Valor"), &T::Valor, &T::SetValor)
            .boolean(QStringLiteral("Chave"), &T::Chave, &T::SetChave)
            .string(QStringLiteral("ValueType"), &T::ValueType, &T::SetValueType));
    return *info;
}

TBIResultField::TBIResultField(TCollection *owner) : TCollectionItem(owner) { }

void TBIResultField::SetProps(const QString &campo, const Variant &valor, const QString &descricao,
                              TBICampo *biCampo, bool chave, const QString &valueType)
{
    FCampo = campo;
    FValor = valor;
    // A field without a description shows its name instead, so Descricao is empty only when the
    // name is too.
    FDescricao = descricao.isEmpty() ? campo : descricao;
    FBiCampo = biCampo;
    FChave = chave;
    FValueType = valueType;
}

// The name must match in case here, although GetField finds fields regardless of case.
bool TBIResultField::Igual(const TBIResultField &field) const
{
    return FCampo == field.FCampo && ComparaValor(field.FValor) == 0;
}

int TBIResultField::ComparaValor(const Variant &value) const
{
    return ComparaVariant(FValor, value);
}

int TBIResultField::ComparaCampo(const TBIResultField &field) const
{
    return ComparaValor(field.FValor);
}

double TBIResultField::AsDateTime() const
{
    return FValor.isNull() || FValor.isUnassigned() ? 0.0 : FValor.toDateTime();
}

double TBIResultField::AsFloat() const
{
    return VariantToExtended(FValor);
}

std::int32_t TBIResultField::AsInteger() const
{
    return VariantToInteger(FValor);
}

QString TBIResultField::AsString() const
{
    return VariantToString(FValor);
}

// Writes the value as a literal for a list: the text D'A becomes 'D''A', the number 12 stays 12
// and a null gives an empty string.
QString TBIResultField::GetValorAsString() const
{
    if (FValor.isNull() || FValor.isUnassigned())
        return QString();
    if (FValor.isString()) {
        QString s = FValor.stringValue();
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    return FValor.toString();
}

// Copies the key flag and the TBICampo pointer along with the value, which GetPKs relies on.
// Sources of another class are left to the base.
void TBIResultField::Assign(const TPersistent &source)
{
    if (source.InheritsFrom(TBIResultField::StaticClass())) {
        const auto &s = static_cast<const TBIResultField &>(source);
        SetProps(s.FCampo, s.FValor, s.FDescricao, s.FBiCampo, s.FChave, s.FValueType);
        return;
    }
    TCollectionItem::Assign(source);
}

const ClassInfo &TBIResultFields::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TBIResultFields>(QStringLiteral("TBIResultFields"), TCollection::StaticClass())
            .itemClass(TBIResultField::StaticClass()));
    return *info;
}

// ---------------------------------------------------------------------------------------------

const ClassInfo &TBIResultRecord::StaticClass()
{
    static const auto info = makeClass(ClassBuilder<TBIResultRecord>(
        QStringLiteral("TBIResultRecord"), TKvGenericABS::StaticClass()));
    return *info;
}

TBIResultRecord::TBIResultRecord() : FFields(std::make_unique<TBIResultFields>()) { }
TBIResultRecord::~TBIResultRecord() = default;

TBIResultField *TBIResultRecord::GetField(int index) const
{
    return static_cast<TBIResultField *>(FFields->Items(index));
}

TBIResultField *TBIResultRecord::GetField(const QString &campo) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetField(i)->Campo().compare(campo, Qt::CaseInsensitive) == 0)
            return GetField(i);
    return nullptr;
}

// The default stands in only for a missing field; a field that exists and holds null answers null.
Variant TBIResultRecord::GetFieldValue(const QString &campo, const Variant &padrao) const
{
    const TBIResultField *f = GetField(campo);
    return f ? f->Valor() : padrao;
}

Variant TBIResultRecord::GetFieldValue(const QString &campo) const
{
    return GetFieldValue(campo, Variant::null());
}

// A field of the same name, ignoring case, is overwritten where it stands, so adding "Total" after
// "TOTAL" leaves one field, now spelled "Total". Its place among the keys stays the same.
TBIResultField *TBIResultRecord::AddField(const QString &campo, const Variant &valor,
                                          const QString &descricao, TBICampo *biCampo, bool chave,
                                          const QString &valueType)
{
    TBIResultField *f = GetField(campo);
    if (!f)
        f = static_cast<TBIResultField *>(FFields->Add());
    f->SetProps(campo, valor, descricao, biCampo, chave, valueType);
    return f;
}

// Compares every field, key or not, by position: the same fields in another order are not equal.
bool TBIResultRecord::Igual(const TBIResultRecord &record) const
{
    if (Count() != record.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!GetField(i)->Igual(*record.GetField(i)))
            return false;
    return true;
}

// Pairs the first key here with the first key there, and so on, skipping other fields on each
// side: keys at positions 0 and 2 here can meet keys at 0 and 1 there. Names are not checked. Once
// either side runs out of keys, the records count as equal.
int TBIResultRecord::ComparaRecord(const TBIResultRecord &record) const
{
    int j = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!GetField(i)->Chave())
            continue;
        while (j < record.Count() && !record.GetField(j)->Chave())
            ++j;
        if (j >= record.Count())
            break;
        if (const int r = GetField(i)->ComparaCampo(*record.GetField(j++)))
            return r;
    }
    return 0;
}

// A shorter key list matches on its leading part: the single value 7 gives 0 for each record whose
// first key is 7. Surplus values are ignored.
int TBIResultRecord::ComparaChaves(std::span<const Variant> chaves) const
{
    std::size_t k = 0;
    for (int i = 0; i < Count() && k < chaves.size(); ++i) {
        if (!GetField(i)->Chave())
            continue;
        if (const int r = GetField(i)->ComparaValor(chaves[k++]))
            return r;
    }
    return 0;
}

QString TBIResultRecord::FieldsValuesToString() const
{
    QStringList valores;
    for (int i = 0; i < Count(); ++i)
        if (GetField(i)->Chave())
            valores << GetField(i)->GetValorAsString();
    const QString texto = valores.join(QLatin1Char(','));
    // Brackets appear only from two keys on: one key gives 5, two give (5,'A').
    return valores.size() > 1 ? QLatin1Char('(') + texto + QLatin1Char(')') : texto;
}

// The copies keep their key flag, so the result can be compared with full records through
// ComparaRecord. The caller owns it.
std::unique_ptr<TBIResultRecord> TBIResultRecord::GetPKs() const
{
    auto pks = std::make_unique<TBIResultRecord>();
    for (int i = 0; i < Count(); ++i)
        if (GetField(i)->Chave())
            pks->Fields().Add()->Assign(*GetField(i));
    return pks;
}

// ---------------------------------------------------------------------------------------------

TBIResultList::~TBIResultList()
{
    LimpaLista();
    while (auto *e = PurgeDelCache())
        delete e;
}

int TBIResultList::Compare(const framework::TKvGenericABS &a,
                           const framework::TKvGenericABS &b) const
{
    return static_cast<const TBIResultRecord &>(a).ComparaRecord(
        static_cast<const TBIResultRecord &>(b));
}

int TBIResultList::CompareKey(const framework::TKvGenericABS &entity,
                              std::span<const Variant> key) const
{
    // ComparaChaves tells how the record stands to the key, while this method answers the reverse,
    // hence the minus: record 5 against key 3 gives 1 there and -1 here.
    return -static_cast<const TBIResultRecord &>(entity).ComparaChaves(key);
}

// The binary search needs the list sorted by its key fields. An empty list leaves index untouched,
// so test the answer before using it.
TBIResultRecord *TBIResultList::Pesquisa(std::span<const Variant> chaves, int &index) const
{
    if (Count() == 0)
        return nullptr;
    index = BuscaBinaria(chaves);
    return index < 0 ? nullptr : GetItem(index);
}

QString TBIResultList::RecordsToString() const
{
    QStringList partes;
    for (int i = 0; i < Count(); ++i) {
        const QString t = GetItem(i)->FieldsValuesToString();
        // Records without key text are skipped so that no stray comma remains: 1, nothing and 3
        // give 1,3.
        if (!t.isEmpty())
            partes << t;
    }
    return partes.join(QLatin1Char(','));
}

} // namespace ostrivo
