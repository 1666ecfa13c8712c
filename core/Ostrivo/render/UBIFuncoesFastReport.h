#pragma once

// The system's own functions for report scripts and expressions: currency masks, the amount in
// words, notices of printed documents, working days, accent removal, a database routine call,
// and two values a script hands to the program (the export file name and the mail recipient).
// The runner registers them on each report it loads (the engine's host functions) and answers
// their calls through ExecutaFuncao with the state of that run.

#include "platform/report/Report.h"

#include <QList>
#include <QString>

#include <mutex>

namespace ostrivo {

// What the script of one run handed to the program. Each runner owns one, so two reports
// prepared at once on two threads never see each other's values. An interactive run also
// publishes them process-wide for the preview's and the grid's export dialogs; a headless run
// never does, so a service run cannot overwrite what a user's preview set.
class TBIFuncoesContexto
{
public:
    explicit TBIFuncoesContexto(bool APublica = false) : m_publica(APublica) { }

    QString EmailEnvio() const;
    QString ExportFileName() const;
    void SetEmailEnvio(const QString &AEmail);
    void SetExportFileName(const QString &AFileName);
    bool Publica() const { return m_publica; }

private:
    mutable std::mutex m_mutex;
    bool m_publica;
    QString m_email;
    QString m_exportFileName;
};

// Adds every function to the report in the catalogue order, with its declaration, the category
// "KORVANE" and its description, unless the layout script declares a routine of that name.
void RegistraFuncoes(rpt::Report &AReport);
// The runner's answer to a script call: the method name compared without regard to case,
// parameters by position. An unknown name answers null. Bad parameters and failures of the
// shared routines throw (the engine reports them as script errors of the report).
rpt::Value ExecutaFuncao(TBIFuncoesContexto &AContexto, const QString &MethodName,
                         const QList<rpt::Value> &Params);

// The last values an interactive run's script set (empty until one does).
QString GetEmailEnvio();
QString GetExportFileName();

// The pure functions, for the callers above and for tests.
QString TipoRuc(qint64 ATpRuc);
QString MascaraDinamica(qint64 Tipo, qint64 Decimais);
QString MascaraDinamicaCantidad(qint64 Decimales);
QString MascaraDinamicaValores(qint64 Moneda, qint64 Decimales);
QString RemoveAcentos(const QString &Texto);
// "%2.2n" / "%.0n" with the currency symbol and a blank in front when ACifrao.
QString MascaraFS(const QString &ACifrao, int ADecimais, bool AComCifrao);

} // namespace ostrivo
