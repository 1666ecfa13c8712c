#pragma once

// The program block of quenlor, the tray-resident report service.

namespace desktop {

// The report service as the tray program runs it: host options (no catalogue-format check, no
// console lines) and the preview's viewer factory and error display. Before the server listens.
void ConfigurarServicoRelatorios();

// Starts the API with the preview route on port (0 picks a free one), tells the report routes
// the port for result_url and finishes the jobs a dead process left "processing". A failure to
// start raises; a failure of the last step is only logged.
void IniciarServico(int port);

// The desktop dialogs on the process's presenter: messages, waits and errors as windows, and
// the lookup form of record lists (which needs the desktop presenter in place first).
// Registers the viewers of every report type the program opens.
void RegistrarVisualizadores();
void InstalaDialogos();

// Answers the process's exit code.
int RunProgram(int argc, char **argv);

} // namespace desktop
