// The preview window under the offscreen platform, over a prepared report: toolbar paging, the
// zoom box, find with F3, exports through the menu and the PDF button, the status bar, and
// printing (dot-matrix pages as a raw job on the text printer, graphic pages through the
// system's print dialog).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/Ostrivo/gui/render/UFBIFastReportPreview.h"
#include "core/Ostrivo/gui/render/UKvPDFExport.h"
#include "core/Ostrivo/gui/render/UKvPDFExportDialog.h"
#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/render/UBIImpressaoPreview.h"
#include "core/Ostrivo/render/UFBIFastReportPreviewRules.h"
#include "framework/Session/KvPresenter.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "platform/report/ExportFixtures.h"
#include "platform/report/FakeSmtp.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFixtures.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "support/QtApp.h"

OSTRIVO_QT_TEST_APP();

using ostrivo::TFBIFastReportPreview;

TEST(FastReportPreviewRules, ElapsedTime)
{
    const struct
    {
        qint64 ms;
        const char *text;
    } cases[] = {
        {((1 * 60 + 2) * 60 + 3) * 1000 + 4, "Time: 1:02:03.004"},
        {59 * 1000, "Time: 00:59.000"},
        {0, "Time: 00:00.000"},
        {(10 * 3600 + 59 * 60 + 59) * 1000LL + 999, "Time: 10:59:59.999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ostrivo::TextoTempoDecorrido(c.ms), QString::fromUtf8(c.text)) << c.text;
}

class FastReportPreviewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<TFBIFastReportPreview>(nullptr, QStringLiteral("BI"), 0);
        window->ShowPrepared(report());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(1);
    }
    static std::shared_ptr<const rpt::PreparedReport> report()
    {
        static const auto r = exporttest::listReport(exporttest::numberedClients(120));
        return r;
    }
    rpt::PreviewWidget &preview() { return *window->PreviewControl(); }
    std::unique_ptr<TFBIFastReportPreview> window;
};

TEST_F(FastReportPreviewWindow, ToolbarPagesAndTheStatusBarFollows)
{
    const int n = preview().pageCount();
    ASSERT_GT(n, 3);
    EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Page 1 of %1").arg(n));
    QTest::mouseClick(window->NextB, Qt::LeftButton);
    QTest::mouseClick(window->NextB, Qt::LeftButton);
    EXPECT_EQ(preview().pageNo(), 3);
    EXPECT_EQ(window->PageE->text(), QStringLiteral("3"));
    EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Page 3 of %1").arg(n));
    QTest::mouseClick(window->PriorB, Qt::LeftButton);
    EXPECT_EQ(preview().pageNo(), 2);
    QTest::mouseClick(window->LastB, Qt::LeftButton);
    EXPECT_EQ(preview().pageNo(), n);
    QTest::mouseClick(window->FirstB, Qt::LeftButton);
    EXPECT_EQ(preview().pageNo(), 1);
    // A typed page number moves the preview.
    window->PageE->selectAll();
    QTest::keyClicks(window->PageE, QStringLiteral("4"));
    QTest::keyClick(window->PageE, Qt::Key_Return);
    EXPECT_EQ(preview().pageNo(), 4);
    // Keys of the window.
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    EXPECT_EQ(preview().pageNo(), 5);
}

TEST_F(FastReportPreviewWindow, ZoomBoxReadsPercentagesAndFitEntries)
{
    QComboBox *zoom = window->ZoomCB;
    ASSERT_EQ(zoom->count(), 8);
    EXPECT_EQ(zoom->itemText(0), QStringLiteral("25%"));
    EXPECT_EQ(zoom->itemText(5), QStringLiteral("200%"));
    zoom->setCurrentText(QStringLiteral("80 %"));
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(preview().zoom(), 0.8);
    QTest::qWait(5); // the box is rewritten after the event loop turns
    EXPECT_EQ(zoom->currentText(), QStringLiteral("80%"));
    QTest::mouseClick(window->ZoomPlusB, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(preview().zoom(), 1.05);
    zoom->setCurrentIndex(6);
    emit zoom->activated(6);
    EXPECT_EQ(preview().zoomMode(), rpt::ZoomMode::PageWidth);
    zoom->setCurrentIndex(7);
    emit zoom->activated(7);
    EXPECT_EQ(preview().zoomMode(), rpt::ZoomMode::WholePage);
}

TEST_F(FastReportPreviewWindow, FindAndF3FindTheNextMatch)
{
    window->FindTextPrompt = [](QWidget *) {
        return QStringLiteral("Núñez 11");
    };
    QTest::mouseClick(window->FindB, Qt::LeftButton);
    ASSERT_TRUE(preview().currentMatch().has_value());
    const auto first = *preview().currentMatch();
    QTest::keyClick(window.get(), Qt::Key_F3);
    ASSERT_TRUE(preview().currentMatch().has_value());
    EXPECT_FALSE(*preview().currentMatch() == first);
    EXPECT_EQ(preview().pageNo(), preview().currentMatch()->page + 1);
    window->FindTextPrompt = [](QWidget *) {
        return QStringLiteral("Montevideo");
    };
    QTest::mouseClick(window->FindB, Qt::LeftButton);
    EXPECT_EQ(window->StatusPanel(1)->text(), QStringLiteral("Text not found"));
}

TEST_F(FastReportPreviewWindow, ExportMenuWritesAFile)
{
    QTemporaryDir dir;
    preview().fileNameProvider = [&](const rpt::ExportFormat &f, const QString &) {
        return dir.filePath(QStringLiteral("lista.") + f.extension);
    };
    QMenu *menu = window->ExportB->menu();
    ASSERT_NE(menu, nullptr);
    QAction *html = menu->findChild<QAction *>(QStringLiteral("export_html"));
    ASSERT_NE(html, nullptr);
    html->trigger();
    QFile f(dir.filePath(QStringLiteral("lista.html")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("Cliente Núñez 120")));
    // "Export File" writes plain text.
    QTest::mouseClick(window->SaveTxtB, Qt::LeftButton);
    QFile t(dir.filePath(QStringLiteral("lista.txt")));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(t.readAll()).contains(QStringLiteral("Cliente Núñez 7")));
}

// The PDF entry goes through the options dialog; its page range reaches the file.
TEST_F(FastReportPreviewWindow, PdfButtonUsesTheOptionsDialog)
{
    QTemporaryDir dir;
    ostrivo::TKvPDFExport &pdf = window->PDFExport();
    pdf.OpenAfterExport = false;
    pdf.SavePrompt = [&](QWidget *, const QString &) {
        return dir.filePath(QStringLiteral("lista.pdf"));
    };
    window->FNomeEmpresa = QStringLiteral("Korvane S.R.L");
    QTest::mouseClick(window->NextB, Qt::LeftButton);
    testsupport::whenModal([](QWidget *w) {
        auto *d = qobject_cast<ostrivo::TKvPDFExportDialog *>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->AuthorE->text(), QStringLiteral("Korvane S.R.L"));
        EXPECT_EQ(d->ReasonE->text(), QStringLiteral("Firmado"));
        d->CurPageRB->setChecked(true);
        d->OpenCB->setChecked(false);
        QTest::mouseClick(d->OkB, Qt::LeftButton);
    });
    QTest::mouseClick(window->PdfB, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("lista.pdf"))));
    const QString text
        = exporttest::run(QStringLiteral("pdftotext"),
                          {dir.filePath(QStringLiteral("lista.pdf")), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Página 2 de"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Página 1 de")));
    const QString info
        = exporttest::run(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("lista.pdf"))});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Korvane S.R.L"))));
}

TEST_F(FastReportPreviewWindow, FullScreenHidesTheBarsAndCloseKeys)
{
    QTest::keyClick(window.get(), Qt::Key_F11);
    EXPECT_TRUE(window->FullScreen());
    EXPECT_FALSE(window->ToolBar->isVisible());
    EXPECT_FALSE(window->StatusBar1->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F11);
    EXPECT_FALSE(window->FullScreen());
    EXPECT_TRUE(window->ToolBar->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F10);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FastReportPreviewWindow, ControlsWithoutARunner)
{
    // Pages prepared elsewhere: nothing to filter or search, but print and export work.
    EXPECT_FALSE(window->btnFiltrar->isEnabled());
    EXPECT_FALSE(window->btnPesquisar->isEnabled());
    EXPECT_FALSE(window->BtnInterromper->isEnabled());
    EXPECT_TRUE(window->PrintB->isEnabled());
    EXPECT_TRUE(window->ExportB->isEnabled());
    EXPECT_TRUE(window->EmailB->isEnabled());
    EXPECT_FALSE(window->CheckB->isVisible()); // no repository file behind these pages
    EXPECT_FALSE(window->progressBarSB->isVisible());
    EXPECT_FALSE(window->FiltraRelatorio(false, false));
}

// Records the messages the window shows and answers them with `answer`.
struct RecordingPresenter : framework::IKvPresenter
{
    std::vector<QString> texts;
    int answer = 0;
    int MessageBox(const QString &, const QString &text, framework::TKvMsgIcon,
                   framework::TKvMsgButtons, bool) override
    {
        texts.push_back(text);
        return answer;
    }
    void OpenLookupReport(const QString &, const std::vector<std::pair<QString, QString>> &) override
    {
    }
};

// The e-mail button sends the shown pages as a PDF with the settings the user confirmed; a
// refused login is reported by server, never with the password.
TEST_F(FastReportPreviewWindow, EmailButtonSendsThePagesAsPdf)
{
    const mailtest::Certificate cert;
    ASSERT_TRUE(window->EmailB->isVisible());
    ASSERT_TRUE(window->EmailB->isEnabled());
    window->setWindowTitle(QStringLiteral("Lista de clientes"));
    for (const QByteArray password : {QByteArray("s3cr3t-Pw"), QByteArray("wrong-Pw")}) {
        SCOPED_TRACE(password.toStdString());
        mailtest::FakeSmtp server(cert.cert, cert.key, true, "ventas", "s3cr3t-Pw");
        rpt::MailExporter::Settings proposed;
        window->MailSettingsPrompt = [&](QWidget *, const rpt::MailExporter::Settings &s) {
            proposed = s;
            rpt::MailExporter::Settings chosen = s;
            chosen.to = QStringLiteral("jose@example.com");
            chosen.from = QStringLiteral("informes@example.com");
            chosen.server = QStringLiteral("127.0.0.1");
            chosen.port = server.port();
            chosen.user = QStringLiteral("ventas");
            chosen.password = QString::fromLatin1(password);
            chosen.caFile = cert.cert;
            chosen.logFile = cert.dir.filePath(QStringLiteral("mail.log"));
            chosen.timeoutSeconds = 20;
            return std::optional(chosen);
        };
        auto presenter = std::make_shared<RecordingPresenter>();
        framework::SetKvPresenter(presenter);
        QTest::mouseClick(window->EmailB, Qt::LeftButton);
        framework::SetKvPresenter(nullptr);
        const QString shownError = presenter->texts.empty() ? QString() : presenter->texts.back();
        EXPECT_EQ(proposed.subject, QStringLiteral("Lista de clientes"));
        const QString status = window->StatusPanel(1)->text();
        if (password == "s3cr3t-Pw") {
            EXPECT_TRUE(shownError.isEmpty()) << shownError.toStdString();
            EXPECT_TRUE(server.transcript.contains("RCPT TO:<jose@example.com>"));
            EXPECT_TRUE(server.data.contains("Subject: Lista de clientes"));
            EXPECT_TRUE(server.data.contains("application/pdf"));
        } else {
            EXPECT_FALSE(shownError.isEmpty());
            EXPECT_TRUE(shownError.contains(QStringLiteral("127.0.0.1"))) << shownError.toStdString();
            EXPECT_FALSE(shownError.contains(QStringLiteral("wrong-Pw")));
            EXPECT_FALSE(status.contains(QStringLiteral("wrong-Pw")));
        }
    }
    // The export menu's entry goes the same way; cancelling the settings sends nothing.
    QAction *entry = window->ExportB->menu()->findChild<QAction *>(QStringLiteral("EmailMI"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("E-mail..."));
    bool asked = false;
    window->MailSettingsPrompt = [&](QWidget *, const rpt::MailExporter::Settings &) {
        asked = true;
        return std::optional<rpt::MailExporter::Settings>();
    };
    entry->trigger();
    EXPECT_TRUE(asked);
    window->MailSettingsPrompt = [](QWidget *, const rpt::MailExporter::Settings &) {
        return std::optional<rpt::MailExporter::Settings>();
    };
    QTest::mouseClick(window->EmailB, Qt::LeftButton);
}

// Without the seam the mail dialog asks: proposed values filled in, the password hidden and
// empty, Cancel sends nothing. With OSTRIVO_MAIL_SHOT set (a PNG path; run under Xvfb with
// QT_QPA_PLATFORM=xcb) it saves a picture of the dialog for the documentation.
TEST_F(FastReportPreviewWindow, EmailDialogProposesTheSettingsAndHidesThePassword)
{
    window->setWindowTitle(QStringLiteral("Lista de clientes"));
    bool asked = false;
    testsupport::whenModal([&](QWidget *w) {
        asked = true;
        EXPECT_EQ(w->objectName(), QStringLiteral("EmailDialog"));
        auto *subject = w->findChild<QLineEdit *>(QStringLiteral("AssuntoE"));
        auto *password = w->findChild<QLineEdit *>(QStringLiteral("SenhaE"));
        ASSERT_NE(subject, nullptr);
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(subject->text(), QStringLiteral("Lista de clientes"));
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(password->text().isEmpty());
        if (const QByteArray shot = qgetenv("OSTRIVO_MAIL_SHOT"); !shot.isEmpty()) {
            QTest::qWait(200);
            EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(shot)));
        }
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::mouseClick(window->EmailB, Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(window->StatusPanel(1)->text().contains(QStringLiteral("enviado")));
}

// ---- Printing: dot-matrix pages go out as a raw job on the text printer ----

namespace {

// A dot-matrix bank listing of three pages (four rows a page).
std::shared_ptr<const rpt::PreparedReport> bankReport()
{
    static const auto r = [] {
        rpt::Report report(
            rpt::Layout::fromXml(reporttest::fixture(QStringLiteral("dotmatrix-bank.xml"))));
        report.dataSets().add(reporttest::bankRows(10));
        return report.prepare().report;
    }();
    return r;
}

// What ImprimeMatricial writes for these pages on that printer with escape model 1.
QByteArray expectedJob(const QString &printer, const rpt::PageSelection &pages = {})
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("expected.prn"));
    ostrivo::TConfigImpressora config;
    config.Impressora = printer;
    config.EscModel = 1;
    ostrivo::ImprimeMatricial(*bankReport(), config, rpt::TextPrinter::parse(file), pages);
    const QByteArray job = reporttest::readFile(file);
    EXPECT_FALSE(job.isEmpty());
    return job;
}

} // namespace

TEST(PreviewPrint, ThePlanFollowsTheDocumentTypeAndPrintAndGo)
{
    const struct
    {
        const char *name;
        QString tipoModelo;
        bool printAndGo, reprint;
        bool dialog, closes, reprintAsked;
    } cases[] = {
        {"plain report: dialog, window stays", QString(), false, false, true, false, false},
        {"document type: no dialog, closes", QStringLiteral("FACTURA"), false, false, false, true,
         true},
        {"document type, reprinting allowed: stays", QStringLiteral("FACTURA"), false, true,
         false, false, true},
        {"blank type is no type", QStringLiteral("  "), false, false, true, false, false},
        {"print-and-go: no dialog, its caller closes", QString(), true, false, false, false,
         false},
        {"print-and-go of a document type", QStringLiteral("FACTURA"), true, false, false, false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool matricial : {false, true}) {
            bool asked = false;
            const ostrivo::TPlanoImpressao plano
                = ostrivo::PlanoImpressao(matricial, c.tipoModelo, c.printAndGo, [&] {
                      asked = true;
                      return c.reprint;
                  });
            EXPECT_EQ(plano.Matricial, matricial);
            EXPECT_EQ(plano.Dialogo, c.dialog);
            EXPECT_EQ(plano.Fecha, c.closes);
            EXPECT_EQ(asked, c.reprintAsked);
        }
    }
    // Whether pages are dot-matrix pages is the layout's.
    EXPECT_TRUE(ostrivo::LayoutMatricial(
        rpt::Layout::fromXml(reporttest::fixture(QStringLiteral("dotmatrix-bank.xml")))));
    EXPECT_FALSE(ostrivo::LayoutMatricial(
        rpt::Layout::fromXml(reporttest::fixture(QStringLiteral("list.xml")))));
}

TEST(PreviewPrint, DotMatrixJobChoosesThePrinterAndReportsEveryFailure)
{
    const auto report = bankReport();
    ASSERT_EQ(report->pages.size(), 3u);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lp0"));
    const rpt::TextPrinter printer = rpt::TextPrinter::parse(file);
    const QStringList instaladas {QStringLiteral("Epson-Caja"), QStringLiteral("Oficina")};
    ostrivo::TBIFastReportConfig stored;
    stored.Printer = QStringLiteral("oficina");
    stored.EscModel = 0; // read as 1
    ostrivo::TPlanoImpressao comDialogo;
    comDialogo.Matricial = true;
    ostrivo::TPlanoImpressao semDialogo = comDialogo;
    semDialogo.Dialogo = false;
    const auto noType = [](const QString &) -> QString {
        ADD_FAILURE() << "no document type to look up";
        return {};
    };

    // The dialog starts from the stored printer; its printer and pages are what is printed.
    ostrivo::TEscolhaImpressao proposed;
    auto r = ostrivo::ImprimeMatricialPreview(
        *report, comDialogo, QString(), &stored, instaladas, QStringLiteral("PDF"),
        [&](const ostrivo::TEscolhaImpressao &p) {
            proposed = p;
            ostrivo::TEscolhaImpressao chosen = p;
            chosen.Impressora = QStringLiteral("Epson-Caja");
            chosen.Paginas = rpt::PageSelection("2");
            return std::optional(chosen);
        },
        noType, &printer);
    EXPECT_EQ(proposed.Impressora, QStringLiteral("Oficina"));
    EXPECT_EQ(r.Estado, ostrivo::TResultadoImpressao::Impresso) << r.Erro.toStdString();
    EXPECT_EQ(r.Paginas, 1);
    EXPECT_EQ(r.Config.Impressora, QStringLiteral("Epson-Caja"));
    EXPECT_EQ(r.Config.EscModel, 1);
    EXPECT_EQ(reporttest::readFile(file), expectedJob(QStringLiteral("Epson-Caja"), "2"));

    // A document type's printer without the dialog: all pages, the dialog never asked.
    QFile::remove(file);
    r = ostrivo::ImprimeMatricialPreview(
        *report, semDialogo, QStringLiteral("Factura"), &stored, instaladas, QString(),
        [](const ostrivo::TEscolhaImpressao &) {
            ADD_FAILURE() << "no dialog for a document type";
            return std::optional<ostrivo::TEscolhaImpressao>();
        },
        [](const QString &tipo) {
            return tipo == QStringLiteral("Factura") ? QStringLiteral("EPSON-CAJA") : QString();
        },
        &printer);
    EXPECT_EQ(r.Estado, ostrivo::TResultadoImpressao::Impresso) << r.Erro.toStdString();
    EXPECT_EQ(r.Paginas, 3);
    EXPECT_EQ(r.Config.Impressora, QStringLiteral("Epson-Caja"));
    EXPECT_EQ(reporttest::readFile(file), expectedJob(QStringLiteral("Epson-Caja")));

    // Copies are separate jobs: a spool command that appends receives the job twice.
    const QString spool = dir.filePath(QStringLiteral("spool.prn"));
    const rpt::TextPrinter appending
        = rpt::TextPrinter::parse(QStringLiteral("|/bin/sh -c 'cat >> \"$0\"' ") + spool);
    r = ostrivo::ImprimeMatricialPreview(
        *report, comDialogo, QString(), nullptr, instaladas, QStringLiteral("PDF"),
        [](const ostrivo::TEscolhaImpressao &p) {
            ostrivo::TEscolhaImpressao chosen = p;
            chosen.Copias = 2;
            return std::optional(chosen);
        },
        noType, &appending);
    EXPECT_EQ(r.Estado, ostrivo::TResultadoImpressao::Impresso) << r.Erro.toStdString();
    EXPECT_EQ(reporttest::readFile(spool), expectedJob(QStringLiteral("PDF")).repeated(2));

    // Cancelling the dialog prints nothing and is no failure.
    QFile::remove(file);
    r = ostrivo::ImprimeMatricialPreview(
        *report, comDialogo, QString(), &stored, instaladas, QString(),
        [](const ostrivo::TEscolhaImpressao &) { return std::optional<ostrivo::TEscolhaImpressao>(); },
        noType, &printer);
    EXPECT_EQ(r.Estado, ostrivo::TResultadoImpressao::Cancelado);
    EXPECT_TRUE(r.Erro.isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    // Failures: each one answered with a message that names what failed.
    const rpt::TextPrinter missing = rpt::TextPrinter::parse(QStringLiteral("/dev/ostrivo-no-lp9"));
    const struct
    {
        const char *name;
        QString tipoModelo;
        rpt::PageSelection pages;
        const rpt::TextPrinter *printer;
        QStringList mentions;
    } failures[] = {
        {"missing device", QString(), {}, &missing,
         {QStringLiteral("\"Oficina\""), QStringLiteral("/dev/ostrivo-no-lp9")}},
        {"no chosen page exists", QString(), rpt::PageSelection("9"), &printer,
         {QStringLiteral("\"Oficina\""), QStringLiteral("none of the chosen pages")}},
        {"document type lookup fails", QStringLiteral("Factura"), {}, &printer,
         {QStringLiteral("CFGIMPD unreachable")}},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        QFile::remove(file);
        r = ostrivo::ImprimeMatricialPreview(
            *report, comDialogo, f.tipoModelo, &stored, instaladas, QString(),
            [&](const ostrivo::TEscolhaImpressao &p) {
                ostrivo::TEscolhaImpressao chosen = p;
                chosen.Paginas = f.pages;
                return std::optional(chosen);
            },
            [](const QString &) -> QString { throw std::runtime_error("CFGIMPD unreachable"); },
            f.printer);
        EXPECT_EQ(r.Estado, ostrivo::TResultadoImpressao::Falhou);
        EXPECT_TRUE(r.Erro.startsWith(QStringLiteral("Could not print"))) << r.Erro.toStdString();
        for (const QString &m : f.mentions)
            EXPECT_TRUE(r.Erro.contains(m)) << r.Erro.toStdString();
        EXPECT_TRUE(reporttest::readFile(file).isEmpty());
    }
}

// Print-and-go with reprinting: No prints again, Yes ends, anything else asks again; a print
// that fails ends at once.
TEST(PreviewPrint, ReprintingAsksUntilThePrintCameOutRight)
{
    using framework::mrCancel;
    using framework::mrNo;
    using framework::mrYes;
    const struct
    {
        const char *name;
        std::vector<int> answers;
        int failingPrint; // 1-based; 0: none fails
        int prints, questions;
        bool printed;
    } cases[] = {
        {"right at once", {mrYes}, 0, 1, 1, true},
        {"No twice: three prints", {mrNo, mrNo, mrYes}, 0, 3, 3, true},
        {"other answers ask again", {mrCancel, 0, mrNo, mrCancel, mrYes}, 0, 2, 5, true},
        {"a failed print ends", {mrNo, mrYes}, 2, 2, 1, false},
        {"the first print fails", {}, 1, 1, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int prints = 0, questions = 0;
        const bool printed = ostrivo::ImprimeComConfirmacao(
            [&] { return ++prints != c.failingPrint; },
            [&] {
                if (questions >= int(c.answers.size())) {
                    ADD_FAILURE() << "asked once too often";
                    return int(mrYes);
                }
                return c.answers[size_t(questions++)];
            });
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(prints, c.prints);
        EXPECT_EQ(questions, c.questions);
    }

    // The question: its texts, and No answering No (not the confirmation dialog's cancel).
    auto presenter = std::make_shared<framework::TKvScriptedPresenter>();
    framework::SetKvPresenter(presenter);
    presenter->Answer(mrNo);
    EXPECT_EQ(ostrivo::PerguntaImpressaoCorreta(), mrNo);
    framework::SetKvPresenter(nullptr);
    ASSERT_EQ(presenter->shown().size(), 1u);
    const auto task = presenter->shown()[0].task;
    EXPECT_EQ(task.Title, QStringLiteral("Validación de Datos"));
    EXPECT_EQ(task.Text, QStringLiteral("La Impresión salió correctamente?"));
    ASSERT_EQ(task.Buttons.size(), 2u);
    EXPECT_EQ(task.Buttons[0].Caption, QStringLiteral("Si"));
    EXPECT_EQ(task.Buttons[0].ModalResult, mrYes);
    EXPECT_EQ(task.Buttons[1].Caption, QStringLiteral("No"));
    EXPECT_EQ(task.Buttons[1].ModalResult, mrNo);
}

class PreviewPrintWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<TFBIFastReportPreview>(nullptr, QStringLiteral("BI"), 0);
        window->ShowPrepared(bankReport(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        framework::SetKvPresenter(presenter);
    }
    void TearDown() override
    {
        framework::SetKvPresenter(nullptr);
        qunsetenv("OSTRIVO_TEXT_PRINTER");
    }
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::unique_ptr<TFBIFastReportPreview> window;
    QTemporaryDir dir;
};

// Print, its context-menu entry and Ctrl+P send the pages chosen in the dialog to the text
// printer: the very bytes ImprimeMatricial gives for them.
TEST_F(PreviewPrintWindow, PrintSendsTheDotMatrixJobToTheTextPrinter)
{
    const QString file = dir.filePath(QStringLiteral("lp0"));
    qputenv("OSTRIVO_TEXT_PRINTER", file.toUtf8());
    ASSERT_TRUE(window->Matricial());
    ASSERT_TRUE(window->PrintB->isEnabled());
    int asked = 0;
    rpt::PageSelection pages;
    window->EscolheImpressao = [&](QWidget *parent, const ostrivo::TEscolhaImpressao &p) {
        EXPECT_EQ(parent, window.get());
        ++asked;
        ostrivo::TEscolhaImpressao chosen = p;
        chosen.Impressora = QStringLiteral("Caja");
        chosen.Paginas = pages;
        return std::optional(chosen);
    };
    QTest::mouseClick(window->PrintB, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(presenter->texts.empty()) << presenter->texts.front().toStdString();
    EXPECT_EQ(reporttest::readFile(file), expectedJob(QStringLiteral("Caja")));

    pages = rpt::PageSelection("2-3");
    window->RightMenu->actions().constFirst()->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(reporttest::readFile(file), expectedJob(QStringLiteral("Caja"), "2-3"));

    pages = rpt::PageSelection("1");
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(reporttest::readFile(file), expectedJob(QStringLiteral("Caja"), "1"));
    EXPECT_TRUE(window->isVisible());
}

// A printer that is not there is reported in a message and in the status bar, naming the
// printer and the device; nothing is written.
TEST_F(PreviewPrintWindow, AMissingDeviceShowsTheError)
{
    const QString device = QStringLiteral("/dev/ostrivo-no-such-lp0");
    qputenv("OSTRIVO_TEXT_PRINTER", device.toUtf8());
    window->EscolheImpressao = [](QWidget *, const ostrivo::TEscolhaImpressao &p) {
        ostrivo::TEscolhaImpressao chosen = p;
        chosen.Impressora = QStringLiteral("Caja");
        return std::optional(chosen);
    };
    QTest::mouseClick(window->PrintB, Qt::LeftButton);
    ASSERT_EQ(presenter->texts.size(), 1u);
    const QString shown = presenter->texts.front();
    EXPECT_TRUE(shown.contains(QStringLiteral("\"Caja\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(device)) << shown.toStdString();
    EXPECT_EQ(window->StatusPanel(1)->text(), shown);
    EXPECT_FALSE(QFile::exists(device));

    // Without the setting there is no text printer: said, not passed over.
    qunsetenv("OSTRIVO_TEXT_PRINTER");
    QTest::mouseClick(window->PrintB, Qt::LeftButton);
    ASSERT_EQ(presenter->texts.size(), 2u);
    EXPECT_TRUE(presenter->texts.back().contains(QStringLiteral("OSTRIVO_TEXT_PRINTER")))
        << presenter->texts.back().toStdString();
}

// Graphic pages keep the system's print dialog and never reach the text printer.
TEST_F(PreviewPrintWindow, GraphicPagesUseThePrintDialog)
{
    const QString file = dir.filePath(QStringLiteral("lp0"));
    qputenv("OSTRIVO_TEXT_PRINTER", file.toUtf8());
    window->ShowPrepared(exporttest::listReport(exporttest::numberedClients(10)));
    ASSERT_FALSE(window->Matricial());
    window->EscolheImpressao = [](QWidget *, const ostrivo::TEscolhaImpressao &) {
        ADD_FAILURE() << "the dot-matrix dialog for graphic pages";
        return std::optional<ostrivo::TEscolhaImpressao>();
    };
    bool dialog = false;
    testsupport::whenModal([&](QWidget *w) {
        dialog = qobject_cast<QPrintDialog *>(w) != nullptr;
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::mouseClick(window->PrintB, Qt::LeftButton);
    EXPECT_TRUE(dialog);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(presenter->texts.empty());
}
