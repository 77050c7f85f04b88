/* Runs a program with a command line no shell can give it: in each
   argument, "<D800>" becomes that lone UTF-16 surrogate, which no UTF-8
   (and so no name from Linux) can hold. With --no-std-handles first, the
   program has no standard input, output or error, as when Explorer starts
   it. Ends with the program's status.
   usage: widerun [--no-std-handles] PROGRAM [ARGUMENT]... */
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static const wchar_t MARK[] = L"<D800>";

/* argument, quoted for the command line, with each MARK turned into the
   surrogate, appended to line. The tests' arguments hold no quotes. */
static void Append(wchar_t *line, const wchar_t *argument)
{
    size_t at = wcslen(line);
    line[at++] = L' ';
    line[at++] = L'"';
    for (const wchar_t *c = argument; *c;) {
        if (wcsncmp(c, MARK, wcslen(MARK)) == 0) {
            line[at++] = (wchar_t)0xD800;
            c += wcslen(MARK);
        } else {
            line[at++] = *c++;
        }
    }
    line[at++] = L'"';
    line[at] = L'\0';
}

int wmain(int argc, wchar_t **argv)
{
    int bare = argc > 1 && wcscmp(argv[1], L"--no-std-handles") == 0;
    argc -= bare;
    argv += bare;
    if (argc < 2)
        return 125;
    static wchar_t line[32768];
    wcscpy(line, L"\"");
    wcscat(line, argv[1]);
    wcscat(line, L"\"");
    for (int i = 2; i < argc; i++)
        Append(line, argv[i]);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (bare)
        startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(argv[1], line, NULL, NULL, !bare, bare ? DETACHED_PROCESS : 0, NULL, NULL,
                        &startup, &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
