/*
 * Describes the option objects of a query field to the property system, and copies, checks and
 * rebuilds them. A TBICamposTipo owns at most one options object, whose class stands for the
 * field's kind: OptionsClassOf turns a kind into a class and GetTipo turns the class back into a
 * kind. RecriaOpcao creates an object of the new class, SetOpcoes carries the old values over, and
 * then OnChange is called. Copies run through AssignTo, which calls assignOwn for the values that
 * belong to one kind alone.
 */
#include "core/Ostrivo/UBICamposTipo.h"

#include "core/Ostrivo/UBIEnums.h"
#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;

QString TBITipoTextName(TBITipo tipo)
{
    // There is no default label, so a compiler that checks enum switches can point at a kind added
    // without a name. A value outside the enum gets the null string below.
    switch (tipo) {
    case tcTexto:
        return QStringLiteral("Texto");
    case tcNumero:
        return QStringLiteral("Número");
    case tcDataHora:
        return QStringLiteral("DataHora");
    case tcCombo:
        return QStringLiteral("Combo");
    case tcMemo:
        return QStringLiteral("Memo");
    }
    return {};
}

// ---- key-value items ----

const ClassInfo &TBiFiltroCompKeyValueItem::StaticClass()
{
    using T = TBiFiltroCompKeyValueItem;
    // Built at the first call and kept for the whole run, so later calls answer the same object.
    // GetTipo and TBICamposTipoOpcoes::AssignTo depend on this, because they compare classes by
    // address.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBiFiltroCompKeyValueItem"), TCollectionItem::StaticClass())
            .string(
                "Descricao", [](const T &o) { return o.Descricao; },
                [](T &o, const QString &v) { o.Descricao = v; })
            .variant(
                "Valor", [](const T &o) { return o.Valor; },
                [](T &o, const Variant &v) { o.Valor = v; }));
    return *info;
}

void TBiFiltroCompKeyValueItem::AssignTo(TPersistent &dest) const
{
    // Only this class and those derived from it have the two fields, so the check must come before
    // the cast. Other destinations are left to the base class. The AssignTo methods below keep the
    // same order.
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBiFiltroCompKeyValueItem &>(dest);
    d.Descricao = Descricao;
    d.Valor = Valor;
}

const ClassInfo &TBiFiltroCompKeyValueItems::StaticClass()
{
    static const auto info
        = makeClass(ClassBuilder<TBiFiltroCompKeyValueItems>(
                        QStringLiteral("TBiFiltroCompKeyValueItems"), TCollection::StaticClass())
                        .itemClass(TBiFiltroCompKeyValueItem::StaticClass()));
    return *info;
}

TBiFiltroCompKeyValueItem *TBiFiltroCompKeyValueItems::AddPair(const QString &descricao,
                                                               const Variant &valor)
{
    // Add creates an element of the class given to the list's constructor, so the cast holds. The
    // list owns it. Equal pairs are not looked for: adding one twice gives two items.
    auto *item = static_cast<TBiFiltroCompKeyValueItem *>(Add());
    item->Descricao = descricao;
    item->Valor = valor;
    return item;
}

TBiFiltroCompKeyValueItem *TBiFiltroCompKeyValueItems::GetItemByKey(const Variant &key) const
{
    // A plain scan from the front: with the pairs (A, 1) and (B, 1), the key 1 answers A.
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Valor == key)
            return Item(i);
    return nullptr;
}

// ---- options ----

const ClassInfo &TBICamposTipoOpcoes::StaticClass()
{
    using T = TBICamposTipoOpcoes;
    // Holds only what the kinds share. GetOracleType is pure, so no object of this very class can
    // exist.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICamposTipoOpcoes"), TPersistent::StaticClass())
            .enumeration("AlignmentHorz", enums::TAlignment(), &T::AlignmentHorz,
                         &T::SetAlignmentHorz)
            .enumeration("AlignmentVert", enums::TVerticalAlignment(), &T::AlignmentVert,
                         &T::SetAlignmentVert)
            .abstract());
    return *info;
}

bool TBICamposTipoOpcoes::Valida(QString &erro) const
{
    erro.clear();
    return true;
}

TBITipo TBICamposTipoOpcoes::GetTipo() const
{
    // classInfo answers the object's real class, so the kind whose class has the same address is
    // the answer. The match is exact: a class derived from the number options would have its own
    // ClassInfo and end at tcTexto.
    for (TBITipo t : {tcTexto, tcNumero, tcDataHora, tcCombo, tcMemo})
        if (&OptionsClassOf(t) == &classInfo())
            return t;
    return tcTexto;
}

void TBICamposTipoOpcoes::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBICamposTipoOpcoes &>(dest);
    d.m_alignHorz = m_alignHorz;
    d.m_alignVert = m_alignVert;
    // Exact equality, not InheritsFrom: each assignOwn casts its argument to its own class
    // unchecked, so another kind must not get there. The alignments above do cross kinds: number
    // options copied to text options make those right-aligned, and DecimalPlaces stays behind.
    if (&d.classInfo() == &classInfo())
        assignOwn(d);
}

const ClassInfo &TBICamposTipoOpcoesTexto::StaticClass()
{
    using T = TBICamposTipoOpcoesTexto;
    // Enumerations cross the property system as 64-bit ordinals. The setter casts back as is, so
    // the caller has to pass an ordinal of the enum.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICamposTipoOpcoesTexto"),
                        TBICamposTipoOpcoes::StaticClass())
            .enumeration(
                "CharCase", enums::TEditCharCase(), [](const T &o) { return o.CharCase; },
                [](T &o, std::int64_t v) { o.CharCase = static_cast<TEditCharCase>(v); }));
    return *info;
}

void TBICamposTipoOpcoesTexto::assignOwn(TBICamposTipoOpcoes &d) const
{
    static_cast<TBICamposTipoOpcoesTexto &>(d).CharCase = CharCase;
}

const ClassInfo &TBICamposTipoOpcoesNumero::StaticClass()
{
    using T = TBICamposTipoOpcoesNumero;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICamposTipoOpcoesNumero"),
                        TBICamposTipoOpcoes::StaticClass())
            .integer(
                "DecimalPlaces", "Byte", OrdType::U8, [](const T &o) { return o.DecimalPlaces; },
                [](T &o, std::int64_t v) { o.DecimalPlaces = static_cast<std::uint8_t>(v); })
            .string(
                "DisplayFormat", [](const T &o) { return o.DisplayFormat; },
                [](T &o, const QString &v) { o.DisplayFormat = v; })
            .string(
                "FilterFormat", [](const T &o) { return o.FilterFormat; },
                [](T &o, const QString &v) { o.FilterFormat = v; }));
    return *info;
}

void TBICamposTipoOpcoesNumero::assignOwn(TBICamposTipoOpcoes &dd) const
{
    auto &d = static_cast<TBICamposTipoOpcoesNumero &>(dd);
    d.DecimalPlaces = DecimalPlaces;
    d.DisplayFormat = DisplayFormat;
    d.FilterFormat = FilterFormat;
}

const ClassInfo &TBICamposTipoOpcoesDataHora::StaticClass()
{
    using T = TBICamposTipoOpcoesDataHora;
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBICamposTipoOpcoesDataHora"),
                                    TBICamposTipoOpcoes::StaticClass())
                        .enumeration(
                            "Kind", enums::TDateKind(), [](const T &o) { return o.Kind; },
                            [](T &o, std::int64_t v) { o.Kind = static_cast<TDateKind>(v); }));
    return *info;
}

QString TBICamposTipoOpcoesDataHora::GetDisplayFormat() const
{
    // In these masks NN is the minute, because MM already means the month. The format follows from
    // Kind alone and has no setter.
    return Kind == ckDateTime ? QStringLiteral("DD/MM/YYYY HH:NN:SS")
                              : QStringLiteral("DD/MM/YYYY");
}

void TBICamposTipoOpcoesDataHora::assignOwn(TBICamposTipoOpcoes &d) const
{
    static_cast<TBICamposTipoOpcoesDataHora &>(d).Kind = Kind;
}

const ClassInfo &TBICamposTipoOpcoesCombo::StaticClass()
{
    using T = TBICamposTipoOpcoesCombo;
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBICamposTipoOpcoesCombo"),
                                    TBICamposTipoOpcoes::StaticClass())
                        .object("Items", TBiFiltroCompKeyValueItems::StaticClass(),
                                [](const T &o) { return o.Items(); }));
    return *info;
}

bool TBICamposTipoOpcoesCombo::Valida(QString &erro) const
{
    erro.clear();
    if (m_items->Count() == 0) {
        erro = QStringLiteral("No contiene ítems.");
        return false;
    }
    for (int i = 0; i < m_items->Count(); ++i) {
        const auto *it = m_items->Item(i);
        // isNull comes before varToStr, so only a real value is turned into text; one that gives
        // empty text is refused like a null. The pair ("Activo", "") fails. The first bad item
        // ends the check, and two items with equal values are accepted.
        if (it->Descricao.isEmpty() || it->Valor.isNull()
            || platform::rtl::varToStr(it->Valor).isEmpty()) {
            erro = QStringLiteral("Existen ítens sin Valor o Descripción.");
            return false;
        }
    }
    return true;
}

void TBICamposTipoOpcoesCombo::assignOwn(TBICamposTipoOpcoes &d) const
{
    // Copies into the destination's own list instead of sharing the pointer, so each combo keeps
    // owning its items.
    static_cast<TBICamposTipoOpcoesCombo &>(d).m_items->Assign(*m_items);
}

const ClassInfo &TBICamposTipoOpcoesMemo::StaticClass()
{
    using T = TBICamposTipoOpcoesMemo;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICamposTipoOpcoesMemo"),
                        TBICamposTipoOpcoes::StaticClass())
            .enumeration(
                "BlobEditKind", enums::TBlobEditKind(), [](const T &o) { return o.BlobEditKind; },
                [](T &o, std::int64_t v) { o.BlobEditKind = static_cast<TBlobEditKind>(v); })
            .enumeration(
                "BlobPaintStyle", enums::TBlobPaintStyle(),
                [](const T &o) { return o.BlobPaintStyle; },
                [](T &o, std::int64_t v) { o.BlobPaintStyle = static_cast<TBlobPaintStyle>(v); }));
    return *info;
}

void TBICamposTipoOpcoesMemo::assignOwn(TBICamposTipoOpcoes &dd) const
{
    auto &d = static_cast<TBICamposTipoOpcoesMemo &>(dd);
    d.BlobEditKind = BlobEditKind;
    d.BlobPaintStyle = BlobPaintStyle;
}

const ClassInfo &OptionsClassOf(TBITipo tipo)
{
    // GetTipo searches through this mapping and RecriaOpcao creates from it, so a new kind needs a
    // case here. tcTexto and values outside the enum share the answer after the switch.
    switch (tipo) {
    case tcNumero:
        return TBICamposTipoOpcoesNumero::StaticClass();
    case tcDataHora:
        return TBICamposTipoOpcoesDataHora::StaticClass();
    case tcCombo:
        return TBICamposTipoOpcoesCombo::StaticClass();
    case tcMemo:
        return TBICamposTipoOpcoesMemo::StaticClass();
    case tcTexto:
        break;
    }
    return TBICamposTipoOpcoesTexto::StaticClass();
}

// ---- expressions ----

const ClassInfo &TBICamposExpressoes::StaticClass()
{
    using T = TBICamposExpressoes;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICamposExpressoes"), TPersistent::StaticClass())
            .enumeration(
                "CalcFieldEngine", enums::TBIExprEngineType(),
                [](const T &o) { return o.CalcFieldEngine; },
                [](T &o, std::int64_t v) { o.CalcFieldEngine = static_cast<TBIExprEngineType>(v); })
            .string(
                "CalcFieldExpression", [](const T &o) { return o.CalcFieldExpression; },
                [](T &o, const QString &v) { o.CalcFieldExpression = v; })
            .enumeration(
                "GroupEngine", enums::TBIExprEngineType(), [](const T &o) { return o.GroupEngine; },
                [](T &o, std::int64_t v) { o.GroupEngine = static_cast<TBIExprEngineType>(v); })
            .string(
                "GroupExpression", [](const T &o) { return o.GroupExpression; },
                [](T &o, const QString &v) { o.GroupExpression = v; }));
    return *info;
}

void TBICamposExpressoes::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBICamposExpressoes &>(dest);
    d.CalcFieldEngine = CalcFieldEngine;
    d.CalcFieldExpression = CalcFieldExpression;
    d.GroupEngine = GroupEngine;
    d.GroupExpression = GroupExpression;
}

// ---- TBICamposTipo ----

const ClassInfo &TBICamposTipo::StaticClass()
{
    using T = TBICamposTipo;
    // Four of the parts are created with the field and stay, so they have getters only. Opcoes is
    // declared with the abstract base and has a setter, because its concrete class depends on the
    // kind and can change.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBICamposTipo"), TPersistent::StaticClass())
            .object("GridColumnPosition", TBIGridColumnPosition::StaticClass(),
                    [](const T &o) { return o.GridColumnPosition(); })
            .object("GridColumnSummary", TBIGridColumnSummary::StaticClass(),
                    [](const T &o) { return o.GridColumnSummary(); })
            .object("PivotColumnSummary", TBIPivotColumnSummary::StaticClass(),
                    [](const T &o) { return o.PivotColumnSummary(); })
            .object(
                "Opcoes", TBICamposTipoOpcoes::StaticClass(), [](const T &o) { return o.Opcoes(); },
                [](T &o, std::unique_ptr<TPersistent> v) {
                    o.SetOpcoes(std::unique_ptr<TBICamposTipoOpcoes>(
                        static_cast<TBICamposTipoOpcoes *>(v.release())));
                })
            .object("Expressoes", TBICamposExpressoes::StaticClass(),
                    [](const T &o) { return o.Expressoes(); }));
    return *info;
}

TBICamposTipo::TBICamposTipo(TBITipo tipo, bool criaOpcao)
{
    // Without criaOpcao, Opcoes() answers null until RecriaOpcao, SetOpcoes or a copy supplies an
    // object. With it, the notification reaches nobody, as OnChange is still empty.
    if (criaOpcao)
        RecriaOpcao(tipo);
}

void TBICamposTipo::RecriaOpcao(TBITipo tipo)
{
    std::unique_ptr<TPersistent> made = OptionsClassOf(tipo).create();
    SetOpcoes(
        std::unique_ptr<TBICamposTipoOpcoes>(static_cast<TBICamposTipoOpcoes *>(made.release())));
    // Comes last, so a listener that reads Opcoes() sees the new object. It is sent even when the
    // kind stays the same; SetOpcoes alone sends nothing.
    DoNotify();
}

void TBICamposTipo::SetOpcoes(std::unique_ptr<TBICamposTipoOpcoes> opcoes)
{
    // Null leaves the current options in place; it does not clear them.
    if (!opcoes || opcoes.get() == m_opcoes.get())
        return;
    if (m_opcoes) {
        // The new object is made of the given object's class and takes the old values.
        std::unique_ptr<TPersistent> made = opcoes->classInfo().create();
        auto fresh = std::unique_ptr<TBICamposTipoOpcoes>(
            static_cast<TBICamposTipoOpcoes *>(made.release()));
        // Here the given object supplies only its class; its own values are dropped and it is
        // destroyed on return. From number to text options, the fresh object takes the old
        // alignments and keeps its default CharCase.
        fresh->Assign(*m_opcoes);
        // Destroys the old options, so a pointer got earlier from Opcoes() must be fetched again.
        m_opcoes = std::move(fresh);
    } else {
        m_opcoes = std::move(opcoes);
    }
}

bool TBICamposTipo::Valida(QString &erro) const
{
    erro.clear();
    // The verdict is taken from erro, not from the returned bool, so an override that fails must
    // write a message. A field without options is valid.
    if (m_opcoes)
        m_opcoes->Valida(erro);
    return erro.isEmpty();
}

TBITipo TBICamposTipo::OracleTypeToTipoCampo(TFieldType type)
{
    using F = TFieldType;
    // Types not listed, such as ftString or ftGuid, become tcTexto. tcCombo never results, since a
    // column type says nothing about a list of choices.
    switch (type) {
    case F::ftSmallint:
    case F::ftInteger:
    case F::ftWord:
    case F::ftFloat:
    case F::ftCurrency:
    case F::ftBCD:
    case F::ftAutoInc:
    case F::ftLargeint:
    case F::ftFMTBcd:
        return tcNumero;
    case F::ftDate:
    case F::ftTime:
    case F::ftDateTime:
    case F::ftTimeStamp:
    case F::ftTimeStampOffset:
    case F::ftOraTimeStamp:
        return tcDataHora;
    case F::ftBlob:
    case F::ftMemo:
    case F::ftGraphic:
    case F::ftOraBlob:
    case F::ftOraClob:
    case F::ftWideMemo:
        return tcMemo;
    default:
        return tcTexto;
    }
}

void TBICamposTipo::DoNotify()
{
    if (OnChange)
        OnChange(this);
}

void TBICamposTipo::AssignTo(TPersistent &dest) const
{
    if (!dest.InheritsFrom(StaticClass())) {
        TPersistent::AssignTo(dest);
        return;
    }
    auto &d = static_cast<TBICamposTipo &>(dest);
    d.m_position->Assign(*m_position);
    d.m_summary->Assign(*m_summary);
    d.m_pivot->Assign(*m_pivot);
    d.m_expressoes->Assign(*m_expressoes);
    if (!m_opcoes) {
        d.m_opcoes.reset();
    } else {
        // Only a destination without options gets an object of the source's class. One with text
        // options keeps that class when the source has number options, and then takes just the
        // alignments.
        if (!d.m_opcoes) {
            std::unique_ptr<TPersistent> made = m_opcoes->classInfo().create();
            d.m_opcoes.reset(static_cast<TBICamposTipoOpcoes *>(made.release()));
        }
        d.m_opcoes->Assign(*m_opcoes);
    }
    // The destination keeps its own listener: it belongs to the field that owns it, and taking
    // the source's would make changes of the copy notify the source's field.
}

void RegisterCamposTipoClasses()
{
    // TBICamposTipo holds grid and pivot column objects, so their classes are needed as well. The
    // abstract options base is absent from the list below, as no object can be made of it.
    RegisterGridColumnClasses();
    for (const ClassInfo *c :
         {&TBICamposTipo::StaticClass(), &TBICamposTipoOpcoesTexto::StaticClass(),
          &TBICamposTipoOpcoesNumero::StaticClass(), &TBICamposTipoOpcoesDataHora::StaticClass(),
          &TBICamposTipoOpcoesCombo::StaticClass(), &TBICamposTipoOpcoesMemo::StaticClass(),
          &TBICamposExpressoes::StaticClass(), &TBiFiltroCompKeyValueItems::StaticClass(),
          &TBiFiltroCompKeyValueItem::StaticClass()})
        RegisterClass(*c);
}

} // namespace ostrivo
