// The catalogue and its versions against the test cluster.

#include "StorageTestDb.h"

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/storage/UBIRelat.h"
#include "framework/Compression/UStringCompressionUtil.h"
#include "platform/rtl/DateTimeUtils.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace ostrivo;
using framework::TKvGenericDAO;
using platform::rtl::Variant;
using storagetest::exec;
using storagetest::scalar;

namespace {

// Saves catalogue entries and their versions through the DAOs and reads them back from a real
// database. Entries come from novoRelat, which records their identifiers so that TearDown can
// remove the rows with plain SQL. That is needed because the DAO delete leaves rows in place. The
// tests cover the round trip, version numbering with one and with several savers, updates, and the
// queries that pick reports for menus, forms, banks and invoices. The last test only reads demo
// data and does without the fixture.
class CatalogoDb : public ::testing::Test
{
protected:
    void SetUp() override { storagetest::registerBI(); }
    // GoogleTest runs this after a failed assertion too. Versions go before their entry, so none
    // is left without one.
    void TearDown() override
    {
        for (const QString &uid : m_uids) {
            exec(QStringLiteral("DELETE FROM BIREVRE WHERE UIDRELAT = :U"), {{"U", uid}});
            exec(QStringLiteral("DELETE FROM BIRELAT WHERE UIDRELAT = :U"), {{"U", uid}});
        }
    }

    // Gives a version a real definition whose identifier and description can be checked after
    // reading it back.
    QString reportXml(const QString &uid, const QString &descricao)
    {
        TBIReport r;
        r.SetUID(uid);
        r.Configs()->SetDescricao(descricao);
        return GetXmlFromReport(r);
    }

    // A new catalogue entry with one new revision per history text.
    std::unique_ptr<TBIRelat> novoRelat(const QString &descricao, const QStringList &historicos,
                                        std::uint8_t tipo = 1)
    {
        auto r = std::make_unique<TBIRelat>();
        const QString uid = storagetest::newUid();
        // Recorded before anything is saved, so rows of a save that fails halfway are removed as
        // well.
        m_uids << uid;
        r->SetUIDRELAT(uid);
        r->SetDescricao(descricao);
        r->SetProposito(QStringLiteral("Linha 1\r\nLinha 2"));
        r->SetModulo(QStringLiteral("Ventas"));
        r->SetTipo(tipo);
        r->SetClasse(QStringLiteral("TFORMTESTE"));
        r->SetOpcoes(1);
        // With no history texts the loop does not run, and the entry is saved without versions.
        for (const QString &h : historicos) {
            auto rev = std::make_unique<TBIRelatRevisao>();
            // The version points back to the entry's address, which stays the same when the
            // unique_ptr is returned; the entry has to outlive it.
            rev->SetRelat(r.get());
            rev->SetAutor(QStringLiteral("tester"));
            rev->SetData(Variant::fromDateTime(platform::rtl::EncodeDate(2026, 3, 1)));
            rev->SetHistorico(h);
            // The description inside the XML is the entry's description, a blank and the history
            // text, so each version can be told apart, for example "Ventas por cliente segunda".
            rev->SetXMLRelatorio(reportXml(uid, descricao + QLatin1Char(' ') + h));
            // release gives the pointer up to the list; nothing here may delete it afterwards.
            r->GetOrCreateRevisoes().Add(rev.release());
        }
        return r;
    }

    QStringList m_uids;
};

} // namespace

TEST_F(CatalogoDb, StoredReportWithRevisionsReadsBackThroughTheBZForm)
{
    auto novo = novoRelat(QStringLiteral("Ventas por cliente"),
                          {QStringLiteral("primeira"), QStringLiteral("segunda")});
    const QString uid = novo->UIDRELAT();
    // Saving the entry saves its versions too. They are numbered in list order, primeira as 1 and
    // segunda as 2, and the numbers are written back to the objects.
    TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), *novo);
    EXPECT_EQ(novo->InternalState(), framework::oasCLEAN);
    EXPECT_EQ(novo->Revisoes()->GetItem(0)->Numero(), 1u);
    EXPECT_EQ(novo->Revisoes()->GetItem(1)->Numero(), 2u);

    // Stored compressed, never as plain XML.
    const QString stored = scalar(QStringLiteral("SELECT BRELAREVRE FROM BIREVRE WHERE UIDRELAT = "
                                                 ":U AND NNUMEREVRE = 2"),
                                  {{"U", uid}})
                               .toString();
    // Reads the column with plain SQL, because the DAO returns the XML already expanded and would
    // hide how it is stored.
    EXPECT_TRUE(framework::IsCompressedString(stored)) << stored.left(40).toStdString();

    TBIRelatDAO dao;
    // The second argument asks for the versions, the third limits them to the newest.
    auto lido = dao.BuscaRelatorio(uid, true, false);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->InternalState(), framework::oasCLEAN);
    EXPECT_EQ(lido->Descricao(), QStringLiteral("Ventas por cliente"));
    EXPECT_EQ(lido->Proposito(), QStringLiteral("Linha 1\r\nLinha 2"));
    EXPECT_EQ(lido->TipoStr(), QString::fromUtf16(u"Relatório"));
    EXPECT_EQ(lido->Opcoes(), 1u);
    ASSERT_TRUE(lido->Revisoes());
    ASSERT_EQ(lido->Revisoes()->Count(), 2);
    // Newest first, only the newest marked as the last one.
    TBIRelatRevisao *ultima = lido->Revisoes()->GetItem(0);
    // The order is reversed from the saved list: version 2 was at index 1 and is now at index 0.
    EXPECT_EQ(ultima->Numero(), 2u);
    EXPECT_TRUE(ultima->IsUltimaRevisao());
    EXPECT_FALSE(lido->Revisoes()->GetItem(1)->IsUltimaRevisao());
    // Versions read from the database are linked to the entry they were read with, not to the one
    // that was saved.
    EXPECT_EQ(ultima->Relat(), lido.get());
    EXPECT_EQ(ultima->Historico(), QStringLiteral("segunda"));
    EXPECT_EQ(ultima->Autor(), QStringLiteral("tester"));
    EXPECT_DOUBLE_EQ(ultima->Data().toDateTime(), platform::rtl::EncodeDate(2026, 3, 1));
    auto report = GetReportFromXml(ultima->XMLRelatorio());
    EXPECT_EQ(report->UID(), uid);
    EXPECT_EQ(report->Configs()->Descricao(), QStringLiteral("Ventas por cliente segunda"));

    auto soUltima = dao.BuscaRelatorio(uid, true, true);
    ASSERT_EQ(soUltima->Revisoes()->Count(), 1);
    EXPECT_EQ(soUltima->Revisoes()->GetItem(0)->Numero(), 2u);
    EXPECT_TRUE(soUltima->Revisoes()->GetItem(0)->IsUltimaRevisao());

    // An unknown identifier gives a null result, not an exception.
    EXPECT_EQ(dao.BuscaRelatorio(storagetest::newUid(), true, false), nullptr);
}

TEST_F(CatalogoDb, RevisionNumbersFollowTheHighestAndUpdatesKeepTheNumber)
{
    auto relat = novoRelat(QStringLiteral("Sem revisoes"), {});
    TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), *relat);
    TBIRelatRevisaoDAO revDao;
    // Zero stands for no versions yet, so the first one saved gets 1.
    EXPECT_EQ(revDao.BuscaNumUltimaRevisao(relat->UIDRELAT()), 0u);

    TBIRelatRevisao rev;
    rev.SetRelat(relat.get());
    // Not a report definition: the storage keeps the text as given and does not parse it.
    rev.SetXMLRelatorio(QStringLiteral("<x/>"));
    TKvGenericDAO::DoInternalGrava<TBIRelatRevisaoDAO>(QStringLiteral("BI"), rev);
    EXPECT_EQ(rev.Numero(), 1u);
    EXPECT_EQ(rev.InternalState(), framework::oasCLEAN);

    // A second save of the same entity updates the row instead of adding a version.
    rev.SetHistorico(QStringLiteral("corrigido"));
    rev.SetXMLRelatorio(QStringLiteral("<y/>"));
    TKvGenericDAO::DoInternalGrava<TBIRelatRevisaoDAO>(QStringLiteral("BI"), rev);
    // Still 1 after the second save: the entity is CLEAN after the first one and already has its
    // number, so the row is rewritten.
    EXPECT_EQ(revDao.BuscaNumUltimaRevisao(relat->UIDRELAT()), 1u);
    auto lidas = revDao.BuscaRevisoes(*relat, false);
    ASSERT_EQ(lidas->Count(), 1);
    EXPECT_EQ(lidas->GetItem(0)->Historico(), QStringLiteral("corrigido"));
    EXPECT_EQ(lidas->GetItem(0)->XMLRelatorio(), QStringLiteral("<y/>"));
    EXPECT_EQ(relat->Revisoes(), lidas); // the report owns what was read
}

// Eight threads save four versions each for the same entry, so the number has to be chosen in a
// way that holds between separate savers.
TEST_F(CatalogoDb, ConcurrentSaversNeverShareARevisionNumber)
{
    auto relat = novoRelat(QStringLiteral("Concorrencia"), {});
    TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), *relat);

    constexpr int kThreads = 8;
    constexpr int kPorThread = 4;
    // Each save has its own slot, t * 4 + i, from 0 for the first thread to 31 for the last, so
    // the threads write without a lock. Slots start at 0, which is not a valid version number.
    std::vector<std::uint32_t> numeros(kThreads * kPorThread);
    std::atomic<int> falhas {0};
    std::atomic<bool> largada {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Threads wait here until all have been created; otherwise the first could finish
            // before the last starts, and the saves would hardly overlap.
            while (!largada)
                std::this_thread::yield();
            for (int i = 0; i < kPorThread; ++i) {
                try {
                    TBIRelatRevisao rev;
                    // The entry is shared by all threads, while each version object belongs to one
                    // save.
                    rev.SetRelat(relat.get());
                    rev.SetXMLRelatorio(QStringLiteral("<r t=\"%1\" i=\"%2\"/>").arg(t).arg(i));
                    TKvGenericDAO::DoInternalGrava<TBIRelatRevisaoDAO>(QStringLiteral("BI"), rev);
                    numeros[t * kPorThread + i] = rev.Numero();
                } catch (...) {
                    // An exception leaving a thread function would end the whole program, so
                    // failures are counted and checked after the join.
                    ++falhas;
                }
            }
        });
    largada = true;
    // The results may be read only after every thread has been joined.
    for (auto &th : threads)
        th.join();

    EXPECT_EQ(falhas, 0);
    // 32 different numbers with 1 as the lowest and 32 as the highest can only be 1 to 32 without
    // gaps. A failed save would leave a 0 and show up as the lowest.
    const std::set<std::uint32_t> distintos(numeros.begin(), numeros.end());
    EXPECT_EQ(int(distintos.size()), kThreads * kPorThread);
    EXPECT_EQ(*distintos.begin(), 1u);
    EXPECT_EQ(*distintos.rbegin(), std::uint32_t(kThreads * kPorThread));
}

TEST_F(CatalogoDb, ChangedReportIsUpdatedAndDeleteLeavesRowsAlone)
{
    auto relat = novoRelat(QStringLiteral("Original"), {QStringLiteral("v1")});
    TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), *relat);

    relat->SetDescricao(QStringLiteral("Alterado"));
    auto rev = std::make_unique<TBIRelatRevisao>();
    rev->SetRelat(relat.get());
    rev->SetXMLRelatorio(QStringLiteral("<v2/>"));
    // The list exists because the entry was built with one version; an entry built without history
    // texts would need GetOrCreateRevisoes.
    relat->Revisoes()->Add(rev.release());
    TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), *relat);

    TBIRelatDAO dao;
    auto lido = dao.BuscaRelatorio(relat->UIDRELAT(), true, false);
    EXPECT_EQ(lido->Descricao(), QStringLiteral("Alterado"));
    // Two versions, not three: saving the entry again adds the new one and does not store v1 a
    // second time.
    EXPECT_EQ(lido->Revisoes()->Count(), 2);

    // Both calls return normally, yet the two version rows and the entry are still found below.
    TKvGenericDAO::DoInternalDelete<TBIRelatDAO>(QStringLiteral("BI"), *lido);
    TKvGenericDAO::DoInternalDelete<TBIRelatRevisaoDAO>(QStringLiteral("BI"), *lido->Revisoes());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BIREVRE WHERE UIDRELAT = :U"),
                     {{"U", relat->UIDRELAT()}})
                  .toInt64(),
              2);
    EXPECT_TRUE(dao.BuscaRelatorio(relat->UIDRELAT(), false, false));
}

TEST_F(CatalogoDb, MenuAndModelQueriesPickTheirRows)
{
    // The four entries differ in type, and one is inactive as well, so each query should pick some
    // and leave the others.
    auto menu = novoRelat(QStringLiteral("zz menu"), {}, 1);
    auto modelo = novoRelat(QStringLiteral("zz modelo"), {}, 2);
    // A class name used by these rows alone, so that the counts of exactly one below do not depend
    // on other reports in the database.
    modelo->SetClasse(QStringLiteral("TFORMSTORAGETESTE"));
    auto banco = novoRelat(QStringLiteral("zz banco"), {}, 5);
    banco->SetClasse(QStringLiteral("TFORMSTORAGETESTE"));
    auto inativo = novoRelat(QStringLiteral("zz inativo"), {}, 0);
    inativo->SetSituacao(QStringLiteral("I"));
    for (auto *r : {menu.get(), modelo.get(), banco.get(), inativo.get()})
        TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), *r);
    // The bank row links a bank to its report. On a repeated run the row may already exist, and
    // the update then points it to the report just created.
    exec(QStringLiteral("INSERT INTO FINBANC (NCODIBANC, CNOMEBANC, UIDRELAT) VALUES (987654, "
                        "'Banco teste', :U) ON CONFLICT (NCODIBANC) DO UPDATE SET UIDRELAT = :U"),
         {{"U", banco->UIDRELAT()}});

    TBIRelatDAO dao;
    auto lista = dao.BuscaRelatoriosMenu();
    EXPECT_TRUE(lista->Pesquisa(menu->UIDRELAT()));
    EXPECT_FALSE(lista->Pesquisa(modelo->UIDRELAT()));
    EXPECT_FALSE(lista->Pesquisa(inativo->UIDRELAT()));
    // The full list does contain the inactive entry, so its absence from the menu comes from the
    // menu's own selection.
    EXPECT_TRUE(dao.BuscaRelatorios()->Pesquisa(inativo->UIDRELAT()));

    // Print models of the form (given in any case) without a model type; bank files by bank.
    auto modelos = dao.BuscaRelatoriosModelos(QStringLiteral("TFormStorageTeste"), false, false, 0,
                                              0, false, 0, nullptr);
    // The bank entry has the same class and is still left out, so the class alone does not decide.
    ASSERT_EQ(modelos->Count(), 1);
    EXPECT_EQ(modelos->GetItem(0)->UIDRELAT(), modelo->UIDRELAT());
    // The same class asked for as a bank file: the bank code now leads through the FINBANC row to
    // its one report.
    auto bancos = dao.BuscaRelatoriosModelos(QStringLiteral("TFORMSTORAGETESTE"), true, true, 0, 0,
                                             false, 987654, nullptr);
    ASSERT_EQ(bancos->Count(), 1);
    EXPECT_EQ(bancos->GetItem(0)->UIDRELAT(), banco->UIDRELAT());
    // The list of versions exists but is empty, so a caller can count it without loading anything.
    EXPECT_EQ(bancos->GetItem(0)->Revisoes()->Count(), 0);
    exec(QStringLiteral("DELETE FROM FINBANC WHERE NCODIBANC = 987654"));
}

TEST_F(CatalogoDb, InvoiceModelsFollowTheDocumentTypeOfTheOperation)
{
    // Three rows build the link: a document type, a document class, and the operation row that
    // joins the two. ON CONFLICT DO NOTHING lets the test run when they are already there.
    exec(QStringLiteral("INSERT INTO CFGTPDI (NCODITPDI, CNOMETPDI) VALUES (990001, 'FACTURA "
                        "STORAGE') ON CONFLICT DO NOTHING"));
    exec(QStringLiteral("INSERT INTO CFGCLDO (NCODICLDO, CCLASCLDO) VALUES (990001, "
                        "'TFormFaturas') ON CONFLICT DO NOTHING"));
    exec(QStringLiteral("INSERT INTO CFGTDOP (NCODIOPER, NCODITPDI, NCODICLDO) VALUES (0, 990001, "
                        "990001) ON CONFLICT DO NOTHING"));
    auto ligado = novoRelat(QStringLiteral("zz factura"), {}, 2);
    ligado->SetClasse(QStringLiteral("TFORMFATURAS"));
    // The model is tied to the document type by name: this text equals the CNOMETPDI inserted
    // above. The class matches although its case differs.
    ligado->SetTipoModelo(QStringLiteral("FACTURA STORAGE"));
    auto outro = novoRelat(QStringLiteral("zz outro tipo"), {}, 2);
    outro->SetClasse(QStringLiteral("TFORMFATURAS"));
    // Same class, but a type name that no inserted document type has, so the cases below must not
    // offer it.
    outro->SetTipoModelo(QStringLiteral("SEM LIGACAO"));
    for (auto *r : {ligado.get(), outro.get()})
        TKvGenericDAO::DoInternalGrava<TBIRelatDAO>(QStringLiteral("BI"), *r);

    TBIRelatDAO dao;
    // 990001 is the inserted document type and finds the linked model; 990002 has no operation row
    // and finds nothing.
    const struct
    {
        double tipoDocumento;
        int tipoFactura;
        bool translado;
        bool achaLigado;
    } cases[] = {
        {990001, 0, false, true}, // the document type of the operation
        {990002, 0, false, false}, // another document type
        {990001, 8, true, true}, // transfer invoices accept the bound type too
    };
    for (const auto &c : cases) {
        auto lista
            = dao.BuscaRelatoriosModelos(QStringLiteral("TFORMFATURAS"), false, false,
                                         c.tipoDocumento, c.tipoFactura, c.translado, 0, nullptr);
        EXPECT_EQ(lista->Pesquisa(ligado->UIDRELAT()) != nullptr, c.achaLigado) << c.tipoDocumento;
        EXPECT_FALSE(lista->Pesquisa(outro->UIDRELAT()));
    }
    // Without a document type every model of the class linked to its class is offered.
    auto todos = dao.BuscaRelatoriosModelos(QStringLiteral("TFORMFATURAS"), false, false, 0, 0,
                                            false, 0, nullptr);
    EXPECT_TRUE(todos->Pesquisa(ligado->UIDRELAT()));
    // The joining row goes first, then the type and the class it refers to.
    exec(QStringLiteral("DELETE FROM CFGTDOP WHERE NCODITPDI = 990001"));
    exec(QStringLiteral("DELETE FROM CFGTPDI WHERE NCODITPDI = 990001"));
    exec(QStringLiteral("DELETE FROM CFGCLDO WHERE NCODICLDO = 990001"));
}

// Uses plain TEST because it creates no rows and needs no cleanup; the registration the fixture
// would do is therefore called in the test itself.
TEST(DemoDb, DemoReportsReadBackAsDefinitions)
{
    // Loaded by scripts/pg start from db/bi/900-demo-data.sql.
    storagetest::registerBI();
    TBIRelatDAO dao;
    auto fatura
        = dao.BuscaRelatorio(QStringLiteral("0F1E2D3C4B5A69788796A5B4C3D2E1F0"), true, false);
    // Stops here with a hint when the demo data is absent, as the checks below would otherwise use
    // a null entry.
    ASSERT_TRUE(fatura) << "demo data not loaded (scripts/pg start)";
    EXPECT_EQ(fatura->Tipo(), 2);
    ASSERT_EQ(fatura->Revisoes()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        auto report = GetReportFromXml(fatura->Revisoes()->GetItem(i)->XMLRelatorio());
        // Every stored version has to parse and carry the identifier of the entry it belongs to.
        EXPECT_EQ(report->UID(), fatura->UIDRELAT());
    }
    // Index 0 is the newest version, so this is the current description.
    EXPECT_EQ(
        GetReportFromXml(fatura->Revisoes()->GetItem(0)->XMLRelatorio())->Configs()->Descricao(),
        QStringLiteral("Factura (modelo demo)"));
    EXPECT_TRUE(
        dao.BuscaRelatoriosMenu()->Pesquisa(QStringLiteral("6B1F0C5A2E9D4F7A8C3B1D0E9F8A7B6C")));
}
