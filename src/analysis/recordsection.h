// The record section of the signal-stacking sub-process: PLOTRECORDSECTION
// (module 12) draws the files of the stack as traces across a distance
// axis, with time along the other axis, in true or reduced time; its
// overlays (velocity rose, the line of velocity model 2, travel-time
// curves) and its cursor loop, which zooms and measures apparent
// velocities.
#pragma once

namespace keb {

// The geometry of one drawn frame, shared by the overlays and the cursor.
// Positions are view-space units unless said otherwise.
struct RsFrame {
    float t1 = 0, t2 = 0;   // time window (seconds, reduced when reduction is on)
    float d1 = 0, d2 = 0;   // distance window (plotted units)
    double factor = 1.0;    // plotted distance per kilometre
    float margin = 0;       // margin fraction f
    float xvpfrlo = 0, xvpfrhi = 0, yvpfrlo = 0, yvpfrhi = 0;  // plot area as viewport fractions
    float xl = 0, xh = 0, yl = 0, yh = 0;  // plot area, ascending
    float sx = 0, sy = 0;   // world-to-viewport slopes left by the axes
    bool portrait = true;
};

// The reduction time in seconds at a distance in kilometres: 0 unless
// REDUCED is on with a velocity or phase reduction. A phase reduction at a
// distance outside its curve gives 0 and *nerr 1.
void timeadj(double km, float* reduction, int* nerr);
// distance / velocity; the origin is not used.
void velocityadj(float velocity, float origin, double distance, float* reduction, int* nerr);
// The time of a curve of n points at distance d: evenly spaced (first x0,
// step dx) or at the distances x; the origin is not used. *nerr 1 (and 0
// s) when no point qualifies.
void phaseadj(int even, int n, const float* x, const float* t, float x0, float dx, float origin, double d,
              float* reduction, int* nerr);

// Sets the world-to-viewport mapping of the frame's axes: time along the
// time axis, distance along the distance axis, reversed when asked.
void rsmapping(const RsFrame& frame, bool reversed);

// The overlays of one frame, in order: velocity rose, the line of velocity
// model 2, the travel-time curves.
void rsoverlays(const RsFrame& frame, int* nerr);
void vmline(const RsFrame& frame, int* nerr);
// The label position of a curve of n points at the window's greatest
// distance (plot units in, view-space positions out); false when the
// curve has none.
bool ttint(const float* x, const float* t, int n, bool even, float x0, float dx, const RsFrame& frame,
           float* dpos, float* tpos);

// The cursor loop of one frame. Action 1: limits (first time, last time,
// least distance, greatest distance) of a new window; 0: quit; -1: back.
void rscursor(const RsFrame& frame, float limits[4], int* action, int* nerr);

void xplotrecords(int* nerr);

}  // namespace keb
