/* The stand-ins' shared call log: one line a call, appended to the file that
   QEV_STANDIN_LOG names (nothing when it is unset). Each line is opened,
   written and closed, so lines from the program's start-up module and from
   SDL.dll keep their order. */
#ifndef QEV_STANDINLOG_H
#define QEV_STANDINLOG_H

#include <stdio.h>
#include <stdlib.h>

static void StandinLog(const char *line)
{
    const char *path = getenv("QEV_STANDIN_LOG");
    FILE *f = path ? fopen(path, "ab") : NULL; /* binary: plain \n endings */
    if (!f)
        return;
    fprintf(f, "%s\n", line);
    fclose(f);
}

#endif
