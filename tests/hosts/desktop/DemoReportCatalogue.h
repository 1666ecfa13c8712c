#pragma once

// The demo report "Ventas por región" (catalogue code 10) made runnable by a test on the test
// cluster: a registered-database row of the test's own whose password is enciphered with the
// test's passphrase, and a catalogue row on it. The demo client sends filters only, never
// parameters, so the copy it requests gives MONTOMINIMO a default (header only; link
// ostrivo_core and the cluster support).

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/UBIVariaveis.h"
#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/URotinasTessamo.h"
#include "support/ClusterDb.h"
#include "support/TestSupport.h"

namespace desktoptest {

inline constexpr char kDemoUid[] = "5E1A7C3B9D2F4E6A8B0C1D2E3F4A5B6C";

// config.ini in folder for the test cluster and the account service; PDF files go to out/pdf.
inline void WriteServiceConfig(const QString &folder, const testsupport::Cluster &cluster,
                               const QString &authUrl)
{
    using framework::TConfigManager;
    TConfigManager::SetConfigFilePath(folder + QStringLiteral("/config.ini"));
    TConfigManager::EnsureConfigExists();
    TConfigManager::SetDbServer(cluster.host);
    TConfigManager::SetDbPort(cluster.port);
    TConfigManager::SetAuthUrl(authUrl);
    TConfigManager::SetPdfOutputPath(folder + QStringLiteral("/out/pdf"));
}

struct DemoCatalogue
{
    QString Name; // the CONEXOES_BI row's name, unique per test program
    int Code = 0; // the copy's catalogue code
    QString Uid; // the copy's report id
    int Connection = 0;

    // The rows, and the jobs of the copy.
    void Drop() const
    {
        const platform::sql::Params uid {{QStringLiteral("U"), Uid}};
        testsupport::exec(
            QStringLiteral("DELETE FROM QVRJOBINSTANCIA WHERE CREQIDJOB IN (SELECT CREQIDJOB FROM "
                           "QVRJOBRELATORIO WHERE CRELATORIOAUID = :U)"),
            uid);
        testsupport::exec(QStringLiteral("DELETE FROM QVRJOBRELATORIO WHERE CRELATORIOAUID = :U"),
                          uid);
        testsupport::exec(QStringLiteral("DELETE FROM QVRART WHERE NCODART = :C"),
                          {{QStringLiteral("C"), Code}});
        testsupport::exec(QStringLiteral("DELETE FROM BIREVRE WHERE UIDRELAT = :U"), uid);
        testsupport::exec(QStringLiteral("DELETE FROM BIRELAT WHERE UIDRELAT = :U"), uid);
        testsupport::exec(QStringLiteral("DELETE FROM CONEXOES_BI WHERE NOMECONEXAO = :N"),
                          {{QStringLiteral("N"), Name}});
    }
};

// name, code and uid (32 hex digits) belong to the calling test program. Needs the "BI"
// definition registered.
inline DemoCatalogue CatalogueDemoReport(const testsupport::Cluster &cluster,
                                         const QString &passphrase, const QString &name, int code,
                                         const QString &uid)
{
    DemoCatalogue demo {name, code, uid, 0};
    demo.Drop();
    demo.Connection
        = int(testsupport::scalar(
                  QStringLiteral("INSERT INTO CONEXOES_BI (NOMECONEXAO, TIPOBANCO, HOST, PORTA, "
                                 "BANCOSCHEMA, USUARIO, SENHA, PADRAO) VALUES (:N, 'PostgreSQL', "
                                 "'127.0.0.1', :P, 'bi', :U, :S, 0) RETURNING ID"),
                  {{QStringLiteral("N"), name},
                   {QStringLiteral("P"), cluster.port},
                   {QStringLiteral("U"), cluster.user},
                   {QStringLiteral("S"), framework::Encrypt(cluster.password, passphrase)}})
                  .toInt64());

    const platform::sql::Params demoUid {{QStringLiteral("D"), QString::fromLatin1(kDemoUid)}};
    const QString stored
        = testsupport::scalar(QStringLiteral("SELECT BRELAREVRE FROM BIREVRE WHERE UIDRELAT = :D "
                                             "ORDER BY NNUMEREVRE DESC LIMIT 1"),
                              demoUid)
              .toString();
    auto report = ostrivo::ReportFromStoredText(stored);
    report->SetUID(uid);
    report->Variaveis()->GetVariavel(QStringLiteral("MONTOMINIMO"))->ValorPadrao
        = platform::rtl::Variant(200000);
    testsupport::exec(
        QStringLiteral("INSERT INTO BIRELAT (UIDRELAT, CDESCRELAT, CPROPRELAT, CSITURELAT, "
                       "CMODURELAT, NTIPORELAT, CCLASRELAT, NOPCFRELAT) SELECT :U, CDESCRELAT, "
                       "CPROPRELAT, CSITURELAT, CMODURELAT, NTIPORELAT, CCLASRELAT, NOPCFRELAT "
                       "FROM BIRELAT WHERE UIDRELAT = :D"),
        {{QStringLiteral("U"), uid}, {QStringLiteral("D"), QString::fromLatin1(kDemoUid)}});
    testsupport::exec(
        QStringLiteral("INSERT INTO BIREVRE (UIDRELAT, NNUMEREVRE, CAUTOREVRE, DDATAREVRE, "
                       "CHISTREVRE, NCODARQ, BRELAREVRE) VALUES (:U, 1, 'test', "
                       "CURRENT_TIMESTAMP, 'MONTOMINIMO con valor por defecto', 0, :B)"),
        {{QStringLiteral("U"), uid}, {QStringLiteral("B"), ostrivo::ReportToStoredText(*report)}});
    testsupport::exec(QStringLiteral("INSERT INTO QVRART (NCODART, CUIDART, CMODART, CTIPOART, "
                                     "CDESCART, NSITART, NIDCONEXAO) VALUES (:C, :U, 'Ventas', "
                                     "'rtFRRelatorio', 'Ventas por región', 1, :N)"),
                      {{QStringLiteral("C"), code},
                       {QStringLiteral("U"), uid},
                       {QStringLiteral("N"), demo.Connection}});
    return demo;
}

} // namespace desktoptest
