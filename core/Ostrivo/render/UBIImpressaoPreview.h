#pragma once

// How the preview window prints its pages, without the window: whether the pages go out as a
// raw job on the text printer (a dot-matrix layout) or through the graphic printer, whether the
// print dialog is asked, whether the window closes afterwards, and the dot-matrix job itself
// with the printer choice and a message naming the printer for every failure.

#include "core/Ostrivo/render/UBIImpressaoMatricial.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rpt {
class Layout;
}

namespace ostrivo {

class TBIFastReportConfig;

// A dot-matrix layout: flagged as such, or all its pages are character-grid pages.
bool LayoutMatricial(const rpt::Layout &ALayout);

struct TPlanoImpressao
{
    bool Matricial = false; // a raw job on the text printer; otherwise the graphic printer
    bool Dialogo = true; // the print dialog chooses printer, pages and copies
    bool Fecha = false; // the window closes with the modal result 3 once printed
};

// A report with a print-model document type prints without the dialog and closes the window
// afterwards unless reprinting is allowed (AReimpressaoPermitida, asked only for such a
// report); print-and-go prints without the dialog too (its caller closes the window).
TPlanoImpressao PlanoImpressao(bool AMatricial, const QString &ATipoModelo, bool AJustPrintAndGo,
                               const std::function<bool()> &AReimpressaoPermitida);

// The printer, pages and copies of a print.
struct TEscolhaImpressao
{
    QString Impressora;
    rpt::PageSelection Paginas; // empty: all
    int Copias = 1;
};

// The print dialog: what the user chose from the proposal, nullopt when cancelled.
using TDialogoImpressao
    = std::function<std::optional<TEscolhaImpressao>(const TEscolhaImpressao &AProposta)>;

struct TResultadoImpressao
{
    enum TEstado { Impresso, Cancelado, Falhou };
    TEstado Estado = Impresso;
    TConfigImpressora Config; // the printer and escape model the job went to
    int Paginas = 0; // pages of one copy
    QString Erro; // for the user, naming the printer; set when Falhou
};

// The message of a print that failed on APrinter (empty: none chosen) with AMotivo.
QString MensagemFalhaImpressao(const QString &APrinter, const QString &AMotivo);

// The dot-matrix print of the shown pages: the printer chosen as CarregaConfigImpressora does
// (the document type's printer, the stored one, the current one), then, when APlano asks for
// it, the dialog from that proposal; then ImprimeMatricial for each copy on the text printer
// (APrinter, or the one OSTRIVO_TEXT_PRINTER names for the chosen printer). Never throws: a
// failure of the printer lookup or of the job answers Falhou with its message.
TResultadoImpressao
ImprimeMatricialPreview(const rpt::PreparedReport &APrepared, const TPlanoImpressao &APlano,
                        const QString &ATipoModelo, const TBIFastReportConfig *AConfig,
                        const QStringList &AInstaladas, const QString &AImpressoraAtual,
                        const TDialogoImpressao &ADialogo,
                        const std::function<QString(const QString &)> &APorTipoModelo = {},
                        const rpt::TextPrinter *APrinter = nullptr);

// Print-and-go of a report with a document type when reprinting is allowed: after each print
// APergunta asks whether it came out right; No (mrNo) prints again, Yes (mrYes) ends, any other
// answer asks again. A print that fails ends at once (its message was shown). Answers whether
// the last print went out.
bool ImprimeComConfirmacao(const std::function<bool()> &AImprime,
                           const std::function<int()> &APergunta);

// The question of ImprimeComConfirmacao: the task dialog "Validación de Datos" with "La
// Impresión salió correctamente?" and the buttons Si (mrYes) and No (mrNo); closing it answers
// mrCancel. Without task dialogs, a Yes/No message box.
int PerguntaImpressaoCorreta();

} // namespace ostrivo
