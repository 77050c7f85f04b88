/* dialogprobe CAPTION SECONDS [--press]: waits up to SECONDS for a top-level
   window titled CAPTION and prints what it shows, one line each:
       text: <the message>
       buttons: <button labels, comma-separated>
   With --press it then presses the dialog's OK button. Exits 0 once the
   window was found, 1 when none appeared in time. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Contents {
    char text[2048];
    char buttons[2048];
    HWND ok;
};

static BOOL CALLBACK ReadChild(HWND child, LPARAM param)
{
    /* The window API hands our pointer back as an integer. */
    struct Contents *c = (struct Contents *)param; /* NOLINT(performance-no-int-to-ptr) */
    char cls[64], label[1024];
    GetClassNameA(child, cls, sizeof cls);
    GetWindowTextA(child, label, sizeof label);
    if (_stricmp(cls, "Static") == 0 && label[0] && !c->text[0]) {
        strncpy(c->text, label, sizeof c->text - 1);
    } else if (_stricmp(cls, "Button") == 0 && IsWindowVisible(child)) {
        if (c->buttons[0])
            strncat(c->buttons, ",", sizeof c->buttons - strlen(c->buttons) - 1);
        strncat(c->buttons, label, sizeof c->buttons - strlen(c->buttons) - 1);
        if (GetDlgCtrlID(child) == IDOK)
            c->ok = child;
    }
    return TRUE;
}

int main(int argc, char *argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: dialogprobe CAPTION SECONDS [--press]\n");
        return 2;
    }
    int press = argc > 3 && strcmp(argv[3], "--press") == 0;
    DWORD deadline = GetTickCount() + (DWORD)(atof(argv[2]) * 1000);
    HWND dialog = NULL;
    while (!(dialog = FindWindowA(NULL, argv[1])) && (int)(deadline - GetTickCount()) > 0)
        Sleep(50);
    if (!dialog)
        return 1;
    /* The controls may still be being created: read them once they settle. */
    Sleep(300);
    struct Contents c;
    memset(&c, 0, sizeof c);
    EnumChildWindows(dialog, ReadChild, (LPARAM)&c);
    printf("text: %s\nbuttons: %s\n", c.text, c.buttons);
    fflush(stdout);
    if (press)
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)c.ok);
    return 0;
}
