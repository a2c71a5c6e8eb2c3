#include "signal/linefit.h"

#include <cmath>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blackboard.h"
#include "runtime/linefit.h"
#include "runtime/messages.h"
#include "runtime/strformat.h"
#include "signal/eachfile.h"

namespace keb {

namespace {

struct Fit {
    float slope, yint, sdslope, sdyint, sddata, corrcoef;
};

// Sets error `number` naming file n; false.
bool refuse(int number, int n, int* nerr) {
    *nerr = number;
    setmsg("ERROR", *nerr);
    apcmsg(dflname(n));
    return false;
}

// Fits the current file n (its samples in slots ndx1 and, for an unevenly
// spaced file, ndx2 for x). Refuses fewer than 3 points (1613), x values
// that do not vary (2012), samples or x values that are not finite (2014)
// and a line whose numbers do not fit in single precision (2015), naming
// the file: no such line is printed, kept or subtracted.
bool fitfile(int n, int nlen, int ndx1, int ndx2, Fit* r, int* nerr) {
    const bool even = *leven != 0;
    if (nlen < 3) {
        *nerr = 1613;
        setmsg("ERROR", *nerr);
        apimsg(3);
        apcmsg(dflname(n));
        return false;
    }
    if (even ? !xvaries(*delta, nlen) : !xvaries(block(ndx2), nlen)) return refuse(2012, n, nerr);
    if (!allfinite(block(ndx1), nlen) || (!even && !allfinite(block(ndx2), nlen)) ||
        (even && !std::isfinite(*b)))
        return refuse(2014, n, nerr);
    if (even)
        lifite(*b, *delta, block(ndx1), nlen, &r->slope, &r->yint, &r->sdslope, &r->sdyint, &r->sddata,
               &r->corrcoef);
    else
        lifitu(block(ndx2), block(ndx1), nlen, &r->slope, &r->yint, &r->sdslope, &r->sdyint, &r->sddata,
               &r->corrcoef);
    const float values[] = {r->slope, r->yint, r->sdslope, r->sdyint, r->sddata, r->corrcoef};
    if (!allfinite(values, 6)) return refuse(2015, n, nerr);
    return true;
}

void report(const Fit& r) {
    setmsg("OUTPUT", 0);
    apcmsg("Slope and standard deviation are:");
    apfmsg(r.slope);
    apfmsg(r.sdslope);
    aplmsg("Intercept and standard deviation are:");
    apfmsg(r.yint);
    apfmsg(r.sdyint);
    aplmsg("Data standard deviation is:");
    apfmsg(r.sddata);
    aplmsg("Data correlation coefficient is:");
    apfmsg(r.corrcoef);
    outmsg();
    clrmsg();
}

void setvariable(const std::string& name, const std::string& value, int* nerr) {
    setbbv(name.c_str(), value.c_str(), nerr, static_cast<int>(name.size()), static_cast<int>(value.size()));
}

}  // namespace

void xlinefit(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vftime, nerr)) return;
    eachfile([&](int n, int nlen, int ndx1, int ndx2) {
        Fit r{};
        if (!fitfile(n, nlen, ndx1, ndx2, &r, nerr)) return false;
        report(r);
        // With several files the names carry the file number.
        const std::string suffix = cmdfm.ndfl > 1 ? std::to_string(n) : "";
        const std::pair<const char*, float> values[] = {{"slope", r.slope},     {"yint", r.yint},
                                                        {"sdslope", r.sdslope}, {"sdyint", r.sdyint},
                                                        {"sddata", r.sddata},   {"corrcoef", r.corrcoef}};
        for (const auto& [name, value] : values) {
            setvariable(name + suffix, strprintf("%12.8f", static_cast<double>(value)), nerr);
            if (*nerr != 0) return false;
        }
        return true;
    }, nerr, InPlace::reads);
}

void xrtr(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vftime, nerr)) return;
    // Every file is fitted before any changes, so that a file refused leaves
    // every file in memory as it was.
    std::vector<Fit> fits(static_cast<size_t>(cmdfm.ndfl) + 1);
    eachfile([&](int n, int nlen, int ndx1, int ndx2) {
        fitfile(n, nlen, ndx1, ndx2, &fits[static_cast<size_t>(n)], nerr);
        return false;
    }, nerr, InPlace::reads);
    if (*nerr != 0) return;
    eachfile([&](int n, int nlen, int ndx1, int ndx2) {
        const Fit& r = fits[static_cast<size_t>(n)];
        // The line fitted is subtracted in double precision: the printed
        // single-precision slope and intercept of a trace far from x = 0
        // would leave their rounding in the samples.
        float* y = ownblock(ndx1, nerr);
        if (y == nullptr) return false;
        if (*leven) {
            const double x0 = *b, dx = *delta;
            const CentredLine line = centredline(x0, dx, y, nlen);
            for (int i = 0; i < nlen; ++i) y[i] = static_cast<float>(y[i] - line.at(x0 + dx * i));
        } else {
            const float* x = block(ndx2);
            const CentredLine line = centredline(x, y, nlen);
            for (int i = 0; i < nlen; ++i) y[i] = static_cast<float>(y[i] - line.at(x[i]));
        }
        report(r);
        const std::pair<const char*, float> values[] = {{"rtr_slp", r.slope},     {"rtr_sdslp", r.sdslope},
                                                        {"rtr_yint", r.yint},     {"rtr_sdyint", r.sdyint},
                                                        {"rtr_sddta", r.sddata},  {"rtr_corrcf", r.corrcoef}};
        for (const auto& [name, value] : values) {
            int bberr = 0;
            setvariable(name, strprintf("%12.6g", static_cast<double>(value)), &bberr);
        }
        extrma(y, 1, nlen, depmin, depmax, depmen);
        return true;
    }, nerr);
    // Files handled before a failure (memory that cannot be had) keep their
    // new samples.
    setrng();
}

}  // namespace keb
