// Writes db/bi/900-demo-data.sql: the demo's registered databases, reports and their versions.
// The versions hold real report definitions in the stored "BZ" form, made by the program's own
// writer, so the demo and the report service read exactly what the designer would have saved.
//   ostrivo_storage_demo_sql > db/bi/900-demo-data.sql

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/storage/UBIRelat.h"

#include <QTextStream>

#include <cstdio>

using namespace ostrivo;

namespace {

QString lit(QString s)
{
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

struct Campo
{
    const char *nome;
    const char *descricao;
    bool chave;
};

struct Versao
{
    const char *data;
    const char *historico;
    const char *descricao; // the definition's description in this version
};

struct Relatorio
{
    const char *uid;
    const char *descricao;
    const char *proposito;
    const char *modulo;
    TBIReportType tipo;
    const char *classe;
    const char *sql;
    std::vector<Campo> campos;
    std::vector<Versao> versoes;
    void (*filtros)(TBIReport &) = nullptr; // the definition's filters, when it has any
};

// "Bases de datos por nombre": a lookup filter over the demo list and a text filter.
void filtrosBasesPorNombre(TBIReport &report)
{
    auto *base = static_cast<TBIFiltroCompLista *>(
        report.Filtros()->AddFiltro(TBIFiltroCompLista::StaticClass()));
    base->SetCaption(QStringLiteral("Base de datos"));
    base->Lista = QStringLiteral("Bases de datos");
    auto *nome = static_cast<TBIFiltroCompTextEdit *>(
        report.Filtros()->AddFiltro(TBIFiltroCompTextEdit::StaticClass()));
    nome->SetCaption(QStringLiteral("Nombre"));
    nome->Usar_Like_antes = true;
    nome->Usar_Like_depois = true;
}

QString xmlDe(const Relatorio &r, const Versao &v)
{
    TBIReport report;
    report.SetUID(QString::fromLatin1(r.uid));
    report.Configs()->SetDescricao(QString::fromUtf8(v.descricao));
    report.Configs()->Proposito()->SetText(QString::fromUtf8(r.proposito));
    report.Configs()->Modulo = QString::fromUtf8(r.modulo);
    report.Configs()->SetTipo(r.tipo);
    report.Configs()->ModuloClasseSistema = QString::fromLatin1(r.classe);
    report.SetAutor(QStringLiteral("demo"));
    TBIQuerie *q = report.GetMainQuerie();
    q->SetNome(QStringLiteral("Principal"));
    q->SQL()->SetText(QString::fromUtf8(r.sql));
    for (const Campo &c : r.campos) {
        TBICampoQuery *f = q->Campos()->AddCampo(QString::fromLatin1(c.nome));
        f->SetCaption(QString::fromUtf8(c.descricao));
        f->SetFlag(TBICampo::fKey, c.chave);
    }
    if (r.filtros)
        r.filtros(report);
    return GetXmlFromReport(report);
}

} // namespace

int main()
{
    RegisterReportClasses();
    RegisterBuiltInFiltros();
    const std::vector<Relatorio> relatorios = {
        {"6B1F0C5A2E9D4F7A8C3B1D0E9F8A7B6C",
         "Bases de datos registradas",
         "Lista las bases de datos registradas\r\npara ejecutar informes.",
         "General",
         rtDinamico,
         "",
         "SELECT ID, NOMECONEXAO, TIPOBANCO, HOST, PORTA\n  FROM CONEXOES_BI\n ORDER BY ID",
         {{"ID", "Código", true},
          {"NOMECONEXAO", "Nombre", false},
          {"TIPOBANCO", "Tipo", false},
          {"HOST", "Servidor", false},
          {"PORTA", "Puerto", false}},
         {{"2026-01-10 09:00:00", "Versión inicial", "Bases de datos"},
          {"2026-02-03 15:30:00", "Agrega servidor y puerto", "Bases de datos registradas"}}},
        {"A3C5E7F90B1D2F4A6C8E0A2B4D6F8A0C",
         "Catálogo de informes",
         "Informes del catálogo con su última versión.",
         "General",
         rtFRRelatorio,
         "",
         "SELECT R.UIDRELAT, R.CDESCRELAT, MAX(V.NNUMEREVRE) AS VERSAO\n  FROM BIRELAT R\n"
         "  JOIN BIREVRE V ON V.UIDRELAT = R.UIDRELAT\n GROUP BY R.UIDRELAT, R.CDESCRELAT\n"
         " ORDER BY R.CDESCRELAT",
         {{"UIDRELAT", "UID", true},
          {"CDESCRELAT", "Descripción", false},
          {"VERSAO", "Versión", false}},
         {{"2026-01-15 10:00:00", "Versión inicial", "Catálogo de informes"}}},
        {"0F1E2D3C4B5A69788796A5B4C3D2E1F0",
         "Factura (modelo demo)",
         "Modelo de impresión de facturas.",
         "Ventas",
         rtFRModelo,
         "TFORMFATURAS",
         "SELECT 1 AS NUMERO, CURRENT_DATE AS FECHA",
         {{"NUMERO", "Número", true}, {"FECHA", "Fecha", false}},
         {{"2026-01-20 11:00:00", "Versión inicial", "Factura"},
          {"2026-02-01 08:15:00", "Ajuste de márgenes", "Factura (modelo demo)"},
          {"2026-03-01 17:45:00", "Nuevo logotipo", "Factura (modelo demo)"}}},
        {"C4D6E8F0A1B3C5D7E9F1A3B5C7D9E1F3",
         "Bases de datos por nombre",
         "Bases de datos registradas elegidas por filtros.",
         "General",
         rtDinamico,
         "",
         "SELECT ID, NOMECONEXAO, TIPOBANCO\n  FROM CONEXOES_BI\n WHERE 1 = 1\n"
         "   &<name=\"Base de datos\" filtro=\"ID\"/>\n"
         "   &<name=\"Nombre\" filtro=\"UPPER(NOMECONEXAO)\"/>\n ORDER BY ID",
         {{"ID", "Código", true}, {"NOMECONEXAO", "Nombre", false}, {"TIPOBANCO", "Tipo", false}},
         {{"2026-03-10 12:00:00", "Versión inicial", "Bases de datos por nombre"}},
         filtrosBasesPorNombre},
    };

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << "-- Demo data: two registered databases, a few reports with their versions and one\n"
           "-- lookup list. Generated by the test tool ostrivo_storage_demo_sql; do not edit by\n"
           "-- hand (the versions are report definitions in the stored \"BZ\" form).\n"
           "-- Passwords of registered databases are stored enciphered with the installation's\n"
           "-- passphrase, which is not known here: SENHA stays NULL and the demo script sets it\n"
           "-- with the programs' own cipher once the passphrase is configured.\n\n";

    out << "INSERT INTO CONEXOES_BI (ID, NOMECONEXAO, TIPOBANCO, HOST, PORTA, BANCOSCHEMA, "
           "USUARIO,\n"
           "                         SENHA, PADRAO, CONEXAOGLOBAL)\n"
           "VALUES (1, 'BI local', 'PostgreSQL', '127.0.0.1', 55432, 'bi', 'bi', NULL, 1, 1),\n"
           "       (2, 'BI remoto', 'PostgreSQL', '127.0.0.1', 55432, 'bi_remote', 'bi', NULL, 0, "
           "1)\n"
           "ON CONFLICT (ID) DO NOTHING;\n"
           "SELECT setval(pg_get_serial_sequence('conexoes_bi', 'id'),\n"
           "              GREATEST((SELECT MAX(ID) FROM CONEXOES_BI), 1));\n\n";

    for (const Relatorio &r : relatorios) {
        out << "INSERT INTO BIRELAT (UIDRELAT, CDESCRELAT, CPROPRELAT, CSITURELAT, CMODURELAT,\n"
               "                     NTIPORELAT, CCLASRELAT, NOPCFRELAT, CNOTMRELAT)\n"
            << "VALUES (" << lit(QString::fromLatin1(r.uid)) << ", "
            << lit(QString::fromUtf8(r.descricao)) << ",\n        "
            << lit(QString::fromUtf8(r.proposito)) << ", 'A', " << lit(QString::fromUtf8(r.modulo))
            << ", " << int(r.tipo) << ", " << lit(QString::fromLatin1(r.classe)) << ", 0, NULL)\n"
            << "ON CONFLICT (UIDRELAT) DO NOTHING;\n";
        int numero = 0;
        for (const Versao &v : r.versoes) {
            const QString bz = ReportToStoredText(*GetReportFromXml(xmlDe(r, v)));
            out << "INSERT INTO BIREVRE (UIDRELAT, NNUMEREVRE, CAUTOREVRE, DDATAREVRE, "
                   "CHISTREVRE,\n"
                   "                     NCODARQ, BRELAREVRE)\n"
                << "VALUES (" << lit(QString::fromLatin1(r.uid)) << ", " << ++numero
                << ", 'demo', TIMESTAMP " << lit(QString::fromLatin1(v.data)) << ", "
                << lit(QString::fromUtf8(v.historico)) << ", 0,\n        " << lit(bz) << ")\n"
                << "ON CONFLICT (UIDRELAT, NNUMEREVRE) DO NOTHING;\n";
        }
        out << "\n";
    }

    out << "INSERT INTO BILISTA (CNOMELISTA, CSQL_LISTA, CSITULISTA, NIDCONEXAO)\n"
           "VALUES ('Bases de datos', 'SELECT ID, NOMECONEXAO FROM CONEXOES_BI', 'A', 1)\n"
           "ON CONFLICT (NIDCONEXAO, CNOMELISTA) DO NOTHING;\n"
           "INSERT INTO BICAMPL (NIDLISTA, CNOMELISTA, CNOMECAMPL, CDESCCAMPL, CIKEYCAMPL,\n"
           "                     CILISCAMPL, CIFILCAMPL, NORDECAMPL, CISRCCAMPL)\n"
           "SELECT L.NID, L.CNOMELISTA, F.CNOMECAMPL, F.CDESCCAMPL, F.CIKEYCAMPL, F.CILISCAMPL,\n"
           "       'N', F.NORDECAMPL, F.CISRCCAMPL\n"
           "  FROM BILISTA L,\n"
           "       (VALUES ('ID', 'Código', 'S', 'S', 0, 'N'),\n"
           "               ('NOMECONEXAO', 'Nombre', 'N', 'S', 1, 'S'))\n"
           "         AS F (CNOMECAMPL, CDESCCAMPL, CIKEYCAMPL, CILISCAMPL, NORDECAMPL, "
           "CISRCCAMPL)\n"
           " WHERE L.NIDCONEXAO = 1 AND L.CNOMELISTA = 'Bases de datos'\n"
           "ON CONFLICT (NIDLISTA, CNOMECAMPL) DO NOTHING;\n";
    return 0;
}
