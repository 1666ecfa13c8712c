#pragma once

// The runner of the printed report kinds without any window: a stored report turned into a run
// of the report engine (platform/report). One data set per report query, each over its own
// query on the report's connection; the "Filtros" data set listing the filled-in filters; the
// " Tessamo" and " Filtros" variable categories; the layout the definition carries.
//
// Used by the report service on pool threads: one runner per run, used by one thread at a time.
// It creates no widget and shows nothing; filter values and host facts reach the report as
// constants, never as expression text.

#include "core/Ostrivo/render/UBIFuncoesFastReport.h"
#include "platform/report/DataSet.h"
#include "platform/report/PdfExport.h"
#include "platform/report/Report.h"
#include "platform/report/export/CsvExport.h"
#include "platform/report/export/DotMatrixExport.h"
#include "platform/report/export/HtmlExport.h"
#include "platform/report/export/TextExport.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::sql {
class Connection;
class Query;
} // namespace platform::sql

namespace ostrivo {

class TBIFiltrosParser;
class TBIQuerie;
class TBIReport;
class TBIVariaveisParser;

enum class TKvReportStatus {
    krsPreviewShow,
    krsBeforeOpenDataSet,
    krsAfterOpenDataSet,
    krsReportBuildStart,
    krsReportBuildStop
};

// One report query as a data set of the engine: its own pooled connection and query. The host
// opens it (through the one routine that runs report queries); first() moves to the first row
// and runs OnFirst, which reopens the query when it was read past its first row or its
// variables changed.
class TBIQueryDataSet : public rpt::DataSet
{
public:
    TBIQueryDataSet(QString userName, const QString &connectionName, TBIQuerie *querie);
    ~TBIQueryDataSet() override;

    platform::sql::Query &Query() { return *m_query; }
    TBIQuerie *Querie() const { return m_querie; }
    // The query is open and still on its first row (or has none).
    bool AtFirstRow() const { return !m_moved; }
    // Opened (again) by its host: the cursor is on the first row.
    void Reset() { m_moved = false; }

    std::function<void(TBIQueryDataSet &)> OnFirst;

    QString name() const override { return m_name; }
    int fieldCount() const override;
    rpt::FieldInfo field(int i) const override;
    void first() override;
    void next() override;
    bool eof() const override;
    rpt::Value value(int field) const override;

private:
    void requireOpen() const;
    void aplicaCampoDaQuery(rpt::FieldInfo &f) const;

    QString m_name;
    TBIQuerie *m_querie;
    std::unique_ptr<platform::sql::Connection> m_connection;
    std::unique_ptr<platform::sql::Query> m_query;
    bool m_moved = false;
};

// The export filters of printed reports with their settings. SingletonExports() is built once
// and never changed afterwards; every export asks it for a new exporter, so two runs never share
// an exporter instance or see each other's settings.
class TFSExports
{
public:
    TFSExports();

    rpt::PdfExporter::Settings PDF;
    rpt::HtmlExporter::Settings HTML;
    rpt::CsvExporter::Settings CSV;
    rpt::TextExporter::Settings SimpleText;

    // A new exporter for a format id of rpt::exportFormats(): pdf, html, csv and txt with the
    // settings above, any other with the format's defaults. Throws rpt::ExportError naming an
    // id that is not registered.
    std::unique_ptr<rpt::Exporter> CriaExportador(const QString &AFormato) const;
};

const TFSExports &SingletonExports();

class TFBIFastReportBase
{
public:
    // AConnectionName and AIdConexao: the runner's own connection ("BI" for the service) and
    // the report's database id. Headless runners never touch a window.
    TFBIFastReportBase(const QString &AConnectionName, int AIdConexao, bool AHeadless = true);
    virtual ~TFBIFastReportBase();
    TFBIFastReportBase(const TFBIFastReportBase &) = delete;
    TFBIFastReportBase &operator=(const TFBIFastReportBase &) = delete;

    // Loads a report whose queries run on AConnectionName: parsers, one data set per query,
    // the layout of FastReportStream (an empty stream gives an empty layout). The report stays
    // the caller's. Throws on a filter script that does not compile or a layout that does not
    // load.
    virtual void CarregaRelatorio(TBIReport *ABIReport, const QString &AConnectionName,
                                  int AIdConexao);
    // (Re)builds the " Tessamo" and " Filtros" variable categories and registers the script
    // functions, whose calls answer from this runner's own state.
    virtual void CarregaVariaveis(rpt::Report &AReport);
    // The " Filtros" category alone: each filter's value in its literal SQL form, stored as a
    // constant (a filter value is never compiled as an expression).
    void SetaVariaveisFiltros(rpt::Report &AReport);
    // The database time of the run as DataBanco / DataBancoStr.
    void SetaDataBanco(rpt::Report &AReport, double ADataBanco);
    // Closes every query of ListaQueries.
    void FechaQueries();
    // The run with the current filter values, without any window: every query reopened with
    // its expanded SQL, variables set, the report prepared; a bank-file report then writes
    // FFileName. Interactive runners take turns process-wide: a call while another interactive
    // run is in progress answers nullopt. Headless runners run at the same time.
    virtual std::optional<rpt::PrepareResult> FiltraRelatorio(bool AShowFilter,
                                                              bool AJanelaSeparada);
    virtual void NotifyReportStatus(TKvReportStatus) { }

    // The bank file of a prepared report (reports of type rtArquivoBanco with a dot-matrix
    // layout): written at AFileName by a new dot-matrix exporter, its last line (the page end the
    // export closes with) dropped and the file made read-only. An empty export stays as it is and
    // writable. Answers whether the file has lines. Throws rpt::ExportError when the
    // file cannot be written.
    bool ExportaArquivoBancario(const rpt::PreparedReport &APrepared, const QString &AFileName);
    // Whether this run writes a bank file: type rtArquivoBanco and a dot-matrix layout.
    bool GeraArquivoBancario() const;
    // "csv" when the layout has a variable TIPO_ARQUIVO with a value, else "txt".
    QString ExtensaoArquivoBancario() const;
    // File name of the bank file that FiltraRelatorio writes (empty: none).
    QString FFileName;

    // Drops the last line of a text file, lines written back with CR LF; answers false (and
    // leaves the file untouched) when it has no line.
    static bool RemoveUltimaLinha(const QString &AFileName);
    // Read-only for everybody; false when the file's permissions cannot be set.
    static bool SetReadOnlyFile(const QString &AFileName);
    // The dot-matrix accent translation of one output line (escape model 1 without OEM
    // conversion): box bar, ordinal sign and accented Latin letters to what matrix printers
    // print; Ñ, ñ and everything else unchanged.
    static void TraduzAcentos(QString &ALinha);
    // The translation hook of a dot-matrix export: TraduzAcentos on every line only when its
    // escape model is 1 and its OEM conversion is off; other settings keep the line.
    static void frxDotMatrixExport1Translate(const rpt::DotMatrixExporter::Settings &AExport,
                                             QString &ALinha);
    // A new dot-matrix exporter with these settings and frxDotMatrixExport1Translate as its hook.
    static std::unique_ptr<rpt::DotMatrixExporter>
    CriaDotMatrixExport(rpt::DotMatrixExporter::Settings ASettings);

    TBIReport *Report() const { return FReport; }
    TBIFiltrosParser *FiltrosParser() const { return FFiltrosParser.get(); }
    TBIVariaveisParser *VariaveisParser() const { return FVariaveisParser.get(); }
    rpt::Report &frxReport1() { return *m_report; }
    const std::vector<std::shared_ptr<TBIQueryDataSet>> &ListaQueries() const
    {
        return m_listaQueries;
    }
    bool Headless() const { return m_headless; }
    // What this run's script handed to the program (SetEmailEnvio, SetExportFileName).
    const TBIFuncoesContexto &Funcoes() const { return m_funcoes; }
    const QString &ConnectionName() const { return m_connectionName; }
    int IdConexao() const { return m_idConexao; }

    // The component name of a query's data set: "ODS_" + its name with blanks as "_", or empty
    // when that is no identifier.
    static QString NomeComponenteQuery(const QString &nomeQuery);
    // Text values of the variable categories as the report reads them: quoted, inner quotes
    // doubled (the form an expression would take).
    static QString Quoted(const QString &text);

protected:
    virtual void CarregaQueries(const QString &AConnectionName);
    virtual void ReloadQueries();
    virtual void ReplaceRodape();
    // Reopens a data set's query when needed, before the engine reads it.
    void OnFirst_ReopenDataSet(TBIQueryDataSet &dataSet);

private:
    std::shared_ptr<rpt::UserDataSet> criaFiltrosDataSet();

    QString m_connectionName;
    int m_idConexao = 0;
    bool m_headless = true;
    TBIReport *FReport = nullptr;
    std::unique_ptr<TBIVariaveisParser> FVariaveisParser;
    std::unique_ptr<TBIFiltrosParser> FFiltrosParser;
    std::unique_ptr<rpt::Report> m_report;
    std::vector<std::shared_ptr<TBIQueryDataSet>> m_listaQueries;
    std::shared_ptr<rpt::UserDataSet> m_filtrosDataSet;
    int FFiltrosDSIndx = 0;
    double FDataBanco = 0;
    TBIFuncoesContexto m_funcoes;
};

} // namespace ostrivo
