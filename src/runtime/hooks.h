// Entry points of higher modules that the runtime calls. The runtime stands
// below every module; a module that must be reached from here fills its own
// entries when it starts (its initialiser). An empty entry does nothing, or
// answers the default its comment gives.
#pragma once

namespace keb {

struct RuntimeHooks {
    // Graphics devices.
    void (*endgraphics)(int* nerr) = nullptr;  // QUIT: ends every device that is on
    // Lines of the text page that paged output fills, and its fill
    // character; without graphics: the terminal's rows, 20 when unknown.
    void (*getalphainfo)(int* nlines, char* kfill, int kfill_s) = nullptr;
    int (*frameopen)() = nullptr;  // a graphics frame is open; without graphics: 0

    // Pick files and 3-D displays: QUIT's later clean-up steps.
    void (*capf)(int* nerr) = nullptr;  // closes the alphanumeric pick file
    void (*chpf)(int* nerr) = nullptr;  // ends and closes the HYPO pick file
    void (*xyzcleanup)() = nullptr;     // clean-up after the grayscale display
};
extern RuntimeHooks runtimehooks;

// The text-page size through the graphics layer's entry, or the default.
void alphainfo(int* nlines, char* kfill, int kfill_s);

// Whether a graphics frame is open.
int graphicsframeopen();

// Whether paged output may stop to ask "More?" or "Waiting": only when
// standard input is a terminal. A script piped or redirected into the
// program would otherwise lose its next lines as replies.
bool pagepromptsallowed();

}  // namespace keb
