#pragma once

// The PDF export filter of the preview (menu, PDF button, mail attachment): the PDF exporter
// with its own options dialog, a save prompt, and an optional digital signature with the user's
// stored digital ID. It keeps the last dialog values between exports.

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "platform/report/PdfExport.h"

class QWidget;

namespace rpt {
class Layout;
}

namespace bipdfsigner {
struct TBIPFXUS;
}

namespace ostrivo {

class TKvPDFExport
{
public:
    enum TPageRange { prAll, prCurrent, prPages };
    // Modal results as the dialogs answer them.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    TKvPDFExport();
    ~TKvPDFExport();

    // Shows the options dialog, then the save prompt. Answers mrOk with FileName set and the
    // dialog's values taken, or what the dialog answered, or mrCancel when the prompt was
    // cancelled. `previewOutline`: whether the preview shows its outline.
    int ShowModal(QWidget *parent, const rpt::PreparedReport *report, bool previewOutline = true);
    // Writes FileName: the pages through the PDF exporter, then (with SignDoc) the signature
    // into FileName from a temporary file that is removed afterwards, also on failure; finally
    // opens the file when OpenAfterExport is on. Throws rpt::ExportError and the signer's errors.
    int Export(const rpt::PreparedReport &report);
    // The exporter settings these options stand for.
    rpt::PdfExporter::Settings ExporterSettings() const;
    rpt::PageSelection Pages() const;

    // The signature image on a layout that has an object named "ImgRubrica": an image left by
    // an earlier export ("PictureViewRubrica") goes first, then AFileName (PNG, JPEG or any
    // image Qt reads) goes at the top of the first page header (positions 0 left, 2 right) or
    // the bottom of the first page footer (1 left, 3 right), its band grown to hold it. Answers
    // whether the layout changed (the report must then be prepared again).
    static bool ConfigRubricaDigital(rpt::Layout &ALayout, int APosicao, const QString &AFileName);

    // Trims, turns runs of characters a file name cannot hold into one blank.
    static QString SanitizeFileName(const QString &AText);

    // Filter settings (the dialog reads and writes them).
    QString FileName;
    QString DefaultPath;
    bool Slave = false; // the attachment filter of another export (mail)
    bool OpenAfterExport = true;
    TPageRange PageRange = prAll;
    QString PageNumbers;
    int CurPage = 1; // the preview's page, for prCurrent
    bool PDFA = false;
    bool EmbeddedFonts = true;
    bool PrintOptimized = false;
    bool Outline = true;
    bool Background = true;
    int Quality = 100;
    bool Transparency = false;
    QString Title, Author, Subject, Keywords, Creator, Producer;
    QString OwnerPassword, UserPassword;
    bool AllowPrint = true, AllowModify = true, AllowCopy = true, AllowAnnotate = true;
    bool HideToolbar = false, HideMenubar = false, HideWindowUI = false;
    bool FitWindow = false, CenterWindow = false, PrintScaling = false;
    bool SignDoc = false;
    QString Reason, Location, ContactInfo;
    QString ConfigUserPDFX_UID; // UIDPFXUS of the digital ID to sign with
    QString RubricaPath; // the signature image the dialog chose; empty = none
    int IndexPosicaoRubrica = 0;

    // Where the digital IDs come from: the signed-in user's list without content, and one ID
    // with its package. Unset: no IDs (the sign page's list stays empty).
    std::function<std::vector<std::unique_ptr<bipdfsigner::TBIPFXUS>>()> ListDigitalIds;
    std::function<std::unique_ptr<bipdfsigner::TBIPFXUS>(const QString &uid)> LoadDigitalId;
    // The digital-ID management window; answers whether IDs changed.
    std::function<bool(QWidget *parent)> ManageDigitalIds;
    // Seams for the shell: the save prompt (answers the file or empty) and opening a file.
    std::function<QString(QWidget *parent, const QString &proposed)> SavePrompt;
    std::function<void(const QString &path)> OpenFile;
};

} // namespace ostrivo
