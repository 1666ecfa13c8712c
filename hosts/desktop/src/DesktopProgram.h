#pragma once

// The program block of quenlor, the tray-resident report service.

namespace desktop {

// Answers the process's exit code.
int RunProgram(int argc, char **argv);

} // namespace desktop
