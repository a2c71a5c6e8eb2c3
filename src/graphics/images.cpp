#include "graphics/images.h"

#include <cstdlib>
#include <new>

#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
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

bool severalimagedevices() {
    int devices = 0;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        if (!gddevice(n).images) return false;
        ++devices;
    }
    return devices >= 2;
}

void eachimagedevicealone(const std::function<void()>& draw, const int* nerr) {
    if (!severalimagedevices()) {
        draw();
        return;
    }
    // The devices' own sizes give each its own image, colour-bar place and
    // image axes; state that a run changes (the current colour, text size
    // and line style the device manager keeps so as not to send them twice,
    // the viewport the bar's scale moves) starts each run as it stood.
    const CmGdm gdm = cmgdm;
    const CmGtm gtm = cmgtm;
    const CmGem gem = cmgem;
    const KmGem kgem = kmgem;
    bool first = true;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!gdm.lgdon[n - 1]) continue;
        if (!first) {
            cmgdm = gdm;
            cmgtm = gtm;
            cmgem = gem;
            kmgem = kgem;
        }
        first = false;
        for (int m = 1; m <= MGDSLOTS; ++m) Lgdon(m) = m == n ? 1 : 0;
        calstatus();
        draw();
        if (*nerr != 0) break;
    }
    for (int m = 0; m < MGDSLOTS; ++m) cmgdm.lgdon[m] = gdm.lgdon[m];
    for (int m = 0; m < MGDSLOTS; ++m) cmgdm.iflcur[m] = gdm.iflcur[m];
    cmgdm.lactive = gdm.lactive;
    cmgdm.lpassive = gdm.lpassive;
    cmgdm.lcursor = gdm.lcursor;
    cmgdm.igdcur = gdm.igdcur;
}

}  // namespace keb
