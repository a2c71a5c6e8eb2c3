// MAP (module 18, index 1): the horizontal positions of the elements of a
// seismic array, or the sample locations of its co-array, drawn on the
// graphics devices with north and east axes, a scale bar and a title. The
// positions are the east and north offsets in USER7 and USER8 (km) of the
// time-series files at the head of memory.
#pragma once

namespace keb {

void xmap(int* nerr);

// The scale bar for points reaching rmax km from the origin: the first of
// 0.001, 0.01, 0.1, 1 and 10 km whose tenfold exceeds rmax (10 at most).
double mapbarlength(double rmax);

// The bar's label: "1 METER", "10 METERS", "100 METERS", "1 KILOMETER" or
// "10 KILOMETERS".
const char* mapbarlabel(double s);

}  // namespace keb
