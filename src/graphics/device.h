// One graphics device as the device manager sees it: a record of entry
// points and of the properties in which devices differ. The manager keeps
// five slots (1 placeholder, 2 KGF file, 3 X11 window, 4 null device,
// 5 X11 into windows owned by a front end) and calls, for every operation,
// the entry of each slot that is on, in slot order. An entry left empty
// returns at once and writes nothing: it gives no answer to a query and no
// error. No caller asks which device a slot holds; what differs lives here.
#pragma once

namespace keb {

constexpr int MGDSLOTS = 5;  // device slots

struct GdDevice {
    // --- Properties ---------------------------------------------------
    // Beginning the device sets the graphics environment's line-width unit
    // to this value when it is above 0, and the slot that serves paged text
    // to this slot number when it is above 0.
    float widunit = 0.0f;
    int textslot = 0;
    // New windows on this device reach up to y 1.0 (fractions of its own
    // screen) instead of up to its device ratio; while such a device is on,
    // window y extents are taken as they stand, not scaled by the ratio.
    int unitwindows = 0;
    // Image colour mode after the device colour table went to a new
    // window: -1 leaves it, otherwise the mode (0 not loaded, 2 image table).
    int ctablemode = -1;
    // Each frame starts with the current colour, line style and character
    // size sent to the device (a recording device keeps them per frame).
    int frameattributes = 0;
    // The device records text as text items of its own (hardware text);
    // while it is on, justification is left to the device.
    int textitems = 0;
    // Loading the image colour table into the colour maps: 0 the device
    // loads it (entry setpsctable), otherwise the error that stops the load.
    int psctableerror = 0;
    // Images: 0 none (error 1 from the image layer), otherwise 1; image
    // sizes are divided by geometrydivisor when above 1.
    int images = 0;
    int geometrydivisor = 1;
    // Switching the colour maps between grey and the image table stops at
    // this device (nothing further is switched) when set.
    int stopschangectable = 0;

    // --- Entries --------------------------------------------------------
    void (*initdevice)() = nullptr;
    // Device name into a field of the given size (blank-filled) and type:
    // 1 passive (a file), 3 active with a cursor, 0 none.
    void (*getdeviceinfo)(char* name, int size, int* type) = nullptr;
    void (*begindevice)(int* nerr) = nullptr;
    void (*enddevice)(int* nerr) = nullptr;
    void (*beginframe)(int* nerr) = nullptr;
    void (*endframe)(int* nerr) = nullptr;
    void (*getwindowstat)(int window, int* exists) = nullptr;
    void (*getdevicerat)(float* ratio) = nullptr;  // screen height / width
    void (*getratio)(float* ratio) = nullptr;      // plotting area height / width
    void (*createwindow)(int window, float xmin, float xmax, float ymin, float ymax, int* nerr) = nullptr;
    void (*setctable)(int window, int ncolors, const float* red, const float* green, const float* blue) = nullptr;
    void (*beginwindow)(int window, int* nerr) = nullptr;
    void (*erase)(int* nerr) = nullptr;
    void (*flushbuffer)(int* nerr) = nullptr;
    void (*getalphainfo)(int* nlines, char* kfill, int kfill_s) = nullptr;
    void (*move)(double x, double y) = nullptr;
    void (*draw)(double x, double y) = nullptr;
    // A whole polyline in one call; without it the manager sends moves and
    // draws.
    void (*drawpoly)(const float* x, const float* y, int n) = nullptr;
    void (*setcolor)(int index) = nullptr;
    // The device may change a style it cannot draw (the manager's current
    // style follows).
    void (*setlinestyle)(int* style) = nullptr;
    void (*setwidth)(int width) = nullptr;
    void (*settextsize)(double width, double height) = nullptr;
    void (*settextangle)(double degrees) = nullptr;
    void (*hardwaretext)(const char* text, int nchar) = nullptr;
    void (*cursor)(float* x, float* y, char* key) = nullptr;
    void (*cursortext)(float* x, float* y, char* text, int size) = nullptr;
    void (*setpsctable)(int window, int ncolors, const float* red, const float* green, const float* blue,
                        int* nerr) = nullptr;
    void (*changectable)(int ncolors, int mode) = nullptr;
    // Images: the plotting window's size in device units; pixel buffers
    // built from a data matrix or for a colour bar (allocated with malloc,
    // null when none); drawing a buffer. A device with imagetakesbuffer
    // frees the buffer it drew; otherwise the image layer frees it.
    int imagetakesbuffer = 0;
    void (*get_geometry)(int window, unsigned* width, unsigned* height, int* nerr) = nullptr;
    void* (*fill_image)(int rows, int cols, const float* data, double zmin, double range, int nimage,
                        int nctmax, int nreserved, int* nerr) = nullptr;
    void* (*fill_clrbar)(int nimage, int width, int nctmax, int nreserved, int* nerr) = nullptr;
    void (*put_image)(void* buffer, unsigned x, unsigned y, unsigned width, unsigned height, int* nerr) = nullptr;
    // Batched drawing of the plot library (null device).
    void (*batchon)() = nullptr;
    void (*batchshow)() = nullptr;
    void (*batchoff)() = nullptr;
};

// The record of slot n (1..5); never null.
const GdDevice& gddevice(int slot);
// Puts a record into a slot (tests use recording devices); a null record
// puts the built-in one back. Takes effect for every later call; the slot's
// name and type are asked again when the layer next initialises.
void setgddevice(int slot, const GdDevice* device);
// Every slot back to its built-in record.
void resetgddevices();

}  // namespace keb
