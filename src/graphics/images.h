// Images and colour bars: one pixel buffer per image-capable device that is
// on, collected in a buffer set until each is drawn on its own device.
// Devices without images (the placeholder and the null device) answer
// error 1; the others still get their buffers.
#pragma once

#include <functional>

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

// Whether two or more devices are on and all of them take images.
bool severalimagedevices();

// Runs draw, which places an image by the geometry of the devices that are
// on, so that each device gets the picture it gets alone: with two or more
// devices on, all of them taking images, draw runs once for each with that
// device alone on, each run starting from the graphics state the first one
// found (environment, transform, device manager); the devices on are put
// back afterwards. Otherwise draw runs once as things stand. A run that
// leaves an error number in *nerr ends the runs.
void eachimagedevicealone(const std::function<void()>& draw, const int* nerr);

}  // namespace keb
