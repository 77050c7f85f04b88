// The project's icon at the sizes a window manager looks for (_NET_WM_ICON's
// cardinals), drawn at build time by qev_makeicon as the desktop's icon is.
#ifndef QEV_WINDOWICON_H
#define QEV_WINDOWICON_H

extern const unsigned long WINDOW_ICON[];
extern const int ICON_CARDINALS;

#endif
