#pragma once

// The repository library, download side: the viewers' update path (getNovoArquivo, doUpdate,
// ImportaRelatorio2), the update-manager opener, the in-house workstation flag, the SQL trace
// files of generated report SQL, the XML entity decoder of the search window, the attachment
// routine, and the logic of the update reminder balloon (its icon is in gui/).

#include <QString>
#include <QStringList>

#include <functional>

namespace platform::sql {
class Connection;
}

namespace ostrivo {

class TBIReport;

// The values the reminder's click hands to OpenDownloader. Nothing in the programs assigns them.
struct TBILibState
{
    platform::sql::Connection *FOracleSession = nullptr;
    QString FEmpresa;
    QString FVersao;
    QString FArquivoSelecionado;
    bool FAdministrador = false;
};
TBILibState &BILibState();

// Opens the update manager for that company and version with a file preselected; `internal`
// (KorvaneConnected) decides which file states it lists. Set by the host that has the window;
// tests script it.
using TUpdateManagerOpener
    = std::function<void(platform::sql::Connection *, const QString &empresa, const QString &versao,
                         const QString &arquivo, bool internal)>;
void SetUpdateManagerOpener(TUpdateManagerOpener opener);

// This product never reports a newer file: -1 whatever the input.
int getNovoArquivo(platform::sql::Connection *AOracleSession, const QString &Empresa,
                   const QString &VersaoBanco, const QString &CodigoArquivo);

// The code of the newest approved file of an active artefact, of the same artefact as
// `codigoArquivoAtual`, newer than it and allowed for the running version; 0 when none.
qint64 NewerApprovedFile(platform::sql::Connection &connection, const QString &versaoBanco,
                         const QString &codigoArquivoAtual);

// Fetches the newer approved file, checks it (state, the archive member's checksum through the
// reader, the ".bir" size against NTAMARQ) in a private work folder and imports it. Answers ""
// when there is none or the archive holds no ".bir" of the expected name; the import's error
// reaches the caller.
QString doUpdate(platform::sql::Connection &AOracleSession, const QString &Empresa,
                 const QString &VersaoBanco, const QString &CodigoArquivoAtual);

// Imports a downloaded definition as a catalogue revision. In this product the catalogue step
// is a host operation that is not provided: it always fails with "Error Message", after the
// connection's open work is rolled back.
void ImportaRelatorio2(const QString &AXML, const QString &AFileName,
                       platform::sql::Connection &ASession, const QString &Msg,
                       qint64 CodigoArquivoPadrao);

// Acts only for an administrator (BILibState().FAdministrador): opens the update manager; an
// error while opening it is shown as "Connection error with QVR server!" and the manager's text.
void OpenDownloader(platform::sql::Connection *AOracleSession, const QString &AEmpresa,
                    const QString &AVersao, const QString &AArquivoSelecionado);

// The registry value "KorvaneConnected" is exactly "S"; any error answers False.
bool KorvaneConnected();

// SQL trace of generated report SQL. The folder is the setting OSTRIVO_SQL_TRACE_FOLDER,
// default FOLDERSQLBI; nothing is written unless it exists.
inline constexpr const char *FOLDERSQLBI = "/Korvane/Projetos/BISQL/";
inline constexpr const char *SQLFILEEXT = ".sql";
inline constexpr int MAXFILESLOGBISQL = 99;
QString SqlTraceFolder();
// The name written, or "" when nothing was written (no folder, or an error: never raised).
QString CreateLogSqlBi(const QStringList &chSql, TBIReport &ABIreport, bool ClearOldFiles);
void ClearLogSqlBi();

// Decodes the entities the search window meets, in a fixed order (so "&amp;lt;" gives "<").
QString EncodeXmlStr(const QString &S);

// Attachments are not part of this product.
void AbreAnexos(double FCodigoArtefato, double FCodigoArquivo);

// The reminder balloon's behaviour, apart from the icon.
class TTrayReminderHandler
{
public:
    static constexpr int kBalloonTimeout = 1028;
    static constexpr int kBalloonClicked = 1029;
    static constexpr int kMaxTitle = 63;
    static constexpr int kMaxInfo = 255;
    static constexpr int kTimeoutMs = 3000;

    // What the icon does when the handler asks it to go.
    explicit TTrayReminderHandler(std::function<void()> deleteIcon)
        : m_deleteIcon(std::move(deleteIcon))
    {
    }
    static QString TipTitle(const QString &title) { return title.left(kMaxTitle); }
    static QString TipInfo(const QString &info) { return info.left(kMaxInfo); }
    // Timed out: the icon goes. Clicked: OpenDownloader with the library's values, then the icon
    // goes. Other values are ignored.
    void SysTrayIconMsgHandler(int lParam);

private:
    std::function<void()> m_deleteIcon;
};

} // namespace ostrivo
