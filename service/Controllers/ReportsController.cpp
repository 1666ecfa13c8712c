#include "service/Controllers/ReportsController.h"

#include "service/Controllers/NotImplemented.h"

namespace service {

void TReportsController::ListarRelatorios(Request &, Response &res)
{
    AnswerNotImplemented(res);
}

void TReportsController::SolicitarRelatorio(Request &, Response &res)
{
    AnswerNotImplemented(res);
}

void TReportsController::ObterInfoRelatorio(Request &, Response &res)
{
    AnswerNotImplemented(res);
}

void TReportsController::VerificarStatusRelatorio(Request &, Response &res)
{
    AnswerNotImplemented(res);
}

void TReportsController::DownloadRelatorio(Request &, Response &res)
{
    AnswerNotImplemented(res);
}

void TReportsController::CancelarGeracaoRelatorio(Request &, Response &res)
{
    AnswerNotImplemented(res);
}

void TReportsController::PreviewRelatorio(Request &, Response &res)
{
    AnswerNotImplemented(res);
}

} // namespace service
