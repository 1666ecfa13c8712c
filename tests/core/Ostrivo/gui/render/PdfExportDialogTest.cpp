// The PDF export filter and its options dialog: texts, the options reaching the exporter, the
// save prompt, signing with a stored digital ID.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/BIPDFSigner/userPFX/SignerFixtures.h"
#include "core/BIPDFSigner/userPFX/UBIPFXUSService.h"
#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"
#include "core/Ostrivo/gui/render/UKvPDFExport.h"
#include "core/Ostrivo/gui/render/UKvPDFExportDialog.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "platform/report/Classes.h"
#include "platform/report/ExportFixtures.h"
#include "platform/report/Layout.h"
#include "platform/report/Report.h"
#include "support/QtApp.h"

// Runs the PDF export filter and its options dialog with no user present. Callbacks on the filter
// take the place of the save prompt, the file opener and the store of digital IDs, while a handler
// queued with whenModal fills in the dialog. That handler has to be queued before ShowModal, which
// returns only once the dialog is closed. ShowModal leaves the choices in the filter, Export
// writes the file from them, and command-line PDF tools then read the result back. The signing
// tests share one test ID, and the last test changes a report layout before its pages are
// prepared.
OSTRIVO_QT_TEST_APP();

using ostrivo::TKvPDFExport;
using ostrivo::TKvPDFExportDialog;

namespace {

// Built on the first call and then shared by the tests, so it is handed out as const. The title is
// set on a copy of the fixture's report, and its colon and slash make the proposed file name
// differ from the title.
std::shared_ptr<const rpt::PreparedReport> report()
{
    static const auto r = [] {
        auto p = std::make_shared<rpt::PreparedReport>(
            *exporttest::listReport(exporttest::numberedClients(60)));
        p->title = QStringLiteral("Ventas: Enero/2024");
        return p;
    }();
    return r;
}

// The path goes last, after options such as "-upw secreto".
QString pdfinfo(const QString &path, const QStringList &extra = {})
{
    return exporttest::run(QStringLiteral("pdfinfo"), extra + QStringList {path});
}

} // namespace

TEST(KvPDFExport, SanitizeFileName)
{
    // Each run of replaced characters becomes a single space, so ": " in the first case leaves one
    // blank, not two. Trimming comes first, which is why the closing quote and question mark of
    // the fifth case still leave a blank at the end.
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"Ventas: Enero/2024", "Ventas Enero 2024"},
        {"  a\t\tb  ", "a b"},
        {"x**y", "x y"},
        {"<>", " "}, // trimmed before the replacement, as the rule goes
        {"Informe | \"final\"?", "Informe final "},
        {"sin cambios", "sin cambios"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TKvPDFExport::SanitizeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(KvPDFExport, DialogShowsItsTexts)
{
    TKvPDFExport filter;
    // The dialog is built directly on a filter with no report and no ID callbacks, so these are
    // its values before ShowModal has prepared anything.
    TKvPDFExportDialog dialog(filter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export to PDF"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KvPDFExportDialog"));
    // The blank at the end of "Firma Digital " is part of the expected text.
    const QStringList tabs
        = {"Exportar", "Información", "Seguridad", "Visor", "Firma Digital ", "Rubrica Digital"};
    ASSERT_EQ(dialog.PageControl->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(dialog.PageControl->tabText(i), tabs[i]);
    // A dialog built this way starts on its last tab; opened through ShowModal it starts on
    // ExportPage, as the next test checks.
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.TSRubricaDigital);
    EXPECT_EQ(dialog.OwnerPasswordE->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.SignCB->text(), QStringLiteral("Firmar documento"));
    EXPECT_EQ(dialog.ExpiraLbl->text(), QString()); // no ID: emptied by the selection
    EXPECT_TRUE(dialog.OpenCB->isChecked());
    EXPECT_EQ(dialog.QualityCB->currentText(), QStringLiteral("100"));
    // The page box takes digits, commas and dashes, and typing selects "Páginas:".
    dialog.show();
    // Keys are sent one at a time because setText would bypass an input validator. The "a" and the
    // "x" are dropped and the other characters still go in, so "1,a3-5x" ends as "1,3-5".
    QTest::keyClicks(dialog.PageNumbersE, QStringLiteral("1,a3-5x"));
    EXPECT_EQ(dialog.PageNumbersE->text(), QStringLiteral("1,3-5"));
    EXPECT_TRUE(dialog.PageNumbersRB->isChecked());
    // OSTRIVO_SHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb): pictures for the documentation.
    const QString shots = qEnvironmentVariable("OSTRIVO_SHOT_DIR");
    // An unset variable reads as an empty string, so a normal run takes no pictures.
    if (!shots.isEmpty()) {
        dialog.PageControl->setCurrentWidget(dialog.ExportPage);
        dialog.adjustSize();
        // Lets the event loop run so that the new page is laid out and painted before it is
        // grabbed.
        QTest::qWait(100);
        EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/pdf-export-dialog.png")));
        dialog.PageControl->setCurrentWidget(dialog.SecurityPage);
        QTest::qWait(100);
        EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/pdf-export-dialog-security.png")));
    }
}

TEST(KvPDFExport, OptionsReachTheExporter)
{
    QTemporaryDir dir;
    TKvPDFExport filter;
    QString proposed;
    // Keeps the proposed name for the check below and answers with a path in the temporary
    // directory, which is removed when the test ends.
    filter.SavePrompt = [&](QWidget *, const QString &p) {
        proposed = p;
        return dir.filePath(QStringLiteral("salida.pdf"));
    };
    QString opened;
    // Records the path in place of opening a viewer. It is called from Export, not from ShowModal.
    filter.OpenFile = [&](const QString &path) {
        opened = path;
    };
    testsupport::whenModal([](QWidget *w) {
        auto *d = qobject_cast<TKvPDFExportDialog *>(w);
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->PageControl->currentWidget(), d->ExportPage);
        // The title field keeps the colon and slash; only the proposed file name is cleaned of
        // them.
        EXPECT_EQ(d->TitleE->text(), QStringLiteral("Ventas: Enero/2024"));
        d->PageNumbersRB->setChecked(true);
        // Pages 2 and 3 of the report, hence the 2 that Export returns and the page count pdfinfo
        // reads.
        d->PageNumbersE->setText(QStringLiteral("2-3"));
        d->AuthorE->setText(QStringLiteral("Korvane"));
        d->SubjectE->setText(QStringLiteral("Ventas del mes"));
        d->UserPasswordE->setText(QStringLiteral("secreto"));
        d->CopyCB->setChecked(false);
        d->QualityCB->setCurrentText(QStringLiteral("80"));
        QTest::mouseClick(d->OkB, Qt::LeftButton);
    });
    // The filter gets a plain pointer; the static in report() keeps the object alive for the later
    // Export call.
    ASSERT_EQ(filter.ShowModal(nullptr, report().get()), TKvPDFExport::mrOk);
    EXPECT_EQ(proposed, QStringLiteral("Ventas Enero 2024.pdf"));
    EXPECT_EQ(filter.PageRange, TKvPDFExport::prPages);
    EXPECT_EQ(filter.Quality, 80);
    EXPECT_FALSE(filter.AllowCopy);
    EXPECT_EQ(filter.Export(*report()), 2);
    EXPECT_EQ(opened, filter.FileName);
    // The user password set in the dialog encrypts the file, so pdfinfo needs it to read anything.
    const QString info
        = pdfinfo(filter.FileName, {QStringLiteral("-upw"), QStringLiteral("secreto")});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Korvane"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+Ventas del mes"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+yes"))));
    // The cleared CopyCB, seen from outside as a permission in the written file.
    EXPECT_TRUE(info.contains(QStringLiteral("copy:no"))) << info.toStdString();
    // Without the password the file does not open.
    int exitCode = 0;
    // exitCode starts at 0, so the check passes only if the tool really reports a failure.
    exporttest::run(QStringLiteral("pdfinfo"), {filter.FileName}, &exitCode);
    EXPECT_NE(exitCode, 0);
}

TEST(KvPDFExport, CancellingTheDialogOrThePromptExportsNothing)
{
    TKvPDFExport filter;
    bool prompted = false;
    // An empty path is how the prompt says that the user gave up.
    filter.SavePrompt = [&](QWidget *, const QString &) {
        prompted = true;
        return QString();
    };
    testsupport::whenModal([](QWidget *w) {
        QTest::mouseClick(qobject_cast<TKvPDFExportDialog *>(w)->CancelB, Qt::LeftButton);
    });
    // Cancel in the dialog ends ShowModal before the save prompt is reached.
    EXPECT_EQ(filter.ShowModal(nullptr, report().get()), TKvPDFExport::mrCancel);
    EXPECT_FALSE(prompted);
    testsupport::whenModal([](QWidget *w) {
        QTest::mouseClick(qobject_cast<TKvPDFExportDialog *>(w)->OkB, Qt::LeftButton);
    });
    // OK in the dialog is not enough: the empty path from the prompt also gives mrCancel, and
    // FileName stays empty.
    EXPECT_EQ(filter.ShowModal(nullptr, report().get()), TKvPDFExport::mrCancel);
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(filter.FileName.isEmpty());
}

TEST(KvPDFExport, InvalidJpegQualityIsAConversionError)
{
    TKvPDFExport filter;
    TKvPDFExportDialog dialog(filter);
    // The quality box takes free text, so a word can reach the conversion to a number.
    dialog.QualityCB->setCurrentText(QStringLiteral("alta"));
    // Called directly, without a click on OK, so that the exception reaches the test instead of
    // passing through Qt's event handling.
    EXPECT_THROW(dialog.InitFilterFromDialog(), framework::EConvertError);
}

// Holds one certificate for the whole suite and offers it to a filter as a stored ID. A test that
// does not call giveIds works with a filter that has no ID.
class KvPDFExportSigning : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A passphrase already in the environment is kept; the fixed one only fills the gap.
        if (qEnvironmentVariableIsEmpty("OSTRIVO_CIPHER_PASSPHRASE"))
            qputenv("OSTRIVO_CIPHER_PASSPHRASE", "test-passphrase");
        // Must exist before the ID, whose files are made in it.
        s_dir = new QTemporaryDir;
        const auto now = QDateTime::currentDateTimeUtc();
        // Valid since yesterday, so a small clock difference cannot make the certificate look not
        // yet valid.
        s_id = new signertest::TestId(signertest::makeId(
            *s_dir, QStringLiteral("firma"), QStringLiteral("/CN=Ana Firma"),
            QStringLiteral("ana@example.com"), now.addDays(-1), now.addYears(1)));
    }
    static void TearDownTestSuite()
    {
        // The ID goes first, then the directory its files are in.
        delete s_id;
        delete s_dir;
    }
    // One stored ID "Ana" with its package.
    void giveIds(TKvPDFExport &filter)
    {
        // Builds a row with or without the packed certificate. It captures nothing and reaches the
        // ID through the static s_id, so copies of it can outlive giveIds.
        auto makeRow = [](bool content) {
            auto row = std::make_unique<bipdfsigner::TBIPFXUS>();
            row->fUIDPFXUS = QStringLiteral("UID-ANA");
            row->fCNOMEPFXUS = QStringLiteral("Ana");
            // The date the dialog shows. It is separate from the certificate's own expiry, which
            // is one year from now.
            row->fDEXPIPFXUS = QDateTime(QDate(2030, 5, 1), QTime(10, 0));
            if (content) {
                auto signer
                    = bipdfsigner::TKvPDFSigner::NewSignerFromPFXFile(s_id->pfx, s_id->password);
                row->fBCONFPFXUS = signer->GetPackedPFXData(true);
            }
            return row;
        };
        // The list carries no package; the full row comes only from LoadDigitalId, by its UID.
        filter.ListDigitalIds = [makeRow] {
            std::vector<std::unique_ptr<bipdfsigner::TBIPFXUS>> out;
            out.push_back(makeRow(false));
            return out;
        };
        filter.LoadDigitalId = [makeRow](const QString &uid) {
            // An unknown UID gives null, which the signed export test uses to make signing fail.
            return uid == QStringLiteral("UID-ANA") ? makeRow(true) : nullptr;
        };
    }
    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
    static QTemporaryDir *s_dir;
    static signertest::TestId *s_id;
};
QTemporaryDir *KvPDFExportSigning::s_dir = nullptr;
signertest::TestId *KvPDFExportSigning::s_id = nullptr;

TEST_F(KvPDFExportSigning, SigningWithoutAnIdKeepsTheDialogOpen)
{
    TKvPDFExport filter;
    TKvPDFExportDialog dialog(filter);
    dialog.show();
    dialog.SignCB->setChecked(true);
    // The scripted presenter takes the message, so no real message box waits for an answer. The
    // test keeps its own reference and can read shown() after the presenter has been removed.
    auto presenter = std::make_shared<framework::TKvScriptedPresenter>();
    framework::SetKvPresenter(presenter);
    QTest::mouseClick(dialog.OkB, Qt::LeftButton);
    // The presenter is global, so it is taken out before the checks and does not stay on for later
    // tests.
    framework::SetKvPresenter(nullptr);
    EXPECT_TRUE(dialog.isVisible());
    // Besides staying open, the dialog turns to the page where the ID is missing.
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.SignPage);
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Archivo de ID digital:")))
        << shown[0].text.toStdString();
}

TEST_F(KvPDFExportSigning, SignedExportCarriesTheSignature)
{
    QTemporaryDir out;
    TKvPDFExport filter;
    giveIds(filter);
    filter.OpenAfterExport = false;
    filter.SavePrompt = [&](QWidget *, const QString &) {
        return out.filePath(QStringLiteral("firmado.pdf"));
    };
    testsupport::whenModal([](QWidget *w) {
        auto *d = qobject_cast<TKvPDFExportDialog *>(w);
        // The only stored ID is already selected when the dialog opens, and the caption and expiry
        // label follow from it.
        EXPECT_EQ(d->ConfigUserPFXCbox->currentText(), QStringLiteral("Ana"));
        EXPECT_EQ(d->SignCB->text(), QStringLiteral("Firmar como: Ana"));
        EXPECT_TRUE(d->ExpiraLbl->text().startsWith(QStringLiteral("Caduca en 01/05/2030")));
        d->SignCB->setChecked(true);
        d->ReasonE->setText(QStringLiteral("Aprobación"));
        d->LocationE->setText(QStringLiteral("Asunción"));
        QTest::mouseClick(d->OkB, Qt::LeftButton);
    });
    ASSERT_EQ(filter.ShowModal(nullptr, report().get()), TKvPDFExport::mrOk);
    EXPECT_EQ(filter.ConfigUserPDFX_UID, QStringLiteral("UID-ANA"));
    filter.Export(*report());
    const QString sig = exporttest::run(QStringLiteral("pdfsig"), {filter.FileName});
    // This name comes from the certificate's CN, not from the row, which says only "Ana".
    EXPECT_TRUE(sig.contains(QStringLiteral("Ana Firma"))) << sig.toStdString();
    EXPECT_TRUE(sig.contains(QStringLiteral("Signature #1"))) << sig.toStdString();
    // A failing signature leaves no file behind.
    filter.ConfigUserPDFX_UID = QStringLiteral("UID-OTRO");
    // A fresh name, because the signed file from the first export is still in the directory.
    filter.FileName = out.filePath(QStringLiteral("otro.pdf"));
    EXPECT_THROW(filter.Export(*report()), rpt::ExportError);
    EXPECT_FALSE(QFile::exists(filter.FileName));
}

namespace {

// One page: a header band with the "ImgRubrica" marker and a title, a footer with a text.
std::unique_ptr<rpt::Report> rubricaReport(bool withMarker)
{
    // withMarker changes only the name of the first memo, so both layouts have the same bands and
    // sizes.
    const QString xml
        = QStringLiteral(
              "<ReportLayout Version=\"1\"><Page Name=\"Page1\">"
              "<PageHeader Name=\"PH\" Height=\"40\">"
              "<Memo Name=\"%1\" Width=\"100\" Height=\"20\"><Text>Ventas</Text></Memo>"
              "<Memo Name=\"Titulo\" Top=\"20\" Width=\"200\" Height=\"20\"><Text>Título</Text></Memo>"
              "</PageHeader>"
              "<PageFooter Name=\"PF\" Top=\"300\" Height=\"30\">"
              "<Memo Name=\"Pie\" Width=\"200\" Height=\"20\"><Text>Pie</Text></Memo>"
              "</PageFooter></Page></ReportLayout>")
              .arg(withMarker ? QStringLiteral("ImgRubrica") : QStringLiteral("Cabecera"));
    rpt::ReportOptions options;
    // The layout has a header and a footer but no data, and the test still needs a page to export.
    options.printIfEmpty = true;
    return std::make_unique<rpt::Report>(rpt::Layout::fromXml(xml.toUtf8()), options);
}

// The cast is unchecked: the name must exist in the layout and belong to a view.
double top(const rpt::Layout &layout, const char *name)
{
    return static_cast<const rpt::View *>(layout.find(QString::fromLatin1(name)))->top;
}

double bandHeight(const rpt::Layout &layout, const char *name)
{
    return static_cast<const rpt::Band *>(layout.find(QString::fromLatin1(name)))->height;
}

} // namespace

TEST(KvPDFExport, SignatureImageGoesToTheFirstHeaderOrFooterAndIntoThePdf)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("rubrica.png"));
    QImage image(90, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(png));
    const auto owned = rubricaReport(true);
    rpt::Layout &layout = owned->layout();
    // A page 210 mm wide less 10 mm on each side leaves 190 mm. An image 245 units wide flush
    // right therefore starts at bandWidth - 245.
    const double bandWidth = rpt::mmToUnits(210 - 10 - 10);

    // Even positions go to the header and odd ones to the footer; 0 and 1 sit at the left, 2 and 3
    // at the right.
    const struct
    {
        int posicao;
        const char *band;
        double left, top;
    } cases[] = {
        {0, "PH", 0, 0},
        {1, "PF", 0, 30},
        {2, "PH", bandWidth - 245, 0},
        {3, "PF", bandWidth - 245, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.posicao);
        // Each export replaces the image of the one before: the bands come back first.
        ASSERT_TRUE(TKvPDFExport::ConfigRubricaDigital(layout, c.posicao, png));
        // Looked up again on each pass, since the picture of the pass before has been replaced.
        const auto *picture = static_cast<const rpt::Picture *>(
            layout.find(QStringLiteral("PictureViewRubrica")));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->parent()->name(), QString::fromLatin1(c.band));
        EXPECT_DOUBLE_EQ(picture->left, c.left);
        EXPECT_DOUBLE_EQ(picture->top, c.top);
        EXPECT_DOUBLE_EQ(picture->width, 245);
        EXPECT_DOUBLE_EQ(picture->height, 160);
        // The band grows by the image height of 160: the header from 40 to 200, the footer from 30
        // to 190. In the header the image goes on top and Titulo moves from 20 to 180; in the
        // footer it goes below, at 30, and Pie stays at 0.
        const bool header = c.posicao % 2 == 0;
        EXPECT_DOUBLE_EQ(bandHeight(layout, "PH"), header ? 200 : 40);
        EXPECT_DOUBLE_EQ(bandHeight(layout, "PF"), header ? 30 : 190);
        EXPECT_DOUBLE_EQ(top(layout, "Titulo"), header ? 180 : 20); // moved below the image
        EXPECT_DOUBLE_EQ(top(layout, "Pie"), 0);
    }

    // The prepared pages carry it into the PDF as one image.
    const auto prepared = owned->prepare();
    ASSERT_TRUE(prepared.report);
    const QString pdf = dir.filePath(QStringLiteral("firmado.pdf"));
    rpt::PdfExporter().writeFile(*prepared.report, pdf);
    const QStringList images = exporttest::run(QStringLiteral("pdfimages"),
                                               {QStringLiteral("-list"), pdf})
                                   .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(images.size(), 3) << images.join(u'\n').toStdString(); // 2 heading lines, 1 image
    // The size in pixels of the PNG, not the 245 by 160 it takes up on the page.
    EXPECT_TRUE(images[2].contains(QStringLiteral("90    40"))) << images[2].toStdString();

    // A file that is not there takes the old image away and puts none.
    EXPECT_TRUE(TKvPDFExport::ConfigRubricaDigital(layout, 0, dir.filePath(u"no.png"_qs)));
    // The call returned true although no picture was placed, and the footer shrank from 190 back
    // to 30. An empty path, below, returns false.
    EXPECT_EQ(layout.find(QStringLiteral("PictureViewRubrica")), nullptr);
    EXPECT_DOUBLE_EQ(bandHeight(layout, "PF"), 30);
    EXPECT_FALSE(TKvPDFExport::ConfigRubricaDigital(layout, 0, QString()));

    // Without the marker object nothing is placed, whatever the dialog says.
    const auto plain = rubricaReport(false);
    EXPECT_FALSE(TKvPDFExport::ConfigRubricaDigital(plain->layout(), 0, png));
    EXPECT_EQ(plain->layout().find(QStringLiteral("PictureViewRubrica")), nullptr);
}
