// PCX writer: an 8-bit, single-plane, run-length-encoded picture with a grey
// palette, in exactly the form the height-map reader takes.
#ifndef QEV_PCXWRITE_H
#define QEV_PCXWRITE_H

#include <cstddef>
#include <cstdint>

// Enough bytes for any picture of width * height: header, worst-case stream
// (two bytes a pixel), palette marker and 256-entry palette.
size_t PcxMaxFileSize(int width, int height);

// Encodes pixels (width * height bytes, row-major) as a whole PCX file into
// out, which holds at least PcxMaxFileSize bytes; returns the bytes written.
// Runs never cross a scan line, and every line is width bytes long.
size_t EncodePcx(const uint8_t *pixels, int width, int height, uint8_t *out);

#endif
