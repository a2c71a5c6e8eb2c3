// Distance, azimuth, back azimuth and great-circle arc between one event
// and any number of stations: the four quantities a header keeps as DIST,
// AZ, BAZ and GCARC.
#pragma once

namespace keb {

// Event at (evla, evlo) and n stations at (stla[i], stlo[i]), all in
// degrees. Each output array is filled only when its first element holds,
// on entry, a value that is not negative (set the first elements to 0 to
// ask for everything). dist: kilometres along the reference ellipsoid
// (Rudoe's formula); az, baz: degrees clockwise from north, 0 to below 360,
// from geocentric unit vectors; gcarc: geocentric arc in degrees. Error 904
// (with the station's 1-based number) when a distance disagrees with its
// arc by more than 100 km; every station is still computed.
void distaz(double evla, double evlo, const float* stla, const float* stlo, int n, float* dist,
            float* az, float* baz, float* gcarc, int* nerr);

}  // namespace keb
