#pragma once

// Lookup lists of the list filters read from the metadata tables and run on a registered
// connection: the backend the filter model loads its lists through.

#include "core/Ostrivo/UBIFiltrosComp.h"

namespace ostrivo {

class TBILista;

// A stored list (BILISTA with its BICAMPL fields) as a filter holds it.
class TBIListaDefinicaoArmazenada : public TBIListaDefinicao
{
public:
    explicit TBIListaDefinicaoArmazenada(std::unique_ptr<TBILista> lista);
    ~TBIListaDefinicaoArmazenada() override;
    QString Nome() const override;
    QString SQL() const override;
    const TBICampos *Campos() const override;
    const TBILista &Lista() const { return *m_lista; }

private:
    std::unique_ptr<TBILista> m_lista;
};

class TBIListaBackendDb : public IBIListaBackend
{
public:
    std::unique_ptr<TBIListaDefinicao> CarregaLista(const TBIFiltroListaGenerica &filtro,
                                                    const QString &connectionName,
                                                    int idConexao) override;
    void SetSQLComMestre(TBIListaDataSet &query, const TBIListaDefinicao &lista,
                         const Variant &mestreValue) override;
    void Open(TBIListaDataSet &query) override;
};

// Installs TBIListaBackendDb for the filter model (idempotent).
void InstallListaBackend();

} // namespace ostrivo
