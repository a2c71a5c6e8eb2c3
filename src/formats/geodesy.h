// Geographic positions: a local Cartesian frame about a centre point, the
// latitude-longitude box around a circle, and the distance and azimuths
// between a station and an event.
#pragma once

namespace keb {

// Mode 0: (lat, lon, depth) in, (x north, y east, z down) km out, about the
// centre (latC, lonC, depthC); any other mode the other way round.
void CoordConvert(const float* latC, const float* lonC, const float* depthC, float* lat, float* lon, float* depth,
                  float* x, float* y, float* z, int mode);

// The box of latitudes and longitudes around the circle of `radius` km
// about (lat, lon). A circle that holds a pole reaches that pole over all
// longitudes; one that crosses the ±180° meridian takes all longitudes.
void dbGetEnclosingBox(float lat, float lon, float radius, float* minLat, float* maxLat, float* minLon,
                       float* maxLon);

// Distance (degrees and km), the azimuth at the event towards the station
// and the back-azimuth at the station towards the event (degrees, 0-360).
void dbDelaz(const float* stationLat, const float* stationLon, const float* eventLat, const float* eventLon,
             float* delta, float* distKm, float* azimuth, float* backAzimuth);

double dot_(const double* a, const double* b);

}  // namespace keb
