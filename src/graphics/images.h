// Images and colour bars: one pixel buffer per image-capable device that is
// on, collected in a buffer set until each is drawn on its own device.
// Devices without images (the placeholder and the null device) answer
// error 1; the others still get their buffers.
#pragma once

#include "graphics/device.h"

namespace keb {

struct ImageSet {
    void* buffer[MGDSLOTS];
};

void get_geometry(unsigned* width, unsigned* height, int* nerr);
void adj_geometry(unsigned* width, unsigned* height, int* nerr);
// The set belongs to the caller until put_image; null (error 301, printed)
// when it cannot be made.
ImageSet* fill_image(int rows, int cols, const float* data, double zmin, double range, int nimage, int nctmax,
                     int nreserved, int* nerr);
ImageSet* fill_colorbar(int nimage, int width, int nctmax, int nreserved, int* nerr);
// Draws each buffer on its device and frees the set.
void put_image(ImageSet* set, unsigned x, unsigned y, unsigned width, unsigned height, int* nerr);

}  // namespace keb
