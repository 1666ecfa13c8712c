// Draws the record viewer, the lookup form and the print-documents dialog with a small made-up
// list and writes them as PNG files into the folder given (docs/records). Run under a real X
// server with real fonts:
//   xvfb-run -a -s "-screen 0 1280x900x24" build/bin/ostrivo_records_screenshots docs/records

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/gui/export/UBIGridPdfChunks.h"
#include "core/Ostrivo/gui/records/UFBIFormConsulta.h"
#include "framework/Forms/UPrintDoc.h"
#include "framework/HostForm/KvApplication.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"

using namespace ostrivo;
using namespace platform::grid;

namespace {

const char *const kClientes[][3] = {
    {"1", "Agropecuaria del Norte", "NORTE"}, {"2", "Bodega San Pedro", "SUR"},
    {"3", "Comercial Itá", "CENTRO"},         {"4", "Distribuidora O'Hara", "SUR"},
    {"5", "Estancia La Paloma", "NORTE"},     {"6", "Ferretería Central", "CENTRO"},
    {"7", "Granja Santa Rosa", "SUR"},        {"8", "Hilados del Este", "NORTE"},
};

struct Acoes : IBICadastroImpl
{
    void Acao(TCadAcao) override { }
};

// The record viewer with rows handed in directly (no report query).
struct Visor : TFBIViewerCadastros
{
    using TFBIViewerCadastros::TFBIViewerCadastros;
    using TFBIViewerCadastros::SetDados;
};

// A report-less viewer is positioned by key; one with a report would filter its query instead.
void Carrega(Visor &v, bool posiciona = true)
{
    DataModel dm;
    const int id = dm.addColumn("ID", ColumnKind::Integer);
    const int nome = dm.addColumn("NOME", ColumnKind::Text);
    const int reg = dm.addColumn("REGIAO", ColumnKind::Text);
    const int alta = dm.addColumn("ALTA", ColumnKind::DateTime);
    for (int i = 0; i < 8; ++i) {
        dm.column(id).appendInt(i + 1);
        dm.column(nome).appendText(kClientes[i][1]);
        dm.column(reg).appendText(kClientes[i][2]);
        dm.column(alta).appendReal(45600 + i * 37);
    }
    GridState st;
    const char *const campos[][2]
        = {{"ID", "Código"}, {"NOME", "Nombre"}, {"REGIAO", "Región"}, {"ALTA", "Alta"}};
    for (const auto &c : campos) {
        GridColumn col;
        col.fieldName = QString::fromUtf8(c[0]);
        col.caption = QString::fromUtf8(c[1]);
        st.columns.push_back(col);
    }
    st.columns[1].width = 220;
    st.columns[3].displayFormat = QStringLiteral("dd/mm/yyyy");
    v.SetDados(std::move(dm), st,
               {{"ID", "Código", true, 1, true, "Integer"},
                {"NOME", "Nombre", false, 0, false, "String"},
                {"REGIAO", "Región", false, 0, false, "String"},
                {"ALTA", "Alta", false, 0, false, "Date"}});
    if (posiciona)
        v.PosicionaRegistro(QStringLiteral("3"));
    else
        v.GetTableView()->treeView()->setCurrentIndex(
            v.GetTableView()->gridModel()->indexOfPosition(2));
}

void save(QWidget &w, const QString &dir, const char *name)
{
    QTest::qWait(200);
    w.grab().save(dir + QStringLiteral("/") + QString::fromLatin1(name));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);

    {
        Acoes acoes;
        Visor v(nullptr, QStringLiteral("BI"), 0);
        v.setWindowTitle(QStringLiteral("Clientes"));
        Carrega(v);
        v.SetCadastroImpl(&acoes);
        v.SetBotoesCadastroVisiveis(true);
        v.resize(1180, 420);
        v.show();
        save(v, dir, "record-viewer.png");
    }
    {
        auto *v = new Visor(nullptr, QStringLiteral("BI"), 0);
        auto rep = std::make_unique<TBIReport>();
        rep->Configs()->SetDescricao(QStringLiteral("Consulta de clientes"));
        v->FPreview = true; // no stored layouts: drawn without a database
        v->AbrirFiltros(false);
        v->CarregaRelatorio(std::move(rep), QStringLiteral("BI"), 0);
        v->btnGravarPreview->hide(); // a lookup is never a preview of a definition
        Carrega(*v, false);
        TFBIFormConsulta form(nullptr, QStringLiteral("CLIENTES"), v);
        form.resize(1000, 420);
        form.show();
        QTest::qWait(100);
        save(form, dir, "lookup-form.png");
    }
    {
        // The first page of a chunk of the PDF export, grouped by region, as pdftoppm draws it.
        Visor v(nullptr, QStringLiteral("BI"), 0);
        Carrega(v);
        GridState st = v.GetTableView()->state();
        st.columns[2].groupIndex = 0;
        v.GetTableView()->setState(st);
        v.resize(760, 360);
        QTemporaryDir tmp;
        TBIGridPdfChunkExport e(v.GetTableView(), tmp.filePath(QStringLiteral("clientes.pdf")), true,
                                false);
        QSignalSpy fim(&e, &TBIGridPdfChunkExport::finished);
        if (e.Start() && QTest::qWaitFor([&] { return fim.count() > 0; }, 60000))
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                               QStringLiteral("-singlefile"), e.ChunkFileName(1),
                               dir + QStringLiteral("/pdf-chunk-page")});
    }
    {
        // Without a form the routine shows no failure, so the dialog is drawn as the user sees
        // it between its creation and the failure.
        framework::TKvApplication::SetOnException([](QObject *, const std::exception &) { });
        framework::SetPrintDocInspector([&](framework::TFormDialogPrintDoc &d) {
            d.show();
            save(d, dir, "print-documents.png");
        });
        framework::ShowDialogPrintDoc(nullptr, 3,
                                      {QStringLiteral("Factura"), QStringLiteral("Remito"),
                                       QStringLiteral("Recibo")},
                                      {});
    }
    return 0;
}
