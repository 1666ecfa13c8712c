// The preview window over a catalogued report on the test cluster: the demo report "Ventas por
// región" opened through the viewer registry, run on a pool thread, paged, searched and exported.
// With OSTRIVO_PREVIEW_SHOT set (a PNG path; run under Xvfb with QT_QPA_PLATFORM=xcb) it also
// saves a picture of the window for the documentation.

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/gui/ViewerTestSupport.h"
#include "core/Ostrivo/gui/render/UFBIFastReportPreview.h"
#include "core/Ostrivo/gui/render/UKvPDFExport.h"
#include "core/Ostrivo/gui/render/UKvPDFExportDialog.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "core/Ostrivo/storage/UBIRelat.h"
#include "core/Ostrivo/storage/UBIRelatCFGUsua.h"
#include "core/Ostrivo/storage/UBIRelatRevisao.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "platform/report/Classes.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/report/ExportFixtures.h"
#include "support/ClusterDb.h"
#include "support/QtApp.h"

OSTRIVO_QT_TEST_APP();

using namespace ostrivo;

namespace {

const QString kVentasPorRegion = QStringLiteral("5E1A7C3B9D2F4E6A8B0C1D2E3F4A5B6C");

class FastReportPreviewDb : public viewertest::ViewerDbFixture
{
protected:
    void SetUp() override
    {
        ViewerDbFixture::SetUp();
        RegistraFastReportPreview();
    }
    void TearDown() override
    {
        // The windows save the default rows of the users they ran for (code 0 here).
        testsupport::exec(
            QStringLiteral("DELETE FROM BICFGUS WHERE UIDRELAT = :U AND NCODIUSUA = 0"),
            {{"U", kVentasPorRegion}});
        ViewerDbFixture::TearDown();
    }
    // The demo report in its window, its filters set for the 2025 sales.
    static std::unique_ptr<TFBIBaseViewer> openVentas()
    {
        std::unique_ptr<TFBIBaseViewer> viewer(
            TFBIBaseViewer::CreateUID(nullptr, kVentasPorRegion, QStringLiteral("BI"), 0));
        if (auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get())) {
            TFBIFastReportBase *runner = window->Runner();
            runner->FiltrosParser()->GetParseItem(QStringLiteral("Ejercicio"))->SetValor(2025);
            runner->VariaveisParser()
                ->GetParseItem(QStringLiteral("MONTOMINIMO"))
                ->SetValue(0.0);
        }
        return viewer;
    }
};

} // namespace

TEST_F(FastReportPreviewDb, RunsACataloguedReportAndShowsItsPages)
{
    std::unique_ptr<TFBIBaseViewer> viewer(
        TFBIBaseViewer::CreateUID(nullptr, kVentasPorRegion, QStringLiteral("BI"), 0));
    ASSERT_NE(viewer, nullptr);
    auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
    ASSERT_NE(window, nullptr) << "the printed list kind opens in the preview window";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ventas por región"));
    EXPECT_EQ(window->StatusPanel(2)->text(), QStringLiteral("Sin Revision"));

    TFBIFastReportBase *runner = window->Runner();
    ASSERT_NE(runner, nullptr);
    runner->FiltrosParser()->GetParseItem(QStringLiteral("Ejercicio"))->SetValor(2025);
    runner->VariaveisParser()->GetParseItem(QStringLiteral("MONTOMINIMO"))->SetValue(0.0);

    window->resize(1100, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The after-show run starts from the event loop; wait until it has filled the preview.
    rpt::PreviewWidget &preview = *window->PreviewControl();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return preview.pageCount() > 0 && !window->Atualizando(); }, 60000));
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_GT(preview.pageCount(), 5);
    EXPECT_TRUE(window->StatusPanel(4)->text().startsWith(QStringLiteral("Time: ")));
    EXPECT_TRUE(window->btnFiltrar->isEnabled());
    EXPECT_FALSE(window->BtnInterromper->isEnabled());

    // The grand total is on the last page.
    window->FindTextPrompt = [](QWidget *) {
        return QStringLiteral("Total general");
    };
    QTest::mouseClick(window->FindB, Qt::LeftButton);
    EXPECT_GT(preview.pageNo(), preview.pageCount() / 2);

    QTemporaryDir dir;
    preview.fileNameProvider = [&](const rpt::ExportFormat &f, const QString &) {
        return dir.filePath(QStringLiteral("ventas.") + f.extension);
    };
    window->ExportB->menu()->findChild<QAction *>(QStringLiteral("export_csv"))->trigger();
    QFile csv(dir.filePath(QStringLiteral("ventas.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_GT(csv.readAll().count('\n'), 100);

    // Clicks on the pages reach the run's report with the item's object.
    QStringList clicks;
    window->OnPreviewClick = [&](rpt::Report &report, const rpt::SourceObject &object,
                                 const rpt::Item &, bool doubleClick) {
        EXPECT_EQ(&report, &runner->frxReport1());
        clicks << object.object + (doubleClick ? QStringLiteral(" x2") : QString());
    };
    const rpt::Item *memo = nullptr;
    for (const rpt::Item &it : preview.report()->pages[0].items)
        if (it.source >= 0 && it.kind == rpt::ItemKind::Text && !memo)
            memo = &it;
    ASSERT_NE(memo, nullptr);
    const rpt::SourceObject &object = preview.report()->objects[size_t(memo->source)];
    preview.onPreviewClick(object, *memo);
    preview.onPreviewDblClick(object, *memo);
    EXPECT_EQ(clicks, QStringList({object.object, object.object + QStringLiteral(" x2")}));

    // The demo report's file is not in testing: approving or rejecting is refused.
    emit window->popCheck->aboutToShow();
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].text,
              QStringLiteral("Cannot Approve or Reject if the artifact is not IN TEST"));
    EXPECT_FALSE(window->miAprobar->isEnabled());
    EXPECT_FALSE(window->miRechazar->isEnabled());

    // A second run with "Search" gives the same pages.
    const int pages = preview.pageCount();
    QTest::mouseClick(window->btnPesquisar, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Atualizando(); }, 60000));
    EXPECT_EQ(preview.pageCount(), pages);

    const QString shot = qEnvironmentVariable("OSTRIVO_PREVIEW_SHOT");
    if (!shot.isEmpty()) {
        window->resize(1180, 860); // over a placement stored by earlier runs
        preview.first();
        preview.setZoomMode(rpt::ZoomMode::PageWidth);
        QTest::qWait(200);
        EXPECT_TRUE(window->grab().save(shot));
    }
    window->close();
}

// The user's default row keeps the zoom between openings of the same report, per user.
TEST_F(FastReportPreviewDb, TheDefaultConfigurationKeepsTheZoom)
{
    constexpr quint32 kUser = 4242;
    auto cleanup = [] {
        testsupport::exec(
            QStringLiteral("DELETE FROM BICFGUS WHERE UIDRELAT = :U AND NCODIUSUA = :C"),
            {{"U", kVentasPorRegion}, {"C", qint64(kUser)}});
    };
    cleanup();
    auto open = [] {
        // The registry's classes receive no user; the host sets it before loading, as here.
        auto window = std::make_unique<TFBIFastReportPreview>(nullptr, QStringLiteral("BI"), 0);
        window->FActiveUserCode = kUser;
        TBIRelatDAO dao(QStringLiteral("BI"));
        auto relat = dao.BuscaRelatorio(kVentasPorRegion, true, true);
        window->CarregaRelatorio(GetReportFromXml(relat->Revisoes()->GetItem(0)->XMLRelatorio()),
                                 QStringLiteral("BI"), 0);
        return window;
    };
    {
        auto window = open();
        ASSERT_NE(window->ConfigPadrao(), nullptr);
        EXPECT_EQ(window->ConfigPadrao()->Descricao(), QStringLiteral("custom"));
        window->PreviewControl()->setZoom(1.5);
    } // saved as it goes
    EXPECT_EQ(testsupport::scalar(QStringLiteral("SELECT COUNT(*) FROM BICFGUS WHERE UIDRELAT = :U "
                                                 "AND NCODIUSUA = :C AND CPADRCFGUS = 'S'"),
                                  {{"U", kVentasPorRegion}, {"C", qint64(kUser)}})
                  .toInt64(),
              1);
    {
        auto window = open();
        EXPECT_EQ(window->PreviewControl()->zoomMode(), rpt::ZoomMode::Zoom);
        EXPECT_DOUBLE_EQ(window->PreviewControl()->zoom(), 1.5);
        window->PreviewControl()->setZoomMode(rpt::ZoomMode::WholePage);
    }
    {
        auto window = open();
        EXPECT_EQ(window->PreviewControl()->zoomMode(), rpt::ZoomMode::WholePage);
    }
    EXPECT_TRUE(presenter->shown().empty());
    cleanup();
}

TEST_F(FastReportPreviewDb, CollapseAndExpandAllFollowTheDrillDownGroups)
{
    const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
    auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
    ASSERT_NE(window, nullptr);
    TFBIFastReportBase *runner = window->Runner();
    rpt::PreviewWidget &preview = *window->PreviewControl();
    QStringList pagePanel;
    QObject::connect(&preview, &rpt::PreviewWidget::statusTextChanged,
                     [&](const QString &text) { pagePanel << text; });
    const auto run = [&](const std::function<void()> &start) {
        start();
        return QTest::qWaitFor([&] { return !window->Atualizando(); }, 60000);
    };

    // A report without drill-down groups offers neither item.
    rpt::Report &report = runner->frxReport1();
    report.layout().root().doublePass = true;
    ASSERT_TRUE(run([&] { window->FiltraRelatorio(false, false); }));
    const int expandedPages = preview.pageCount();
    ASSERT_GT(expandedPages, 1);
    EXPECT_FALSE(window->CollapseMI->isVisible());
    EXPECT_FALSE(window->ExpandMI->isVisible());
    // Progress of the two-pass build went through the page panel, which ends on the page count.
    EXPECT_EQ(window->StatusPanel(0)->text(),
              QStringLiteral("Page %1 of %2").arg(preview.pageNo()).arg(expandedPages));
    EXPECT_EQ(pagePanel.last(), window->StatusPanel(0)->text());

    // The same report with its groups as drill-down ones: collapsed they print their headers
    // and footers only.
    rpt::GroupHeader *header = nullptr;
    for (rpt::Page *page : report.layout().pages())
        for (const auto &band : page->children())
            if (band->is(rpt::GroupHeader::staticClass()))
                header = static_cast<rpt::GroupHeader *>(band.get());
    ASSERT_NE(header, nullptr) << "the demo report groups by region";
    header->drillDown = true;
    ASSERT_TRUE(run([&] { window->FiltraRelatorio(false, false); }));
    EXPECT_TRUE(window->CollapseMI->isVisible());
    EXPECT_TRUE(window->ExpandMI->isVisible());
    const int collapsedPages = preview.pageCount();
    EXPECT_LT(collapsedPages, expandedPages);

    ASSERT_TRUE(run([&] { window->ExpandMI->trigger(); }));
    EXPECT_EQ(preview.pageCount(), expandedPages);
    EXPECT_TRUE(header->expanded);
    preview.last();
    ASSERT_TRUE(run([&] { window->CollapseMI->trigger(); }));
    EXPECT_EQ(preview.pageCount(), collapsedPages);
    EXPECT_EQ(preview.pageNo(), 1); // collapsing returns to the top
    EXPECT_TRUE(presenter->shown().empty());
}

TEST_F(FastReportPreviewDb, ThePdfButtonPutsTheSignatureImageOnTheRebuiltPages)
{
    const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
    auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
    ASSERT_NE(window, nullptr);
    TFBIFastReportBase *runner = window->Runner();
    // The report asks for a signature with an object named ImgRubrica in its page header.
    rpt::Layout &layout = runner->frxReport1().layout();
    rpt::Page *page = layout.pages().front();
    rpt::Object *header = nullptr;
    for (const auto &band : page->children())
        if (!header && band->is(rpt::PageHeader::staticClass()))
            header = band.get();
    if (!header) {
        auto created = rpt::PageHeader::create();
        static_cast<rpt::Band &>(*created).height = 20;
        header = &page->insert(std::move(created));
    }
    auto marker = rpt::Memo::create();
    marker->setName(QStringLiteral("ImgRubrica"));
    header->insert(std::move(marker));
    ASSERT_TRUE(window->FiltraRelatorio(false, false));
    ASSERT_GT(window->PreviewControl()->pageCount(), 0);

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("rubrica.png"));
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(png));
    TKvPDFExport &pdf = window->PDFExport();
    pdf.OpenAfterExport = false;
    pdf.RubricaPath = png; // as the dialog's signature page chose it
    pdf.IndexPosicaoRubrica = 2;
    pdf.PageRange = TKvPDFExport::prAll;
    const QString file = dir.filePath(QStringLiteral("ventas.pdf"));
    pdf.SavePrompt = [&](QWidget *, const QString &) { return file; };
    testsupport::whenModal([](QWidget *w) {
        auto *d = qobject_cast<TKvPDFExportDialog *>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->IndexPosicaoRubrica(), 2);
        QTest::mouseClick(d->OkB, Qt::LeftButton);
    });
    QTest::mouseClick(window->PdfB, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(file));
    // One image per page: the page header repeats it.
    const QStringList images
        = exporttest::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file})
              .split(u'\n', Qt::SkipEmptyParts);
    const int pages = window->PreviewControl()->pageCount();
    ASSERT_EQ(images.size(), 2 + pages) << images.join(u'\n').toStdString();
    EXPECT_TRUE(images[2].contains(QStringLiteral("64    32"))) << images[2].toStdString();
    EXPECT_TRUE(presenter->shown().empty());
}

// A bank-file report with a dot-matrix layout never shows its window: the pages are built, the
// "Guardar Como" answer names the file, the runner writes it read-only, and the folder opens only
// when the user says Yes.
TEST_F(FastReportPreviewDb, PreviewOfABankFileSavesItWithoutShowingTheWindow)
{
    struct Case
    {
        const char *name;
        bool save;
        int answer;
        bool opens;
    };
    for (const Case c : {Case {"saved, folder opened", true, framework::mrYes, true},
                         Case {"saved, folder not opened", true, framework::mrNo, false},
                         Case {"save cancelled", false, framework::mrYes, false}}) {
        SCOPED_TRACE(c.name);
        presenter->clear();
        presenter->Answer(c.answer);
        const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
        auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
        ASSERT_NE(window, nullptr);
        window->Runner()->Report()->Configs()->SetTipo(rtArquivoBanco);
        window->Runner()->frxReport1().layout().root().dotMatrix = true;
        ASSERT_TRUE(window->Runner()->GeraArquivoBancario());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("banco.txt"));
        QString proposed, extension, opened;
        bool visibleWhileAsked = true;
        window->SalvarArquivoBanco = [&](QWidget *, const QString &p, const QString &e) {
            proposed = p;
            extension = e;
            visibleWhileAsked = window->isVisible();
            return c.save ? path : QString();
        };
        window->AbrePasta = [&](const QString &file) { opened = file; };
        window->Preview(QString(), {}, false, true, false, QStringLiteral("remesa.txt"));
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(visibleWhileAsked);
        EXPECT_EQ(proposed, QStringLiteral("remesa.txt"));
        EXPECT_EQ(extension, QStringLiteral("txt"));
        EXPECT_GT(window->PreviewControl()->pageCount(), 0);
        EXPECT_EQ(QFile::exists(path), c.save);
        if (c.save) {
            EXPECT_EQ(QFileInfo(path).permissions()
                          & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                      QFile::Permissions());
            EXPECT_GT(QFileInfo(path).size(), 0);
            bool asked = false;
            for (const auto &s : presenter->shown())
                asked = asked || s.text.startsWith(QStringLiteral("Archivo generado con éxito!"));
            EXPECT_TRUE(asked);
        } else {
            EXPECT_TRUE(presenter->shown().empty());
        }
        EXPECT_EQ(opened, c.opens ? path : QString());
    }
}

// A catalogued report with a dot-matrix layout and a print-model document type: Print sends
// all its pages to the text printer without a dialog, then closes the window as printed unless
// reprinting is allowed. The database here has no reprint setting: not allowed.
TEST_F(FastReportPreviewDb, ADocumentTypePrintsTheDotMatrixPagesWithoutTheDialog)
{
    auto cleanup = [] {
        testsupport::exec(QStringLiteral("DELETE FROM CFGIMPD WHERE NCODITPDI = 9941"));
        testsupport::exec(QStringLiteral("DELETE FROM CFGTPDI WHERE NCODITPDI = 9941"));
    };
    cleanup();
    testsupport::exec(
        QStringLiteral("INSERT INTO CFGTPDI (NCODITPDI, CNOMETPDI) VALUES (9941, 'FACTURA P9')"));
    testsupport::exec(QStringLiteral(
        "INSERT INTO CFGIMPD (NCODITPDI, NCOINPTEX, CNOMEIMPD) VALUES (9941, 0, 'EPSON-P9')"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lp0"));
    qputenv("OSTRIVO_TEXT_PRINTER", file.toUtf8());
    const auto readAll = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const bool reprint : {false, true}) {
        SCOPED_TRACE(reprint ? "reprinting allowed" : "reprinting not allowed");
        QFile::remove(file);
        const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
        auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
        ASSERT_NE(window, nullptr);
        window->Runner()->Report()->Configs()->TipoModelo = QStringLiteral("Factura P9");
        window->Runner()->frxReport1().layout().root().dotMatrix = true;
        if (reprint)
            window->ReimpressaoPermitida = [] { return true; };
        window->EscolheImpressao = [](QWidget *, const TEscolhaImpressao &) {
            ADD_FAILURE() << "no print dialog for a document type";
            return std::optional<TEscolhaImpressao>();
        };
        window->show();
        rpt::PreviewWidget &preview = *window->PreviewControl();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return preview.pageCount() > 0 && !window->Atualizando(); }, 60000));
        ASSERT_TRUE(window->Matricial());
        window->setResult(0);
        QTest::mouseClick(window->PrintB, Qt::LeftButton);
        EXPECT_TRUE(presenter->shown().empty())
            << presenter->shown().front().text.toStdString();

        const QString expected = dir.filePath(QStringLiteral("expected.prn"));
        TConfigImpressora config;
        config.EscModel = 1;
        EXPECT_EQ(ImprimeMatricial(*preview.report(), config, rpt::TextPrinter::parse(expected)),
                  preview.pageCount());
        const QByteArray job = readAll(file);
        EXPECT_FALSE(job.isEmpty());
        EXPECT_EQ(job, readAll(expected));
        EXPECT_EQ(window->isVisible(), reprint);
        EXPECT_EQ(window->result(), reprint ? 0 : 3);
        window->close();
    }
    qunsetenv("OSTRIVO_TEXT_PRINTER");
    cleanup();
}

// Print-and-go of a dot-matrix report: the pages go to the text printer and the window answers
// "printed" (3); a printer that fails is shown and the window answers 1, never "printed".
TEST_F(FastReportPreviewDb, PrintAndGoAnswersPrintedOnlyWhenThePagesWentOut)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QString printer;
        int result;
    } cases[] = {
        {"printed", dir.filePath(QStringLiteral("lp0")), 3},
        {"missing device", QStringLiteral("/dev/ostrivo-no-such-lp1"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        presenter->clear();
        qputenv("OSTRIVO_TEXT_PRINTER", c.printer.toUtf8());
        const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
        auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
        ASSERT_NE(window, nullptr);
        window->Runner()->frxReport1().layout().root().dotMatrix = true;
        EXPECT_EQ(window->Preview(QString(), {}, true, false, false, QString()), c.result);
        EXPECT_EQ(QFileInfo(c.printer).size() > 0, c.result == 3);
        if (c.result == 3) {
            EXPECT_TRUE(presenter->shown().empty());
        } else {
            ASSERT_EQ(presenter->shown().size(), 1u);
            EXPECT_TRUE(presenter->shown()[0].text.contains(c.printer))
                << presenter->shown()[0].text.toStdString();
        }
    }
    qunsetenv("OSTRIVO_TEXT_PRINTER");
}

// Print-and-go of a report with a document type that may be reprinted: answering No twice
// prints three times in all, then the window answers "printed".
TEST_F(FastReportPreviewDb, PrintAndGoWithReprintingPrintsAgainOnNo)
{
    QTemporaryDir dir;
    const QString spool = dir.filePath(QStringLiteral("spool.prn"));
    qputenv("OSTRIVO_TEXT_PRINTER",
            (QStringLiteral("|/bin/sh -c 'cat >> \"$0\"' ") + spool).toUtf8());
    presenter->clear();
    for (const int answer : {framework::mrNo, framework::mrNo, framework::mrCancel,
                             framework::mrYes})
        presenter->Answer(answer);
    const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
    auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
    ASSERT_NE(window, nullptr);
    window->Runner()->Report()->Configs()->TipoModelo = QStringLiteral("SIN IMPRESORA P9");
    window->Runner()->frxReport1().layout().root().dotMatrix = true;
    window->ReimpressaoPermitida = [] { return true; };
    EXPECT_EQ(window->Preview(QString(), {}, true, false, false, QString()), 3);
    qunsetenv("OSTRIVO_TEXT_PRINTER");
    EXPECT_EQ(presenter->shown().size(), 4u);
    for (const auto &s : presenter->shown())
        EXPECT_EQ(s.task.Text, QStringLiteral("La Impresión salió correctamente?"));

    const QString one = dir.filePath(QStringLiteral("one.prn"));
    TConfigImpressora config;
    ImprimeMatricial(*window->PreviewControl()->report(), config,
                     rpt::TextPrinter::parse(one));
    QFile spooled(spool), single(one);
    ASSERT_TRUE(spooled.open(QIODevice::ReadOnly));
    ASSERT_TRUE(single.open(QIODevice::ReadOnly));
    const QByteArray job = single.readAll();
    EXPECT_FALSE(job.isEmpty());
    EXPECT_EQ(spooled.readAll(), job.repeated(3));
}

// The printer chosen in the print dialog becomes the report's printer in the user's default
// configuration, there at the next opening.
TEST_F(FastReportPreviewDb, ThePrinterChosenInTheDialogIsStored)
{
    QTemporaryDir dir;
    qputenv("OSTRIVO_TEXT_PRINTER", dir.filePath(QStringLiteral("lp0")).toUtf8());
    {
        const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
        auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
        ASSERT_NE(window, nullptr);
        window->Runner()->frxReport1().layout().root().dotMatrix = true;
        window->EscolheImpressao = [](QWidget *, const TEscolhaImpressao &p) {
            TEscolhaImpressao chosen = p;
            chosen.Impressora = QStringLiteral("Caja-P9");
            return std::optional(chosen);
        };
        window->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->PreviewControl()->pageCount() > 0 && !window->Atualizando(); },
            60000));
        QTest::mouseClick(window->PrintB, Qt::LeftButton);
        EXPECT_TRUE(presenter->shown().empty());
        window->close();
    } // the default row is saved as the window goes
    qunsetenv("OSTRIVO_TEXT_PRINTER");
    const std::unique_ptr<TFBIBaseViewer> viewer = openVentas();
    auto *window = qobject_cast<TFBIFastReportPreview *>(viewer.get());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->ConfigPadrao(), nullptr);
    const TBIConfigUsuario *config = window->ConfigPadrao()->RefConfigUsuario();
    ASSERT_NE(config, nullptr);
    ASSERT_NE(config->FastReportConfig(), nullptr);
    EXPECT_EQ(config->FastReportConfig()->Printer, QStringLiteral("Caja-P9"));
    EXPECT_EQ(config->FastReportConfig()->EscModel, 1);
}
