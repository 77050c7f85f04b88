/* windowprobe CLASS SECONDS --where|--close|--pid|--title|--children: waits up
   to SECONDS for a visible top-level window of class CLASS, then
       --where     prints where its client area is on the screen, as
                   "client: X Y WIDTH HEIGHT";
       --close     posts it WM_CLOSE, as its title bar's close button would;
       --pid       prints the Windows process id of its process;
       --title     prints its title, in UTF-8;
       --children  prints each window directly inside it, one a line, as
                   "child: CLASS X Y WIDTH HEIGHT visible|hidden own|other",
                   placed in its client area, and made by its own process
                   or by another.
   Exits 0 once the window was found, 1 when none appeared in time. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void PrintChildren(HWND window)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char kind[256];
        RECT r;
        DWORD maker = 0;
        if (!GetClassNameA(child, kind, sizeof kind) || !GetWindowRect(child, &r))
            continue;
        MapWindowPoints(NULL, window, (POINT *)&r, 2);
        GetWindowThreadProcessId(child, &maker);
        printf("child: %s %ld %ld %ld %ld %s %s\n", kind, (long)r.left, (long)r.top,
               (long)(r.right - r.left), (long)(r.bottom - r.top),
               IsWindowVisible(child) ? "visible" : "hidden", maker == owner ? "own" : "other");
    }
}

int main(int argc, char *argv[])
{
    if (argc != 4 || (strcmp(argv[3], "--where") != 0 && strcmp(argv[3], "--close") != 0 &&
                      strcmp(argv[3], "--pid") != 0 && strcmp(argv[3], "--title") != 0 &&
                      strcmp(argv[3], "--children") != 0)) {
        fprintf(stderr,
                "usage: windowprobe CLASS SECONDS --where|--close|--pid|--title|--children\n");
        return 2;
    }
    DWORD deadline = GetTickCount() + (DWORD)(atof(argv[2]) * 1000);
    HWND window = NULL;
    while (!((window = FindWindowA(argv[1], NULL)) && IsWindowVisible(window)) &&
           (int)(deadline - GetTickCount()) > 0)
        Sleep(50);
    if (!window || !IsWindowVisible(window))
        return 1;
    if (strcmp(argv[3], "--close") == 0) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (strcmp(argv[3], "--pid") == 0) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        printf("%lu\n", (unsigned long)pid);
        return 0;
    }
    if (strcmp(argv[3], "--title") == 0) {
        wchar_t title[512];
        char text[2048];
        int n = GetWindowTextW(window, title, 512);
        int bytes = WideCharToMultiByte(CP_UTF8, 0, title, n, text, sizeof text - 1, NULL, NULL);
        text[bytes > 0 ? bytes : 0] = '\0';
        printf("%s\n", text);
        return 0;
    }
    if (strcmp(argv[3], "--children") == 0) {
        PrintChildren(window);
        return 0;
    }
    RECT client;
    POINT origin = {0, 0};
    GetClientRect(window, &client);
    ClientToScreen(window, &origin);
    printf("client: %ld %ld %ld %ld\n", (long)origin.x, (long)origin.y,
           (long)(client.right - client.left), (long)(client.bottom - client.top));
    return 0;
}
