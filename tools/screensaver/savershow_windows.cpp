// The screensaver's show (see savershow.h): the demo's run of frames
// (DemoFrames, on the Windows path of the light), one a display refresh,
// presented with GDI.
#include "savershow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/demoframes.h"
#include "saverframe.h"
#include "saverpicture.h"

static const wchar_t *SAVER_CLASS = L"qev-demo-screensaver";
// A display that does not say its refresh rate is taken for the common one.
static const int DEFAULT_REFRESH_HZ = 60;
static const int MONITORS_HELD = 16;

static bool g_fullScreen;  // else inside a host's window
static const wchar_t *g_caption;
static bool g_pointerKnown;
static POINT g_pointerStart;

// --- the frame's places -----------------------------------------------------

struct Places {
    FramePlace rects[MONITORS_HELD];
    int count;
    RECT window;  // the whole area, in screen coordinates
};

static BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT area, LPARAM data)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): Windows passes it as an integer
    Places *places = (Places *)data;
    if (places->count == MONITORS_HELD)
        return FALSE;
    FramePlace r = FitFrame(area->right - area->left, area->bottom - area->top);
    r.x += area->left - places->window.left;
    r.y += area->top - places->window.top;
    places->rects[places->count++] = r;
    return TRUE;
}

// The frame on each monitor, centred at the largest whole scale that fits it.
static void PlaceOnMonitors(Places *places)
{
    places->window.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    places->window.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    places->window.right = places->window.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    places->window.bottom = places->window.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    places->count = 0;
    EnumDisplayMonitors(NULL, NULL, AddMonitor, (LPARAM)places);
    if (places->count == 0) {
        places->rects[0] = FitFrame(places->window.right - places->window.left,
                                    places->window.bottom - places->window.top);
        places->count = 1;
    }
}

static void PlaceInWindow(HWND window, Places *places)
{
    GetClientRect(window, &places->window);
    places->rects[0] = FitFrame(places->window.right, places->window.bottom);
    places->count = 1;
}

// --- presenting and pacing --------------------------------------------------

static void Present(HWND window, const uint32_t *frame, const Places *places)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = FRAME_WIDTH;
    info.bmiHeader.biHeight = -FRAME_HEIGHT;  // top-down, as the frame is stored
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    for (int i = 0; i < places->count; i++) {
        const FramePlace &r = places->rects[i];
        // Whole scales copy pixels; only a preview smaller than the frame is
        // averaged down.
        bool shrunk = r.width < FRAME_WIDTH;
        SetStretchBltMode(dc, shrunk ? HALFTONE : COLORONCOLOR);
        if (shrunk)
            SetBrushOrgEx(dc, 0, 0, NULL);
        StretchDIBits(dc, r.x, r.y, r.width, r.height, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, frame,
                      &info, DIB_RGB_COLORS, SRCCOPY);
    }
    ReleaseDC(window, dc);
}

struct Pacer {
    HRESULT(WINAPI *flush)(void);  // DwmFlush, where the desktop composes
    HANDLE timer;
    LONGLONG period;  // 100 ns units
    LONGLONG next;
};

static LONGLONG Now(void)
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return ((LONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime;
}

// A composing desktop is waited for through DwmFlush; otherwise a timer runs
// at the display's refresh rate.
static void StartPacer(Pacer *pacer)
{
    pacer->flush = NULL;
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (dwm) {
        HRESULT(WINAPI * composing)
        (BOOL *) =
            (HRESULT(WINAPI *)(BOOL *))(void *)GetProcAddress(dwm, "DwmIsCompositionEnabled");
        BOOL on = FALSE;
        if (composing && SUCCEEDED(composing(&on)) && on)
            pacer->flush = (HRESULT(WINAPI *)(void))(void *)GetProcAddress(dwm, "DwmFlush");
    }
    HDC screen = GetDC(NULL);
    int hz = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(NULL, screen);
    if (hz <= 1)
        hz = DEFAULT_REFRESH_HZ;
    pacer->period = 10000000LL / hz;
    pacer->timer = CreateWaitableTimerW(NULL, TRUE, NULL);
    pacer->next = Now();
}

static void WaitForDisplay(Pacer *pacer)
{
    if (pacer->flush && SUCCEEDED(pacer->flush()))
        return;
    if (!pacer->timer) {
        Sleep((DWORD)(pacer->period / 10000));
        return;
    }
    LONGLONG now = Now();
    pacer->next += pacer->period;
    // Far behind (the machine slept, or a frame stalled): start afresh
    // rather than race to catch up.
    if (pacer->next < now - pacer->period)
        pacer->next = now + pacer->period;
    LARGE_INTEGER due;
    due.QuadPart = pacer->next;  // absolute
    if (SetWaitableTimer(pacer->timer, &due, 0, NULL, NULL, FALSE))
        WaitForSingleObject(pacer->timer, INFINITE);
}

// --- the screensaver's window -----------------------------------------------

// Where the pointer was when the screensaver began, if it can tell.
static void NotePointer(void)
{
    g_pointerKnown = GetCursorPos(&g_pointerStart) != 0;
}

static bool PointerMovedFar(void)
{
    POINT p;
    if (!GetCursorPos(&p))
        return false;
    if (!g_pointerKnown) {
        g_pointerStart = p;
        g_pointerKnown = true;
        return false;
    }
    return std::abs(p.x - g_pointerStart.x) > SAVER_MOVE_SLACK ||
           std::abs(p.y - g_pointerStart.y) > SAVER_MOVE_SLACK;
}

static LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    bool show = g_fullScreen;
    switch (message) {
    case WM_ERASEBKGND: {
        RECT all;
        GetClientRect(window, &all);
        // NOLINTNEXTLINE(performance-no-int-to-ptr): Windows passes it as an integer
        FillRect((HDC)w, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
        return 1;
    }
    case WM_SETCURSOR:
        if (show) {
            SetCursor(NULL);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (show && PointerMovedFar())
            DestroyWindow(window);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (show) {
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_ACTIVATEAPP:
        if (show && !w)
            DestroyWindow(window);
        break;
    case WM_SYSCOMMAND:
        // Already the screensaver: Windows' own start of one is not wanted.
        if (show && ((w & 0xFFF0) == SC_SCREENSAVE || (w & 0xFFF0) == SC_MONITORPOWER))
            return 0;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

bool RegisterClassOnce(const wchar_t *name, WNDPROC proc, HBRUSH background)
{
    WNDCLASSW c;
    std::memset(&c, 0, sizeof c);
    c.lpfnWndProc = proc;
    c.hInstance = GetModuleHandleW(NULL);
    c.hCursor = LoadCursor(NULL, IDC_ARROW);
    c.hbrBackground = background;
    c.lpszClassName = name;
    return RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

static HWND MakeSaverWindow(HWND parent, Places *places)
{
    if (!RegisterClassOnce(SAVER_CLASS, SaverWindowProc, NULL))
        return NULL;
    HINSTANCE self = GetModuleHandleW(NULL);
    HWND window;
    if (parent) {
        RECT area;
        if (!GetClientRect(parent, &area))
            return NULL;
        window = CreateWindowExW(0, SAVER_CLASS, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                                 area.bottom, parent, NULL, self, NULL);
        if (window)
            PlaceInWindow(window, places);
    } else {
        PlaceOnMonitors(places);
        const RECT &r = places->window;
        window =
            CreateWindowExW(WS_EX_TOPMOST, SAVER_CLASS, g_caption, WS_POPUP | WS_VISIBLE, r.left,
                            r.top, r.right - r.left, r.bottom - r.top, NULL, NULL, self, NULL);
        if (window) {
            NotePointer();
            ShowCursor(FALSE);
            SetForegroundWindow(window);
        }
    }
    return window;
}

// Handles what is pending; false once the window is gone.
static bool PumpMessages(HWND window)
{
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return IsWindow(window) != 0;
}

// The demo's frames, presented with GDI in place of SDL. The picture is
// read before the window is made, so that the window answers from its
// first moment; without a picture it can show, the window stays black.
int RunSaver(uintptr_t host, const std::string &picture, const wchar_t *caption)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): Windows passes it as an integer
    HWND parent = (HWND)host;
    g_fullScreen = !parent;
    g_caption = caption;
    static uint32_t heightMap[FRAME_WIDTH * FRAME_HEIGHT];
    static uint32_t frame[FRAME_WIDTH * FRAME_HEIGHT];
    static DemoFrames demo;
    const unsigned count = FRAME_WIDTH * FRAME_HEIGHT;
    std::string problem;
    bool shown = picture.empty() ? ReadSaverPicture(count, heightMap, &problem)
                                 : ReadPictureFile(picture, count, heightMap, &problem);
    if (shown)
        StartDemoFrames(&demo, heightMap, false);

    Places places;
    HWND window = MakeSaverWindow(parent, &places);
    if (!window)
        return 1;

    Pacer pacer;
    StartPacer(&pacer);
    bool going = true;
    while (going) {
        if (shown)
            NextDemoFrame(&demo, frame);
        Present(window, frame, &places);
        WaitForDisplay(&pacer);
        going = PumpMessages(window) && (!parent || IsWindow(parent));
    }
    if (IsWindow(window))
        DestroyWindow(window);
    if (pacer.timer)
        CloseHandle(pacer.timer);
    return 0;
}
