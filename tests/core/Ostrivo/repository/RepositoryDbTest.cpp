// Publishing and state changes against the test cluster, with the fake archiver and a scripted
// "Log Comment" dialog.

#include "FakeArchiver.h"

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/repository/UBILib.h"
#include "core/Ostrivo/repository/UBILibUpdate.h"
#include "framework/Compression/KorvaneStringUtils.h"
#include "support/ClusterDb.h"

#include <gtest/gtest.h>

#include <deque>

using namespace ostrivo;
using platform::rtl::Variant;
using platform::sql::Connection;
using testsupport::exec;
using testsupport::scalar;

namespace {

class Document : public IRepositoryDocument
{
public:
    Document()
    {
        m_report.SetUID(framework::TKrvStringUtils::GetNewGuid());
        m_report.Configs()->SetDescricao(QStringLiteral("Ventas por región"));
        m_report.Configs()->Modulo = QStringLiteral("VEN");
        m_report.Configs()->Proposito()->Add(QStringLiteral("línea 1"));
        m_report.Configs()->Proposito()->Add(QStringLiteral("línea 2"));
        m_report.IDConexao = 3;
    }
    TBIReport &Report() override { return m_report; }
    QString FileName() const override { return m_fileName; }
    void SetFileName(const QString &f) override { m_fileName = f; }
    void SetModificado(bool m) override { modificado = m; }

    double arquivo() { return m_report.Configs()->CodigoArquivo; }
    double artefato() { return m_report.Configs()->CodigoArtefato; }
    bool modificado = true;

private:
    TBIReport m_report;
    QString m_fileName;
};

// Rows of the repository tables that belong to one file, as text, to compare before and after.
QString snapshot(double arquivo, double artefato)
{
    auto c = Connection::open(QStringLiteral("BI"));
    QString text;
    auto dump = [&](const QString &sql, const platform::sql::Params &p) {
        auto cur = c.query(sql, p);
        while (cur.next()) {
            for (int i = 0; i < cur.fieldCount(); ++i)
                text += cur.field(i).asString() + u'|';
            text += u'\n';
        }
        text += QStringLiteral("--\n");
    };
    dump(QStringLiteral("SELECT * FROM QVRART WHERE NCODART = :A"), {{"A", artefato}});
    dump(QStringLiteral("SELECT * FROM QVRARQ WHERE NCODARQ = :F"), {{"F", arquivo}});
    dump(QStringLiteral(
             "SELECT NSEQFRAG, CCONTFRAG FROM QVRFRAG WHERE NCODARQ = :F ORDER BY NSEQFRAG"),
         {{"F", arquivo}});
    dump(QStringLiteral("SELECT NSITLAR, COBSLAR FROM QVRLAR WHERE NCODARQ = :F ORDER BY NCODLAR"),
         {{"F", arquivo}});
    return text;
}

class RepositoryDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        TRepositoryHooks h;
        h.RegistraLog = [this](Connection &, double artefato) -> std::optional<QString> {
            dialogArtefatos.push_back(artefato);
            if (comments.empty())
                return std::nullopt;
            auto c = comments.front();
            comments.pop_front();
            return c;
        };
        h.ShowMessage = [this](const QString &m) {
            messages << m;
        };
        h.IsApprover = [](const QString &u) {
            return u == QLatin1String("aprovador");
        };
        h.MacAddress = [] {
            return QStringLiteral("00-11-22-33-44-55\r\n");
        };
        h.BeforeStep = [this](const char *step) {
            if (failAt == step)
                throw std::runtime_error(std::string("injected failure at ") + step);
        };
        m_previous = SetRepositoryHooks(std::move(h));
    }
    void TearDown() override { SetRepositoryHooks(std::move(m_previous)); }

    bool publish(Document &doc, const QString &user = QStringLiteral("autor"))
    {
        auto c = Connection::open(QStringLiteral("BI"));
        return SaveToCloud(c, doc, user);
    }
    std::int64_t count(const QString &sql, double code)
    {
        return scalar(sql, {{"C", code}}).toInt64();
    }
    QStringList logComments(double arquivo)
    {
        auto c = Connection::open(QStringLiteral("BI"));
        auto cur = c.query(QStringLiteral("SELECT NSITLAR, CUSULAR, CMACLAR, COBSLAR FROM QVRLAR "
                                          "WHERE NCODARQ = :F ORDER BY NCODLAR"),
                           {{"F", arquivo}});
        QStringList rows;
        while (cur.next())
            rows << cur.field(0).asString() + u'|' + cur.field(1).asString() + u'|'
                    + cur.field(2).asString() + u'|' + cur.field(3).asString();
        return rows;
    }

    repotest::FakeArchiver fake;
    std::deque<std::optional<QString>> comments;
    std::vector<double> dialogArtefatos;
    QStringList messages;
    std::string failAt;

private:
    TRepositoryHooks m_previous;
};

TEST_F(RepositoryDb, FirstPublicationThenRepublication)
{
    Document doc;
    doc.Report().Configs()->SetVersaoMinima(QStringLiteral("   "));
    ASSERT_TRUE(publish(doc));
    const double art = doc.artefato(), arq = doc.arquivo();
    ASSERT_GT(art, 0);
    ASSERT_GT(arq, 0);
    EXPECT_FALSE(doc.modificado);

    auto c = Connection::open(QStringLiteral("BI"));
    auto a
        = c.query(QStringLiteral("SELECT CUIDART, CMODART, CTIPOART, CDESCART, CPROPART, NSITART, "
                                 "NIDCONEXAO FROM QVRART WHERE NCODART = :A"),
                  {{"A", art}});
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.field(0).asString(), doc.Report().UID());
    EXPECT_EQ(a.field(1).asString(), "VEN");
    EXPECT_EQ(a.field(2).asString(), "rtDinamico");
    EXPECT_EQ(a.field(3).asString(), "Ventas por región");
    EXPECT_EQ(a.field(4).asString(), "línea 1\r\nlínea 2\r\n");
    EXPECT_EQ(a.field(5).asInteger(), 1);
    EXPECT_EQ(a.field(6).asInteger(), 3);

    const QByteArray bir = ReportToBirBytes(doc.Report());
    auto f
        = c.query(QStringLiteral("SELECT NCODART, CVERSARQ, NTAMARQ, NPADRARQ, CNOMEARQ, NSITARQ, "
                                 "NORIARQ, DDTARQ FROM QVRARQ WHERE NCODARQ = :F"),
                  {{"F", arq}});
    ASSERT_TRUE(f.next());
    EXPECT_EQ(f.field(0).asDouble(), art);
    EXPECT_TRUE(f.field(1).isNull()) << "a blank minimum version is stored as null";
    EXPECT_EQ(f.field(2).asInt64(), bir.size());
    EXPECT_EQ(f.field(3).asInteger(), 1);
    EXPECT_EQ(f.field(4).asString(), QStringLiteral("tmp_%1.bir").arg(qint64(arq)));
    EXPECT_EQ(f.field(5).asInteger(), 0);
    EXPECT_TRUE(f.field(6).isNull());
    const QDateTime first = f.field(7).asQDateTime();
    EXPECT_TRUE(logComments(arq).isEmpty()) << "the new file is already in development";
    EXPECT_TRUE(dialogArtefatos.empty());

    // Stored form: the archive's bytes as upper-case hexadecimal in slices; it reads back to the
    // ".bir" bytes, and the archiver got the exact vector.
    const QString stored = CarregaFragmentos(nullptr, arq);
    EXPECT_TRUE(stored.startsWith("526172211A0700")) << "a RAR archive";
    EXPECT_EQ(stored, stored.toUpper());
    EXPECT_TRUE(bir.contains("\r\n"));
    EXPECT_EQ(CarregaArquivoBir(nullptr, arq, {}), bir);
    ASSERT_EQ(fake.calls().size(), 1);
    const QStringList argv = fake.calls()[0];
    ASSERT_EQ(argv.size(), 6);
    EXPECT_EQ(argv.mid(0, 4), (QStringList {"a", "-ep", "-m5", "-s"}));
    EXPECT_TRUE(argv[4].endsWith(QStringLiteral("/tmp_%1.rar").arg(qint64(arq))));
    EXPECT_TRUE(argv[5].endsWith(QStringLiteral("/tmp_%1.bir").arg(qint64(arq))));
    EXPECT_FALSE(QFileInfo::exists(argv[4])) << "the work folder is removed";

    // Republication: same rows, new content, renewed date and size, state kept.
    exec(QStringLiteral("UPDATE QVRARQ SET DDTARQ = DDTARQ - INTERVAL '1 day' WHERE NCODARQ = :F"),
         {{"F", arq}});
    doc.Report().Configs()->SetTipo(rtArquivoBanco);
    doc.Report().Configs()->SetVersaoMinima(QStringLiteral(" 2.1 "));
    doc.Report().Configs()->Proposito()->Add(QString(3000, u'x')); // a larger file: several slices
    doc.modificado = true;
    ASSERT_TRUE(publish(doc));
    EXPECT_EQ(doc.artefato(), art);
    EXPECT_EQ(doc.arquivo(), arq);
    const QByteArray bir2 = ReportToBirBytes(doc.Report());
    EXPECT_EQ(scalar("SELECT CTIPOART FROM QVRART WHERE NCODART = :A", {{"A", art}}).toString(),
              "rtArquivoBanco");
    EXPECT_EQ(scalar("SELECT CVERSARQ FROM QVRARQ WHERE NCODARQ = :F", {{"F", arq}}).toString(),
              "2.1");
    EXPECT_EQ(scalar("SELECT NTAMARQ FROM QVRARQ WHERE NCODARQ = :F", {{"F", arq}}).toInt64(),
              bir2.size());
    {
        auto d
            = c.query(QStringLiteral("SELECT DDTARQ FROM QVRARQ WHERE NCODARQ = :F"), {{"F", arq}});
        ASSERT_TRUE(d.next());
        EXPECT_GE(d.field(0).asQDateTime(), first) << "the date is renewed";
    }
    const QString hex = CarregaFragmentos(nullptr, arq);
    EXPECT_GT(SliceHex(hex).size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QVRFRAG WHERE NCODARQ = :C", arq), SliceHex(hex).size());
    EXPECT_EQ(CarregaArquivoBir(nullptr, arq, {}), bir2);
    EXPECT_EQ(GetCodigoArtefato(doc.Report().UID(), c), art);
    EXPECT_EQ(GetCodigoArtefato(QStringLiteral("NONE"), c), 0);
}

TEST_F(RepositoryDb, AFailureAtAnyStepLeavesTheRepositoryAsItWas)
{
    Document doc;
    ASSERT_TRUE(publish(doc));
    const double art = doc.artefato(), arq = doc.arquivo();
    const QString before = snapshot(arq, art);
    doc.Report().Configs()->SetDescricao(QStringLiteral("changed"));
    for (const char *step : {"file", "fragments", "state", "commit"}) {
        failAt = step;
        EXPECT_THROW(publish(doc), std::runtime_error) << step;
        EXPECT_EQ(snapshot(arq, art), before) << step;
    }
    failAt.clear();

    // The archiver fails after the old fragments were deleted: they are back after the rollback.
    fake.setMode("fail");
    EXPECT_FALSE(publish(doc));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Error generating compressed file!"));
    EXPECT_EQ(snapshot(arq, art), before);

    // A first publication that fails leaves no rows and keeps the report's codes at 0.
    fake.setMode({});
    Document fresh;
    failAt = "state";
    EXPECT_THROW(publish(fresh), std::runtime_error);
    EXPECT_EQ(fresh.artefato(), 0);
    EXPECT_EQ(fresh.arquivo(), 0);
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM QVRART WHERE CUIDART = :U", {{"U", fresh.Report().UID()}})
            .toInt64(),
        0);
}

TEST_F(RepositoryDb, PublishingIsRefusedWithoutAnArchiver)
{
    qunsetenv(TRarArchiver::kSetting);
    Document doc;
    try {
        publish(doc);
        FAIL();
    } catch (const ERepositoryError &e) {
        EXPECT_TRUE(e.message().contains("OSTRIVO_RAR_ARCHIVER"));
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVRART WHERE CUIDART = :U", {{"U", doc.Report().UID()}})
                  .toInt64(),
              0);
}

TEST_F(RepositoryDb, StateChangesLogTheirTextsAndTheTriggerCarriesTheState)
{
    Document doc;
    ASSERT_TRUE(publish(doc));
    const double arq = doc.arquivo();
    TBIReport &r = doc.Report();
    const QString mac = QStringLiteral("00-11-22-33-44-55\r\n");

    comments = {QStringLiteral("listo")};
    ChangeState(nullptr, r, stTeste, "autor", true, stNenhum, false);
    EXPECT_EQ(GetState(nullptr, arq), stTeste);
    EXPECT_EQ(messages.last(), "Artifact was sent for testing!");

    // Same state again: nothing asked, written or shown.
    const qsizetype shown = messages.size();
    ChangeState(nullptr, r, stTeste, "autor", true, stNenhum, false);
    EXPECT_EQ(messages.size(), shown);
    EXPECT_EQ(dialogArtefatos.size(), 1u);

    // Only an approver may approve; Cancel changes nothing.
    EXPECT_THROW(ChangeState(nullptr, r, stHomologado, "autor", true, stNenhum, false),
                 EArtefatoStateError);
    comments = {std::nullopt};
    ChangeState(nullptr, r, stHomologado, "aprovador", true, stNenhum, false);
    EXPECT_EQ(GetState(nullptr, arq), stTeste);
    comments = {QStringLiteral("bien")};
    ChangeState(nullptr, r, stHomologado, "aprovador", true, stNenhum, false);
    EXPECT_EQ(GetState(nullptr, arq), stHomologado);
    EXPECT_EQ(messages.last(), "Artifact was approved in testing!");

    // Approved files are not cancelled or sent back to development.
    EXPECT_THROW(ChangeState(nullptr, r, stCancelado, "autor", true, stNenhum, false),
                 EArtefatoStateError);
    EXPECT_THROW(publish(doc), EArtefatoStateError);
    EXPECT_EQ(GetState(nullptr, arq), stHomologado);

    EXPECT_EQ(logComments(arq),
              (QStringList {"1|autor|" + mac + "|listo",
                            "2|aprovador|" + mac + "|Approved by aprovador\r\nbien"}));

    // The trigger follows the newest row whatever writes it; GetState maps unknown numbers.
    exec("INSERT INTO QVRLAR (NCODLAR, NCODARQ, CUSULAR, NSITLAR) VALUES (nextval('gen_ncodlar'), "
         ":F, 'x', 7)",
         {{"F", arq}});
    EXPECT_EQ(scalar("SELECT NSITARQ FROM QVRARQ WHERE NCODARQ = :F", {{"F", arq}}).toInt64(), 7);
    EXPECT_EQ(GetState(nullptr, arq), stHomologado);
    EXPECT_EQ(GetState(nullptr, -12345), stDesenvolvimento);
}

TEST_F(RepositoryDb, CancelAndReturnToDevelopment)
{
    Document doc;
    ASSERT_TRUE(publish(doc));
    const double arq = doc.arquivo();
    comments = {QStringLiteral("ya no")};
    ChangeState(nullptr, doc.Report(), stCancelado, "autor", true, stNenhum, false);
    EXPECT_EQ(messages.last(), "Artifact was cancelled successfully!");
    EXPECT_EQ(GetState(nullptr, arq), stCancelado);
    ASSERT_TRUE(publish(doc, "autor2"));
    EXPECT_EQ(GetState(nullptr, arq), stDesenvolvimento);
    const QStringList log = logComments(arq);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith("0|autor2|"));
    EXPECT_TRUE(log[1].endsWith("|In development with autor2"));
}

TEST_F(RepositoryDb, RejectRemovesTheFileAsOneUnitAndLogsUnderItsCode)
{
    Document doc;
    ASSERT_TRUE(publish(doc));
    const double arq = doc.arquivo();
    const QString uid = doc.Report().UID();
    exec("INSERT INTO BIRELAT (UIDRELAT) VALUES (:U)", {{"U", uid}});
    exec("INSERT INTO BIREVRE (UIDRELAT, NNUMEREVRE, NCODARQ) VALUES (:U, 1, :F)",
         {{"U", uid}, {"F", arq}});
    comments = {QStringLiteral("a prueba"), std::nullopt};
    ChangeState(nullptr, doc.Report(), stTeste, "autor", true, stNenhum, true);

    // Cancel in the dialog: nothing removed.
    ChangeState(nullptr, doc.Report(), stReprovado, "aprovador", true, stNenhum, false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QVRARQ WHERE NCODARQ = :C", arq), 1);

    comments = {QStringLiteral("no sirve")};
    ChangeState(nullptr, doc.Report(), stReprovado, "aprovador", true, stNenhum, false);
    EXPECT_EQ(messages.last(), "Artifact was rejected in testing!");
    EXPECT_EQ(count("SELECT COUNT(*) FROM QVRARQ WHERE NCODARQ = :C", arq), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QVRFRAG WHERE NCODARQ = :C", arq), 0);
    EXPECT_EQ(scalar("SELECT NCODARQ FROM BIREVRE WHERE UIDRELAT = :U", {{"U", uid}}).toDouble(),
              -arq);
    EXPECT_TRUE(logComments(arq).last().endsWith("|Rejected by aprovador\r\nno sirve"));
    EXPECT_EQ(GetState(nullptr, arq), stDesenvolvimento);

    // The next publication makes a new file.
    ASSERT_TRUE(publish(doc));
    EXPECT_NE(doc.arquivo(), arq);
    exec("DELETE FROM BIREVRE WHERE UIDRELAT = :U", {{"U", uid}});
    exec("DELETE FROM BIRELAT WHERE UIDRELAT = :U", {{"U", uid}});
}

TEST_F(RepositoryDb, AFailedLogInsertIsReportedAndRolledBack)
{
    Document doc;
    ASSERT_TRUE(publish(doc));
    const double arq = doc.arquivo();
    comments = {QString(5000, u'c')}; // longer than COBSLAR holds
    EXPECT_THROW(ChangeState(nullptr, doc.Report(), stTeste, "autor", true, stNenhum, false),
                 ERepositoryError);
    EXPECT_EQ(GetState(nullptr, arq), stDesenvolvimento);
    EXPECT_TRUE(logComments(arq).isEmpty());

    // A rejection whose log fails keeps the file.
    comments = {QStringLiteral("ok")};
    ChangeState(nullptr, doc.Report(), stTeste, "autor", true, stNenhum, true);
    comments = {QString(5000, u'c')};
    EXPECT_THROW(
        ChangeState(nullptr, doc.Report(), stReprovado, "aprovador", true, stNenhum, false),
        ERepositoryError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QVRARQ WHERE NCODARQ = :C", arq), 1);
    EXPECT_GT(count("SELECT COUNT(*) FROM QVRFRAG WHERE NCODARQ = :C", arq), 0);
}

TEST_F(RepositoryDb, ObsoleteVersionAndFragmentsOrder)
{
    Document doc;
    ASSERT_TRUE(publish(doc));
    TBIReport &r = doc.Report();
    EXPECT_FALSE(VersaoObsoleta(nullptr, r)) << "no approved file";
    comments = {QStringLiteral("t"), QStringLiteral("h")};
    ChangeState(nullptr, r, stTeste, "autor", true, stNenhum, true);
    ChangeState(nullptr, r, stHomologado, "aprovador", true, stNenhum, true);
    r.CodigoArquivoOrigem = doc.arquivo() - 1;
    EXPECT_TRUE(VersaoObsoleta(nullptr, r));
    r.CodigoArquivoOrigem = doc.arquivo();
    EXPECT_FALSE(VersaoObsoleta(nullptr, r));

    exec("INSERT INTO QVRART (NCODART, NSITART) VALUES (nextval('gen_ncodart'), 1)");
    const double art = scalar("SELECT currval('gen_ncodart')").toDouble();
    exec("INSERT INTO QVRARQ (NCODARQ, NCODART) VALUES (nextval('gen_ncodarq'), :A)", {{"A", art}});
    const double f = scalar("SELECT currval('gen_ncodarq')").toDouble();
    for (const auto &[seq, text] : {std::pair {3, "CC"}, {1, "AA"}, {2, "BB"}})
        exec("INSERT INTO QVRFRAG VALUES (nextval('gen_ncodfrag'), :F, :S, :T)",
             {{"F", f}, {"S", seq}, {"T", text}});
    EXPECT_EQ(CarregaFragmentos(nullptr, f), "AABBCC");
    EXPECT_EQ(CarregaFragmentos(nullptr, -1), "");
}

TEST_F(RepositoryDb, UpdateFetchesOnlyANewerApprovedFileAndChecksIt)
{
    // An older file of the artefact the viewer holds, then the published one.
    exec("INSERT INTO QVRART (NCODART, NSITART) VALUES (nextval('gen_ncodart'), 1)");
    const double art = scalar("SELECT currval('gen_ncodart')").toDouble();
    exec("INSERT INTO QVRARQ (NCODARQ, NCODART, NSITARQ) VALUES (nextval('gen_ncodarq'), :A, 2)",
         {{"A", art}});
    const QString atual = QString::number(scalar("SELECT currval('gen_ncodarq')").toInt64());
    Document doc;
    doc.Report().Configs()->CodigoArtefato = art;
    doc.Report().Configs()->SetVersaoMinima("2.0");
    ASSERT_TRUE(publish(doc));
    ASSERT_EQ(doc.artefato(), art);
    const double novo = doc.arquivo();
    auto c = Connection::open(QStringLiteral("BI"));

    EXPECT_EQ(NewerApprovedFile(c, "9.0", atual), 0) << "in development";
    comments = {QStringLiteral("t"), QStringLiteral("h")};
    ChangeState(nullptr, doc.Report(), stTeste, "autor", true, stNenhum, true);
    ChangeState(nullptr, doc.Report(), stHomologado, "aprovador", true, stNenhum, true);
    EXPECT_EQ(NewerApprovedFile(c, "1.9", atual), 0) << "the running version is too old";
    EXPECT_EQ(NewerApprovedFile(c, "10.0", atual), qint64(novo));
    EXPECT_EQ(NewerApprovedFile(c, "10.0", QString::number(qint64(novo))), 0);
    EXPECT_EQ(doUpdate(c, "1", "1.0", atual), "");

    // The file is fetched, unpacked and checked; the import is the host's and always fails.
    try {
        doUpdate(c, "1", "10.0", atual);
        FAIL();
    } catch (const ERepositoryError &e) {
        FAIL() << e.what();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Error Message");
    }

    // A size that does not match what the repository records is refused before the import.
    exec("UPDATE QVRARQ SET NTAMARQ = NTAMARQ + 1 WHERE NCODARQ = :F", {{"F", novo}});
    EXPECT_THROW(doUpdate(c, "1", "10.0", atual), ERepositoryError);
    exec("UPDATE QVRART SET NSITART = 0 WHERE NCODART = :A", {{"A", art}});
    EXPECT_EQ(doUpdate(c, "1", "10.0", atual), "") << "an inactive artefact";
}

} // namespace
