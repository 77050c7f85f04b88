/* previewhost WIDTH HEIGHT: the control panel's little screen, into which
   Windows starts a screensaver's preview (/p HWND): a white top-level window
   of class qev-preview-host whose client area is WIDTH x HEIGHT. Prints its
   handle in decimal, as Windows writes it on the command line, and answers
   its messages (a child of another process is made and placed through
   them) until it is closed; then exits 0. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

int main(int argc, char *argv[])
{
    int width = argc == 3 ? atoi(argv[1]) : 0, height = argc == 3 ? atoi(argv[2]) : 0;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        fprintf(stderr, "usage: previewhost WIDTH HEIGHT\n");
        return 2;
    }
    WNDCLASSA c;
    ZeroMemory(&c, sizeof c);
    c.lpfnWndProc = HostProc;
    c.hInstance = GetModuleHandleA(NULL);
    c.hCursor = LoadCursor(NULL, IDC_ARROW);
    c.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    c.lpszClassName = "qev-preview-host";
    if (!RegisterClassA(&c))
        return 1;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, style, FALSE);
    HWND host = CreateWindowA("qev-preview-host", "preview host", style | WS_VISIBLE, 100, 100,
                              r.right - r.left, r.bottom - r.top, NULL, NULL, c.hInstance, NULL);
    if (!host)
        return 1;
    printf("%llu\n", (unsigned long long)(uintptr_t)host);
    fflush(stdout);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
