// The polar f-k plot of BBFK: the spectrum over its polar grid as contour
// lines on a disc (north up, east right, wavenumber growing outwards),
// with range circles, azimuth spokes, a title and explanatory lines.
#pragma once

namespace keb {

// Draws the grid of nrows rows (azimuths, the last one repeating the
// first) of nrad radial values with nlevels contour levels, linear or in
// decibels after kscale ("LINEAR" or "DB"; the grid is changed in place in
// decibels). subtitle: lines each ended by "$" (each drawn "$" becomes a
// blank); title: text up to its "$". Begins the default graphics device
// when none is on; draws nothing when no device or frame can be had.
void pltplr(float* grid, int nrows, int nrad, int nlevels, const char* kscale, int lprint, char* subtitle,
            int sublen, const char* title, int titlelen);

// The contour lines of the grid between levels lo and hi (nlevels evenly
// spaced levels) and the circle of radius 0.8 in world units. Row q lies
// at the azimuth its values were evaluated at (polarrowazimuth).
void cpolar(const float* grid, int nrad, int nrows, int nlevels, double lo, double hi);

}  // namespace keb
