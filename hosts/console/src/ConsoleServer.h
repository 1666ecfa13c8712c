#pragma once

// The console program's block and its own StartServer: the report API without the preview
// route, on the port of config.ini, with no window and no message loop.

#include "framework/Session/KvPresenter.h"

#include <QString>

#include <iosfwd>
#include <mutex>

namespace console {

// Dialogs of a console program: the text goes to standard output; questions answer No, since
// nobody is there to answer them.
class TConsolePresenter : public framework::IKvPresenter
{
public:
    int MessageBox(const QString &caption, const QString &text, framework::TKvMsgIcon icon,
                   framework::TKvMsgButtons buttons, bool topMost) override;
    void OpenLookupReport(const QString &uid,
                          const std::vector<std::pair<QString, QString>> &variables) override;
};

// One line on standard output, flushed (a supervisor or test reads it through a pipe).
void WriteLine(const QString &line);

// Registers the definitions, installs the API and listens on the configured port; prints
// "Server is runing on port N", reads one line of input and serves until the process ends.
// When listening fails, prints the failure, waits for one line of input and answers false.
bool StartServer();

// The program block; answers the process's exit code.
int RunProgram(int argc, char **argv);

} // namespace console
