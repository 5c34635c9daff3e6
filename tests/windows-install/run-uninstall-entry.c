/* Runs what an uninstall entry in the registry says, exactly as Windows (Settings > Apps) and
 * administrators' deployment tools do: the entry's command line as it stands, neither quoted
 * nor split (which the shell and Wine's own starter would do). Waits for it to end and ends
 * with its exit status.
 *
 *   run-uninstall-entry.exe HKLM|HKCU PRODUCT UninstallString|QuietUninstallString
 *
 * Exit status: the command's; 125 when the entry or its value is missing or cannot start. */
#include <windows.h>
#include <stdio.h>

#include "run-and-wait.h"
#include <string.h>

int main(int argc, char **argv)
{
    if (argc != 4 || (strcmp(argv[1], "HKLM") != 0 && strcmp(argv[1], "HKCU") != 0)) {
        fprintf(stderr, "usage: run-uninstall-entry HKLM|HKCU PRODUCT UninstallString|QuietUninstallString\n");
        return 125;
    }
    char key[512];
    snprintf(key, sizeof key, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", argv[2]);
    char line[4096];
    DWORD size = sizeof line;
    const LSTATUS found = RegGetValueA(strcmp(argv[1], "HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key,
                                       argv[3], RRF_RT_REG_SZ, NULL, line, &size);
    if (found != ERROR_SUCCESS) {
        printf("no %s in %s\\%s (Error: %ld)\n", argv[3], argv[1], key, (long)found);
        return 125;
    }
    return runAndWait(line);
}
