/* Prints how many pixels of the cursor the X display shows now are not
 * clear: 0 when the pointer is hidden. For the tests of full screen.
 * usage: cursorprobe (on $DISPLAY) */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void)
{
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cursorprobe: cannot open the display\n");
        return 1;
    }
    XFixesCursorImage *cursor = XFixesGetCursorImage(display);
    if (!cursor) {
        fprintf(stderr, "cursorprobe: the display tells no cursor\n");
        return 1;
    }
    unsigned long shown = 0;
    for (unsigned long i = 0; i < (unsigned long)cursor->width * cursor->height; i++)
        shown += (cursor->pixels[i] >> 24) != 0;
    printf("%lu\n", shown);
    XFree(cursor);
    XCloseDisplay(display);
    return 0;
}
