// stb's image scaler, compiled into the page: natively the picture library links
// Debian's libstb, which the web build cannot.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
