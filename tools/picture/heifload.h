// libheif made ready for the HEIF reader: on Linux the dynamic linker has
// loaded it with the program; on Windows it is loaded, with its decoders,
// from the program's own folder when the first HEIF file is read.
#ifndef QEV_HEIFLOAD_H
#define QEV_HEIFLOAD_H

// Returns 1 when libheif can be called; 0, with why set, when not.
int LoadHeifLibrary(char *why);

#endif
