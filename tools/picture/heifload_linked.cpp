// libheif linked with the program, loaded with it (see heifload.h).
#include "heifload.h"

int LoadHeifLibrary(char *)
{
    return 1;
}
