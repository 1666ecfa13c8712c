#include "core/Ostrivo/gui/render/UKvPDFExport.h"

#include "core/BIPDFSigner/userPFX/UBIPFXUSService.h"
#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"
#include "core/Ostrivo/gui/render/UKvPDFExportDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryFile>
#include <QUrl>

namespace ostrivo {

TKvPDFExport::TKvPDFExport() = default;
TKvPDFExport::~TKvPDFExport() = default;

QString TKvPDFExport::SanitizeFileName(const QString &AText)
{
    static const QString bad = QStringLiteral("\t\n\r \"*/:<>?\\|");
    QString out = AText.trimmed();
    for (int i = 0; i < out.size(); ++i) {
        if (!bad.contains(out[i]))
            continue;
        const bool afterRun = i > 0 && (out[i - 1] == u' ' || out[i - 1] == u'*');
        out[i] = afterRun ? u'*' : u' ';
    }
    out.remove(u'*');
    return out;
}

int TKvPDFExport::ShowModal(QWidget *parent, const rpt::PreparedReport *report, bool previewOutline)
{
    if (Title.isEmpty() && report)
        Title = report->title;
    Outline = report ? previewOutline : true;
    if (Slave)
        OpenAfterExport = false;

    TKvPDFExportDialog dialog(*this, parent);
    dialog.InitControlsFromFilter();
    const int answer = dialog.exec();
    if (answer != mrOk)
        return answer;

    QString proposed = FileName;
    if (proposed.isEmpty() && !Slave)
        proposed = SanitizeFileName(Title) + QStringLiteral(".pdf");
    if (!DefaultPath.isEmpty() && QFileInfo(proposed).isRelative())
        proposed = QDir(DefaultPath).filePath(proposed);
    QString chosen;
    if (SavePrompt) {
        chosen = SavePrompt(parent, proposed);
    } else {
        QFileDialog prompt(parent, QStringLiteral("Exportar a PDF"), proposed,
                           QStringLiteral("Archivos de Adobe PDF (*.pdf)"));
        prompt.setAcceptMode(QFileDialog::AcceptSave);
        prompt.setDefaultSuffix(QStringLiteral("pdf"));
        prompt.selectFile(proposed);
        if (prompt.exec() == QDialog::Accepted && !prompt.selectedFiles().isEmpty())
            chosen = prompt.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return mrCancel;
    FileName = chosen;
    dialog.InitFilterFromDialog();
    return mrOk;
}

rpt::PageSelection TKvPDFExport::Pages() const
{
    switch (PageRange) {
    case prCurrent:
        return rpt::PageSelection::currentPage(CurPage);
    case prPages:
        return rpt::PageSelection(PageNumbers);
    default:
        return {};
    }
}

rpt::PdfExporter::Settings TKvPDFExport::ExporterSettings() const
{
    rpt::PdfExporter::Settings s;
    s.title = Title;
    s.creator = Creator;
    s.outline = Outline;
    s.background = Background;
    s.pdfA = PDFA;
    s.jpegQuality = Quality;
    rpt::PdfFinisher::Settings &d = s.document;
    d.author = Author;
    d.subject = Subject;
    d.keywords = Keywords;
    d.producer = Producer;
    d.hideToolbar = HideToolbar;
    d.hideMenubar = HideMenubar;
    d.hideWindowUI = HideWindowUI;
    d.fitWindow = FitWindow;
    d.centerWindow = CenterWindow;
    d.printScaling = PrintScaling;
    d.ownerPassword = OwnerPassword;
    d.userPassword = UserPassword;
    d.allowPrint = AllowPrint;
    d.allowModify = AllowModify;
    d.allowCopy = AllowCopy;
    d.allowAnnotate = AllowAnnotate;
    return s;
}

namespace {

// The temporary file of a signed export lives from the pages' writing to the end of signing.
class SigningInput
{
public:
    SigningInput() : m_file(QDir::temp().filePath(QStringLiteral("ostrivo-pdf-XXXXXX.pdf"))) { }
    QString open()
    {
        if (!m_file.open())
            throw rpt::ExportError(
                QStringLiteral("The temporary file for signing could not be created: %1")
                    .arg(m_file.errorString()));
        m_file.close();
        return m_file.fileName();
    }

private:
    QTemporaryFile m_file; // removed with this object, also on failure
};

} // namespace

int TKvPDFExport::Export(const rpt::PreparedReport &report)
{
    if (FileName.isEmpty())
        throw rpt::ExportError(QStringLiteral("No file name was given for the PDF export."));
    const rpt::PdfExporter exporter(ExporterSettings());
    int pages = 0;
    if (!SignDoc) {
        pages = exporter.writeFile(report, FileName, Pages());
    } else {
        SigningInput input;
        const QString temp = input.open();
        pages = exporter.writeFile(report, temp, Pages());
        if (!LoadDigitalId)
            throw rpt::ExportError(QStringLiteral("No digital ID store is available to sign."));
        const auto id = LoadDigitalId(ConfigUserPDFX_UID);
        if (!id)
            throw rpt::ExportError(QStringLiteral("The digital ID to sign with was not found."));
        const auto signer = bipdfsigner::TKvPDFSigner::NewSignerFromPacked(id->fBCONFPFXUS);
        signer->AddSignature(temp, OwnerPassword.isEmpty() ? UserPassword : OwnerPassword, FileName,
                             Reason, Location, ContactInfo);
    }
    if (OpenAfterExport) {
        if (OpenFile)
            OpenFile(FileName);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
    }
    return pages;
}

} // namespace ostrivo
