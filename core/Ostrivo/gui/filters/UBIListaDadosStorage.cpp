/*
 * Builds the loader that lookup editors call for their rows. The list's definition comes from the
 * metadata connection, while its query runs on the connection named in each call. Stored field
 * settings are then matched to the result columns by name, ignoring case.
 */
#include "core/Ostrivo/gui/filters/UBIListaDadosStorage.h"

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/storage/UBILista.h"
#include "core/Ostrivo/storage/UBIListaBackend.h"
#include "core/Ostrivo/storage/UBISQLUtils.h"
#include "framework/Session/TKvConnection.h"

namespace ostrivo::gui {

// Returns one entry per result name, in the same order; the loader relies on this to pair columns
// with lengths and row cells by index.
std::vector<TBIListaColuna> ListaColunas(const TBILista &lista, const QStringList &resultColumns)
{
    std::vector<TBIListaColuna> out;
    const TBIListaCampos *campos = lista.Campos();
    for (const QString &nome : resultColumns) {
        // A result column with no stored field stays hidden and outside the key, captioned with
        // its own name.
        TBIListaColuna col {nome, nome, false, false};
        for (int i = 0; campos && i < campos->Count(); ++i) {
            const TBICampo *campo = campos->Campo(i);
            if (campo->Nome().compare(nome, Qt::CaseInsensitive) != 0)
                continue;
            col.Chave = campo->IsKeyField();
            col.Exibir = campo->IsListField();
            if (!campo->Descricao().isEmpty())
                col.Descricao = campo->Descricao();
            break;
        }
        out.push_back(col);
    }
    return out;
}

TBIListaLoader MakeListaLoader(const QString &metadataConnection)
{
    // Captured by value because the loader outlives this call.
    return [metadataConnection](const TBIFiltroListaGenerica &filtro, const QString &connectionName,
                                int idConexao,
                                const Variant &mestreValue) -> std::optional<TBIListaDados> {
        TBIListaDAO dao(metadataConnection);
        std::unique_ptr<TBILista> lista = dao.BuscaLista(filtro.Lista, idConexao);
        if (!lista)
            return std::nullopt;
        const TBIListaDefinicaoArmazenada definicao(std::move(lista));
        TBIListaBackendDb backend;
        TBIListaDataSet query;
        query.ConnectionName = connectionName;
        // Without a master filter mestreValue is ignored; with one, even a null value goes through
        // SetSQLComMestre.
        if (filtro.Mestre().isEmpty())
            query.SQL = definicao.SQL();
        else
            backend.SetSQLComMestre(query, definicao, mestreValue);
        backend.Open(query);

        QStringList names;
        for (const TBIListaDataSet::Coluna &c : query.Fields)
            names << c.Nome;
        TBIListaDados dados;
        dados.Colunas = ListaColunas(definicao.Lista(), names);
        // ListaColunas leaves every length at -1, so they are copied here by position.
        for (size_t c = 0; c < dados.Colunas.size(); ++c)
            dados.Colunas[c].TamanhoTexto = query.Fields[c].TamanhoTexto;
        dados.Linhas = std::move(query.Rows);
        return dados;
    };
}

} // namespace ostrivo::gui
