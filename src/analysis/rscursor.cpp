// The cursor loop of a record-section frame: zoom windows ("C" "1" and
// "C" "2"), apparent velocities ("V" "1" and "V" "2"), back ("O") and end
// ("Q", "K").
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "analysis/recordsection.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/pltmsg.h"
#include "runtime/blackboard.h"
#include "runtime/convert.h"
#include "runtime/messages.h"

namespace keb {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The time and the distance of a cursor position: the world coordinates
// of the drawn axes (*drawn, reduced when reduction is on) and the true
// time with the reduction added back (*time).
void worldpoint(const RsFrame& fr, float x, float y, float* time, float* drawn, float* dist, int* nerr) {
    const CmGem& g = cmgem;
    float tv = 0.0f, dv = 0.0f;
    if (fr.portrait) {
        dv = (y - g.ywvadd) / g.ywvmul;
        tv = (x - g.xwvadd) / g.xwvmul;
    } else {
        dv = (x - g.xwvadd) / g.xwvmul;
        tv = (y - g.ywvadd) / g.ywvmul;
    }
    float r = 0.0f;
    timeadj(dv / fr.factor, &r, nerr);
    *time = tv + r;
    *drawn = tv;
    *dist = dv;
}

}  // namespace

void rscursor(const RsFrame& fr, float limits[4], int* action, int* nerr) {
    *action = 0;
    *nerr = 0;
    const CmGem& g = cmgem;
    cursoron();
    settextsize(g.txdef * g.txratio, g.txdef);
    settextangle(g.horzangle);
    float x = static_cast<float>(fr.xl + 0.05 * (static_cast<double>(fr.xh) - fr.xl));
    float y = (fr.yl + fr.yh) / 2.0f;
    // Messages about unknown keys start at the top of the plot area.
    float msgx = fr.xl + g.txdef * g.txratio, msgy = fr.yh - g.txdef;
    float v1x = 0.0f, v1y = 0.0f, v1t = 0.0f, v1d = 0.0f;
    bool v1set = false;
    float c1t = 0.0f, c1d = 0.0f;
    while (true) {
        // Without a device that reads the cursor (a file device alone, or
        // a window that went away) no key can come: the loop ends.
        int ready = 0;
        getstatus("CURSOR", &ready);
        if (!ready) break;
        char key = ' ';
        cursor0(&x, &y, &key);
        key = upper(key);
        if (key == 'Q' || key == 'K') break;
        if (key == 'O') {
            *action = -1;
            break;
        }
        if (key == 'V' || key == 'C') {
            char second = ' ';
            cursor0(&x, &y, &second);
            getstatus("CURSOR", &ready);
            if (!ready) break;
            second = upper(second);
            float t = 0.0f, td = 0.0f, d = 0.0f;
            worldpoint(fr, x, y, &t, &td, &d, nerr);
            if (*nerr != 0) break;
            if (key == 'V' && second == '1') {
                v1x = x, v1y = y, v1t = t, v1d = d;
                v1set = true;
            } else if (key == 'V' && second == '2') {
                // Without a first point in this frame there is nothing to
                // measure from: "vapp" keeps its value.
                if (!v1set) {
                    std::printf("Apparent Velocity: no first point (V 1) in this frame; no velocity measured\n");
                    std::fflush(stdout);
                    continue;
                }
                // Two points at one time have no velocity between them:
                // nothing is drawn and "vapp" keeps its value.
                const float v = (d - v1d) / (t - v1t);
                if (!std::isfinite(v)) {
                    std::printf("Apparent Velocity: both points at one time; no velocity measured\n");
                    std::fflush(stdout);
                    continue;
                }
                line(v1x, v1y, x, y);
                std::printf("Apparent Velocity: %g\n", static_cast<double>(v));
                std::fflush(stdout);
                char text[9];
                cnvfta(v, 8, 4, text, sizeof text);
                setbbv("vapp", text, nerr, 4, 8);
                if (*nerr != 0) break;
            } else if (key == 'C' && second == '1') {
                // A zoom window is one of the drawn axes, which the frame
                // reduces again: its corners are kept as drawn.
                c1t = td, c1d = d;
            } else if (key == 'C' && second == '2') {
                limits[0] = std::min(c1t, td);
                limits[1] = std::max(c1t, td);
                limits[2] = std::min(c1d, d);
                limits[3] = std::max(c1d, d);
                *action = 1;
                break;
            } else {
                // Neither 1 nor 2 after V or C: the pair of keys is refused
                // as an unknown key is, on the plot and on the terminal.
                const char pair[3] = {key, second, '\0'};
                setmsg("OUTPUT", 1503);
                apcmsg(pair, 3);
                outmsg();
                float mx = msgx, my = msgy;
                pltmsg(&mx, &my);
                clrmsg();
                msgy -= g.txdef;
            }
            continue;
        }
        setmsg("OUTPUT", 1503);
        apcmsg(&key, 1);
        float mx = msgx, my = msgy;
        pltmsg(&mx, &my);
        clrmsg();
        msgy -= g.txdef;
    }
    cursoroff();
}

}  // namespace keb
