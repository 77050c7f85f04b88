/* The entry point of the tools on Windows: the command line as Windows
   holds it, in UTF-16, handed to the program's main as UTF-8, the text the
   tools work in; and, while they run, the console shown UTF-8, so that the
   names in their messages read as they were given. C, where main may be
   called. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char **argv);

static char *ToUtf8(const wchar_t *wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    char *text = n > 0 ? (char *)malloc((size_t)n) : NULL;
    if (text)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, n, NULL, NULL);
    return text;
}

static UINT g_consoleOutput;

static void RestoreConsole(void)
{
    SetConsoleOutputCP(g_consoleOutput);
}

int wmain(int argc, wchar_t **wargv)
{
    char **argv = (char **)calloc((size_t)argc + 1, sizeof *argv);
    if (!argv)
        return 1;
    for (int i = 0; i < argc; i++) {
        argv[i] = ToUtf8(wargv[i]);
        if (!argv[i])
            return 1;
    }
    g_consoleOutput = GetConsoleOutputCP();
    if (g_consoleOutput && g_consoleOutput != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        atexit(RestoreConsole);
    return main(argc, argv);
}
