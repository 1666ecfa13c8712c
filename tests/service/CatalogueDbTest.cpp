// Catalogue reads (QVRART, BIREVRE) and the printed-report check of a requested code.

#include "ServiceTestHelpers.h"

#include "framework/Compression/UStringCompressionUtil.h"
#include "framework/ErpTestDb.h"
#include "service/Repositories/RepositorioRelatorio.h"
#include "service/Utils/ValidadoresRelatorio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace service;
using servicetest::raises;

namespace {

// The definition the repositories are opened with; DatabaseErrorsPass uses a name that does not
// exist instead.
const QString kBI = QStringLiteral("BI");
constexpr int kFirst = 2000000001; // codes of these tests: kFirst .. kFirst + 4
// Belongs to article kFirst, the one article here that also gets a BIRELAT row and revisions.
const QString kUid = QStringLiteral("21B0000000000000000000000000AB01");

// Gives each test five articles of mixed types and one report without revisions; tests that need
// revisions add them through addRevision.
class CatalogueDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        erptest::registerDefinition();
        // Cleaning up before the inserts too removes rows left by a run that ended before
        // TearDown.
        cleanUp();
        const char *types[]
            = {"rtFRRelatorio", "rtDinamico", "rtFRRelatorio", "rtFRModelo", "rtFRRelatorio"};
        for (int i = 0; i < 5; ++i) {
            // Connections run 7, 8, 9, 10 for the first four articles, and the fifth has NULL, the
            // case of an article without a connection.
            erptest::exec(
                "INSERT INTO QVRART (NCODART, CUIDART, CTIPOART, CDESCART, NIDCONEXAO) "
                "VALUES (:C, :U, :T, :D, :N)",
                {{"C", kFirst + i},
                 {"U", i == 0 ? kUid : QStringLiteral("21B%1").arg(i)},
                 {"T", QString::fromLatin1(types[i])},
                 {"D", QStringLiteral("h21 catálogo %1").arg(i)},
                 {"N", i == 4 ? platform::rtl::Variant::null() : platform::rtl::Variant(7 + i)}});
        }
        erptest::exec("INSERT INTO BIRELAT (UIDRELAT, CDESCRELAT) VALUES (:U, 'h21')",
                      {{"U", kUid}});
    }
    void TearDown() override { cleanUp(); }
    static void cleanUp()
    {
        erptest::exec("DELETE FROM BIREVRE WHERE UIDRELAT = :U", {{"U", kUid}});
        erptest::exec("DELETE FROM BIRELAT WHERE UIDRELAT = :U", {{"U", kUid}});
        // The range is wider than the five codes inserted, so it also clears kFirst + 50, which
        // the tests use as a code with no row.
        erptest::exec("DELETE FROM QVRART WHERE NCODART BETWEEN :A AND :B",
                      {{"A", kFirst}, {"B", kFirst + 99}});
    }
    // Stores the text exactly as given; the caller decides whether it is compressed.
    static void addRevision(int number, const QString &stored)
    {
        erptest::exec("INSERT INTO BIREVRE (UIDRELAT, NNUMEREVRE, BRELAREVRE) VALUES (:U, :N, :X)",
                      {{"U", kUid}, {"N", number}, {"X", stored}});
    }
};

TEST_F(CatalogueDb, ReadsByCode)
{
    TRepositorioRelatorio repository(kBI);
    EXPECT_EQ(repository.ObterAUIDRelatorio(kFirst), kUid);
    EXPECT_EQ(repository.ObterIdConexaoRelatorio(kFirst), 7);
    EXPECT_EQ(repository.ObterIdConexaoRelatorio(kFirst + 1), 8);
    // No row, or no connection on the row: 0 and "".
    EXPECT_EQ(repository.ObterIdConexaoRelatorio(kFirst + 4), 0);
    // Here the row itself is missing, while kFirst + 4 has a row with a NULL connection. A caller
    // cannot tell the two apart from the 0.
    EXPECT_EQ(repository.ObterIdConexaoRelatorio(kFirst + 50), 0);
    EXPECT_EQ(repository.ObterAUIDRelatorio(kFirst + 50), QString());
}

TEST_F(CatalogueDb, NewestRevisionDecompressed)
{
    TRepositorioRelatorio repository(kBI);
    // A report without revisions gives an empty string, not an exception.
    EXPECT_EQ(repository.ObterXMLRelatorio(kUid), QString());

    const QString older = QStringLiteral("<BIReport>versão 2</BIReport>");
    // The line break at the end shows that the text comes back untrimmed.
    const QString newest = QStringLiteral("<BIReport>versão 10</BIReport>\r\n");
    // Added in the order 2, 10, 9, so taking the row inserted last would give 9 and fail as well.
    addRevision(2, framework::CompressString(older));
    addRevision(10, framework::CompressString(newest));
    addRevision(9, framework::CompressString(QStringLiteral("<BIReport>9</BIReport>")));
    // By revision number, not by text order ("10" < "9").
    EXPECT_EQ(repository.ObterXMLRelatorio(kUid), newest);

    // A stored text that is not compressed passes through unchanged.
    addRevision(11, QStringLiteral("<BIReport>plain</BIReport>"));
    // Revision 11 is now the highest number, so this is the text that is read.
    EXPECT_EQ(repository.ObterXMLRelatorio(kUid), QStringLiteral("<BIReport>plain</BIReport>"));
}

TEST_F(CatalogueDb, PagedListAndCount)
{
    TRepositorioRelatorio repository(kBI);
    const int total = repository.ContarRelatorios();
    // The database may hold other articles, so positions are counted from the number of codes
    // below kFirst. The list is ordered by code: with 40 such rows, offset 40 is kFirst and offset
    // 41 is kFirst + 1.
    const int before
        = erptest::scalar("SELECT COUNT(*) FROM QVRART WHERE NCODART < :A", {{"A", kFirst}})
              .toInteger();
    EXPECT_EQ(erptest::scalar("SELECT COUNT(*) FROM QVRART").toInteger(), total);
    ASSERT_GE(total, before + 5);

    auto page
        = nlohmann::ordered_json::parse(repository.ListarRelatorios(before + 1, 3).toStdString());
    // ASSERT, because the elements are read by index right after.
    ASSERT_EQ(page.size(), 3u);
    // Compares the text, which also fixes the key order; that is why the page is parsed as
    // ordered_json.
    EXPECT_EQ(page[0].dump(), R"({"code":2000000002,"name":"h21 catálogo 1"})");
    EXPECT_EQ(page[2]["code"], kFirst + 3);

    // The last page is short; past the end is empty.
    page = nlohmann::ordered_json::parse(repository.ListarRelatorios(before + 3, 10).toStdString());
    // With no codes above this test's own, total - before is 5, so starting at before + 3 leaves 2
    // rows of the 10 asked for.
    EXPECT_EQ(page.size(), std::size_t(total - before - 3));
    EXPECT_EQ(repository.ListarRelatorios(total, 10), QStringLiteral("[]"));
}

TEST_F(CatalogueDb, RequestedCodeMustBeAPrintedReport)
{
    EXPECT_NO_THROW(TValidadoresRelatorio::ValidarFormatoRelatorio(kFirst));
    // The article exists but has another type, and the message names the type found. A missing
    // article raises the same exception class with a different message.
    EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
        [] { TValidadoresRelatorio::ValidarFormatoRelatorio(kFirst + 1); },
        QStringLiteral("The report type is not valid. Type found: rtDinamico")));
    EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
        [] { TValidadoresRelatorio::ValidarFormatoRelatorio(kFirst + 50); },
        QStringLiteral("Report not found for the article code %1").arg(kFirst + 50)));
}

TEST_F(CatalogueDb, DatabaseErrorsPass)
{
    // Constructing the repository with an unknown definition does not throw; each read does. A
    // database error must not look like the 0 or empty string that a missing row gives.
    TRepositorioRelatorio broken(QStringLiteral("H21_NO_SUCH_DEFINITION"));
    EXPECT_ANY_THROW(broken.ObterAUIDRelatorio(kFirst));
    EXPECT_ANY_THROW(broken.ObterIdConexaoRelatorio(kFirst));
    EXPECT_ANY_THROW(broken.ObterXMLRelatorio(kUid));
    EXPECT_ANY_THROW(broken.ListarRelatorios(0, 10));
    EXPECT_ANY_THROW(broken.ContarRelatorios());
}

} // namespace
