// A lookup filter loading, restricting and showing its list against the test cluster.

#include "ListaFixture.h"
#include "StorageTestDb.h"

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/storage/UBIListaBackend.h"
#include "framework/Rotinas/UTessamoPrivileges.h"

#include <gtest/gtest.h>

using namespace ostrivo;
using platform::rtl::Variant;

namespace {

// Takes lookup filters through loading, opening, restricting and displaying their lists against
// real tables. SetUp registers the connection, creates the tables, installs the list backend and
// registers the filter classes before a test adds its first filter. CarregaLista attaches the list
// but leaves its data set closed; AtualizaLista, ApplyMestreValue or RefreshLista then opens it,
// and only after that can rows and display texts be checked.
class ListaBackendDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storagetest::registerBI();
        listafixture::create();
        InstallListaBackend();
        RegisterBuiltInFiltros();
    }
    void TearDown() override { listafixture::drop(); }

    // Adds a filter of class T to m_filtros, which keeps it, so the reference is good for the
    // whole test. The cast holds because AddFiltro is given T's own class.
    template<class T> T &filtro(const QString &caption, const QString &lista)
    {
        auto *f = static_cast<T *>(m_filtros.AddFiltro(T::StaticClass()));
        f->SetCaption(caption);
        f->Lista = lista;
        return *f;
    }
    // Collects one column as text, in row order. The name must be a field of q, since its index is
    // used directly; without rows the result is empty.
    static QStringList column(const TBIListaDataSet &q, const QString &name)
    {
        QStringList out;
        const int c = q.FieldIndex(name);
        for (const auto &row : q.Rows)
            out << row[size_t(c)].toString();
        return out;
    }

    TBIFiltros m_filtros;
};

} // namespace

TEST_F(ListaBackendDb, MissingListFailsNamingListAndFilter)
{
    auto &f = filtro<TBIFiltroCompLista>(QStringLiteral("Cliente"), QStringLiteral("No existe"));
    // Caught by hand because the message matters too: it must name both the list and the filter.
    // FAIL covers the case where nothing is thrown.
    try {
        f.CarregaLista(QStringLiteral("BI"), listafixture::kIdConexao);
        FAIL() << "no error";
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_EQ(e.message,
                  "La Lista [No existe] proporcionada al Filtro: Cliente [Lista-Lookup] no fue "
                  "encontrada!");
    }
    // A failed load must leave the filter without a list.
    EXPECT_EQ(f.BILista(), nullptr);
}

TEST_F(ListaBackendDb, LoadedListHasLabelsListFieldsAndDisplayTexts)
{
    auto &f = filtro<TBIFiltroCompLista>(QStringLiteral("Cliente"), listafixture::kClientes);
    f.CarregaLista(QStringLiteral("BI"), listafixture::kIdConexao);
    ASSERT_TRUE(f.DataSet());
    EXPECT_FALSE(f.DataSet()->Active());
    EXPECT_TRUE(f.MestreValue().isNull());
    f.AtualizaLista(QStringLiteral("BI"));

    const TBIListaDataSet &q = *f.DataSet();
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(column(q, QStringLiteral("NOME")), (QStringList {"Ana", "Bruno", "Carla", "O'Hara"}));
    EXPECT_EQ(q.Fields[size_t(q.FieldIndex(QStringLiteral("ID")))].DisplayLabel, "Cliente");
    EXPECT_EQ(q.Fields[size_t(q.FieldIndex(QStringLiteral("REGIAO")))].DisplayLabel, "Región");
    EXPECT_EQ(f.ListFields(), (QStringList {"ID", "NOME"}));
    // Text lengths as declared: a number is no text, TEXT is unbounded.
    EXPECT_EQ(q.Fields[size_t(q.FieldIndex(QStringLiteral("ID")))].TamanhoTexto, -1);
    EXPECT_EQ(q.Fields[size_t(q.FieldIndex(QStringLiteral("NOME")))].TamanhoTexto, 0);
    EXPECT_EQ(q.Fields[size_t(q.FieldIndex(QStringLiteral("REGIAO")))].TamanhoTexto, 5);

    QString text;
    // The value is looked up in the key column and the texts of the list fields ID and NOME are
    // joined, giving "3 - Carla".
    f.SetDisplayText(text, Variant::fromInteger(3));
    EXPECT_EQ(text, "3 - Carla");
    // The text is passed by reference; without clearing it, "3 - Carla" could remain and blur the
    // next result.
    text.clear();
    f.SetDisplayText(text, Variant::fromInteger(99)); // not in the list: the base rule
    EXPECT_EQ(text, "");
    f.SetDisplayText(text, Variant::null());
    EXPECT_EQ(text, f.EmptyText);
}

TEST_F(ListaBackendDb, MasterValueRestrictsTheDetailOnlyAsABoundValue)
{
    auto &f = filtro<TBIFiltroCompLista>(QStringLiteral("Cliente"), listafixture::kClientes);
    f.SetMestre(QStringLiteral("Región"));
    f.CarregaLista(QStringLiteral("BI"), listafixture::kIdConexao);

    // The third value would match every row if it were pasted into the SQL; bound as a value, it
    // is just a region that does not exist. The fourth repeats the second to show that the list
    // recovers after an empty result.
    const struct
    {
        Variant mestre;
        QStringList nomes;
    } cases[] = {
        {Variant(QStringLiteral("N")), {"Ana", "Carla"}},
        {Variant(QStringLiteral("S")), {"Bruno", "O'Hara"}},
        {Variant(QStringLiteral("N') OR ('1'='1")), {}},
        {Variant(QStringLiteral("S")), {"Bruno", "O'Hara"}},
    };
    for (const auto &c : cases) {
        f.ApplyMestreValue(c.mestre, QStringLiteral("BI"));
        EXPECT_EQ(f.MestreValue(), c.mestre);
        EXPECT_EQ(column(*f.DataSet(), QStringLiteral("NOME")), c.nomes)
            << c.mestre.toString().toStdString();
        // RecNo counts from 0 and is -1 when there are no rows.
        EXPECT_EQ(f.DataSet()->RecNo(), c.nomes.isEmpty() ? -1 : 0);
        EXPECT_FALSE(f.DataSet()->SQL.contains(QStringLiteral("'1'")));
    }
}

TEST_F(ListaBackendDb, RefreshReopensOnlyAClosedList)
{
    auto &f = filtro<TBIFiltroCompLista>(QStringLiteral("Región"), listafixture::kRegioes);
    f.CarregaLista(QStringLiteral("BI"), listafixture::kIdConexao);
    f.RefreshLista(QStringLiteral("BI"));
    ASSERT_TRUE(f.DataSet()->Active());
    EXPECT_EQ(f.DataSet()->RecordCount(), 2);

    // Added behind the open data set: the count stays at 2 until the list is closed and refreshed,
    // then becomes 3.
    storagetest::exec(QStringLiteral("INSERT INTO flt_regiao VALUES ('E', 'Este')"));
    f.RefreshLista(QStringLiteral("BI")); // open: nothing is read again
    EXPECT_EQ(f.DataSet()->RecordCount(), 2);
    f.DataSet()->Close();
    f.RefreshLista(QStringLiteral("BI"));
    EXPECT_EQ(f.DataSet()->RecordCount(), 3);
}

TEST_F(ListaBackendDb, MultiSelectDisplayTextsWithoutWidgets)
{
    auto &f = filtro<TBIFiltroCompListaMS>(QStringLiteral("Clientes"), listafixture::kClientes);
    f.CarregaLista(QStringLiteral("BI"), listafixture::kIdConexao);
    f.AtualizaLista(QStringLiteral("BI"));

    // The value is a comma-separated list of keys, which may be quoted. One key shows the text of
    // its row, so '4' gives "4 - O'Hara"; several show their number padded to three digits with
    // the caption, so 1,3,4 gives 003; an empty value shows the no-selection text.
    const struct
    {
        QString value;
        QString text;
    } cases[] = {
        {QStringLiteral("2"), QStringLiteral("2 - Bruno")},
        {QStringLiteral("'4'"), QStringLiteral("4 - O'Hara")},
        {QStringLiteral("1,3,4"), QStringLiteral("<<SELECTED 003 FLT Clientes>>")},
        {QString(), QStringLiteral("<<NO SELECTION>>")},
    };
    for (const auto &c : cases) {
        QString text;
        f.SetDisplayText(text, Variant(c.value));
        EXPECT_EQ(text, c.text) << c.value.toStdString();
    }
}
