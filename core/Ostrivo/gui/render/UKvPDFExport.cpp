#include "core/Ostrivo/gui/render/UKvPDFExport.h"

#include "core/BIPDFSigner/userPFX/UBIPFXUSService.h"
#include "core/BIPDFSigner/userPFX/UKvPDFSigner.h"
#include "core/Ostrivo/gui/render/UKvPDFExportDialog.h"
#include "platform/report/Classes.h"
#include "platform/report/Layout.h"
#include "platform/report/PreparedReport.h"

#include <QDesktopServices>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QFileDialog>
#include <QTemporaryFile>
#include <QUrl>

namespace ostrivo {

TKvPDFExport::TKvPDFExport() = default;
TKvPDFExport::~TKvPDFExport() = default;

namespace {

const QString kPictureViewRubrica = QStringLiteral("PictureViewRubrica");
constexpr double kRubricaWidth = 245, kRubricaHeight = 160;

// The picture's data: PNG and JPEG files as they are, other images as PNG; empty when the file
// holds no image.
QString rubricaData(const QString &fileName)
{
    QImageReader reader(fileName);
    const QByteArray format = reader.format();
    if (format == "png" || format == "jpeg") {
        QFile f(fileName);
        if (f.open(QIODevice::ReadOnly))
            return QString::fromLatin1(f.readAll().toBase64());
        return {};
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    return QString::fromLatin1(png.data().toBase64());
}

rpt::Band *firstBand(const rpt::Layout &layout, const rpt::ClassInfo &kind)
{
    for (rpt::Page *page : layout.pages())
        for (const auto &child : page->children())
            if (child->is(kind))
                return static_cast<rpt::Band *>(child.get());
    return nullptr;
}

void moveOthers(rpt::Band &band, const rpt::Object &except, double dy)
{
    for (const auto &child : band.children())
        if (child.get() != &except && child->inherits(rpt::View::staticClass()))
            static_cast<rpt::View &>(*child).top += dy;
}

} // namespace

bool TKvPDFExport::ConfigRubricaDigital(rpt::Layout &ALayout, int APosicao,
                                        const QString &AFileName)
{
    if (!ALayout.find(u"ImgRubrica"))
        return false;
    bool changed = false;
    if (rpt::Object *old = ALayout.find(kPictureViewRubrica)) {
        auto *band = dynamic_cast<rpt::Band *>(old->parent());
        const double h = static_cast<rpt::View *>(old)->height;
        if (band && band->is(rpt::PageHeader::staticClass()))
            moveOthers(*band, *old, -h);
        if (band)
            band->height -= h;
        old->parent()->take(*old);
        changed = true;
    }
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return changed;
    const QString data = rubricaData(AFileName);
    if (data.isEmpty())
        return changed;
    const bool header = APosicao == 0 || APosicao == 2;
    rpt::Band *band = firstBand(
        ALayout, header ? rpt::PageHeader::staticClass() : rpt::PageFooter::staticClass());
    if (!band)
        return changed;

    auto object = rpt::Picture::create();
    auto &picture = static_cast<rpt::Picture &>(*object);
    picture.setName(kPictureViewRubrica);
    picture.visible = true;
    picture.highQuality = true;
    picture.height = kRubricaHeight;
    picture.width = kRubricaWidth;
    picture.top = 0;
    picture.data = data;
    band->height += kRubricaHeight;
    if (header)
        moveOthers(*band, picture, kRubricaHeight);
    else
        picture.top = band->height - kRubricaHeight;
    const auto *page = static_cast<const rpt::Page *>(band->parent());
    const double bandWidth
        = rpt::mmToUnits(page->paperWidthMm() - page->leftMargin - page->rightMargin);
    picture.left = APosicao == 2 || APosicao == 3 ? bandWidth - kRubricaWidth : 0;
    band->insert(std::move(object));
    return true;
}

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
