/* Shared by start-panel.c and drive-uninstaller.c: finding a program's windows from another
 * process, and reading what a box says. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

/* What a search looks for: a visible top-level window of the process pid other than `except`;
 * with `ownerless`, one that no other window owns (a main window or wizard page, not a box it
 * opened). */
struct windowSearch {
    DWORD pid;
    HWND except;
    BOOL ownerless;
    HWND window;
};

static BOOL CALLBACK visitWindow(HWND window, LPARAM data)
{
    struct windowSearch *search = (struct windowSearch *)data;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && window != search->except && IsWindowVisible(window) &&
        (!search->ownerless || GetWindow(window, GW_OWNER) == NULL)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

/* Such a window as it is now, or NULL. */
static HWND findWindow(DWORD pid, HWND except, BOOL ownerless)
{
    struct windowSearch search = {pid, except, ownerless, NULL};
    EnumWindows(visitWindow, (LPARAM)&search);
    return search.window;
}

/* Prints each line of each text (Static control) in BOX, after PREFIX: "box: ...". */
static BOOL CALLBACK printTextOf(HWND child, LPARAM prefix)
{
    char text[2048] = "";
    char kind[64] = "";
    GetClassNameA(child, kind, sizeof kind);
    if (_stricmp(kind, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) {
        for (char *line = strtok(text, "\r\n"); line; line = strtok(NULL, "\r\n"))
            printf("%s: %s\n", (const char *)prefix, line);
    }
    return TRUE;
}

static void printTexts(HWND box, const char *prefix)
{
    EnumChildWindows(box, printTextOf, (LPARAM)prefix);
}

/* Makes the (empty) file PATH, as a mark a test waits for. */
static void touch(const char *path)
{
    HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (mark != INVALID_HANDLE_VALUE)
        CloseHandle(mark);
}
