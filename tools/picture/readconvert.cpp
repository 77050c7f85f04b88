// A picture file to the demo's heights (see readconvert.h).
#include "readconvert.h"

#include <cerrno>
#include <cstring>

#include "imageread.h"

int ReadAndConvert(FILE *file, const ConvertOptions *options, uint8_t *heights, char *why)
{
    // The file may arrive at any position, so it is rewound before decoding.
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return Refuse(why, "it cannot be read from its start (%s)", std::strerror(errno));
    GreyImage image;
    // The target size lets a large JPEG be decoded at a reduced scale.
    DecodeTarget target = ConversionTarget(options);
    if (!ReadImage(file, IMAGE_MAX_PIXELS, &target, &image, why))
        return 0;
    int converted = ConvertToHeights(image.grey, image.width, image.height, options, heights);
    // Freed before the result is tested, so a failed conversion releases the pixels too.
    FreeGreyImage(&image);
    return converted ? 1 : Refuse(why, "scaling it failed");
}
