/* Shared by run-line.c and run-uninstall-entry.c: runs LINE as it stands (neither quoted nor
 * split), waits for it to end and gives its exit status; 125 when it cannot start. */
#include <windows.h>
#include <stdio.h>

static int runAndWait(char *line)
{
    printf("running %s\n", line);
    fflush(stdout);
    STARTUPINFOA startup = {.cb = sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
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
