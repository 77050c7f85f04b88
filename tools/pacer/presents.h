// The three calls with which an SDL 1.2 program presents, wrapped by a
// library preloaded in front of SDL (presents.cpp); the library says what
// follows each present.
#ifndef QEV_PRESENTS_H
#define QEV_PRESENTS_H

// Called once after each present, defined by the library that links
// presents.cpp; hidden, so that two such libraries preloaded together each
// call their own.
__attribute__((visibility("hidden"))) void Presented(void);

#endif
