// What the frame loop does once a frame is presented. The programs on Linux
// and Windows go straight on; in a web page the loop must give the browser
// control back, and it waits there for the display's next refresh.
#ifndef QEV_FRAMEWAIT_H
#define QEV_FRAMEWAIT_H

void WaitForNextFrame(void);

#endif
