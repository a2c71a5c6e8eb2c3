// Axes of the plot library: linear or logarithmic x axes on the bottom and
// top of the plot frame, y axes on its left and right, with ticks, labels
// and grids as the graphics environment says. Each records how deep its
// annotation reaches outside the frame (usedtop .. usedleft) so that titles
// and labels go beyond it.
#pragma once

namespace keb {

void xlinax();
void xlogax();
void ylinax();
void ylogax();

// While on, the labels of a linear y axis at its ends stay within the
// frame's height (the lowest stands on its tick, the highest hangs from
// it): for frames stacked one on another, whose end labels would meet.
void ylabelsinside(bool on);

}  // namespace keb
