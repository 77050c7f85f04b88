// Whether a file is a picture the demo shows as it is: a PCX with the
// header of the demo's own pictures whose stream holds every pixel. The
// picture tool, the launchers and the page take any other picture, or one
// their options reshape, through the conversion (ReadAndConvert).
#ifndef QEV_DEMOPICTURE_H
#define QEV_DEMOPICTURE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Empty when the demo shows the picture in file as it is: an 800 x 600
// picture of one 8-bit plane, run-length encoded, lines of 800 bytes, whose
// stream holds every pixel, read by the library's rules (pcxstream.h: no
// more than PCX_MOST_EMPTY_RUN_BYTES of empty runs, however long the file). Then entries
// (FRAME_WIDTH * FRAME_HEIGHT) hold them as the demo reads them, and *dataEnd is where the pixel
// data ends, all the demo reads of the file. Otherwise what stands in the way, for a message. The
// file is read from its start, and left anywhere.
std::string DemoPictureProblem(FILE *file, uint32_t *entries, long *dataEnd);

// The one decision every program makes about a picture it is handed: shown
// as it is (true, with entries and *dataEnd as DemoPictureProblem gives
// them) when no option reshapes it and the demo reads it as it is;
// otherwise (false) it is to be decoded and converted.
bool ShownAsItIs(FILE *file, bool reshaping, uint32_t *entries, long *dataEnd);

#endif
