// Draws the filter screens with a small made-up list and writes them as PNG files into the
// folder given (docs/filters). Run under a real X server with real fonts:
//   xvfb-run -a -s "-screen 0 1280x900x24" build/bin/ostrivo_filters_screenshots docs/filters

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/gui/UBIContainerControl.h"
#include "core/Ostrivo/gui/UBIFiltroListaMS.h"
#include "core/Ostrivo/gui/UBIViewerFiltros.h"
#include "core/Ostrivo/gui/filters/UBIFiltroDateIntervalContainer.h"
#include "core/Ostrivo/storage/UBILista.h"
#include "core/Ostrivo/storage/UBIListaBackend.h"
#include "platform/rtl/DateTimeUtils.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;
namespace rtl = platform::rtl;

namespace {

// Code, name and region, in the order in which Open fills its fields. The codes are the values
// that main gives to the list filters, so they must stay readable as integers.
const char *const kClientes[][3] = {
    {"1", "Agropecuaria del Norte", "NORTE"}, {"2", "Bodega San Pedro", "SUR"},
    {"3", "Comercial Itá", "CENTRO"},         {"4", "Distribuidora O'Hara", "SUR"},
    {"5", "Estancia La Paloma", "NORTE"},     {"6", "Ferretería Central", "CENTRO"},
    {"7", "Granja Santa Rosa", "SUR"},        {"8", "Hilados del Este", "NORTE"},
};

// The lists of the pictures, without a database.
class FakeBackend : public IBIListaBackend
{
public:
    // Gives the same three-field definition whatever list is asked for, under the name the filter
    // carries. ID is the key and is listed, NOME is listed and searched, and REGIAO is in the
    // result without being either.
    std::unique_ptr<TBIListaDefinicao> CarregaLista(const TBIFiltroListaGenerica &filtro,
                                                    const QString &, int) override
    {
        auto lista = std::make_unique<TBILista>();
        lista->SetNome(filtro.Lista);
        lista->SetSQL(QStringLiteral("SELECT ID, NOME, REGIAO FROM CLIENTES"));
        const char *const campos[][2]
            = {{"ID", "Código"}, {"NOME", "Nombre"}, {"REGIAO", "Región"}};
        for (int i = 0; i < 3; ++i) {
            TBIListaCampo *c = lista->Campos()->AddCampo();
            c->SetNome(QString::fromUtf8(campos[i][0]));
            c->SetCaption(QString::fromUtf8(campos[i][1]));
            c->SetFlag(TBICampo::fKey, i == 0);
            c->SetFlag(TBICampo::fList, i < 2);
            c->SetFlag(TBICampo::fSearch, i == 1);
        }
        return std::make_unique<TBIListaDefinicaoArmazenada>(std::move(lista));
    }
    // The master value is left out, so the lists in the pictures are never restricted.
    void SetSQLComMestre(TBIListaDataSet &q, const TBIListaDefinicao &l, const Variant &) override
    {
        q.SQL = l.SQL();
    }
    // Fills the data set from kClientes without running its SQL. The rows are cleared first, so
    // opening the same set twice does not double them, and it is marked as opened once fields and
    // rows are in place.
    void Open(TBIListaDataSet &q) override
    {
        q.Fields = {{"ID", "Código"}, {"NOME", "Nombre"}, {"REGIAO", "Región"}};
        q.Rows.clear();
        for (const auto &c : kClientes)
            q.Rows.push_back({Variant::fromInteger(QByteArray(c[0]).toInt()),
                              Variant(QString::fromUtf8(c[1])), Variant(QString::fromUtf8(c[2]))});
        q.SetOpened();
    }
};

// The second source of list rows, handed to the panel and to the filter window, while other list
// users go through FakeBackend. Both read kClientes, so a code stands for the same client in every
// picture. The region is dropped here, leaving the key and the name.
std::optional<TBIListaDados> loader(const TBIFiltroListaGenerica &, const QString &, int,
                                    const Variant &)
{
    TBIListaDados d;
    d.Colunas = {{"ID", "Código", true, true}, {"NOME", "Nombre", false, true}};
    for (const auto &c : kClientes)
        d.Linhas.push_back(
            {Variant::fromInteger(QByteArray(c[0]).toInt()), Variant(QString::fromUtf8(c[1]))});
    return d;
}

// A stand-alone viewer window: the panel puts its editors into left and right, which share the
// width equally, and reaches the window through IFBIViewer. The widgets have Qt parents, so they
// are destroyed with the Host.
struct Host : QWidget, IFBIViewer
{
    Host()
    {
        setWindowTitle(QStringLiteral("Ventas por cliente"));
        auto *main = new QVBoxLayout(this);
        box = new QGroupBox(QStringLiteral("Filters"), this);
        auto *cols = new QHBoxLayout(box);
        left = new QWidget(box);
        right = new QWidget(box);
        cols->addWidget(left, 1);
        cols->addWidget(right, 1);
        main->addWidget(box);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        search = new QPushButton(QStringLiteral("&Search"), this);
        buttons->addWidget(search);
        main->addLayout(buttons);
        main->addStretch();
    }
    // Moves the focus to the search button when asked; other actions have no effect here.
    void DoAction(TFBIViewerAction a) override
    {
        if (a == vaFocusPesquisar)
            search->setFocus();
    }
    QWidget *GetWinControl() override { return this; }
    // A minimum, not a fixed height: the layout may still make the box taller than the requested
    // height plus 20.
    void SetFilterBoxHeight(int h) override { box->setMinimumHeight(h + 20); }
    QGroupBox *box;
    QWidget *left, *right;
    QPushButton *search;
};

// Adds the filters whose captions main later uses to find them through setValue, GetFiltro and
// FindByCaption, so a caption changed here has to change there too.
void fillReport(TBIReport &r)
{
    // Returns the base type; the casts below are right as long as each names the same class as its
    // StaticClass() argument.
    auto add = [&r](const ClassInfo &k, const char *caption) {
        TBIFiltro *f = r.Filtros()->AddFiltro(k);
        f->SetCaption(QString::fromUtf8(caption));
        return f;
    };
    auto *cliente
        = static_cast<TBIFiltroCompLista *>(add(TBIFiltroCompLista::StaticClass(), "Cliente"));
    cliente->Lista = "CLIENTES";
    cliente->SetObrigatorio(true);
    auto *busca
        = static_cast<TBIFiltroCompLista *>(add(TBIFiltroCompLista::StaticClass(), "Vendedor"));
    busca->Lista = "CLIENTES";
    // Same kind and same list as "Cliente", but with another search type, so the picture shows
    // both forms of the lookup.
    busca->SearchType = stFrame;
    auto *tipo = static_cast<TBiFiltroCompCombo *>(
        add(TBiFiltroCompCombo::StaticClass(), "Tipo de venta"));
    // The caption is what the user sees and the Variant is what is stored: giving "R" to this
    // filter later shows "Crédito".
    tipo->Items()->AddPair("Contado", Variant("C"));
    tipo->Items()->AddPair("Crédito", Variant("R"));
    add(TBIFiltroCompCheckBox::StaticClass(), "Solo activos");
    add(TBIFiltroCompDate::StaticClass(), "Fecha de corte");
    add(TBIFiltroCompDateInterval::StaticClass(), "Periodo")->SetObrigatorio(true);
    add(TBIFiltroCompTextEdit::StaticClass(), "Observación");
    add(TBIFiltroCompNumEdit::StaticClass(), "Importe mínimo");
    add(TBIFiltroBarCodeEdit::StaticClass(), "Código de barras");
    static_cast<TBIFiltroEditFrame *>(add(TBIFiltroEditFrame::StaticClass(), "Ficha"))->Lista
        = "CLIENTES";
    static_cast<TBIFiltroCompListaMS *>(add(TBIFiltroCompListaMS::StaticClass(), "Clientes"))->Lista
        = "CLIENTES";
    add(TBIFiltroComp_GruposMerc::StaticClass(), "Grupos");
}

// Pending events are handled and a short wait follows, so layout and painting are done before the
// picture is taken. grab() draws the widget itself rather than the screen, so other windows do not
// show, and neither would a menu open over it.
void save(QWidget &w, const QString &dir, const char *name)
{
    QApplication::processEvents();
    QTest::qWait(150);
    w.grab().save(dir + QStringLiteral("/") + QString::fromLatin1(name));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before any widget is created.
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/filters");
    QDir().mkpath(dir);
    // The classes are registered before fillReport creates filters from them, and the backend is
    // set before any list is loaded.
    RegisterReportClasses();
    RegisterBuiltInFiltros();
    SetListaBackend(std::make_shared<FakeBackend>());

    // The inline panel with every kind of editor.
    TBIReport report;
    fillReport(report);
    // Works on the report's own filters, so the panel and the filter window below, built one after
    // the other, share the same values.
    TBIFiltrosParser parser(report.Filtros(), report.CodigoFiltros(), false, nullptr, "BI", 1);
    parser.OnMessage = [](const QString &, TBIMsgKind) {
    };
    {
        // The Host is declared before the panel, so it is destroyed after it, and the side widgets
        // outlast the panel that uses them. The block also ends the panel before the filter window
        // is opened on the same filters.
        Host host;
        host.resize(900, 420);
        TContainerControl panel(&host, &parser, host.left, host.right, "BI", 1, loader);
        panel.PlaceFilters();
        panel.adjustLayout();
        // Defaults come before the explicit values, so that they cannot replace them.
        panel.setDefaultValues();
        // Lookups take the key: 3 shows "Comercial Itá" and 5 below "Estancia La Paloma".
        panel.setValue("Cliente", Variant::fromInteger(3));
        panel.setValue("Vendedor", Variant::fromInteger(5));
        panel.setValue("Tipo de venta", Variant("R"));
        panel.setValue("Solo activos", Variant("S"));
        panel.setValue("Fecha de corte", Variant::fromDateTime(rtl::EncodeDate(2026, 12, 31)));
        // An interval is one text, with the start in tag 1 and the end in tag 2.
        panel.setValue("Periodo", Variant("<1:01/12/2026/><2:31/12/2026/>"));
        panel.setValue("Observación", Variant("PEDIDO URGENTE"));
        panel.setValue("Importe mínimo", Variant(1500.0));
        panel.setValue("Ficha", Variant::fromInteger(4));
        // Several selected keys are given as one comma-separated text.
        panel.setValue("Clientes", Variant("1,2,6"));
        host.show();
        panel.setFocus("Observación");
        save(host, dir, "filter-panel.png");
    }

    // The filter window over the same filters, with some values given.
    parser.GetFiltro("Cliente")->SetNewValue(Variant::fromInteger(3));
    parser.GetFiltro("Tipo de venta")->SetNewValue(Variant("C"));
    parser.GetFiltro("Periodo")->SetNewValue(Variant("<1:01/12/2026/><2:31/12/2026/>"));
    parser.GetFiltro("Importe mínimo")->SetNewValue(Variant(250.0));
    parser.GetFiltro("Solo activos")->SetNewValue(Variant("S"));
    {
        TFBIViewerFiltros window(&parser, "BI", 1, loader);
        window.resize(560, 420);
        window.show();
        save(window, dir, "filter-window.png");
    }

    // The multi-select dialog with a previous selection.
    {
        auto *ms = static_cast<TBIFiltroCompListaMS *>(report.Filtros()->FindByCaption("Clientes"));
        // The dialog gets the filter and the earlier selection but no loader, so the list has to
        // be loaded and refreshed beforehand.
        ms->CarregaLista("BI", 1);
        ms->AtualizaLista("BI");
        // The clients with codes 2 and 4 start out as already selected.
        TFBIFiltroListaMS dialog(*ms, Variant("2,4"));
        dialog.show();
        dialog.DBTVDisponiveis->selectRow(1);
        save(dialog, dir, "multi-select-dialog.png");
    }

    // The date-interval drop-down with its ready-made periods open.
    {
        TBIFiltroDateIntervalContainer popup;
        popup.setWindowTitle(QStringLiteral("Periodo"));
        popup.LoadValues("<1:01/12/2026/><2:31/12/2026/>");
        popup.move(60, 60);
        popup.show();
        // The window needs its final place on the screen before the button's position can be
        // turned into screen coordinates.
        QTest::qWait(150);
        const QPoint at = popup.btnWizard->mapToGlobal(QPoint(0, popup.btnWizard->height()));
        // popup() returns at once, unlike exec(), so the code can go on with the menu open.
        popup.popupMenuWizard->popup(at);
        QTest::qWait(150);
        // Index 1 is the second period, "Último(a)".
        QMenu *sub = popup.popupMenuWizard->actions().at(1)->menu();
        popup.popupMenuWizard->setActiveAction(popup.popupMenuWizard->actions().at(1));
        // Opened by hand at the menu's right edge, lowered by the top of the active entry, so that
        // it stands beside that entry as it would for a user.
        sub->popup(
            popup.popupMenuWizard->geometry().topRight()
            + QPoint(0,
                     popup.popupMenuWizard->actionGeometry(popup.popupMenuWizard->actions().at(1))
                         .top()));
        QTest::qWait(300);
        // The container, the menu and the submenu are three separate windows, so grabbing one
        // widget would miss the others. The picture is cut from the screen instead: the smallest
        // rectangle around all three, with 8 pixels to spare on each side.
        const QRect area = popup.frameGeometry()
                               .united(popup.popupMenuWizard->geometry())
                               .united(sub->geometry())
                               .adjusted(-8, -8, 8, 8);
        QApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(dir + QStringLiteral("/date-interval-presets.png"));
    }
    return 0;
}
