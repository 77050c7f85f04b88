// qev-demo.scr: the demo as a Windows screensaver, drawn with GDI in a window
// of its own (no SDL): full screen on every monitor (/s), inside the
// settings dialog's little screen (/p HWND), and a settings window (/c)
// where the user picks the picture it shows. The show itself is
// savershow_windows.cpp, which the launcher's --fullscreen runs too.
#include <windows.h>

#include <commdlg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "saverframe.h"
#include "saverpicture.h"
#include "savershow.h"
#include "widetext.h"

// Runs the saver in one of three modes picked from the command line, or explains itself in a
// message box when no mode matches. The show and the preview both go straight to RunSaver,
// differing only in the window handle they pass. The settings mode builds a small window and pumps
// its messages until that window is destroyed. Its buttons arrive as WM_COMMAND, change the stored
// choice through ChooseSaverPicture or ForgetSaverPicture, and then refresh two labels whose
// handles are kept in file-level variables.
static const wchar_t *SETTINGS_CLASS = L"qev-demo-screensaver-settings";
static const wchar_t *CAPTION = L"qev-demo screensaver";

// --- the settings window ----------------------------------------------------

enum { ID_CHOOSE = 101, ID_DEFAULT = 102, ID_STATUS = 103, ID_PICTURE = 104 };
static const int SETTINGS_WIDTH = 460;
static const int SETTINGS_HEIGHT = 190;
// Both handles are filled in during WM_CREATE, so SetText and ShowChoice may use them only after
// that.
static HWND g_pictureLabel;
static HWND g_statusLabel;

static void SetText(HWND control, const std::string &text)
{
    std::wstring wide;
    // Text that cannot be converted still leaves a visible mark instead of an empty label.
    if (!Utf8ToWide(text.c_str(), &wide))
        wide = L"?";
    SetWindowTextW(control, wide.c_str());
}

// Asks SaverPictureName afresh on each call instead of remembering the picked path, so the label
// is right after a refused picture too.
static void ShowChoice(void)
{
    SetText(g_pictureLabel, "Picture: " + SaverPictureName());
}

// The file dialog, for one picture of the kinds the conversion reads.
static bool AskForPicture(HWND owner, std::string *picture)
{
    // Must start as an empty string, because the dialog reads this buffer as the initial file name
    // before writing the result to it.
    wchar_t name[32768] = L"";
    OPENFILENAMEW ask;
    std::memset(&ask, 0, sizeof ask);
    ask.lStructSize = sizeof ask;
    ask.hwndOwner = owner;
    ask.lpstrFilter = SAVER_PICTURE_FILTER;
    ask.lpstrFile = name;
    // Counted in characters, not bytes: 65536 bytes / 2 per wchar_t = 32768.
    ask.nMaxFile = (DWORD)(sizeof name / sizeof name[0]);
    ask.lpstrTitle = L"Choose the screensaver's picture";
    ask.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Zero means cancelled as well as failed; either way *picture is left untouched.
    if (!GetOpenFileNameW(&ask))
        return false;
    *picture = WideToUtf8(name);
    return true;
}

static HWND AddControl(HWND window, const wchar_t *kind, const wchar_t *text, DWORD style, int x,
                       int y, int w, int h, int id)
{
    HWND control = CreateWindowExW(
        0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
        // NOLINTNEXTLINE(performance-no-int-to-ptr): Windows passes it as an integer
        (HMENU)(INT_PTR)id, GetModuleHandleW(NULL), NULL);
    // Without this message the control would draw its text in the old system font.
    SendMessageW(control, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), TRUE);
    return control;
}

static LRESULT CALLBACK SettingsWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CREATE:
        g_pictureLabel = AddControl(window, L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS, 16, 16, 420,
                                    20, ID_PICTURE);
        AddControl(window, L"BUTTON", L"Choose a picture\x2026", BS_DEFPUSHBUTTON, 16, 48, 160, 28,
                   ID_CHOOSE);
        AddControl(window, L"BUTTON", L"Use the default picture", BS_PUSHBUTTON, 188, 48, 170, 28,
                   ID_DEFAULT);
        g_statusLabel = AddControl(window, L"STATIC", L"", SS_LEFT, 16, 88, 420, 40, ID_STATUS);
        // IDCANCEL is also what IsDialogMessageW sends for Escape, so the key and the button share
        // one path.
        AddControl(window, L"BUTTON", L"Close", BS_PUSHBUTTON, 356, 124, 80, 28, IDCANCEL);
        ShowChoice();
        return 0;
    case WM_COMMAND: {
        std::string picture, problem;
        switch (LOWORD(w)) {
        case ID_CHOOSE:
            if (!AskForPicture(window, &picture))
                return 0;
            SetText(g_statusLabel, "Reading the picture\xE2\x80\xA6");
            // Paints the label at once; the call below keeps the message loop waiting, so a normal
            // repaint would come only after the work is done.
            UpdateWindow(g_statusLabel);
            // The condition runs first, so problem is already filled in when it is chosen as the
            // text.
            SetText(g_statusLabel, ChooseSaverPicture(picture, &problem) ? "" : problem);
            ShowChoice();
            return 0;
        case ID_DEFAULT:
            SetText(g_statusLabel, ForgetSaverPicture(&problem) ? "" : problem);
            ShowChoice();
            return 0;
        case IDCANCEL:
            DestroyWindow(window);
            return 0;
        default:
            break;
        }
        break;
    }
    case WM_DESTROY:
        // Ends the GetMessageW loop in RunSettings.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

static int RunSettings(HWND owner)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): Windows passes it as an integer
    if (!RegisterClassOnce(SETTINGS_CLASS, SettingsWindowProc, (HBRUSH)(COLOR_BTNFACE + 1)))
        return 1;
    RECT r = {0, 0, SETTINGS_WIDTH, SETTINGS_HEIGHT};
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    // Grows the wanted client area by the frame and caption. Left and top turn negative, hence the
    // subtractions for width and height below.
    AdjustWindowRect(&r, style, FALSE);
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, SETTINGS_CLASS, CAPTION, style | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                                  owner, NULL, GetModuleHandleW(NULL), NULL);
    if (!window)
        return 1;
    // The button exists by now, since WM_CREATE is handled inside CreateWindowExW.
    SetFocus(GetDlgItem(window, ID_CHOOSE));
    MSG message;
    // GetMessageW returns 0 for WM_QUIT but -1 on an error, so a plain non-zero test would keep
    // looping on failure.
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        // Gives this ordinary window a dialog's Tab, Enter and Escape keys; a message handled here
        // must not be dispatched again.
        if (IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

int main(int argc, char *argv[])
{
    SaverStart start = ReadSaverArguments(argc, argv);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): Windows passes it as an integer
    HWND named = (HWND)start.window;
    switch (start.mode) {
    case SAVER_SHOW:
        return RunSaver(0, "", CAPTION);
    case SAVER_PREVIEW:
        return IsWindow(named) ? RunSaver((uintptr_t)named, "", CAPTION) : 1;
    case SAVER_CONFIGURE:
        // A missing or stale owner handle still opens the settings, just without an owner, whereas
        // the preview gives up with 1.
        return RunSettings(named && IsWindow(named) ? named : NULL);
    default:
        MessageBoxW(NULL,
                    L"This is a screensaver. Right-click qev-demo.scr and choose Install, "
                    L"or start it with /s (show), /p HWND (preview) or /c (settings).",
                    CAPTION, MB_OK | MB_ICONINFORMATION);
        return 2;
    }
}
