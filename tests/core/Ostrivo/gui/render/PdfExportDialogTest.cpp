// The PDF export filter and its options dialog: texts, the options reaching the exporter, the
// save prompt, signing with a stored digital ID.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include "platform/report/ExportFixtures.h"
#include "support/QtApp.h"

OSTRIVO_QT_TEST_APP();

using ostrivo::TKvPDFExport;
using ostrivo::TKvPDFExportDialog;

namespace {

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

QString pdfinfo(const QString &path, const QStringList &extra = {})
{
    return exporttest::run(QStringLiteral("pdfinfo"), extra + QStringList {path});
}

} // namespace

TEST(KvPDFExport, SanitizeFileName)
{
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
    TKvPDFExportDialog dialog(filter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export to PDF"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KvPDFExportDialog"));
    const QStringList tabs
        = {"Exportar", "Información", "Seguridad", "Visor", "Firma Digital ", "Rubrica Digital"};
    ASSERT_EQ(dialog.PageControl->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(dialog.PageControl->tabText(i), tabs[i]);
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.TSRubricaDigital);
    EXPECT_EQ(dialog.OwnerPasswordE->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.SignCB->text(), QStringLiteral("Firmar documento"));
    EXPECT_EQ(dialog.ExpiraLbl->text(), QString()); // no ID: emptied by the selection
    EXPECT_TRUE(dialog.OpenCB->isChecked());
    EXPECT_EQ(dialog.QualityCB->currentText(), QStringLiteral("100"));
    // The page box takes digits, commas and dashes, and typing selects "Páginas:".
    dialog.show();
    QTest::keyClicks(dialog.PageNumbersE, QStringLiteral("1,a3-5x"));
    EXPECT_EQ(dialog.PageNumbersE->text(), QStringLiteral("1,3-5"));
    EXPECT_TRUE(dialog.PageNumbersRB->isChecked());
    // OSTRIVO_SHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb): pictures for the documentation.
    const QString shots = qEnvironmentVariable("OSTRIVO_SHOT_DIR");
    if (!shots.isEmpty()) {
        dialog.PageControl->setCurrentWidget(dialog.ExportPage);
        dialog.adjustSize();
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
    filter.SavePrompt = [&](QWidget *, const QString &p) {
        proposed = p;
        return dir.filePath(QStringLiteral("salida.pdf"));
    };
    QString opened;
    filter.OpenFile = [&](const QString &path) {
        opened = path;
    };
    testsupport::whenModal([](QWidget *w) {
        auto *d = qobject_cast<TKvPDFExportDialog *>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->PageControl->currentWidget(), d->ExportPage);
        EXPECT_EQ(d->TitleE->text(), QStringLiteral("Ventas: Enero/2024"));
        d->PageNumbersRB->setChecked(true);
        d->PageNumbersE->setText(QStringLiteral("2-3"));
        d->AuthorE->setText(QStringLiteral("Korvane"));
        d->SubjectE->setText(QStringLiteral("Ventas del mes"));
        d->UserPasswordE->setText(QStringLiteral("secreto"));
        d->CopyCB->setChecked(false);
        d->QualityCB->setCurrentText(QStringLiteral("80"));
        QTest::mouseClick(d->OkB, Qt::LeftButton);
    });
    ASSERT_EQ(filter.ShowModal(nullptr, report().get()), TKvPDFExport::mrOk);
    EXPECT_EQ(proposed, QStringLiteral("Ventas Enero 2024.pdf"));
    EXPECT_EQ(filter.PageRange, TKvPDFExport::prPages);
    EXPECT_EQ(filter.Quality, 80);
    EXPECT_FALSE(filter.AllowCopy);
    EXPECT_EQ(filter.Export(*report()), 2);
    EXPECT_EQ(opened, filter.FileName);
    const QString info
        = pdfinfo(filter.FileName, {QStringLiteral("-upw"), QStringLiteral("secreto")});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Korvane"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+Ventas del mes"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+yes"))));
    EXPECT_TRUE(info.contains(QStringLiteral("copy:no"))) << info.toStdString();
    // Without the password the file does not open.
    int exitCode = 0;
    exporttest::run(QStringLiteral("pdfinfo"), {filter.FileName}, &exitCode);
    EXPECT_NE(exitCode, 0);
}

TEST(KvPDFExport, CancellingTheDialogOrThePromptExportsNothing)
{
    TKvPDFExport filter;
    bool prompted = false;
    filter.SavePrompt = [&](QWidget *, const QString &) {
        prompted = true;
        return QString();
    };
    testsupport::whenModal([](QWidget *w) {
        QTest::mouseClick(qobject_cast<TKvPDFExportDialog *>(w)->CancelB, Qt::LeftButton);
    });
    EXPECT_EQ(filter.ShowModal(nullptr, report().get()), TKvPDFExport::mrCancel);
    EXPECT_FALSE(prompted);
    testsupport::whenModal([](QWidget *w) {
        QTest::mouseClick(qobject_cast<TKvPDFExportDialog *>(w)->OkB, Qt::LeftButton);
    });
    EXPECT_EQ(filter.ShowModal(nullptr, report().get()), TKvPDFExport::mrCancel);
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(filter.FileName.isEmpty());
}

TEST(KvPDFExport, InvalidJpegQualityIsAConversionError)
{
    TKvPDFExport filter;
    TKvPDFExportDialog dialog(filter);
    dialog.QualityCB->setCurrentText(QStringLiteral("alta"));
    EXPECT_THROW(dialog.InitFilterFromDialog(), framework::EConvertError);
}

class KvPDFExportSigning : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("OSTRIVO_CIPHER_PASSPHRASE"))
            qputenv("OSTRIVO_CIPHER_PASSPHRASE", "test-passphrase");
        s_dir = new QTemporaryDir;
        const auto now = QDateTime::currentDateTimeUtc();
        s_id = new signertest::TestId(signertest::makeId(
            *s_dir, QStringLiteral("firma"), QStringLiteral("/CN=Ana Firma"),
            QStringLiteral("ana@example.com"), now.addDays(-1), now.addYears(1)));
    }
    static void TearDownTestSuite()
    {
        delete s_id;
        delete s_dir;
    }
    // One stored ID "Ana" with its package.
    void giveIds(TKvPDFExport &filter)
    {
        auto makeRow = [](bool content) {
            auto row = std::make_unique<bipdfsigner::TBIPFXUS>();
            row->fUIDPFXUS = QStringLiteral("UID-ANA");
            row->fCNOMEPFXUS = QStringLiteral("Ana");
            row->fDEXPIPFXUS = QDateTime(QDate(2030, 5, 1), QTime(10, 0));
            if (content) {
                auto signer
                    = bipdfsigner::TKvPDFSigner::NewSignerFromPFXFile(s_id->pfx, s_id->password);
                row->fBCONFPFXUS = signer->GetPackedPFXData(true);
            }
            return row;
        };
        filter.ListDigitalIds = [makeRow] {
            std::vector<std::unique_ptr<bipdfsigner::TBIPFXUS>> out;
            out.push_back(makeRow(false));
            return out;
        };
        filter.LoadDigitalId = [makeRow](const QString &uid) {
            return uid == QStringLiteral("UID-ANA") ? makeRow(true) : nullptr;
        };
    }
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
    auto presenter = std::make_shared<framework::TKvScriptedPresenter>();
    framework::SetKvPresenter(presenter);
    QTest::mouseClick(dialog.OkB, Qt::LeftButton);
    framework::SetKvPresenter(nullptr);
    EXPECT_TRUE(dialog.isVisible());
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
    EXPECT_TRUE(sig.contains(QStringLiteral("Ana Firma"))) << sig.toStdString();
    EXPECT_TRUE(sig.contains(QStringLiteral("Signature #1"))) << sig.toStdString();
    // A failing signature leaves no file behind.
    filter.ConfigUserPDFX_UID = QStringLiteral("UID-OTRO");
    filter.FileName = out.filePath(QStringLiteral("otro.pdf"));
    EXPECT_THROW(filter.Export(*report()), rpt::ExportError);
    EXPECT_FALSE(QFile::exists(filter.FileName));
}
