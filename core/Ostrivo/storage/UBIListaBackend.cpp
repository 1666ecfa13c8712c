/*
 * Lets the filter model use lookup lists kept in the database. CarregaLista reads a definition
 * through TBIListaDAO and wraps it, SetSQLComMestre turns that definition and a master value into
 * SQL with parameters on the data set, and Open runs them and copies the whole result into memory.
 * The data set carries the state between the last two steps, so its SQL, Params and ConnectionName
 * must be filled before Open.
 */
#include "core/Ostrivo/storage/UBIListaBackend.h"

#include "core/Ostrivo/storage/UBILista.h"
#include "core/Ostrivo/storage/UBISQLUtils.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/TKvConnection.h"
#include "platform/sql/NamedParameters.h"

namespace ostrivo {

TBIListaDefinicaoArmazenada::TBIListaDefinicaoArmazenada(std::unique_ptr<TBILista> lista)
    : m_lista(std::move(lista))
{
}

// Defined here because the header only forward-declares TBILista, and deleting it needs the
// complete type.
TBIListaDefinicaoArmazenada::~TBIListaDefinicaoArmazenada() = default;

QString TBIListaDefinicaoArmazenada::Nome() const
{
    return m_lista->Nome();
}

QString TBIListaDefinicaoArmazenada::SQL() const
{
    return m_lista->SQL();
}

const TBICampos *TBIListaDefinicaoArmazenada::Campos() const
{
    return m_lista->Campos();
}

std::unique_ptr<TBIListaDefinicao>
TBIListaBackendDb::CarregaLista(const TBIFiltroListaGenerica &filtro, const QString &connectionName,
                                int idConexao)
{
    TBIListaDAO dao(connectionName);
    std::unique_ptr<TBILista> lista = dao.BuscaLista(filtro.Lista, idConexao);
    // A missing list is reported by exception, so callers never get null back.
    if (!lista)
        throw framework::EAssertionFailed(
            QStringLiteral("La Lista [%1] proporcionada al Filtro: %2 [Lista-Lookup] no fue "
                           "encontrada!")
                .arg(filtro.Lista, filtro.Caption()));
    return std::make_unique<TBIListaDefinicaoArmazenada>(std::move(lista));
}

void TBIListaBackendDb::SetSQLComMestre(TBIListaDataSet &query, const TBIListaDefinicao &lista,
                                        const Variant &mestreValue)
{
    const Variant values[] = {mestreValue};
    // The filter builder needs the stored TBILista, which only this definition class can give; any
    // other implementation ends in the logic_error.
    auto *stored = dynamic_cast<const TBIListaDefinicaoArmazenada *>(&lista);
    if (!stored)
        throw std::logic_error("The list was not loaded by this backend");
    const TSQLComFiltros restricted = MontaSQLComFiltros(stored->Lista(), values);
    query.SQL = restricted.SQL;
    query.Params = restricted.Params.items();
}

void TBIListaBackendDb::Open(TBIListaDataSet &query)
{
    platform::sql::Params params;
    for (const auto &[nome, valor] : query.Params)
        params.set(nome, valor);
    // Parameters of the list's own SQL that nobody gives read as NULL; given ones stay bound.
    const QString sql = platform::sql::replaceNamedParameters(query.SQL, [&](QStringView name) {
        if (params.contains(name.toString()))
            return QStringLiteral(":") + name.toString();
        return QStringLiteral("NULL /*") + name.toString() + QStringLiteral("*/");
    });
    framework::TKvConnection session(query.ConnectionName);
    platform::sql::Cursor cursor = session.Open(sql, params);
    // The old result is cleared only after the query has opened, so a failing statement leaves the
    // earlier fields and rows in place.
    query.Fields.clear();
    query.Rows.clear();
    for (int c = 0; c < cursor.fieldCount(); ++c) {
        const platform::sql::FieldInfo info = cursor.fieldInfo(c);
        // Only text columns pass on their size; the others get -1.
        const bool texto = info.type == platform::sql::FieldType::String
            || info.type == platform::sql::FieldType::Memo;
        query.Fields.push_back({info.name, info.name, texto ? info.size : -1});
    }
    while (cursor.next()) {
        std::vector<Variant> row;
        row.reserve(query.Fields.size());
        for (int c = 0; c < cursor.fieldCount(); ++c)
            row.push_back(cursor.field(c).value());
        query.Rows.push_back(std::move(row));
    }
    // Set last, so an error while fetching rows does not reach this mark.
    query.SetOpened();
}

void InstallListaBackend()
{
    // A backend that is already set stays, whichever class it is.
    if (!ListaBackend())
        SetListaBackend(std::make_shared<TBIListaBackendDb>());
}

} // namespace ostrivo
