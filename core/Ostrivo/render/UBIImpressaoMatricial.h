#pragma once

// Printing of printed reports on a text (matrix) printer: which printer a run uses and with
// which escape model (CarregaConfigImpressora), the printer of a print-model document type
// (CarregaImpressoraPorTipoModelo), and the raw job itself (ImprimeMatricial), written to the
// text printer that the setting OSTRIVO_TEXT_PRINTER names (rpt::TextPrinter).
//
// No window takes part: the preview window calls these with the system's printer list.

#include "platform/report/export/TextPrinter.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ostrivo {

class TBIFastReportConfig;

// The printer a run prints on and the dot-matrix export's escape model.
struct TConfigImpressora
{
    QString Impressora; // empty: none chosen (no printer installed)
    int EscModel = 1;
};

// The printer of a print-model document type at the session's dispatch point: CNOMEIMPD of
// CFGIMPD for the CFGTPDI row named ATipo (upper-cased), or an empty text. Runs on the
// connection definition AConnectionName ("BI"); database errors propagate.
QString CarregaImpressoraPorTipoModelo(const QString &ATipo,
                                       const QString &AConnectionName = QStringLiteral("BI"));

// The printer choice of a run. With a print-model document type (ATipoModelo not blank), the
// printer of that type when it is among AInstaladas; otherwise (or when the type has none or it
// is not installed) the stored printer (AConfig->Printer) when it is installed, else
// AImpressoraAtual (the current printer). Names are compared without regard to case and the
// installed spelling is answered. The escape model is the stored one, or 1 when it is 0 or
// there is no stored configuration. APorTipoModelo looks the type's printer up (default:
// CarregaImpressoraPorTipoModelo on "BI").
TConfigImpressora
CarregaConfigImpressora(const QString &ATipoModelo, const TBIFastReportConfig *AConfig,
                        const QStringList &AInstaladas, const QString &AImpressoraAtual,
                        const std::function<QString(const QString &)> &APorTipoModelo = {});

// Prints a prepared dot-matrix report on the text printer of OSTRIVO_TEXT_PRINTER for the chosen
// printer ("%p" in a spool command): the chosen escape model, Windows-1252 text with the accent
// translation of escape model 1 (as the dot-matrix export of the runner), a page end after each
// page. ASetUp adds condensed print and line spacing. Answers the pages sent; throws
// rpt::ExportError when there is no printer or it fails.
int ImprimeMatricial(const rpt::PreparedReport &APrepared, const TConfigImpressora &AConfig,
                     const rpt::PageSelection &APages = {},
                     const rpt::DotMatrixPrintSettings &ASetUp = {});
// The same on a given text printer.
int ImprimeMatricial(const rpt::PreparedReport &APrepared, const TConfigImpressora &AConfig,
                     const rpt::TextPrinter &APrinter, const rpt::PageSelection &APages = {},
                     const rpt::DotMatrixPrintSettings &ASetUp = {});

} // namespace ostrivo
