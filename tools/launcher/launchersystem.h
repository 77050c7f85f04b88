// What the files of qev-demo's Linux layer share: the demo's name beside
// the launcher.
#ifndef QEV_LAUNCHERSYSTEM_H
#define QEV_LAUNCHERSYSTEM_H

extern const char *const DEMO;

#endif
