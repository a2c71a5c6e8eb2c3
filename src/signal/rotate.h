// Rotation of a pair of orthogonal components, and ROTATE (module 10;
// correction.h).
#pragma once

namespace keb {

// Rotates the n samples of the components xi, xj by angle degrees into yi,
// yj (which may be xi, xj): yi = co xi + si xj, yj = -si xi + co xj, with
// the second input's sign turned when lnpi is false (a reversed input
// pair) and the second output's when lnpo is false (a reversed output).
void rotate(const float* xi, const float* xj, int n, double angle, int lnpi, int lnpo, float* yi,
            float* yj);

}  // namespace keb
