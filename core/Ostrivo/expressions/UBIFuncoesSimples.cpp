/*
 * Keeps a process-wide list of factories under dotted names and runs the one a text asks for.
 * Registration takes the lock exclusively; lookups share it and copy what they need before
 * releasing it. The start-up routine registers one generic class under the session names and
 * installs the lookup as the evaluator of stored defaults, so it must run before such defaults are
 * evaluated.
 */
#include "core/Ostrivo/expressions/UBIFuncoesSimples.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "core/Ostrivo/UBIDefaultValue.h"
#include "framework/Rotinas/UKvAuditBridge.h"

namespace ostrivo {

using platform::rtl::Variant;

namespace {

struct Entry
{
    QString key; // "." + name, as registered
    TFuncaoSimplesClass cls;
};

// Registration happens at start-up, reads come from report threads.
std::shared_mutex g_lock;
std::optional<std::vector<Entry>> g_lista; // FListaFuncoes: absent until the first registration

// Call with g_lock held and drop the pointer before releasing it: a later registration may move
// the entries.
Entry *find(std::vector<Entry> &lista, const QString &key)
{
    for (Entry &e : lista) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

} // namespace

Variant TFS_GenericFuncoesTessamo::Execute(const QString &ATagFunc)
{
    const QString name = ATagFunc.toUpper();
    if (name == QLatin1String("DATAHORABANCO") || name == QLatin1String("SYSDATE"))
        return Variant::fromDateTime(framework::DataBanco(nullptr));
    // The whole part of a date-time is the day, so floor drops the time: 45000.75 becomes 45000.
    if (name == QLatin1String("DATABANCO"))
        return Variant::fromDateTime(std::floor(framework::DataBanco(nullptr)));
    if (name == QLatin1String("FILIALLOCAL"))
        return Variant::fromInteger(framework::FilialLocal());
    if (name == QLatin1String("DEPTOLOCAL"))
        return Variant::fromInteger(framework::DptoLocal());
    if (name == QLatin1String("USUARIO"))
        return Variant::fromInteger(framework::ActiveUser());
    if (name == QLatin1String("MOEDACONTABIL"))
        return Variant::fromInteger(framework::MoedaContabil());
    if (name == QLatin1String("MOEDAGERENCIAL"))
        return Variant::fromInteger(framework::MoedaGerencial());
    if (name == QLatin1String("MOEDAFATURAMENTO"))
        return Variant::fromInteger(framework::MoedaFaturamento());
    return Variant::null();
}

void RegistraFuncaoSimples(const QString &AName, TFuncaoSimplesClass AClass)
{
    const QString key = QLatin1Char('.') + AName;
    std::unique_lock guard(g_lock);
    if (!g_lista)
        g_lista.emplace();
    // Replacing in place keeps keys unique even when the case differs: ".sysdate" takes over the
    // entry of ".SYSDATE".
    if (Entry *e = find(*g_lista, key))
        e->cls = std::move(AClass);
    else
        g_lista->push_back({key, std::move(AClass)});
}

QStringList GetListaFuncoesSimples()
{
    QStringList keys;
    std::shared_lock guard(g_lock);
    if (g_lista) {
        for (const Entry &e : *g_lista)
            keys.append(e.key);
    }
    return keys;
}

Variant ExecFuncaoSimples(const QString &ATagFunc, const Variant &ADefault, bool AKeepDefaultOnNull)
{
    // A default without the leading dot is an ordinary value and comes back untouched.
    if (ATagFunc.isEmpty() || !ATagFunc.startsWith(QLatin1Char('.')))
        return ADefault;
    TFuncaoSimplesClass cls;
    {
        std::shared_lock guard(g_lock);
        if (!g_lista)
            return ADefault;
        // The factory is copied, so it stays usable after the lock is released even if the name is
        // registered again meanwhile.
        if (Entry *e = find(*g_lista, ATagFunc))
            cls = e->cls;
    }
    if (!cls)
        return ADefault;
    // The function runs outside the lock: it may reach the database.
    const std::unique_ptr<TFuncaoSimples> funcao = cls();
    // The dot is cut off here, so ".SYSDATE" reaches Execute as "SYSDATE".
    Variant result = funcao->Execute(ATagFunc.mid(1));
    if (AKeepDefaultOnNull && result.isNull())
        return ADefault;
    return result;
}

void RegistraFuncoesSimplesPadrao()
{
    // Running once also means that a class registered later under one of these names is not
    // overwritten by a repeated call.
    static std::once_flag once;
    std::call_once(once, [] {
        const auto generic = [] {
            return std::make_unique<TFS_GenericFuncoesTessamo>();
        };
        // All these names share one factory, and Execute tells them apart by the name it receives.
        // A name added here needs a branch there, or it yields Null.
        for (const char *name :
             {"DataBanco", "DataHoraBanco", "SYSDATE", "FilialLocal", "DeptoLocal", "Usuario",
              "MoedaContabil", "MoedaGerencial", "MoedaFaturamento"})
            RegistraFuncaoSimples(QString::fromLatin1(name), generic);
        // Stored defaults are evaluated as written: a registered function's value stands even
        // when it is Null.
        SetSimpleFunctionEvaluator([](const QString &text, const Variant &fallback) {
            return ExecFuncaoSimples(text, fallback, false);
        });
    });
}

} // namespace ostrivo
