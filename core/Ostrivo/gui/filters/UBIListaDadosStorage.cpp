#include "core/Ostrivo/gui/filters/UBIListaDadosStorage.h"

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/storage/UBILista.h"
#include "core/Ostrivo/storage/UBISQLUtils.h"
#include "framework/Session/TKvConnection.h"

namespace ostrivo::gui {

std::vector<TBIListaColuna> ListaColunas(const TBILista &lista, const QStringList &resultColumns)
{
    std::vector<TBIListaColuna> out;
    const TBIListaCampos *campos = lista.Campos();
    for (const QString &nome : resultColumns) {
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
    return [metadataConnection](const TBIFiltroListaGenerica &filtro, const QString &connectionName,
                                int idConexao,
                                const Variant &mestreValue) -> std::optional<TBIListaDados> {
        TBIListaDAO dao(metadataConnection);
        std::unique_ptr<TBILista> lista = dao.BuscaLista(filtro.Lista, idConexao);
        if (!lista)
            return std::nullopt;

        QString sql = lista->SQL();
        platform::sql::Params params;
        if (!filtro.Mestre().isEmpty()) {
            const Variant values[] = {mestreValue};
            TSQLComFiltros restricted = MontaSQLComFiltros(*lista, values);
            sql = restricted.SQL;
            params = restricted.Params;
        }
        // The list's own parameters are not given by anyone: they read as NULL, the master
        // value stays bound.
        if (params.size() == 0)
            sql = ParametrosComoNulos(sql);

        framework::TKvConnection session(connectionName);
        platform::sql::Cursor cursor = session.Open(sql, params);
        QStringList names;
        for (int c = 0; c < cursor.fieldCount(); ++c)
            names << cursor.fieldInfo(c).name;
        TBIListaDados dados;
        dados.Colunas = ListaColunas(*lista, names);
        while (cursor.next()) {
            std::vector<Variant> row;
            row.reserve(names.size());
            for (int c = 0; c < cursor.fieldCount(); ++c)
                row.push_back(cursor.field(c).value());
            dados.Linhas.push_back(std::move(row));
        }
        return dados;
    };
}

} // namespace ostrivo::gui
