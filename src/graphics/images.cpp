#include "graphics/images.h"

#include <cstdlib>
#include <new>

#include "graphics/gdm.h"
#include "runtime/messages.h"

namespace keb {

namespace {

ImageSet* newset(int* nerr) {
    ImageSet* set = new (std::nothrow) ImageSet{};
    if (set == nullptr) {
        *nerr = 301;
        setmsg("ERROR", *nerr);
        outmsg();
    }
    return set;
}

// Serves each device that is on and takes images: `use(n, d)` for device n.
// A device on that takes none sets *nerr to 1; the others are still served.
template <class Use>
void eachimagedevice(Use use, int* nerr) {
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        const GdDevice& d = gddevice(n);
        if (!d.images) *nerr = 1;
        else use(n, d);
    }
}

}  // namespace

void get_geometry(unsigned* width, unsigned* height, int* nerr) {
    eachimagedevice([&](int, const GdDevice& d) {
        if (d.get_geometry) d.get_geometry(cmgdm.iwindow, width, height, nerr);
    }, nerr);
}

void adj_geometry(unsigned* width, unsigned* height, int* nerr) {
    eachimagedevice([&](int, const GdDevice& d) {
        if (d.geometrydivisor > 1) {
            *width /= static_cast<unsigned>(d.geometrydivisor);
            *height /= static_cast<unsigned>(d.geometrydivisor);
        }
        *nerr = 0;
    }, nerr);
}

ImageSet* fill_image(int rows, int cols, const float* data, double zmin, double range, int nimage, int nctmax,
                     int nreserved, int* nerr) {
    ImageSet* set = newset(nerr);
    if (set == nullptr) return nullptr;
    eachimagedevice([&](int n, const GdDevice& d) {
        if (d.fill_image)
            set->buffer[n - 1] = d.fill_image(rows, cols, data, zmin, range, nimage, nctmax, nreserved, nerr);
    }, nerr);
    return set;
}

ImageSet* fill_colorbar(int nimage, int width, int nctmax, int nreserved, int* nerr) {
    ImageSet* set = newset(nerr);
    if (set == nullptr) return nullptr;
    eachimagedevice([&](int n, const GdDevice& d) {
        if (d.fill_clrbar) set->buffer[n - 1] = d.fill_clrbar(nimage, width, nctmax, nreserved, nerr);
    }, nerr);
    return set;
}

void put_image(ImageSet* set, unsigned x, unsigned y, unsigned width, unsigned height, int* nerr) {
    *nerr = 0;
    if (set == nullptr) return;
    eachimagedevice([&](int n, const GdDevice& d) {
        if (d.put_image) d.put_image(set->buffer[n - 1], x, y, width, height, nerr);
        if (d.imagetakesbuffer) set->buffer[n - 1] = nullptr;
    }, nerr);
    for (void* b : set->buffer) std::free(b);
    delete set;
}

}  // namespace keb
