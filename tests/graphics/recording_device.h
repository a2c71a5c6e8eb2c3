// A graphics device for tests: it logs every call it receives (one line
// per call, in order, shared by all slots so that the order between slots
// shows) and answers type, ratios, window status, page size, cursor keys
// and errors as the test sets them. Install one in any slot with
// Recorder::install(slot).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "graphics/device.h"
#include "graphics/gdm.h"
#include "runtime/fixedtext.h"

namespace keb::test {

// Stands in for a real graphics device by filling a device record with entries that note the call
// in one common log and answer from fields the test sets. Each entry finds its recorder through a
// static table indexed by slot, so a recorder has to be installed before the slot is used and must
// stay alive and in place while it is. Queries for type, ratios, window status and alpha lines
// answer without a log line. The log lasts for the whole process, so a test clears it before the
// calls it wants to compare.
inline std::vector<std::string>& calllog() {
    static std::vector<std::string> log;
    return log;
}

// Tests build their expected lines with this same function, so coordinates compare as text with
// four decimals: 0.475 becomes "0.4750", and smaller differences vanish.
inline std::string fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    return b;
}

struct Recorder {
    std::string name = "REC";
    int type = 3;
    // When false, both ratio queries leave the caller's variable untouched, as a device without an
    // answer would.
    bool answersratio = true;
    float ratio = 0.75f;
    float devratio = 0.75f;
    int alphalines = -1;          // -1: no answer
    std::map<std::string, int> errors;  // entry name -> error it returns
    std::map<int, int> windows;   // windows that exist
    float cursorx = 0.5f, cursory = 0.25f;
    char cursorkey = 'A';
    unsigned geomw = 640, geomh = 480;
    // A member rather than a local of install(), because its address is handed to setgddevice().
    GdDevice record;

    // Returns a reference to the table entry so that install() can assign it. The extra element
    // lets slot numbers up to MGDSLOTS index the table directly; entries are null until installed.
    static Recorder*& at(int slot) {
        static Recorder* slots[MGDSLOTS + 1] = {};
        return slots[slot];
    }
    void log(int slot, const std::string& text) { calllog().push_back(std::to_string(slot) + ":" + text); }
    // An entry without a configured error returns 0, success. Using find() leaves the map
    // unchanged, which also allows the method to be const.
    int error(const std::string& entry) const {
        auto it = errors.find(entry);
        return it == errors.end() ? 0 : it->second;
    }

    // Dereferences the table entry without a check, so it may run only after install() has filled
    // slot S.
    template <int S>
    static Recorder& r() {
        return *at(S);
    }

    // The entries receive no slot number and their lambdas capture nothing, so the slot is
    // compiled in as S; each slot gets its own set of functions. Whatever is not replaced below
    // keeps its value from props.
    template <int S>
    static GdDevice make(const GdDevice& props) {
        GdDevice d = props;
        d.initdevice = [] { r<S>().log(S, "initdevice"); };
        d.getdeviceinfo = [](char* nm, int size, int* type) {
            setfield(nm, size, r<S>().name);
            *type = r<S>().type;
        };
        d.begindevice = [](int* nerr) {
            r<S>().log(S, "begindevice");
            *nerr = r<S>().error("begindevice");
        };
        d.enddevice = [](int* nerr) {
            r<S>().log(S, "enddevice");
            *nerr = r<S>().error("enddevice");
        };
        d.beginframe = [](int* nerr) {
            r<S>().log(S, "beginframe");
            *nerr = r<S>().error("beginframe");
        };
        d.endframe = [](int* nerr) {
            r<S>().log(S, "endframe");
            *nerr = r<S>().error("endframe");
        };
        d.getwindowstat = [](int w, int* exists) {
            // Asking count() first keeps a query about an unknown window from adding it to the
            // map.
            auto& m = r<S>().windows;
            *exists = m.count(w) ? m[w] : 0;
        };
        d.getratio = [](float* ratio) {
            if (r<S>().answersratio) *ratio = r<S>().ratio;
        };
        d.getdevicerat = [](float* ratio) {
            if (r<S>().answersratio) *ratio = r<S>().devratio;
        };
        d.createwindow = [](int w, float x0, float x1, float y0, float y1, int* nerr) {
            r<S>().log(S, "createwindow " + std::to_string(w) + " " + fmt(x0) + " " + fmt(x1) + " " + fmt(y0) + " " +
                              fmt(y1));
            // From here on getwindowstat reports this window as existing.
            r<S>().windows[w] = 1;
            *nerr = r<S>().error("createwindow");
        };
        // Only the window and the number of colours are logged; the colour values are not.
        d.setctable = [](int w, int n, const float*, const float*, const float*) {
            r<S>().log(S, "setctable " + std::to_string(w) + " " + std::to_string(n));
        };
        d.beginwindow = [](int w, int* nerr) {
            r<S>().log(S, "beginwindow " + std::to_string(w));
            *nerr = r<S>().error("beginwindow");
        };
        d.erase = [](int* nerr) {
            r<S>().log(S, "erase");
            *nerr = r<S>().error("erase");
        };
        d.flushbuffer = [](int* nerr) {
            r<S>().log(S, "flushbuffer");
            *nerr = r<S>().error("flushbuffer");
        };
        d.getalphainfo = [](int* n, char*, int) {
            // A negative alphalines leaves *n as the caller set it.
            if (r<S>().alphalines >= 0) *n = r<S>().alphalines;
        };
        d.move = [](double x, double y) { r<S>().log(S, "move " + fmt(x) + " " + fmt(y)); };
        d.draw = [](double x, double y) { r<S>().log(S, "draw " + fmt(x) + " " + fmt(y)); };
        d.drawpoly = [](const float*, const float*, int n) { r<S>().log(S, "drawpoly " + std::to_string(n)); };
        d.setcolor = [](int c) { r<S>().log(S, "setcolor " + std::to_string(c)); };
        d.setlinestyle = [](int* s) { r<S>().log(S, "setlinestyle " + std::to_string(*s)); };
        d.setwidth = [](int w) { r<S>().log(S, "setwidth " + std::to_string(w)); };
        d.settextsize = [](double w, double h) { r<S>().log(S, "settextsize " + fmt(w) + " " + fmt(h)); };
        d.settextangle = [](double a) { r<S>().log(S, "settextangle " + fmt(a)); };
        // The length comes from n, so the text need not be null-terminated.
        d.hardwaretext = [](const char* t, int n) { r<S>().log(S, "hardwaretext " + std::string(t, static_cast<size_t>(n))); };
        // Returns at once with the preset position and key, so code that waits for a user runs
        // unattended.
        d.cursor = [](float* x, float* y, char* key) {
            r<S>().log(S, "cursor");
            *x = r<S>().cursorx;
            *y = r<S>().cursory;
            *key = r<S>().cursorkey;
        };
        d.cursortext = [](float*, float*, char* t, int size) {
            r<S>().log(S, "cursortext");
            setfield(t, size, "typed");
        };
        // Reports success whatever the errors map holds for this entry.
        d.setpsctable = [](int, int, const float*, const float*, const float*, int* nerr) {
            r<S>().log(S, "setpsctable");
            *nerr = 0;
        };
        d.changectable = [](int n, int mode) {
            r<S>().log(S, "changectable " + std::to_string(n) + " " + std::to_string(mode));
        };
        d.get_geometry = [](int w, unsigned* width, unsigned* height, int*) {
            r<S>().log(S, "get_geometry " + std::to_string(w));
            *width = r<S>().geomw;
            *height = r<S>().geomh;
        };
        // The buffer is one byte per pixel with its contents left unset: 4 rows by 5 columns give
        // 20 bytes. It comes from malloc because put_image may release it with free.
        d.fill_image = [](int rows, int cols, const float*, double, double, int, int, int, int*) -> void* {
            r<S>().log(S, "fill_image " + std::to_string(rows) + "x" + std::to_string(cols));
            return std::malloc(static_cast<size_t>(rows * cols));
        };
        d.fill_clrbar = [](int nimage, int width, int, int, int*) -> void* {
            r<S>().log(S, "fill_clrbar " + std::to_string(nimage) + "x" + std::to_string(width));
            return std::malloc(static_cast<size_t>(nimage * width));
        };
        d.put_image = [](void* buffer, unsigned x, unsigned y, unsigned, unsigned, int*) {
            // A null buffer shows in the log as " none" after the position.
            r<S>().log(S, "put_image " + std::to_string(x) + " " + std::to_string(y) + (buffer ? "" : " none"));
            // A device that takes the buffer over frees it itself.
            if (r<S>().record.imagetakesbuffer) std::free(buffer);
        };
        return d;
    }

    // Puts this recorder into a slot with the properties of props (for
    // example the slot's built-in record, so that only the entries change).
    void install(int slot, const GdDevice& props) {
        // Entries look the recorder up at call time through this pointer, so installing another
        // recorder in the slot redirects them to that one.
        at(slot) = this;
        // A template argument must be a compile-time constant, so the run-time slot is mapped to
        // an instance here; the default case is the one for slot 5.
        switch (slot) {
            case 1: record = make<1>(props); break;
            case 2: record = make<2>(props); break;
            case 3: record = make<3>(props); break;
            case 4: record = make<4>(props); break;
            default: record = make<5>(props); break;
        }
        setgddevice(slot, &record);
    }
};

// The log entries of one slot, in order.
inline std::vector<std::string> slotlog(int slot) {
    std::vector<std::string> out;
    // The colon belongs to the prefix so that slot 1 would not match "10:". For slot 2, "2:erase"
    // is returned as "erase", without the slot number.
    const std::string p = std::to_string(slot) + ":";
    for (const auto& e : calllog())
        if (e.compare(0, p.size(), p) == 0) out.push_back(e.substr(p.size()));
    return out;
}

}  // namespace keb::test
