// The four-panel frame of FILTERDESIGN: amplitude (top left), phase (top
// right), group delay (bottom left) and impulse response (bottom right).
// Analog responses are dashed magenta, digital ones and the impulse solid
// blue, so that the effect of the bilinear transform shows.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/axes.h"
#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "runtime/blockmem.h"
#include "signal/filterdesign.h"
#include "signal/sam.h"

namespace keb {

namespace {

void colour(const char* name) {
    int index = 0;
    convcolorname(name, &index);
    setcolor(index);
}

// A world range that the transform can map: a single value is opened by
// one unit each way.
void world(float x0, float x1, float y0, float y1) {
    if (!(x1 > x0)) x0 -= 1.0f, x1 += 1.0f;
    if (!(y1 > y0)) y0 -= 1.0f, y1 += 1.0f;
    setworld(x0, x1, y0, y1);
}

void curve(const float* x, const float* y, int n, int style, const char* name) {
    colour(name);
    setlinestyle(style);
    worldpolyline(x, y, n);
}

void axes(const char* xtitle, const char* ytitle) {
    colour("black");
    setlinestyle(1);
    settextfont(1);
    settextsize(0.667 * 0.02, 0.02);
    xaxis("LINEAR", "BELOW", "BELOW", xtitle, static_cast<int>(std::strlen(xtitle)));
    if (ytitle != nullptr) yaxis("LINEAR", "LEFT", "LEFT", ytitle, static_cast<int>(std::strlen(ytitle)));
}

void title(const char* text_, double x, double y) {
    colour("black");
    settextfont(3);
    settextsize(0.667 * 0.03, 0.03);
    settextjust("CENTER", "BOTTOM");
    move(x, y);
    const int n = static_cast<int>(std::strlen(text_));
    text(text_, n + 1, n);
    settextjust("LEFT", "BOTTOM");
}

// Range of the union of two arrays.
void lims2(const float* a, const float* b, int n, float* lo, float* hi) {
    float l1, h1, l2, h2;
    getlims(a, n, &l1, &h1);
    getlims(b, n, &l2, &h2);
    *lo = std::fmin(l1, l2);
    *hi = std::fmax(h1, h2);
}

}  // namespace

void getlims(const float* x, int n, float* xmin, float* xmax) {
    *xmin = 3.40282e38f;
    *xmax = -3.40282e38f;
    for (int i = 0; i < n; ++i) {
        if (x[i] < *xmin) *xmin = x[i];
        if (x[i] > *xmax) *xmax = x[i];
    }
}

void loadxtmp(float* x, float start, float end, int n) {
    if (n < 1) return;
    // Each position worked out from its index in double, not stepped by
    // addition in single precision.
    const double step = n > 1 ? (static_cast<double>(end) - start) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(start + i * step);
}

void sduration(const float* x, int* n, int* istart, int* iend) {
    const int count = *n;
    // The sums in double: in single precision those of a long series lose
    // the later samples' share and move the window's centre.
    double energy = 0.0, moment = 0.0;
    for (int i = 1; i <= count; ++i) {
        const double e = static_cast<double>(x[i - 1]) * x[i - 1];
        energy += e;
        moment += i * e;
    }
    if (!(energy > 0.0)) {
        // No energy anywhere: the whole series is the window.
        *istart = 1;
        *iend = count;
        *n = count;
        return;
    }
    const int ic = static_cast<int>(moment / energy);
    double spread = 0.0;
    for (int i = 1; i <= count; ++i) {
        const double d = i - ic;
        spread += static_cast<double>(x[i - 1]) * x[i - 1] * (d * d);
    }
    const float s = static_cast<float>(std::sqrt(spread / energy));
    const float d = s * std::sqrt(12.0f) * 15.0f;
    *istart = static_cast<int>(static_cast<float>(ic) - 0.2f * d);
    if (*istart < 1) *istart = 1;
    *iend = static_cast<int>(static_cast<float>(ic) + 0.8f * d);
    if (*iend > count) *iend = count;
    if (*iend < *istart) *iend = *istart;
    *n = *iend - *istart + 1;
}

int fdplot(const int* blocks, int lprint, int* istart, int* nerr) {
    *nerr = 0;
    *istart = 1;
    auto element = [&](int k) { return cmmem.kebmem[blocks[k - 1]]; };
    plsave();
    begindefaultdevice(nerr);
    if (*nerr == 0) beginframe(lprint, nerr);
    if (*nerr != 0) {
        plrest();
        return 0;
    }
    float xvmin, xvmax, yvmin, yvmax;
    getvspace(&xvmin, &xvmax, &yvmin, &yvmax);
    const double w = xvmax - xvmin, h = yvmax - yvmin, dx = 0.05, dy = 0.05;
    const double leftx0 = xvmin + 2 * dx, leftx1 = xvmin + w / 2 - dx;
    const double rightx0 = xvmin + w / 2 + dx, rightx1 = xvmax - dx;
    const double topy0 = yvmin + h / 2 + dy, topy1 = yvmax - dy;
    const double boty0 = yvmin + dy, boty1 = yvmin + h / 2 - dy;

    std::vector<float> xdig(FDPOINTS), ximp(FDIMPULSE);
    float x0, x1, y0, y1;
    // Analog element, its frequencies, the digital element: one panel's
    // world and curves.
    auto frequencypanel = [&](int analog, int freqs, int digital) {
        getlims(element(freqs), FDPOINTS, &x0, &x1);
        lims2(element(analog), element(digital), FDPOINTS, &y0, &y1);
        world(x0, x1, y0, y1);
        getworld(&x0, &x1, &y0, &y1);
        loadxtmp(xdig.data(), x0, x1, FDPOINTS);
    };
    auto frequencycurves = [&](int analog, int freqs, int digital) {
        curve(element(freqs), element(analog), FDPOINTS, 4, "magenta");
        curve(xdig.data(), element(digital), FDPOINTS, 1, "blue");
    };

    // Group delay.
    setvport(leftx0, leftx1, boty0, boty1);
    frequencypanel(5, 6, 9);
    frequencycurves(5, 6, 9);
    axes("Frequency (Hz)", "Group Delay (sec)");
    title("Group Delay", 0.25 * w - dx, 0.5 * h - dy);

    // Impulse response: the window that holds its energy.
    int n = FDIMPULSE, iend = FDIMPULSE;
    const float* imp = element(FDBLOCKS);
    sduration(imp, &n, istart, &iend);
    const float span = static_cast<float>(n) * cmsam.fddelta;
    loadxtmp(ximp.data(), 0.0f, span, n);
    setvport(rightx0, rightx1, boty0, boty1);
    getlims(imp, FDIMPULSE, &y0, &y1);
    world(0.0f, span, y0, y1);
    curve(ximp.data(), imp + (*istart - 1), n, 1, "blue");
    axes("Time (seconds)", nullptr);
    title("Impulse Response", 0.75 * w - 1.5 * dx, 0.5 * h - dy);

    // Amplitude: axes and title first, then the curves.
    setvport(leftx0, leftx1, topy0, topy1);
    frequencypanel(1, 2, 7);
    axes("Frequency (Hz)", "Amplitude");
    title("Amplitude Response", 0.25 * w - 1.25 * dx, 0.95 * h);
    frequencycurves(1, 2, 7);

    // Phase: curves, then axes and title.
    setvport(rightx0, rightx1, topy0, topy1);
    frequencypanel(3, 4, 8);
    frequencycurves(3, 4, 8);
    axes("Frequency (Hz)", "Phase (degrees)");
    title("Phase Response", 0.75 * w - 1.5 * dx, 0.95 * h);

    endframe(0, nerr);
    plrest();
    return n;
}

}  // namespace keb
