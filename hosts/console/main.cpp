/*
 * Process entry that returns the console program's exit code.
 */
#include "hosts/console/src/ConsoleServer.h"

int main(int argc, char **argv)
{
    return console::RunProgram(argc, argv);
}
