/*
 * Numeric kernels for frequency-wavenumber analysis of a sensor array. covmat turns the traces
 * into a Hermitian covariance matrix, each block being optionally band-passed by iirfilter, made
 * complex by phaseshift and summed by rankupdate. eigenanal derives a second matrix from selected
 * eigenvectors found by ceigvv. fkevalp evaluates a matrix on a polar wavenumber grid and reports
 * the peak, while fkevalr fills a square grid without a search. covmat reads the filter design
 * held in cmfir3, and fkevalp leaves its peak in blackboard variables.
 */
#include "analysis/fks_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/lapacklib.h"
#include "runtime/blackboard.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/filterdesign.h"

namespace keb {

namespace {

// The constant pi of the kernels: pi in single precision, taken in double.
constexpr double PI = PI_SINGLE;

// All-pass coefficients of the quadrature filter: chain a (after a delay of
// one sample) and chain b.
constexpr float ALPHA_A1 = 0.94167f, ALPHA_A2 = 0.53239f;
constexpr float ALPHA_B1 = 0.18654f, ALPHA_B2 = 0.7902015f;

// The band-pass sections of the last FILTERDESIGN, normalised by the gain.
struct Sections {
    std::vector<float> gain, b1, b2, a1, a2;
    int count = 0;
};

// Returns false unless a band-pass design with at least one section is present. Sn and Sd count
// from 1 with three coefficients per section, so section 2 reads Sn(4) to Sn(6). Dividing by the
// first numerator coefficient gives iirfilter a leading term of 1; the first denominator
// coefficient is not read, as the recursion takes it as 1.
bool loadsections(Sections* s) {
    const char* t = cmfir3.kfdtyp;
    const bool bandpass = (t[0] == 'b' && t[1] == 'p') || (t[0] == 'B' && t[1] == 'P');
    if (cmfir3.nfdsec <= 0 || !bandpass) return false;
    s->count = cmfir3.nfdsec;
    for (int k = 1; k <= s->count; ++k) {
        const float g = Sn(3 * k - 2);
        s->gain.push_back(g);
        s->b1.push_back(Sn(3 * k - 1) / g);
        s->b2.push_back(Sn(3 * k) / g);
        s->a1.push_back(Sd(3 * k - 1));
        s->a2.push_back(Sd(3 * k));
    }
    return true;
}

// Adds z_i conj(z_j) of `count` samples to the lower triangle of Q (split
// into real and imaginary parts, row i at i * n): per element the samples
// are summed in their order, the loop over j running along a row.
void rankupdate(int n, int count, const float* zr, const float* zi, float* qr, float* qi) {
    // Only columns j <= i are written; covmat fills the other triangle by conjugation.
    for (int i = 0; i < n; ++i) {
        float* __restrict rr = qr + static_cast<size_t>(i) * n;
        float* __restrict ri = qi + static_cast<size_t>(i) * n;
        for (int k = 0; k < count; ++k) {
            const float* __restrict ar = zr + static_cast<size_t>(k) * n;
            const float* __restrict ai = zi + static_cast<size_t>(k) * n;
            const float xr = ar[i], xi = ai[i];
            for (int j = 0; j <= i; ++j) {
                rr[j] += xr * ar[j] + xi * ai[j];
                ri[j] += xi * ar[j] - xr * ai[j];
            }
        }
    }
}

void setbb(const char* name, const char* value) {
    int nerr = 0;
    setbbv(name, value, &nerr, static_cast<int>(std::strlen(name)), static_cast<int>(std::strlen(value)));
}

}  // namespace

// Runs the sections in cascade, each working in place on the output of the one before, so in and
// out may be the same buffer. The two delay values per section return to state, which lets a trace
// be filtered block by block as if in one pass; state must be zero before the first block.
void iirfilter(const float* in, int count, const float* gain, const float* b1, const float* b2, const float* a1,
               const float* a2, int nsections, float* state, float* out) {
    if (in != out) std::memcpy(out, in, sizeof(float) * static_cast<size_t>(count));
    for (int s = 0; s < nsections; ++s) {
        float w1 = state[2 * s], w2 = state[2 * s + 1];
        const float g = gain[s], c1 = b1[s], c2 = b2[s], d1 = a1[s], d2 = a2[s];
        for (int k = 0; k < count; ++k) {
            const float w = g * out[k] - d1 * w1 - d2 * w2;
            out[k] = w + c1 * w1 + c2 * w2;
            w2 = w1;
            w1 = w;
        }
        state[2 * s] = w1;
        state[2 * s + 1] = w2;
    }
}

// Passes the input through two chains of two all-pass sections, each of the form y[k] = c (y[k-2]
// - u[k]) + u[k-2]. covmat takes a as the real and b as the imaginary part of a complex signal.
// The 11 state values must be carried from block to block.
void phaseshift(const float* in, int count, float* a, float* b, float* state) {
    // State: inputs x[k-1], x[k-2], x[k-3]; then the last two outputs of
    // each of the sections A1, A2, B1, B2.
    float x1 = state[0], x2 = state[1], x3 = state[2];
    float p1 = state[3], p2 = state[4], q1 = state[5], q2 = state[6];
    float r1 = state[7], r2 = state[8], s1 = state[9], s2 = state[10];
    for (int k = 0; k < count; ++k) {
        const float x = in[k];
        // Chain a: input delayed by one sample (u[k] = x[k-1], u[k-2] = x[k-3]).
        const float p = ALPHA_A1 * (p2 - x1) + x3;
        const float q = ALPHA_A2 * (q2 - p) + p2;
        // Chain b: the input itself.
        const float r = ALPHA_B1 * (r2 - x) + x2;
        const float s = ALPHA_B2 * (s2 - r) + r2;
        a[k] = q;
        b[k] = s;
        // The oldest delay is overwritten first; the reverse order would copy the new sample into
        // all three.
        x3 = x2, x2 = x1, x1 = x;
        p2 = p1, p1 = p;
        q2 = q1, q1 = q;
        r2 = r1, r1 = r;
        s2 = s1, s1 = s;
    }
    state[0] = x1, state[1] = x2, state[2] = x3;
    state[3] = p1, state[4] = p2, state[5] = q1, state[6] = q2;
    state[7] = r1, state[8] = r2, state[9] = s1, state[10] = s2;
}

// Fills the n by n matrix q with sums, not averages, over the complex samples. Filter and
// phase-shift states are kept per trace, so block borders do not disturb the signals. If filtering
// is asked for without a usable design, error 9999 is set and q stays untouched.
void covmat(const float* const* traces, int n, int npts, int lfilter, cfloat* q, int* nerr) {
    *nerr = 0;
    Sections sec;
    if (lfilter && !loadsections(&sec)) {
        std::fputs("You have not run FILTERDESIGN or filter type is not BP.\n", stdout);
        *nerr = 9999;
        setmsg("ERROR", *nerr);
        return;
    }
    const size_t nn = static_cast<size_t>(n);
    std::vector<float> qr(nn * nn, 0.0f), qi(nn * nn, 0.0f);
    std::vector<float> fstate(nn * 2 * static_cast<size_t>(sec.count), 0.0f), pstate(nn * 11, 0.0f);
    constexpr int HALF = FKSBLOCK / 2;
    std::vector<float> zr(nn * HALF), zi(nn * HALF);
    float buf[FKSBLOCK], a[FKSBLOCK], b[FKSBLOCK];
    for (int start = 0; start < npts; start += FKSBLOCK) {
        const int count = npts - start < FKSBLOCK ? npts - start : FKSBLOCK;
        // Every second sample of the whole trace, the first one excluded:
        // blocks start at even indexes, so the odd local indexes.
        const int nsel = count / 2;
        for (int i = 0; i < n; ++i) {
            const float* x = traces[i] + start;
            if (lfilter) {
                iirfilter(x, count, sec.gain.data(), sec.b1.data(), sec.b2.data(), sec.a1.data(), sec.a2.data(),
                          sec.count, &fstate[static_cast<size_t>(i) * 2 * sec.count], buf);
                x = buf;
            }
            phaseshift(x, count, a, b, &pstate[static_cast<size_t>(i) * 11]);
            // A final block of 5 samples has nsel = 2 and uses indexes 1 and 3; a block of 1 adds
            // nothing.
            for (int k = 0; k < nsel; ++k) {
                zr[static_cast<size_t>(k) * nn + i] = a[2 * k + 1];
                zi[static_cast<size_t>(k) * nn + i] = b[2 * k + 1];
            }
        }
        rankupdate(n, nsel, zr.data(), zi.data(), qr.data(), qi.data());
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            const cfloat v(qr[i * nn + j], qi[i * nn + j]);
            q[i + j * nn] = v;
            q[j + i * nn] = std::conj(v);
        }
}

// Eigenvalues come back in ascending order, with eigenvector k in column k of vectors. The work is
// done in double on a copy, because zheev overwrites its matrix with the eigenvectors. ierr is -1
// if n exceeds MEIGEN or LAPACK is not available, otherwise zheev's info; n below 1 returns 0 and
// writes nothing.
void ceigvv(int lda, int n, const cfloat* a, float* values, cfloat* vectors, int* ierr) {
    *ierr = 0;
    if (n > MEIGEN) {
        std::fputs("CEIGVV: DIMENSION TOO LARGE\n", stdout);
        std::fputs("CEIGVV: IERR WAS NOT EQUAL TO 0\n", stdout);
        *ierr = -1;
        return;
    }
    if (n < 1) return;
    const LapackEntries* lapack = lapacklibrary.get();
    if (lapack == nullptr) {
        std::printf("CEIGVV: %s\n", lapacklibrary.why().c_str());
        *ierr = -1;
        return;
    }
    std::vector<std::complex<double>> m(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) m[i + j * n] = std::complex<double>(a[i + j * lda]);
    std::vector<double> w(static_cast<size_t>(n)), rwork(static_cast<size_t>(3 * n));
    int lwork = -1, info = 0;
    std::complex<double> query;
    // A work length of -1 makes zheev only report its preferred size in query. If that fails, 2n
    // is used, just above the required minimum of 2n - 1.
    lapack->zheev_("V", "L", &n, m.data(), &n, w.data(), &query, &lwork, rwork.data(), &info, 1, 1);
    lwork = info == 0 ? static_cast<int>(query.real()) : 2 * n;
    if (lwork < 2 * n) lwork = 2 * n;
    std::vector<std::complex<double>> work(static_cast<size_t>(lwork));
    lapack->zheev_("V", "L", &n, m.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &info, 1, 1);
    if (info != 0) {
        std::fputs("CEIGVV: IERR WAS NOT EQUAL TO 0\n", stdout);
        *ierr = info;
        return;
    }
    for (int k = 0; k < n; ++k) {
        values[k] = static_cast<float>(w[k]);
        for (int i = 0; i < n; ++i) vectors[i + k * lda] = cfloat(m[i + k * n]);
    }
}

// Builds result as the sum of v v^H over the chosen eigenvectors and lists all eigenvalues with
// the used ones starred. MLM divides each term by its eigenvalue, so with m = n the sum is the
// inverse of q. An unknown method gives ierr 1 and leaves result untouched. m has to lie in 0..n.
void eigenanal(int ld, int n, const cfloat* q, const char* method, int m, cfloat* result, int* ierr) {
    *ierr = 0;
    std::vector<float> values(static_cast<size_t>(n));
    std::vector<cfloat> vectors(static_cast<size_t>(n) * n);
    ceigvv(ld, n, q, values.data(), vectors.data(), ierr);
    if (*ierr != 0) return;
    std::fputs("\n***** Listing of Eigen Values *****\n", stdout);
    std::fputs("   For high resolution parameters:\n", stdout);
    const bool mlm = std::strncmp(method, "MLM", 3) == 0 || std::strncmp(method, "mlm", 3) == 0;
    const bool mus = std::strncmp(method, "MUS", 3) == 0 || std::strncmp(method, "mus", 3) == 0;
    if (!mlm && !mus) {
        *ierr = 1;
        return;
    }
    if (mlm) {
        std::printf("      mlm %ld \n", static_cast<long>(m));
        std::fputs("   BBFK computed with eigen terms [vectors & values]\n", stdout);
        std::printf("   that have the HIGHEST%ld  eigenvalues.\n", static_cast<long>(m));
    } else {
        std::printf("      mus %ld \n", static_cast<long>(m));
        std::fputs("   BBFK computed with eigenvectors associated\n", stdout);
        std::printf("   with the LOWEST%ld  eigenvalues.\n", static_cast<long>(m));
    }
    std::fputs("\n(*)used  ascend(MUS)  descend(MLM)          eigenvalue\n", stdout);
    // Terms used: the m largest eigenvalues (MLM, weighted by 1/lambda) or
    // the m lowest (MUSIC, unweighted).
    const int first = mlm ? n - m : 0, last = mlm ? n : m;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) result[i + j * ld] = cfloat(0.0f, 0.0f);
    for (int k = first; k < last; ++k) {
        const cfloat* v = &vectors[static_cast<size_t>(k) * n];
        const float weight = mlm ? 1.0f / values[k] : 1.0f;
        for (int j = 0; j < n; ++j) {
            const cfloat cj = std::conj(v[j]) * weight;
            for (int i = 0; i < n; ++i) result[i + j * ld] += v[i] * cj;
        }
    }
    for (int k = 1; k <= n; ++k) {
        const bool used = k - 1 >= first && k - 1 < last;
        std::printf(" %c        %2ld           %2ld         %21.10f\n", used ? '*' : ' ', static_cast<long>(k),
                    static_cast<long>(n - k + 1), static_cast<double>(values[k - 1]));
    }
}

// Azimuth of grid row r in radians. The second half starts at pi, so row r + nx/2 points opposite
// to row r, as fkevalp needs. With nx = 5 the step is 90 degrees and rows 0 to 4 give 0, 90, 180,
// 270 and 360.
double polarrowazimuth(int r, int nx) {
    const double step = 2.0 * PI / (nx - 1);
    if (r < nx / 2) return r * step;
    if (r < nx) return (r - nx / 2) * step + PI;
    return 2.0 * PI;
}

// Computes trace + 2 Re(sum over i < j of q_ij e^(i phi)), which for a Hermitian q equals the full
// double sum, so the lower triangle is not read. Reversing the direction flips the sign of phi,
// hence one pass over the sensor pairs fills two opposite rows. ny must be even, since radial
// samples are handled in pairs.
void fkevalp(const cfloat* q, const float* east, const float* north, int n, int nx, double wavemax, int ny,
             float* grid, double peakinit, double peakazinit, double peakradinit, bool findmax) {
    const double dk = 2.0 * PI * wavemax / (ny - 1);
    double trace = 0.0;
    {
        float t = 0.0f;
        for (int i = 0; i < n; ++i) t += q[i + i * n].real();
        trace = t;
    }
    double peak = peakinit, peakaz = peakazinit, peakrad = peakradinit;
    auto consider = [&](float v, double az, int j) {
        // The comparison is strict: of equal values the first one met wins, and the start values
        // are reported if no grid value beats peakinit.
        if (findmax ? v > peak : v < peak) {
            peak = v;
            peakaz = az;
            peakrad = j * dk;
        }
    };
    std::vector<double> plus(static_cast<size_t>(ny)), minus(static_cast<size_t>(ny));
    const int half = nx / 2;
    for (int r = 0; r < half; ++r) {
        const double theta = polarrowazimuth(r, nx);
        const double ct = std::cos(theta), st = std::sin(theta);
        std::fill(plus.begin(), plus.end(), 0.0);
        std::fill(minus.begin(), minus.end(), 0.0);
        for (int i = 0; i < n - 1; ++i)
            for (int j = i + 1; j < n; ++j) {
                const cfloat v = q[i + j * n];
                const double re = v.real(), im = v.imag();
                // Phase of the sensor pair for one radial step; sample k has k times this. Cosine
                // goes with north and sine with east, so azimuth runs clockwise from north.
                const double phi = dk * (ct * (static_cast<double>(north[i]) - north[j]) +
                                         st * (static_cast<double>(east[i]) - east[j]));
                const double c1 = std::cos(phi), s1 = std::sin(phi);
                const double c2 = std::cos(2.0 * phi), s2 = std::sin(2.0 * phi);
                // Even and odd samples have separate rotations, started at 0 and phi and both
                // advanced by 2 phi, which saves a sine and cosine call per sample.
                double ce = 1.0, se = 0.0, co = c1, so = s1;
                for (int k = 0; k < ny; k += 2) {
                    plus[k] += re * ce - im * se;
                    minus[k] += re * ce + im * se;
                    plus[k + 1] += re * co - im * so;
                    minus[k + 1] += re * co + im * so;
                    const double ne = ce * c2 - se * s2, no = co * c2 - so * s2;
                    se = se * c2 + ce * s2;
                    so = so * c2 + co * s2;
                    ce = ne;
                    co = no;
                }
            }
        float* row = grid + static_cast<size_t>(r) * ny;
        float* opp = grid + static_cast<size_t>(r + half) * ny;
        for (int k = 0; k < ny; ++k) {
            row[k] = static_cast<float>(trace + 2.0 * plus[k]);
            opp[k] = static_cast<float>(trace + 2.0 * minus[k]);
        }
        const double back = theta + PI;
        // The scan order decides ties. For ny = 4 the opposite row is visited as 0, 2, 1, and its
        // sample 3 follows after the loop.
        for (int k = 0; k < ny; k += 2) {
            consider(row[k], theta, k);
            consider(opp[k], back, k);
            consider(row[k + 1], theta, k + 1);
            if (k > 0) consider(opp[k - 1], back, k - 1);
        }
        consider(opp[ny - 1], back, ny - 1);
    }
    const double baz = peakaz * 180.0 / PI;
    const double wavenumber = peakrad / (2.0 * PI);
    std::printf("FK peak =    %13.4g \nBack Azimuth =%7.4g(degrees)\nWave Number =   %10.6g(cycles/kilometer)\n", peak,
                baz, wavenumber);
    char text[64];
    std::snprintf(text, sizeof text, "%10.6g", wavenumber);
    setbb("bbfk_wvnbr", text);
    std::snprintf(text, sizeof text, "%7.4g", baz);
    setbb("bbfk_bazim", text);
    std::snprintf(text, sizeof text, "%13.4g", peak);
    setbb("bbfk_amp", text);
}

// Fills an s by s grid from -wavemax to wavemax on both axes, with north at row 0 and west at
// column 0. It uses the same Hermitian sum as fkevalp. s is to be even, as s/2 rows are computed
// and the others come from mirroring.
void fkevalr(const cfloat* q, const float* east, const float* north, int n, int s, double wavemax, float* grid) {
    const double kmax = 2.0 * PI * wavemax;
    const double step = 2.0 * kmax / (s - 1);
    float t = 0.0f;
    for (int i = 0; i < n; ++i) t += q[i + i * n].real();
    const double trace = t;
    const size_t total = static_cast<size_t>(s) * s;
    std::vector<double> plus(static_cast<size_t>(s)), minus(static_cast<size_t>(s));
    for (int r = 0; r < s / 2; ++r) {
        const double ky = kmax - r * step;
        std::fill(plus.begin(), plus.end(), 0.0);
        std::fill(minus.begin(), minus.end(), 0.0);
        for (int i = 0; i < n - 1; ++i)
            for (int j = i + 1; j < n; ++j) {
                const cfloat v = q[i + j * n];
                const double re = v.real(), im = v.imag();
                const double de = static_cast<double>(east[i]) - east[j];
                const double dn = static_cast<double>(north[i]) - north[j];
                // phi0 is the phase at column 0, where the east wavenumber is -kmax; dphi is its
                // change per column.
                const double phi0 = -kmax * de + ky * dn, dphi = step * de;
                double c = std::cos(phi0), sn = std::sin(phi0);
                const double cs = std::cos(dphi), ss = std::sin(dphi);
                for (int k = 0; k < s; ++k) {
                    plus[k] += re * c - im * sn;
                    minus[k] += re * c + im * sn;
                    const double nc = c * cs - sn * ss;
                    sn = sn * cs + c * ss;
                    c = nc;
                }
            }
        for (int k = 0; k < s; ++k) {
            const size_t p = static_cast<size_t>(r) * s + k;
            grid[p] = static_cast<float>(trace + 2.0 * plus[k]);
            // This index is the point with both wavenumbers negated, where the phase changes sign.
            // For s = 4, p = 4 (row 1, column 0) pairs with 11 (row 2, column 3).
            grid[total - 1 - p] = static_cast<float>(trace + 2.0 * minus[k]);
        }
    }
}

}  // namespace keb
