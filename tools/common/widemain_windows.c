/* The entry point of the tools on Windows: the command line as Windows
   holds it, in UTF-16, handed to the program's main as UTF-8, the text the
   tools work in; and, while they run, the console shown UTF-8, so that the
   names in their messages read as they were given. An argument that is not
   valid UTF-16 (a lone surrogate) has no UTF-8 form: rather than stand for
   another name, it is refused before the program starts. C, where main may
   be called. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char **argv);

/* The exit status of bad usage, as the programs' own. */
static const int STATUS_USAGE = 2;

/* wide as UTF-8, newly allocated; NULL when it cannot be. Strict: a lone
   surrogate gives NULL. Lenient, for showing such an argument: it becomes
   U+FFFD. */
static char *ToUtf8(const wchar_t *wide, DWORD flags)
{
    int n = WideCharToMultiByte(CP_UTF8, flags, wide, -1, NULL, 0, NULL, NULL);
    char *text = n > 0 ? (char *)malloc((size_t)n) : NULL;
    if (text && WideCharToMultiByte(CP_UTF8, flags, wide, -1, text, n, NULL, NULL) != n) {
        free(text);
        text = NULL;
    }
    return text;
}

/* Whether this program is a GUI one (the launcher), which says what stops it
   in a message box as well. */
static int IsGuiProgram(void)
{
    const BYTE *self = (const BYTE *)GetModuleHandleW(NULL);
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)self;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(self + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

/* text (UTF-8) in a message box captioned caption. user32 is loaded only
   here, so that the console programs import nothing but the kernel's and
   the C library's DLLs. */
static void ShowBox(const char *text, const wchar_t *caption)
{
    typedef int(WINAPI * MessageBoxFunction)(HWND, LPCWSTR, LPCWSTR, UINT);
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    MessageBoxFunction show =
        user32 ? (MessageBoxFunction)(void (*)(void))GetProcAddress(user32, "MessageBoxW") : NULL;
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    wchar_t *wide = n > 0 ? (wchar_t *)calloc((size_t)n, sizeof *wide) : NULL;
    if (show && wide && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, n) == n)
        show(NULL, wide, caption, MB_OK | MB_ICONERROR);
    free(wide);
}

/* The program's name, as its messages start: its file's, without ".exe". */
static void ProgramName(wchar_t *name, size_t size)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    const wchar_t *start = path;
    if (n == 0 || n >= MAX_PATH) {
        path[0] = L'\0';
    }
    for (const wchar_t *c = path; *c; c++)
        if (*c == L'\\' || *c == L'/')
            start = c + 1;
    wcsncpy(name, start, size - 1);
    name[size - 1] = L'\0';
    wchar_t *dot = wcsrchr(name, L'.');
    if (dot && _wcsicmp(dot, L".exe") == 0)
        *dot = L'\0';
}

/* Says that argument, not valid UTF-16, is refused: on standard error when
   there is one, and in a box too from a GUI program. Returns the status to
   end with. */
static int RefuseArgument(const wchar_t *argument)
{
    wchar_t program[64];
    ProgramName(program, sizeof program / sizeof program[0]);
    char *name = ToUtf8(program, 0), *shown = ToUtf8(argument, 0);
    char problem[4096];
    snprintf(problem, sizeof problem,
             "'%s' is not valid Unicode: it holds half of a UTF-16 surrogate pair (shown here "
             "as U+FFFD)",
             shown ? shown : "?");
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != NULL && error != INVALID_HANDLE_VALUE) {
        fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name ? name : "?",
                problem, name ? name : "?");
        fflush(stderr);
    }
    if (IsGuiProgram())
        ShowBox(problem, program);
    free(name);
    free(shown);
    return STATUS_USAGE;
}

static UINT g_consoleOutput;

static void RestoreConsole(void)
{
    SetConsoleOutputCP(g_consoleOutput);
}

int wmain(int argc, wchar_t **wargv)
{
    g_consoleOutput = GetConsoleOutputCP();
    if (g_consoleOutput && g_consoleOutput != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        atexit(RestoreConsole);
    char **argv = (char **)calloc((size_t)argc + 1, sizeof *argv);
    if (!argv)
        return 1;
    for (int i = 0; i < argc; i++) {
        argv[i] = ToUtf8(wargv[i], WC_ERR_INVALID_CHARS);
        if (!argv[i] && GetLastError() == ERROR_NO_UNICODE_TRANSLATION)
            return RefuseArgument(wargv[i]);
        if (!argv[i])
            return 1;
    }
    return main(argc, argv);
}
