/*
 * Implements the concrete filter kinds: each turns a value into an SQL operator and operand, and
 * may also shape its display or print text and check its own setup. GetOperadorSQL builds the
 * condition and GetValorSQL the operand. With a bind list, values are added to it and placeholders
 * come back; with null, literal text comes back. The lookup kinds also keep a list and a data set:
 * CarregaLista creates them, AtualizaLista or ApplyMestreValue fills the rows, and LocalizaChave
 * then places the cursor whose row gives the display text. The lookup backend and the
 * list-existence hook are process-wide, each behind its own mutex.
 */
#include "core/Ostrivo/UBIFiltrosComp.h"

#include <mutex>

#include "core/Ostrivo/UBIBindVariables.h"
#include "core/Ostrivo/UBIEnums.h"
#include "core/Ostrivo/UBIQueries.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtti/ClassBuilder.h"
#include "platform/rtti/ClassRegistry.h"

namespace ostrivo {

using namespace platform::rtti;
namespace rtl = platform::rtl;

namespace {

const rtl::FormatSettings &fs()
{
    return rtl::FormatSettings::defaults();
}

// A list has no order, so foMaior, foMenor and the like also become IN. Only foDiferente negates.
QString listOperator(TBIFiltroOperador op)
{
    return op == foDiferente ? QStringLiteral("NOT IN") : QStringLiteral("IN");
}

// Same rule as listOperator: each operator except foDiferente gives a plain LIKE.
QString likeOperator(TBIFiltroOperador op)
{
    return op == foDiferente ? QStringLiteral("NOT LIKE") : QStringLiteral("LIKE");
}

bool sameValue(const Variant &a, const Variant &b)
{
    // Comparing values of unrelated types can throw. That counts as "not equal", so a search
    // through items goes on to the next one.
    try {
        return rtl::varEqual(a, b, fs());
    } catch (const std::exception &) {
        return false;
    }
}

// Splits at the commas outside single quotes (and, when asked, outside parentheses).
QStringList splitTopLevel(const QString &text, bool parentheses)
{
    QStringList out;
    QString cur;
    // A doubled quote inside quoted text flips this twice and leaves it as it was, so 'O''Brien,
    // J' stays one piece.
    bool inQuote = false;
    int depth = 0;
    for (QChar c : text) {
        if (c == u'\'')
            inQuote = !inQuote;
        else if (!inQuote && parentheses && c == u'(')
            ++depth;
        else if (!inQuote && parentheses && c == u')')
            --depth;
        // The depth test is <= 0, so a stray closing parenthesis does not stop later commas from
        // splitting. With parentheses on, (1,'A'),(2,'B') gives two pieces; with it off, depth
        // stays 0 and each unquoted comma splits.
        if (c == u',' && !inQuote && depth <= 0) {
            out.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece is added even when blank: empty text gives one empty element and "1," gives
    // two. Callers that want none must test for blank text first.
    out.append(cur);
    return out;
}

TBISelecaoValor parseElement(const QString &raw)
{
    const QString t = raw.trimmed();
    // The size test keeps a lone quote from serving as both the opening and the closing one.
    // 'O''Brien' becomes O'Brien with the quoted flag set; the flag lets selecaoValue tell the
    // text '12' from the number 12.
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\'')) {
        QString inner = t.mid(1, t.size() - 2);
        inner.replace(QLatin1String("''"), QLatin1String("'"));
        return {inner, true};
    }
    return {t, false};
}

// Binds every element of a flat list and joins the placeholders with ", ".
QString bindElements(const QStringList &elements, TBIBindVariables &binds)
{
    // Each element is bound as text, numbers included, because the quoted flag is dropped here.
    // selecaoValue is the variant that keeps number types.
    QStringList placeholders;
    for (const QString &e : elements)
        placeholders.append(binds.Add(Variant(parseElement(e).text)));
    return placeholders.join(QLatin1String(", "));
}

} // namespace

// Turns selection text into records of one or more key values. (1,'A'),(2,'B') gives two records
// of two values, while 1,2 gives two records of one value.
std::vector<TBISelecaoRecord> ParseSelecao(const QString &text)
{
    std::vector<TBISelecaoRecord> out;
    // Without this test, blank text would come back from the split as one record holding an empty
    // value.
    if (text.trimmed().isEmpty())
        return out;
    for (const QString &rec : splitTopLevel(text, true)) {
        QString r = rec.trimmed();
        TBISelecaoRecord record;
        if (r.startsWith(u'(') && r.endsWith(u')')) {
            // The outer parentheses are already cut off, so the inner split looks at quotes and
            // commas alone.
            for (const QString &e : splitTopLevel(r.mid(1, r.size() - 2), false))
                record.push_back(parseElement(e));
        } else {
            record.push_back(parseElement(r));
        }
        out.push_back(std::move(record));
    }
    return out;
}

// Counts elements up to the first blank one, so a trailing comma adds nothing: "1,2," counts 2,
// although ParseSelecao returns three records for it. A parenthesised record counts as one.
int ContaSelecao(const QString &text)
{
    int n = 0;
    for (const QString &e : splitTopLevel(text, true)) {
        if (e.trimmed().isEmpty())
            break;
        ++n;
    }
    return n;
}

// ---- ComboBox ----

const ClassInfo &TBiFiltroCompCombo::StaticClass()
{
    using T = TBiFiltroCompCombo;
    // Built once, on the first call. The parent's StaticClass() is evaluated as an argument, so
    // the parent's class info exists before this one. Items gets a getter and no setter, so the
    // collection is edited in place rather than replaced.
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBiFiltroCompCombo"), TBIFiltro::StaticClass())
                        .object("Items", TBiFiltroCompKeyValueItems::StaticClass(),
                                [](const T &o) { return o.Items(); }));
    return *info;
}

TBiFiltroCompCombo::TBiFiltroCompCombo(TCollection *owner) : TBIFiltro(owner) { }

void TBiFiltroCompCombo::SetTextoImpressao(QString &printText, const Variant &value)
{
    if (value.isNull() || value.isUnassigned()) {
        TBIFiltro::SetTextoImpressao(printText, value);
        return;
    }
    // The first item with an equal Valor wins. If none matches, printText keeps what the caller
    // put in it.
    for (int i = 0; i < m_items->Count(); ++i)
        if (sameValue(m_items->Item(i)->Valor, value)) {
            printText = m_items->Item(i)->Descricao;
            return;
        }
}

QString TBiFiltroCompCombo::GetValorSQL(const Variant &value, TBIBindVariables *binds)
{
    if (value.isNull())
        return TBIFiltro::GetValorSQL(value, binds);
    const QString text = rtl::varToStr(value);
    // Text with neither a comma nor a quote is a single value and takes the base route with its
    // original type. Anything else is treated as a list.
    if (!text.contains(u',') && !text.contains(u'\''))
        return TBIFiltro::GetValorSQL(value, binds);
    if (!binds)
        return text;
    // Each element gets its own placeholder, so 1,2 adds two binds and returns them joined by ",
    // ". Parentheses do not group here.
    return bindElements(splitTopLevel(text, false), *binds);
}

bool TBiFiltroCompCombo::Valida(QString &erro, const QString &, int)
{
    // Cleared first, so a successful check leaves no message from an earlier one.
    erro.clear();
    if (m_items->Count() == 0) {
        erro = QStringLiteral("No posee ítems.");
        return false;
    }
    // Stops at the first incomplete item. Null is tested before the text, so a missing Valor and
    // an empty one are both refused.
    for (int i = 0; i < m_items->Count(); ++i) {
        const auto *it = m_items->Item(i);
        if (it->Descricao.isEmpty() || it->Valor.isNull() || rtl::varToStr(it->Valor).isEmpty()) {
            erro = QStringLiteral("Existen ítems sin Valor o Descripción.");
            return false;
        }
    }
    return true;
}

// ---- lookup-list base ----

namespace {
// Guards g_listaExiste; g_backendLock does the same for g_backend. Both can be replaced at run
// time, so they are read and written under their lock.
std::mutex g_listaLock;
TBIFiltroListaGenerica::ListaExisteFn g_listaExiste;
std::mutex g_backendLock;
std::shared_ptr<IBIListaBackend> g_backend;

std::shared_ptr<IBIListaBackend> requireBackend()
{
    // Holding a shared_ptr copy keeps the backend alive for the whole call, even if
    // SetListaBackend replaces it meanwhile. With none installed, the lookup operations throw
    // logic_error instead of using a null pointer.
    std::shared_ptr<IBIListaBackend> b = ListaBackend();
    if (!b)
        throw std::logic_error("No lookup-list backend is installed");
    return b;
}

// Works like sameValue, but compares without passing format settings. A pair that cannot be
// compared is a mismatch, so Locate moves on to the next row.
bool sameKey(const Variant &a, const Variant &b)
{
    try {
        return rtl::varEqual(a, b);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

void SetListaBackend(std::shared_ptr<IBIListaBackend> backend)
{
    std::lock_guard guard(g_backendLock);
    g_backend = std::move(backend);
}

std::shared_ptr<IBIListaBackend> ListaBackend()
{
    std::lock_guard guard(g_backendLock);
    return g_backend;
}

void TBIListaDataSet::Open()
{
    // An open data set is left alone, so new SQL or parameters take effect only after Close().
    // This method does not set m_active itself; SetOpened does.
    if (m_active)
        return;
    requireBackend()->Open(*this);
}

// Drops columns, rows and cursor but keeps SQL, Params and ConnectionName, so a later Open() can
// repeat the same query. With m_recNo at -1, FieldValue returns null.
void TBIListaDataSet::Close()
{
    m_active = false;
    Fields.clear();
    Rows.clear();
    m_recNo = -1;
}

void TBIListaDataSet::SetOpened()
{
    m_active = true;
    First();
}

void TBIListaDataSet::Next()
{
    // The cursor stops on the last row and has no position after it: with 3 rows it stays at 2.
    // With no current row it does not move.
    if (m_recNo >= 0 && m_recNo + 1 < int(Rows.size()))
        ++m_recNo;
}

int TBIListaDataSet::FieldIndex(const QString &nome) const
{
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Nome.compare(nome, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Variant TBIListaDataSet::FieldValue(const QString &nome) const
{
    const int c = FieldIndex(nome);
    // An unknown column and a missing current row both read as null, so callers cannot tell these
    // from a stored null. The indexing below relies on each row having one value per entry in
    // Fields.
    if (c < 0 || m_recNo < 0)
        return Variant::null();
    return Rows[size_t(m_recNo)][size_t(c)];
}

// Finds the first row whose key columns equal the given values, by a linear scan. The cursor moves
// only on a match; after a failure it still points at the earlier row.
bool TBIListaDataSet::Locate(const QStringList &keys, const std::vector<Variant> &values)
{
    if (keys.isEmpty() || values.size() != size_t(keys.size()))
        return false;
    std::vector<int> cols;
    // Column positions are resolved once, before the scan, so an unknown key name fails without
    // visiting a row.
    for (const QString &k : keys) {
        cols.push_back(FieldIndex(k));
        if (cols.back() < 0)
            return false;
    }
    for (size_t r = 0; r < Rows.size(); ++r) {
        bool all = true;
        for (size_t k = 0; k < cols.size() && all; ++k)
            all = sameKey(Rows[r][size_t(cols[k])], values[k]);
        if (all) {
            m_recNo = int(r);
            return true;
        }
    }
    return false;
}

const ClassInfo &TBIFiltroListaGenerica::StaticClass()
{
    using T = TBIFiltroListaGenerica;
    // Mestre is wired to SetMestre rather than to the field, so setting it through the property
    // also updates the caption references used by renames.
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltroListaGenerica"), TBIFiltro::StaticClass())
            .string(
                "Lista", [](const T &o) { return o.Lista; },
                [](T &o, const QString &v) { o.Lista = v; })
            .string("Mestre", &T::Mestre, &T::SetMestre));
    return *info;
}

void TBIFiltroListaGenerica::CarregaLista(const QString &connectionName, int idConexao)
{
    // Released before the backend is asked: if that call throws, the filter holds no list, and the
    // methods that test m_lista do nothing.
    m_lista.reset();
    m_lista = requireBackend()->CarregaLista(*this, connectionName, idConexao);
    // The new data set starts closed and without a master value. Rows arrive with the next
    // AtualizaLista, RefreshLista or ApplyMestreValue.
    m_dataSet = std::make_unique<TBIListaDataSet>();
    m_dataSet->ConnectionName = connectionName;
    m_mestreValue = Variant::null();
}

void TBIFiltroListaGenerica::SetSQLWithMasterToDataSet(TBIListaDataSet &query)
{
    if (!m_lista)
        return;
    // Removes the parameters of the previous refresh, so an old master value is not sent along
    // with the new query.
    query.Params.clear();
    // Without a master, the list's own SQL is used unchanged. With one, the backend builds the
    // query from the list and m_mestreValue, which must therefore be set beforehand.
    if (Mestre().isEmpty())
        query.SQL = m_lista->SQL();
    else
        requireBackend()->SetSQLComMestre(query, *m_lista, m_mestreValue);
}

void TBIFiltroListaGenerica::AtualizaLista(const QString &connectionName)
{
    if (!m_lista || !m_dataSet)
        return;
    // Needed before the reopening below, because Open() returns at once on an active data set.
    m_dataSet->Close();
    m_dataSet->ConnectionName = connectionName;
    // The master value is the only value this query is given: it stays bound, and the list's
    // own parameters read as NULL (the backend's rule).
    SetSQLWithMasterToDataSet(*m_dataSet);
    m_dataSet->Open();
    const TBICampos *campos = m_lista->Campos();
    // Gives each returned column the Descricao of the list field with the same name, ignoring
    // case. Columns without a counterpart keep their label.
    for (TBIListaDataSet::Coluna &col : m_dataSet->Fields)
        for (int i = 0; campos && i < campos->Count(); ++i)
            if (campos->Campo(i)->Nome().compare(col.Nome, Qt::CaseInsensitive) == 0) {
                col.DisplayLabel = campos->Campo(i)->Descricao();
                break;
            }
    // The names are gathered on the first refresh that has field definitions. A flag records this,
    // so a list without such fields is not read again on each refresh.
    if (!m_listFieldsRead && campos) {
        for (const auto &[nome, campo] : campos->GetListFieldNamesL())
            m_listFields << nome;
        m_listFieldsRead = true;
    }
}

void TBIFiltroListaGenerica::ApplyMestreValue(const Variant &value, const QString &connectionName)
{
    // Stored before the refresh, because SetSQLWithMasterToDataSet reads m_mestreValue while
    // building the query.
    m_mestreValue = value;
    AtualizaLista(connectionName);
    if (m_dataSet) {
        m_dataSet->Next();
        m_dataSet->First();
    }
}

void TBIFiltroListaGenerica::RefreshLista(const QString &connectionName)
{
    // Loads rows only when the data set exists and is closed; an open one keeps its rows. To force
    // a new query, call AtualizaLista.
    if (m_dataSet && !m_dataSet->Active())
        AtualizaLista(connectionName);
}

// Joins the list fields of the current row, for example "10 - Centro". It uses m_dataSet
// unchecked, so call it after LocalizaChave has returned true, which proves the data set exists,
// is open and stands on the wanted row.
QString TBIFiltroListaGenerica::TextoListaAtual() const
{
    QStringList parts;
    for (const QString &f : m_listFields)
        parts << rtl::varToStr(m_dataSet->FieldValue(f));
    return parts.join(QStringLiteral(" - "));
}

bool TBIFiltroListaGenerica::LocalizaChave(const Variant &value)
{
    if (!m_lista || !m_dataSet || !m_dataSet->Active())
        return false;
    QStringList keys;
    for (const auto &[nome, campo] : m_lista->Campos()->GetKeyFieldNamesL())
        keys << nome;
    std::vector<Variant> values;
    // A composite key arrives as an array with its values in the order of the key fields; a single
    // key arrives as a plain value. Locate refuses a differing number, such as one value for two
    // key fields.
    if (value.isArray())
        values.assign(value.arrayItems().begin(), value.arrayItems().end());
    else
        values.push_back(value);
    return m_dataSet->Locate(keys, values);
}

void TBIFiltroListaGenerica::SetDisplayText(QString &displayText, const Variant &value)
{
    if (value.isNull() || value.isUnassigned() || rtl::varToStr(value).isEmpty()) {
        TBIFiltro::SetDisplayText(displayText, value);
        // A blank value that is not null also reruns an open query. Close() keeps the SQL and
        // parameters, so Open() sends the same request.
        if (!value.isNull() && !value.isUnassigned() && m_dataSet && m_dataSet->Active()) {
            m_dataSet->Close();
            m_dataSet->Open();
        }
        return;
    }
    // Needs the list open and the key present. Otherwise the base text of the value is shown, so
    // an unloaded list does not block the display.
    if (m_dataSet && m_dataSet->Active() && LocalizaChave(value)) {
        displayText = TextoListaAtual();
        return;
    }
    TBIFiltro::SetDisplayText(displayText, value);
}

void TBIFiltroListaGenerica::SetListaExiste(ListaExisteFn fn)
{
    std::lock_guard guard(g_listaLock);
    g_listaExiste = std::move(fn);
}

bool TBIFiltroListaGenerica::Valida(QString &erro, const QString &connectionName, int idConexao)
{
    erro.clear();
    if (Lista.trimmed().isEmpty()) {
        erro = QStringLiteral("Una Lista debe ser informada.");
        return false;
    }
    // The hook is copied under the lock and called after its release, so a slow check does not
    // hold up other threads and the hook may itself call SetListaExiste.
    ListaExisteFn existe;
    {
        std::lock_guard guard(g_listaLock);
        existe = g_listaExiste;
    }
    // With no hook installed, a non-blank name is enough to pass.
    if (existe && !existe(Lista, connectionName, idConexao)) {
        erro = QStringLiteral("La Lista [%1] informada no existe.").arg(Lista);
        return false;
    }
    return true;
}

TBIFiltroListaGenerica::~TBIFiltroListaGenerica()
{
    // Withdraws this filter from the caption references, so a later rename does not call
    // CaptionRenamed on a destroyed object. An empty new reference means none.
    ReferenceChanged(m_mestre, QString());
}

void TBIFiltroListaGenerica::SetMestre(const QString &mestre)
{
    // Must come before the assignment, since the old caption is needed to remove the earlier
    // reference.
    ReferenceChanged(m_mestre, mestre);
    m_mestre = mestre;
}

void TBIFiltroListaGenerica::CaptionRenamed(const QString &oldCaption, const QString &newCaption)
{
    // The match is case-sensitive, like the reference map's keys. Going through SetMestre files
    // this filter under the new caption, so the next rename finds it too.
    if (m_mestre == oldCaption)
        SetMestre(newCaption);
}

const ClassInfo &TBIFiltroCompLista::StaticClass()
{
    using T = TBIFiltroCompLista;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltroCompLista"), TBIFiltroListaGenerica::StaticClass())
            .enumeration(
                "SearchType", enums::TTipoBusca(), [](const T &o) { return o.SearchType; },
                [](T &o, std::int64_t v) { o.SearchType = static_cast<TTipoBusca>(v); }));
    return *info;
}

const ClassInfo &TBIFiltroEditFrame::StaticClass()
{
    static const auto info = makeClass(ClassBuilder<TBIFiltroEditFrame>(
        QStringLiteral("TBIFiltroEditFrame"), TBIFiltroListaGenerica::StaticClass()));
    return *info;
}

// ---- Lista-MultiSel. ----

const ClassInfo &TBIFiltroCompListaMS::StaticClass()
{
    using T = TBIFiltroCompListaMS;
    static const auto info
        = makeClass(ClassBuilder<T>(QStringLiteral("TBIFiltroCompListaMS"),
                                    TBIFiltroListaGenerica::StaticClass())
                        .boolean(
                            "UseCheckBoxUI", [](const T &o) { return o.UseCheckBoxUI; },
                            [](T &o, std::int64_t v) { o.UseCheckBoxUI = v != 0; }));
    return *info;
}

namespace {
// A selection element as a value: quoted -> text, a number -> number, else its text.
Variant selecaoValue(const TBISelecaoValor &v)
{
    // Quoted text stays text even when it looks like a number, which keeps codes such as '007'
    // intact.
    if (v.quoted)
        return Variant(v.text);
    double d = 0;
    if (rtl::tryParseDotNumber(v.text, d)) {
        // The spelling picks the type: 12 becomes an integer, while 12.5 and 1e3 become floating
        // point.
        const bool integral = !v.text.contains(u'.') && !v.text.contains(u'e', Qt::CaseInsensitive);
        return integral ? Variant::fromInteger(static_cast<std::int64_t>(d)) : Variant(d);
    }
    return Variant(v.text);
}
} // namespace

void TBIFiltroCompListaMS::SetDisplayText(QString &displayText, const Variant &value)
{
    const QString text = value.isNull() ? QString() : rtl::varToStr(value);
    if (text.isEmpty()) {
        displayText = QStringLiteral("<<NO SELECTION>>");
        return;
    }
    const int n = ContaSelecao(text);
    if (n > 1) {
        // The count is padded to three digits, so two records show as "<<SELECTED 002 ...>>"
        // followed by the list name. Larger counts are not cut.
        displayText
            = QStringLiteral("<<SELECTED %1 %2>>").arg(n, 3, 10, QLatin1Char('0')).arg(Lista);
        return;
    }
    // One record: its row's list fields, when the list is loaded and holds it.
    const std::vector<TBISelecaoRecord> records = ParseSelecao(text);
    // The record count is tested again because ContaSelecao stops at a blank element and
    // ParseSelecao does not: "5," counts 1 but parses into two records, and then falls through to
    // the base text.
    if (records.size() == 1 && DataSet() && DataSet()->Active()) {
        rtl::VariantList keys;
        for (const TBISelecaoValor &v : records.front())
            keys.push_back(selecaoValue(v));
        // One key value is passed as it is, several as an array, which is the form LocalizaChave
        // expects.
        if (LocalizaChave(keys.size() == 1 ? keys.front() : Variant::fromArray(keys))) {
            displayText = TextoListaAtual();
            return;
        }
    }
    TBIFiltro::SetDisplayText(displayText, value);
}

QString TBIFiltroCompListaMS::GetOperadorSQL(const Variant &value, TBIBindVariables *binds)
{
    // An empty selection gives no condition at all, rather than an IN with an empty list.
    // Otherwise 1,2 with foDiferente gives NOT IN and two placeholders in parentheses.
    if (value.isNull() || rtl::varToStr(value).isEmpty())
        return {};
    return QStringLiteral("%1 (%2)").arg(listOperator(SQLOperador()), GetValorSQL(value, binds));
}

QString TBIFiltroCompListaMS::GetValorSQL(const Variant &value, TBIBindVariables *binds)
{
    if (value.isNull())
        return TBIFiltro::GetValorSQL(value, binds);
    const QString text = rtl::varToStr(value);
    if (!binds)
        return text;
    // Binds with the element's own type, unlike the combo box, which binds each list element as
    // text.
    auto bindOne = [&](const TBISelecaoValor &v) {
        return binds->Add(selecaoValue(v));
    };
    QStringList records;
    for (const TBISelecaoRecord &rec : ParseSelecao(text)) {
        QStringList parts;
        for (const TBISelecaoValor &v : rec)
            parts.append(bindOne(v));
        // Records of several values keep their parentheses: (1,'A'),(2,'B') becomes (p1, p2), (p3,
        // p4). A record of one value is written bare, so (5) becomes p1.
        records.append(rec.size() > 1 ? u'(' + parts.join(QLatin1String(", ")) + u')'
                                      : parts.join(QString()));
    }
    return records.join(QLatin1String(", "));
}

// ---- CheckBox ----

const ClassInfo &TBIFiltroCompCheckBox::StaticClass()
{
    using T = TBIFiltroCompCheckBox;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltroCompCheckBox"), TBIFiltro::StaticClass())
            .variant(
                "ValueChecked", [](const T &o) { return o.ValueChecked; },
                [](T &o, const Variant &v) { o.ValueChecked = v; })
            .variant(
                "ValueUnChecked", [](const T &o) { return o.ValueUnChecked; },
                [](T &o, const Variant &v) { o.ValueUnChecked = v; })
            .boolean(
                "ImprimirQuandoChecked", [](const T &o) { return o.ImprimirQuandoChecked; },
                [](T &o, std::int64_t v) { o.ImprimirQuandoChecked = v != 0; })
            .boolean(
                "ImprimirQuandoUnChecked", [](const T &o) { return o.ImprimirQuandoUnChecked; },
                [](T &o, std::int64_t v) { o.ImprimirQuandoUnChecked = v != 0; }));
    return *info;
}

TBIFiltroCompCheckBox::TBIFiltroCompCheckBox(TCollection *owner) : TBIFiltro(owner)
{
    SetValorPadrao(Variant(QStringLiteral("N")));
    EmptyText.clear();
}

void TBIFiltroCompCheckBox::SetTextoImpressao(QString &printText, const Variant &value)
{
    if (value.isNull()) {
        TBIFiltro::SetTextoImpressao(printText, value);
        return;
    }
    // Any other non-null value prints "NO", even one that differs from ValueUnChecked or cannot be
    // compared.
    printText = sameValue(value, ValueChecked) ? QStringLiteral("SI") : QStringLiteral("NO");
}

bool TBIFiltroCompCheckBox::DeveImprimirFiltro(const Variant &value)
{
    // The base decision comes first and can veto printing. After that, a value equal to neither
    // ValueChecked nor ValueUnChecked is not printed, whatever the two flags say.
    if (!TBIFiltro::DeveImprimirFiltro(value))
        return false;
    if (ImprimirQuandoChecked && sameValue(value, ValueChecked))
        return true;
    return ImprimirQuandoUnChecked && sameValue(value, ValueUnChecked);
}

// ---- TextEdit ----

const ClassInfo &TBIFiltroCompTextEdit::StaticClass()
{
    using T = TBIFiltroCompTextEdit;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltroCompTextEdit"), TBIFiltro::StaticClass())
            .integer(
                "Comprimento", "Cardinal", OrdType::U32, [](const T &o) { return o.Comprimento; },
                [](T &o, std::int64_t v) { o.Comprimento = static_cast<std::uint32_t>(v); })
            .string(
                "Mascara", [](const T &o) { return o.Mascara; },
                [](T &o, const QString &v) { o.Mascara = v; })
            .boolean(
                "Usar_Like_antes", [](const T &o) { return o.Usar_Like_antes; },
                [](T &o, std::int64_t v) { o.Usar_Like_antes = v != 0; })
            .boolean(
                "Usar_Like_depois", [](const T &o) { return o.Usar_Like_depois; },
                [](T &o, std::int64_t v) { o.Usar_Like_depois = v != 0; })
            .enumeration(
                "CharCase", enums::TEditCharCase(), [](const T &o) { return o.CharCase; },
                [](T &o, std::int64_t v) { o.CharCase = static_cast<TEditCharCase>(v); }));
    return *info;
}

Variant TBIFiltroCompTextEdit::Screen(const Variant &value)
{
    if (value.isNull() || value.isUnassigned())
        return value;
    const QString t = rtl::varToStr(value).trimmed();
    const QString up = t.toUpper();
    if ((up.contains(QLatin1String("SELECT ")) && up.contains(QLatin1String("FROM ")))
        || up.contains(QLatin1String("%'")) || up.contains(QLatin1String("'%"))
        || up.contains(u'\'') || up.contains(QLatin1String("/*")))
        return Variant(QString());
    return Variant(t);
}

QString TBIFiltroCompTextEdit::GetOperadorSQL(const Variant &value, TBIBindVariables *binds)
{
    Variant v = Screen(value);
    // A value that Screen emptied is handled by the base just like one left blank by the user. The
    // screened value is passed on, not the original.
    if (v.isNull() || v.isUnassigned() || rtl::varToStr(v).isEmpty())
        return TBIFiltro::GetOperadorSQL(v, binds);
    QString text = rtl::varToStr(v);
    if (CharCase == ecUpperCase)
        text = text.toUpper();
    else if (CharCase == ecLowerCase)
        text = text.toLower();
    if (Usar_Like_antes || Usar_Like_depois) {
        // The wildcards belong to the value, so one placeholder carries the whole pattern. For
        // abc, Usar_Like_depois alone gives abc% and both flags give %abc%.
        const QString pattern = (Usar_Like_antes ? QStringLiteral("%") : QString()) + text
            + (Usar_Like_depois ? QStringLiteral("%") : QString());
        const QString p = binds ? binds->Add(Variant(pattern)) : LiteralSQL(Variant(pattern));
        return QStringLiteral("%1 %2").arg(likeOperator(SQLOperador()), p);
    }
    // Without wildcards the base applies the chosen operator, but to the trimmed and case-adjusted
    // text.
    return TBIFiltro::GetOperadorSQL(Variant(text), binds);
}

const ClassInfo &TBIFiltroBarCodeEdit::StaticClass()
{
    static const auto info = makeClass(ClassBuilder<TBIFiltroBarCodeEdit>(
        QStringLiteral("TBIFiltroBarCodeEdit"), TBIFiltro::StaticClass()));
    return *info;
}

// ---- selection base ----

const ClassInfo &TBIFiltroComp_Selecao::StaticClass()
{
    // Marked abstract because it only supplies shared behaviour; TBIFiltroComp_GruposMerc is the
    // kind that gets registered.
    static const auto info
        = makeClass(ClassBuilder<TBIFiltroComp_Selecao>(QStringLiteral("TBIFiltroComp_Selecao"),
                                                        TBIFiltro::StaticClass())
                        .abstract());
    return *info;
}

void TBIFiltroComp_Selecao::SetDisplayText(QString &displayText, const Variant &value)
{
    const QString text = value.isNull() ? QString() : rtl::varToStr(value);
    if (text.isEmpty()) {
        displayText = QStringLiteral("<<SIN SELECCIÓN>>");
        return;
    }
    // Shows a count even for a single element, unlike the multi-select list, which looks up its
    // row. For 5,7 the number reads 002.
    displayText = QStringLiteral("<<SELECCIONADO %1 Grupos>>")
                      .arg(ContaSelecao(text), 3, 10, QLatin1Char('0'));
}

QString TBIFiltroComp_Selecao::GetOperadorSQL(const Variant &value, TBIBindVariables *binds)
{
    if (value.isNull() || rtl::varToStr(value).isEmpty())
        return {};
    return QStringLiteral("%1 (%2)").arg(listOperator(SQLOperador()), GetValorSQL(value, binds));
}

QString TBIFiltroComp_Selecao::GetValorSQL(const Variant &value, TBIBindVariables *binds)
{
    if (value.isNull())
        return TBIFiltro::GetValorSQL(value, binds);
    const QString text = rtl::varToStr(value);
    // Plain elements are used up to 998 commas, that is 999 elements; from 1000 elements on, each
    // is written as a pair with 0. The left side of the IN must then be a pair too, so read this
    // flag after GetValorSQL has run for the current value.
    IsValorSQLTuplas = text.count(u',') > 998;
    if (!binds) {
        if (!IsValorSQLTuplas)
            return text;
        QString t = text;
        // Each comma closes one pair and opens the next, and the return below adds the outer ends:
        // 1,2 would become (1, 0),(2, 0).
        t.replace(u',', QLatin1String(", 0),("));
        return u'(' + t + QLatin1String(", 0)");
    }
    // Splits at every comma, quoted or not, so the number of elements agrees with the comma count
    // tested above.
    const QStringList elements = text.split(u',');
    if (!IsValorSQLTuplas)
        return bindElements(elements, *binds);
    QStringList groups;
    // The same pairs as in the literal form, with the element bound and the 0 written directly
    // into the SQL.
    for (const QString &e : elements)
        groups.append(u'(' + binds->Add(Variant(parseElement(e).text)) + QLatin1String(", 0)"));
    return groups.join(u',');
}

const ClassInfo &TBIFiltroComp_GruposMerc::StaticClass()
{
    static const auto info = makeClass(ClassBuilder<TBIFiltroComp_GruposMerc>(
        QStringLiteral("TBIFiltroComp_GruposMerc"), TBIFiltroComp_Selecao::StaticClass()));
    return *info;
}

// ---- Fecha/Hora ----

const ClassInfo &TBIFiltroCompDate::StaticClass()
{
    using T = TBIFiltroCompDate;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltroCompDate"), TBIFiltro::StaticClass())
            .boolean(
                "DataEHora", [](const T &o) { return o.DataEHora; },
                [](T &o, std::int64_t v) { o.DataEHora = v != 0; })
            .set("ConverteDataEHora", "TBIConvertDateTime", enums::TBIConvertDateTimeFlag(),
                 &T::ConverteDataEHora, &T::SetConvertDateTime)
            .string(
                "Mascara", [](const T &o) { return o.Mascara; },
                [](T &o, const QString &v) { o.Mascara = v; }));
    return *info;
}

void TBIFiltroCompDate::SetConvertDateTime(TBIConvertDateTime flags)
{
    // When both flags of a pair are given, the cdtMenor one wins, so m_convert holds at most one
    // day rule and one hour rule after this call. All four flags together leave cdtMenorDia and
    // cdtMenorHora.
    if (flags & (1u << cdtMenorDia))
        flags &= ~(1u << cdtMaiorDia);
    if (flags & (1u << cdtMenorHora))
        flags &= ~(1u << cdtMaiorHora);
    m_convert = flags;
}

Variant TBIFiltroCompDate::ConvertValue(const Variant &value)
{
    // The base conversion runs first. Its result is returned untouched when it is null or no
    // adjustment is set.
    Variant w = TBIFiltro::ConvertValue(value);
    if (w.isNull() || m_convert == 0)
        return w;
    const double dt = w.toDateTime(fs());
    int y, m, d, hh, nn, ss, ms;
    rtl::DecodeDateTime(dt, y, m, d, hh, nn, ss, ms);
    if (m_convert & (1u << cdtMenorDia))
        d = 1;
    else if (m_convert & (1u << cdtMaiorDia))
        d = rtl::DaysInAMonth(y, m);
    if (m_convert & (1u << cdtMenorHora)) {
        hh = nn = ss = ms = 0;
    } else if (m_convert & (1u << cdtMaiorHora)) {
        hh = 23;
        nn = 59;
        ss = 59;
    }
    const double date = rtl::EncodeDate(y, m, d);
    const double time = rtl::EncodeTime(hh, nn, ss, ms);
    // In this date format the fraction is the time of day even for negative dates, so it is
    // subtracted there: day -1 at 06:00 is -1.25, whereas -0.75 would fall on day 0.
    return Variant::fromDateTime(date >= 0 ? date + time : date - time);
}

QString TBIFiltroCompDate::GetValorSQL(const Variant &value, TBIBindVariables *binds)
{
    // Day and hour adjustments are applied before formatting or binding, so the mask sees the
    // adjusted date.
    const Variant w = ConvertValue(value);
    if (!Mascara.isEmpty() && !w.isNull()) {
        // With a mask the date goes into the SQL as formatted text, not as a date value, so the
        // other side of the comparison must be text of the same form.
        const QString text = rtl::FormatDateTime(Mascara, w.toDateTime(fs()), fs());
        if (binds)
            return binds->Add(Variant(text));
        return LiteralSQL(Variant(text));
    }
    if (!binds)
        return LiteralSQL(w);
    // Null is written as the keyword NULL and adds nothing to the bind list.
    return w.isNull() ? QStringLiteral("NULL") : binds->Add(w);
}

// ---- Periodo ----

const ClassInfo &TBIFiltroCompDateInterval::StaticClass()
{
    static const auto info = makeClass(ClassBuilder<TBIFiltroCompDateInterval>(
        QStringLiteral("TBIFiltroCompDateInterval"), TBIFiltro::StaticClass()));
    return *info;
}

Variant TBIFiltroCompDateInterval::ParseData(const QString &text, int which)
{
    // Values have the form <1:date/><2:date/>, where which selects the part. For <1:05/03/2024/>
    // and which 1, the text read is 05/03/2024; its slashes do no harm because the end mark is the
    // pair "/>". A part without that end mark is ignored.
    const QString tag = QStringLiteral("<%1:").arg(which);
    QString dateText;
    const qsizetype at = text.indexOf(tag);
    if (at >= 0) {
        const qsizetype from = at + tag.size();
        const qsizetype end = text.indexOf(QLatin1String("/>"), from);
        if (end >= 0)
            dateText = text.mid(from, end - from);
    } else if (!text.isEmpty() && !text.contains(u'<')) {
        // Text without any "<" is a plain date and answers for both parts, so a single date acts
        // as a period of one day.
        dateText = text;
    }
    if (dateText.isEmpty())
        return Variant::null();
    double d = 0;
    // Text that is not a valid date becomes null, which GetOperadorSQL treats as an open end.
    if (!rtl::TryStrToDate(dateText, d, fs()))
        return Variant::null();
    return Variant::fromDateTime(d);
}

QString TBIFiltroCompDateInterval::GetOperadorSQL(const Variant &value, TBIBindVariables *binds)
{
    if (value.isNull())
        return {};
    const QString text = rtl::varToStr(value);
    const Variant d1 = ParseData(text, 1), d2 = ParseData(text, 2);
    auto bound = [&](const Variant &d, bool endOfDay) {
        // Any time of day is dropped first. The start is then midnight and the end 23:59:59, so a
        // period from 5 March to 5 March covers that day. The filter's own SQLOperador plays no
        // part here.
        const double day = rtl::DateOf(d.dateTimeValue());
        const Variant v
            = Variant::fromDateTime(endOfDay ? day + rtl::EncodeTime(23, 59, 59, 0) : day);
        return binds ? binds->Add(v) : LiteralSQL(v);
    };
    if (!d1.isNull() && !d2.isNull()) {
        // Bound in separate statements because C++ leaves the evaluation order of arguments open;
        // this way the start date enters the bind list before the end date, as in the SQL.
        const QString p1 = bound(d1, false);
        const QString p2 = bound(d2, true);
        return QStringLiteral("BETWEEN %1 AND %2").arg(p1, p2);
    }
    if (!d1.isNull())
        return QStringLiteral(">= %1").arg(bound(d1, false));
    if (!d2.isNull())
        return QStringLiteral("<= %1").arg(bound(d2, true));
    // With neither date readable there is no condition, the same result as for null.
    return {};
}

QString TBIFiltroCompDateInterval::GetValorSQL(const Variant &value, TBIBindVariables *binds)
{
    if (value.isNull())
        return TBIFiltro::GetValorSQL(value, binds);
    // Only the start date is used. A value holding just the second part therefore reaches the base
    // as null.
    return TBIFiltro::GetValorSQL(ParseData(rtl::varToStr(value), 1), binds);
}

// ---- NumericEdit ----

const ClassInfo &TBIFiltroCompNumEdit::StaticClass()
{
    using T = TBIFiltroCompNumEdit;
    static const auto info = makeClass(
        ClassBuilder<T>(QStringLiteral("TBIFiltroCompNumEdit"), TBIFiltro::StaticClass())
            .integer(
                "Comprimento", "Cardinal", OrdType::U32, [](const T &o) { return o.Comprimento; },
                [](T &o, std::int64_t v) { o.Comprimento = static_cast<std::uint32_t>(v); })
            .integer(
                "DecimalPlaces", "Cardinal", OrdType::U32,
                [](const T &o) { return o.DecimalPlaces; },
                [](T &o, std::int64_t v) { o.DecimalPlaces = static_cast<std::uint32_t>(v); })
            .string(
                "Mascara", [](const T &o) { return o.Mascara; },
                [](T &o, const QString &v) { o.Mascara = v; })
            .boolean(
                "Usar_Like_antes", [](const T &o) { return o.Usar_Like_antes; },
                [](T &o, std::int64_t v) { o.Usar_Like_antes = v != 0; })
            .boolean(
                "Usar_Like_depois", [](const T &o) { return o.Usar_Like_depois; },
                [](T &o, std::int64_t v) { o.Usar_Like_depois = v != 0; }));
    return *info;
}

void TBIFiltroCompNumEdit::SetDisplayText(QString &displayText, const Variant &value)
{
    if (value.isNull() || Mascara.isEmpty()) {
        TBIFiltro::SetDisplayText(displayText, value);
        return;
    }
    displayText = rtl::FormatFloat(Mascara, value.toDouble(), fs());
}

void TBIFiltroCompNumEdit::SetTextoImpressao(QString &printText, const Variant &value)
{
    if (!value.isNull() && value.isNumeric() && !Mascara.isEmpty()) {
        printText = rtl::FormatFloat(Mascara, value.toDouble(), fs());
        return;
    }
    TBIFiltro::SetTextoImpressao(printText, value);
}

QString TBIFiltroCompNumEdit::GetOperadorSQL(const Variant &value, TBIBindVariables *binds)
{
    if (value.isNull() || !(Usar_Like_antes || Usar_Like_depois))
        return TBIFiltro::GetOperadorSQL(value, binds);
    // The number is turned into text to build the pattern: 12 with both flags gives %12%, which
    // also matches 3125. Without either flag the base compares it as a number.
    const QString pattern = (Usar_Like_antes ? QStringLiteral("%") : QString())
        + value.toTypedText(fs()) + (Usar_Like_depois ? QStringLiteral("%") : QString());
    const QString p = binds ? binds->Add(Variant(pattern)) : LiteralSQL(Variant(pattern));
    return QStringLiteral("%1 %2").arg(likeOperator(SQLOperador()), p);
}

// ---- registration ----

void RegisterBuiltInFiltros()
{
    static std::once_flag once;
    // Repeated or simultaneous calls register the kinds once. The order below matters, since
    // TBIRegFiltros keeps registration order and is read by index. The shared bases
    // TBIFiltroListaGenerica and TBIFiltroComp_Selecao are left out.
    std::call_once(once, [] {
        TBIRegFiltros &r = TBIRegFiltros::Reg();
        r.Register(TBiFiltroCompCombo::StaticClass(), QStringLiteral("ComboBox"));
        r.Register(TBIFiltroCompLista::StaticClass(), QStringLiteral("Lista-Lookup"));
        r.Register(TBIFiltroEditFrame::StaticClass(), QStringLiteral("Frame"));
        r.Register(TBIFiltroCompListaMS::StaticClass(), QStringLiteral("Lista-MultiSel."));
        r.Register(TBIFiltroCompCheckBox::StaticClass(), QStringLiteral("CheckBox"));
        r.Register(TBIFiltroCompTextEdit::StaticClass(), QStringLiteral("TextEdit"));
        r.Register(TBIFiltroBarCodeEdit::StaticClass(), QStringLiteral("Código Barras"));
        r.Register(TBIFiltroComp_GruposMerc::StaticClass(), QStringLiteral("Grupos Merc. MS"));
        r.Register(TBIFiltroCompDate::StaticClass(), QStringLiteral("Fecha/Hora"));
        r.Register(TBIFiltroCompDateInterval::StaticClass(),
                   QStringLiteral("Periodo (Fecha.Ini/Fin)"));
        r.Register(TBIFiltroCompNumEdit::StaticClass(), QStringLiteral("NumericEdit"));
    });
}

} // namespace ostrivo
