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

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: run-line \"COMMAND LINE\"\n");
        return 125;
    }
    printf("running %s\n", argv[1]);
    fflush(stdout);
    STARTUPINFOA startup = {.cb = sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, argv[1], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("CreateProcess failed (Error: %lu)\n", GetLastError());
        return 125;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}
