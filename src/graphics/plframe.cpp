/*
 * Completes a plot around its curve: border, axes, side texts, then the free labels. The side
 * texts stack because centxt reads the used depth of a side from cmgem, places its text beyond it
 * and stores the new depth, so the axes must have recorded theirs first. All text goes out through
 * pltext with the size, angle and justification set just before the call.
 */
#include "graphics/plframe.h"

#include <algorithm>
#include <cmath>

#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/plaxes.h"
#include "runtime/fixedtext.h"

namespace keb {

namespace {

void textsize(float height) {
    cmgem.txhcur = height;
    cmgem.txwcur = cmgem.txratio * height;
    settextsize(cmgem.txwcur, cmgem.txhcur);
}

}  // namespace

void pltext(const char* ktext, int size, float x, float y) {
    int n = 0;
    // n becomes one past the last non-blank, so "AB  " gives 2 and a blank text gives 0.
    for (int i = 0; i < size && ktext[i] != '\0'; ++i)
        if (ktext[i] != ' ') n = i + 1;
    move(x, y);
    int style = 1;
    getlinestyle(&style);
    setlinestyle(1);
    setlinewidth(cmgem.ithin);
    text(ktext, size, n);
    setlinestyle(style);
    setlinewidth(cmgem.iwidcur);
}

void plgrid(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    if (g.borderon) rectangle(&g.xvplo, &g.xvphi, &g.yvplo, &g.yvphi);
    textsize(g.axtxsize);
    if (g.ixscal == g.ilinear) xlinax();
    else if (g.ixscal == g.ilogarithm) xlogax();
    if (g.iyscal == g.ilinear) ylinax();
    else if (g.iyscal == g.ilogarithm) ylogax();
    // A title on the same side as an axis label lands outside it, because the label's call has
    // already deepened that side.
    if (g.ylabon) centxt(kmgem.kylab, MTITLE, g.nylab, g.iylabloc, g.ylabsize);
    if (g.xlabon) centxt(kmgem.kxlab, MTITLE, g.nxlab, g.ixlabloc, g.xlabsize);
    if (g.titleon) centxt(kmgem.ktitle, MTITLE, g.ntitle, g.ititleloc, g.titlesize);
    plplab();
    textsize(g.txdef);
}

void centxt(const char* ktext, int size, int nchar, int side, float height) {
    CmGem& g = cmgem;
    textsize(height);
    const bool horizontal = side == g.iloctop || side == g.ilocbot;
    settextangle(horizontal ? g.horzangle : g.vertangle);
    // The side's length; its ends are exchanged on a reversed axis, so the
    // text is fitted to the absolute length and centred on the signed one.
    const float along = horizontal ? g.xvphi - g.xvplo : g.yvphi - g.yvplo;
    const float room = std::fabs(along);
    float width = 0.0f;
    getstringsize(ktext, nchar < 0 ? 0 : (nchar > size ? size : nchar), &width);
    // Width is taken to grow in proportion to height: a text 0.8 wide on a side of 0.6 is drawn at
    // 0.75 of its height. h must be read after this.
    if (width > room && width > 0.0f) textsize(height * room / width);
    const float h = g.txhcur;
    float x, y;
    if (side == g.iloctop) {
        x = g.xvplo + along / 2.0f;
        // The centre lies 0.75 h beyond the used depth but at least 0.6 h inside the view space.
        // With usedtop 0.02 and h 0.02 it is 0.035 above the frame, and usedtop becomes 0.045.
        y = std::min(g.yvphi + g.usedtop + 0.75f * h, g.yvsp[1] - 0.6f * h);
        g.usedtop = y + 0.5f * h - g.yvphi;
    } else if (side == g.ilocbot) {
        x = g.xvplo + along / 2.0f;
        y = std::max(g.yvplo - g.usedbot - 0.75f * h, g.yvsp[0] + 0.6f * h);
        g.usedbot = g.yvplo - y + 0.5f * h;
    } else if (side == g.ilocleft) {
        x = std::max(g.xvplo - g.usedleft - 0.75f * h, g.xvsp[0] + 0.6f * h);
        y = g.yvplo + along / 2.0f;
        g.usedleft = g.xvplo - x + 0.5f * h;
    } else {
        x = std::min(g.xvphi + g.usedright + 0.75f * h, g.xvsp[1] - 0.6f * h);
        y = g.yvplo + along / 2.0f;
        g.usedright = x - g.xvphi + 0.5f * h;
    }
    settextjust("CENTER", "CENTER");
    pltext(ktext, size, x, y);
    textsize(g.txhstart);
    settextangle(0.0);
}

void plplab() {
    CmGem& g = cmgem;
    float keptw = 0.0f, kepth = 0.0f;
    gettextsize(&keptw, &kepth);
    settextangle(0.0);
    settextjust("LEFT", "BOTTOM");
    float x = g.xplabpos[0];
    float y = g.yplabpos[0] * g.yvsp[1];
    float angle = 0.0f;
    for (int n = 1; n <= MPLAB; ++n) {
        if (!g.lplab[n - 1]) continue;
        textsize(g.plabsize[n]);
        // A continuing label keeps the angle and goes below the last label drawn, passing over
        // those switched off.
        if (!g.lplabl[n - 1]) {
            x = g.xplabpos[n];
            y = g.yplabpos[n] * g.yvsp[1];
            angle = g.plabangle[n];
            settextangle(angle);
        } else {
            const double rad = angle / 57.2957795;
            // One text height at right angles to the baseline: angle 0 moves straight down, angle
            // 90 to the right.
            x += static_cast<float>(g.txhcur * std::sin(rad));
            y -= static_cast<float>(g.txhcur * std::cos(rad));
        }
        pltext(kmgem.kplab[n - 1], MTITLE, x, y);
    }
    settextsize(keptw, kepth);
    settextangle(0.0);
}

}  // namespace keb
