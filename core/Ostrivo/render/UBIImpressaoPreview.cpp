#include "core/Ostrivo/render/UBIImpressaoPreview.h"

#include "framework/Rotinas/TessamoTaskDialog.h"
#include "framework/Session/KvExceptions.h"
#include "framework/Session/KvPresenter.h"
#include "platform/dialogs/DialogTypes.h"
#include "platform/report/Classes.h"
#include "platform/report/Layout.h"

#include <algorithm>

namespace ostrivo {

bool LayoutMatricial(const rpt::Layout &ALayout)
{
    if (ALayout.root().dotMatrix)
        return true;
    const std::vector<rpt::Page *> pages = ALayout.pages();
    return !pages.empty() && std::all_of(pages.begin(), pages.end(), [](const rpt::Page *p) {
        return p->is(rpt::DotMatrixPage::staticClass());
    });
}

TPlanoImpressao PlanoImpressao(bool AMatricial, const QString &ATipoModelo, bool AJustPrintAndGo,
                               const std::function<bool()> &AReimpressaoPermitida)
{
    TPlanoImpressao plano;
    plano.Matricial = AMatricial;
    const bool tipoModelo = !ATipoModelo.trimmed().isEmpty();
    plano.Dialogo = !tipoModelo && !AJustPrintAndGo;
    plano.Fecha = tipoModelo && !AJustPrintAndGo
        && !(AReimpressaoPermitida && AReimpressaoPermitida());
    return plano;
}

QString MensagemFalhaImpressao(const QString &APrinter, const QString &AMotivo)
{
    return APrinter.trimmed().isEmpty()
        ? QStringLiteral("Could not print: %1").arg(AMotivo)
        : QStringLiteral("Could not print on the printer \"%1\": %2").arg(APrinter, AMotivo);
}

namespace {

QString motivo(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const rpt::ExportError *>(&e))
        return x->message();
    if (const auto *f = dynamic_cast<const framework::Exception *>(&e))
        return f->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TResultadoImpressao
ImprimeMatricialPreview(const rpt::PreparedReport &APrepared, const TPlanoImpressao &APlano,
                        const QString &ATipoModelo, const TBIFastReportConfig *AConfig,
                        const QStringList &AInstaladas, const QString &AImpressoraAtual,
                        const TDialogoImpressao &ADialogo,
                        const std::function<QString(const QString &)> &APorTipoModelo,
                        const rpt::TextPrinter *APrinter)
{
    TResultadoImpressao r;
    try {
        r.Config = CarregaConfigImpressora(ATipoModelo, AConfig, AInstaladas, AImpressoraAtual,
                                           APorTipoModelo);
    } catch (const std::exception &e) {
        r.Estado = TResultadoImpressao::Falhou;
        r.Erro = MensagemFalhaImpressao(QString(), motivo(e));
        return r;
    }
    TEscolhaImpressao escolha;
    escolha.Impressora = r.Config.Impressora;
    if (APlano.Dialogo && ADialogo) {
        const std::optional<TEscolhaImpressao> escolhida = ADialogo(escolha);
        if (!escolhida) {
            r.Estado = TResultadoImpressao::Cancelado;
            return r;
        }
        escolha = *escolhida;
        r.Config.Impressora = escolha.Impressora;
    }
    try {
        for (int copia = 0; copia < std::max(1, escolha.Copias); ++copia)
            r.Paginas = APrinter
                ? ImprimeMatricial(APrepared, r.Config, *APrinter, escolha.Paginas)
                : ImprimeMatricial(APrepared, r.Config, escolha.Paginas);
    } catch (const std::exception &e) {
        r.Estado = TResultadoImpressao::Falhou;
        r.Erro = MensagemFalhaImpressao(r.Config.Impressora, motivo(e));
        return r;
    }
    // A selection outside the report sends nothing: that is no print.
    if (r.Paginas == 0) {
        r.Estado = TResultadoImpressao::Falhou;
        r.Erro = MensagemFalhaImpressao(r.Config.Impressora,
                                        QStringLiteral("none of the chosen pages exists"));
    }
    return r;
}

bool ImprimeComConfirmacao(const std::function<bool()> &AImprime,
                           const std::function<int()> &APergunta)
{
    for (;;) {
        if (!AImprime())
            return false;
        int resposta = APergunta();
        while (resposta != framework::mrYes && resposta != framework::mrNo)
            resposta = APergunta();
        if (resposta == framework::mrYes)
            return true;
    }
}

int PerguntaImpressaoCorreta()
{
    const framework::TTaskDialogCommand pergunta(
        QStringLiteral("Validación de Datos"), QStringLiteral("La Impresión salió correctamente?"),
        QString(), framework::mtConfirmation);
    // The confirmation dialog's own No answers like closing it; here No must print again.
    platform::dialogs::TTaskDialogSpec spec = framework::configure(pergunta);
    spec.Buttons = {{QStringLiteral("Si"), true, framework::mrYes},
                    {QStringLiteral("No"), false, framework::mrNo}};
    const auto presenter = framework::KvPresenter();
    const int resposta = presenter ? presenter->TaskDialog(spec)
                                   : platform::dialogs::kTaskDialogUnsupported;
    return resposta == platform::dialogs::kTaskDialogUnsupported
        ? framework::showXpTaskDialog(pergunta)
        : resposta;
}

} // namespace ostrivo
