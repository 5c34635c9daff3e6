/* Runs a command line exactly as given, neither quoted nor split, as an administrator types it
 * at a prompt or a deployment tool passes it: `setup.exe /S /D=C:\Lab Apps\QC` must reach the
 * installer unquoted (NSIS takes /D= to the end of the line), which Wine's own starter would
 * quote. Waits for the program to end and ends with its exit status.
 *
 *   run-line.exe "COMMAND LINE"
 *
 * Exit status: the command's; 125 when it cannot start. */
#include <windows.h>
#include <stdio.h>

#include "run-and-wait.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: run-line \"COMMAND LINE\"\n");
        return 125;
    }
    return runAndWait(argv[1]);
}
