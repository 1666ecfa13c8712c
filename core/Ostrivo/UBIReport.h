/*
 * Declares a report as one object that owns its options, filters, queries, variables and filter
 * script and hands them out as plain pointers, which live no longer than the report. Setters are
 * used where a change has a side effect or needs a notice, while public fields are written
 * silently. The options object has its own OnChange, separate from the report's. A member added
 * here reaches the RTTI layer once it is also listed in the class's StaticClass.
 */
#pragma once

// The report definition: identity, header and options, queries, filters, variables, filter
// script and printed layout.

#include <cstdint>
#include <memory>

#include "core/Ostrivo/UBIFiltros.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/UBIVariaveis.h"

namespace ostrivo {

// The RTTI setters cast plain integers to these enums, so an enumerator's position is part of its
// meaning; inserting one in the middle would shift the values after it.
enum TBIReportType {
    rtDinamico,
    rtFRRelatorio,
    rtFRModelo,
    rtCadastroDinamico,
    rtCheque,
    rtArquivoBanco
};
enum TBIReportLayout { rlGrideSimples, rlPivotSimples };
enum TBIGridGroupFootersMode { gfInvisible, gfVisibleWhenExpanded, gfAlwaysVisible };
enum TBIGridGroupSummaryLayout {
    gslStandard,
    gslAlignWithColumns,
    gslAlignWithColumnsAndDistribute
};
// roPersonalizado has ordinal 0 and so occupies bit 0 of the set, the value 1.
enum TBIReportConfigOpcao { roPersonalizado };
using TBIReportConfigOpcoes = unsigned; // set of TBIReportConfigOpcao (bit = ordinal)

class TBIReportConfig : public TPersistent
{
    OSTRIVO_RTTI(TBIReportConfig)
public:
    TBIReportConfig();
    ~TBIReportConfig() override;

    const QString &Descricao() const { return m_descricao; }
    void SetDescricao(const QString &v);
    // Editing this list fires OnChange through the hook set in the constructor; the list stays
    // owned by this object.
    TStringList *Proposito() const { return m_proposito.get(); }
    QString Modulo;
    bool Redimensionar() const { return m_redimensionar; }
    void SetRedimensionar(bool v);
    int Width = 0;
    int Height = 0;
    QString ModuloClasseSistema;
    TBIReportLayout Layout = rlGrideSimples;
    TBIReportType Tipo() const { return m_tipo; }
    void SetTipo(TBIReportType v);
    QString TipoModelo;
    bool GridColsAutoWidth = false;
    bool GridFooter = false;
    TBIGridGroupFootersMode GridGroupFooters = gfInvisible;
    TBIGridGroupSummaryLayout GridGroupSummaryLayout = gslAlignWithColumns;
    TBIReportConfigOpcoes Opcoes = 0;
    bool ConverteGraficoxMatricial = true;
    const QString &VersaoMinima() const { return m_versaoMinima; }
    void SetVersaoMinima(const QString &v);
    double CodigoArquivo = 0;
    double CodigoArtefato = 0;
    QString CodigoArquivoStr;

    NotifyEvent OnChange;

private:
    void changed();
    QString m_descricao;
    std::unique_ptr<TStringList> m_proposito;
    bool m_redimensionar = true;
    TBIReportType m_tipo = rtDinamico;
    QString m_versaoMinima;
};

class TBICodigo : public TPersistent
{
    OSTRIVO_RTTI(TBICodigo)
public:
    TBICodigo() : m_source(std::make_unique<TStringList>()) { }
    // This class puts no listener on the list, so script edits are silent unless the caller sets
    // the list's own OnChange.
    TStringList *SourceCode() const { return m_source.get(); }

private:
    std::unique_ptr<TStringList> m_source;
};

class TBIReport : public TPersistent
{
    OSTRIVO_RTTI(TBIReport)
public:
    TBIReport();
    ~TBIReport() override;

    const QString &UID() const { return m_uid; }
    // Leaves the kept hash as it is, since UID and HashUID are separate RTTI properties. Setting
    // the hash to 0 makes the next read compute it from the current UID.
    void SetUID(const QString &uid) { m_uid = uid; }
    std::uint32_t GetHashUID();
    std::uint32_t HashUID() const; // the kept value, computed on the fly while it is 0
    void SetHashUID(std::uint32_t v) { m_hashUID = v; }
    TBIReportConfig *Configs() const { return m_configs.get(); }
    TBIFiltros *Filtros() const { return m_filtros.get(); }
    TBIQuerie *GetMainQuerie() const;
    void SetMainQuerie(std::unique_ptr<TBIQuerie> querie);
    TBIQueries *Queries() const { return m_queries.get(); }
    TBIVariaveis *Variaveis() const { return m_variaveis.get(); }
    QString FastReportStream;
    TBICodigo *CodigoFiltros() const { return m_codigo.get(); }
    const Variant &DataCriacao() const { return m_dataCriacao; }
    void SetDataCriacao(const Variant &v);
    const Variant &DataModicacao() const { return m_dataModicacao; }
    void SetDataModicacao(const Variant &v);
    const QString &Autor() const { return m_autor; }
    void SetAutor(const QString &v);
    int IDConexao = 0;

    NotifyEvent OnChange;
    // This field and AbertoPorArquivo are not listed in StaticClass, so the RTTI layer does not
    // see them.
    double CodigoArquivoOrigem = 0;
    bool AbertoPorArquivo = false;

    virtual bool Valida(TBIErros *erros, const QString &connectionName, int idConexao);
    // A new UID; the hash follows it (a kept hash of the old UID would name another report).
    virtual void CriaNovoUID();
    // The state is a plain flag, not a counter: exports must not be nested, because the inner
    // EndExport would end the outer one too.
    void BeginExport();
    void EndExport();
    bool Exporting() const { return m_exporting; }
    Variant GetVersaoMinima() const { return Variant(m_configs->VersaoMinima()); }

    static std::uint32_t OpcoesToNumber(TBIReportConfigOpcoes opcoes);
    static TBIReportConfigOpcoes NumberToOpcoes(std::uint32_t number);
    static std::uint32_t ELFHash(const QString &text);

private:
    void changed();
    QString m_uid;
    std::uint32_t m_hashUID = 0;
    std::unique_ptr<TBIReportConfig> m_configs;
    std::unique_ptr<TBIFiltros> m_filtros;
    std::unique_ptr<TBIQueries> m_queries;
    std::unique_ptr<TBIVariaveis> m_variaveis;
    std::unique_ptr<TBICodigo> m_codigo;
    Variant m_dataCriacao;
    Variant m_dataModicacao;
    QString m_autor;
    bool m_exporting = false;
};

// Registers every class of the report and user-configuration texts, and the filter kinds
// (once per process; safe to call from any thread).
void RegisterReportClasses();

} // namespace ostrivo
