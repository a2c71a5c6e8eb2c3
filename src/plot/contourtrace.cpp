// Tracing contour pieces through the grid cells: the full path hands each
// directed piece to the store, the fast path draws it at once.
#include <algorithm>

#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gtm.h"
#include "plot/contour.h"

namespace keb {

namespace {

// A corner whose value equals the level counts as above it, so that a level
// lying on grid values is drawn, and drawn once: an edge is crossed when
// exactly one of its ends is below the level.
inline bool above(float a, float z) { return a >= z; }
inline bool crosses(float a, float b, float z) { return above(a, z) != above(b, z); }

// Walks the cells of the data window row by row; for every level above the
// cell's least value and not above its largest calls onlevel(k), then
// piece(k, p, q) for every directed piece (higher values on the right of
// p -> q). A piece that shrinks to a point (the level touches one corner)
// is not drawn.
template <class OnLevel, class Piece>
void walkcells(const float* grid, int nx, int ny, OnLevel onlevel, Piece piece) {
    const CmContouring& c = cmcontouring;
    const int nz = c.nzlevels;
    if (nz < 1 || nx < 2 || ny < 2) return;
    // The window (a bound below 1 stands for the grid's edge); one that
    // holds no cell, as a window beside the grid does, draws nothing.
    const int fx = c.ixfirst < 1 ? 1 : c.ixfirst, lx = c.ixlast < 1 ? nx : c.ixlast;
    const int fy = c.iyfirst < 1 ? 1 : c.iyfirst, ly = c.iylast < 1 ? ny : c.iylast;
    if (lx <= fx || ly <= fy) return;
    // Kept inside the grid.
    const int i1 = std::clamp(fx, 1, nx - 1);
    const int i2 = std::clamp(lx - 1, 1, nx - 1);
    const int j1 = std::clamp(fy, 1, ny - 1);
    const int j2 = std::clamp(ly - 1, 1, ny - 1);
    if (i2 < i1 || j2 < j1) return;
    float xv0 = 0.0f, xv1 = 0.0f, yv0 = 0.0f, yv1 = 0.0f;
    getvport(&xv0, &xv1, &yv0, &yv1);
    const float dx = (xv1 - xv0) / static_cast<float>(i2 - i1 + 1);
    const float dy = (yv1 - yv0) / static_cast<float>(j2 - j1 + 1);
    const float* z = c.zlevels;
    for (int j = j1; j <= j2; ++j) {
        const float* row = grid + static_cast<long>(j - 1) * nx;
        const float* up = row + nx;
        const float y0 = static_cast<float>(j - j1) * dy + yv0;
        for (int i = i1; i <= i2; ++i) {
            const float ll = row[i - 1], lr = row[i], ul = up[i - 1], ur = up[i];
            const float hi = std::max(std::max(ll, lr), std::max(ul, ur));
            const float lo = std::min(std::min(ll, lr), std::min(ul, ur));
            if (hi < z[0] || lo > z[nz - 1] || hi == lo) continue;
            int low = 1, high = nz;
            for (int k = 1; k <= nz; ++k) {
                if (z[k - 1] <= lo) {
                    low = k + 1;
                } else if (z[k - 1] > hi) {
                    high = k - 1;
                    break;
                }
            }
            const float x0 = static_cast<float>(i - i1) * dx + xv0;
            for (int k = low; k <= high; ++k) {
                const float v = z[k - 1];
                onlevel(k);
                const bool cb = crosses(ll, lr, v), ct = crosses(ul, ur, v);
                const bool cl = crosses(ll, ul, v), cr = crosses(lr, ur, v);
                const int count = cb + ct + cl + cr;
                if (count != 2 && count != 4) continue;
                const auto pieceof = [&](const float* p, const float* q) {
                    if (p[0] != q[0] || p[1] != q[1]) piece(k, p, q);
                };
                float B[2] = {}, T[2] = {}, L[2] = {}, R[2] = {};
                if (cb) B[0] = x0 + ((v - ll) / (lr - ll)) * dx, B[1] = y0;
                if (ct) T[0] = x0 + ((v - ul) / (ur - ul)) * dx, T[1] = y0 + dy;
                if (cl) L[0] = x0, L[1] = y0 + ((v - ll) / (ul - ll)) * dy;
                if (cr) R[0] = x0 + dx, R[1] = y0 + ((v - lr) / (ur - lr)) * dy;
                if (count == 4) {
                    if (above(lr, v)) {
                        pieceof(B, R);
                        pieceof(T, L);
                    } else {
                        pieceof(L, B);
                        pieceof(R, T);
                    }
                } else if (cb && ct) {
                    above(lr, v) ? pieceof(B, T) : pieceof(T, B);
                } else if (cb && cl) {
                    above(lr, v) ? pieceof(B, L) : pieceof(L, B);
                } else if (cb && cr) {
                    above(lr, v) ? pieceof(B, R) : pieceof(R, B);
                } else if (ct && cl) {
                    above(ul, v) ? pieceof(T, L) : pieceof(L, T);
                } else if (ct && cr) {
                    above(ur, v) ? pieceof(R, T) : pieceof(T, R);
                } else {
                    above(ll, v) ? pieceof(L, R) : pieceof(R, L);
                }
            }
        }
    }
}

}  // namespace

void calccontsegs(const float* grid, int nx, int ny, int* nerr) {
    *nerr = 0;
    const long cells = 4L * std::max(nx, 0) * std::max(ny, 0);
    const int mxpoints = static_cast<int>(std::min<long>(cells, 2000000000L));
    if (!allocsegments(mxpoints / 2)) {
        *nerr = 301;
        return;
    }
    if (!allocpoints(mxpoints)) {
        releasesegments();
        *nerr = 301;
        return;
    }
    walkcells(
        grid, nx, ny, [](int) {}, [](int k, const float* p, const float* q) { linkcontsegs(k, p, q); });
}

void fastcontdata(const float* grid, int nx, int ny, int* nerr) {
    *nerr = 0;
    const CmContouring& c = cmcontouring;
    // An empty colour list means no colours.
    const bool colors = fieldis(kmcontouring.kcolors, "ON") && c.ncolors > 0;
    int current = 0;
    walkcells(
        grid, nx, ny,
        [&](int k) {
            if (!colors) return;
            int m = k % c.ncolors;
            if (m == 0) m = c.ncolors;
            // The device hears of a colour only when it changes.
            if (m != current) setcolorname(kmcontouring.kcolorlist[m - 1], 9);
            current = m;
        },
        [](int, const float* p, const float* q) {
            move(p[0], p[1]);
            draw(q[0], q[1]);
        });
    if (colors) setcolorname("DEFAULT", 8);
}

}  // namespace keb
