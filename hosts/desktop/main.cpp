/*
 * Process entry that returns the desktop program's exit code.
 */
#include "hosts/desktop/src/DesktopProgram.h"

int main(int argc, char **argv)
{
    return desktop::RunProgram(argc, argv);
}
