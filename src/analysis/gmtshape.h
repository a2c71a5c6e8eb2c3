// The shape of a GMTMAP map on paper, worked out before GMT draws it: the
// projections GMTMAP offers on the sphere, the extent of a region drawn in
// each, and the region of an azimuthal map that holds given points. The
// sphere stands in for GMT's ellipsoid; the two differ by a few parts in a
// thousand, well inside the margins the map is given.
#pragma once

#include <vector>

#include "analysis/gmtmap.h"

namespace keb {

struct GeoPoint {
    double lon = 0.0, lat = 0.0;  // degrees
};

// Projection parameters: the centre longitude and latitude (the latitude
// for the azimuthal projection and Lambert's origin), Lambert's standard
// parallels, the central meridian of a transverse Mercator. Degrees.
struct GmtShapeProjection {
    GmtProjection kind = GmtProjection::mercator;
    double lon0 = 0.0, lat0 = 0.0, parallel1 = 0.0, parallel2 = 0.0;
};

// Map coordinates of a point (any unit; ratios are what count). False
// where the projection has no finite image of it.
bool gmtforward(const GmtShapeProjection& p, GeoPoint g, double* x, double* y);

struct MapBox {
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
    double width() const { return xmax - xmin; }
    double height() const { return ymax - ymin; }
};

// Extent of the region west to east, south to north (degrees) in map
// coordinates, from its outline; false when the projection cannot draw it.
bool gmtregionbox(const GmtShapeProjection& p, double W, double E, double S, double N, MapBox* box);

// The inverse of the azimuthal equidistant projection.
GeoPoint gmtazimuthalinverse(const GmtShapeProjection& p, double x, double y);

// The longitude and latitude spans (degrees) a rectangle of the
// azimuthal map covers: 360 in longitude when it holds a pole.
void gmtazimuthalspans(const GmtShapeProjection& p, const MapBox& box, double* dlon, double* dlat);

}  // namespace keb
