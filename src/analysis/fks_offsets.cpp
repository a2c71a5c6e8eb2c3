/*
 * Picks one coordinate source for a whole array and turns it into offsets from a common origin.
 * Both calcoffsets and calcBeamOffsets make two passes: survey goes through the headers and clears
 * the flag of each source that some file lacks, then fill goes through them again and writes the
 * three arrays from the source chosen. Header values are read through shared pointers such as stla
 * and user7, so they are used only after getfil has succeeded for that file. On an error the
 * arrays may be untouched or partly filled.
 */
#include "analysis/fks_offsets.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/fks.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"

namespace keb {

namespace {

constexpr double KMPERDEG = 111.19;

bool defined(float v) { return v != -12345.0f; }

// What the headers of files 1 .. n offer, read without their data.
struct Sources {
    bool kuser1 = true;   // a defined KUSER1, the same in every file
    bool user = true;     // USER7 and USER8 (and USER9 with elevations)
    bool station = true;  // STLA and STLO (and STEL)
    bool event = true;    // EVLA and EVLO (and EVEL)
};

// Flags start true and are only ever cleared, so one file without a value rules that source out
// for the whole array. After a getfil error the flags cover only the files read so far; callers
// test nerr before using them.
Sources survey(int n, bool elevations, int* nerr) {
    Sources s;
    std::string first;
    for (int i = 1; i <= n; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return s;
        const std::string k = hdrtext(kmhdr.khdr[0], 19);
        if (i == 1) first = k;
        if (undeftext(k) || k != first) s.kuser1 = false;
        if (!defined(*user7) || !defined(*user8) || (elevations && !defined(*user9))) s.user = false;
        if (!defined(*stla) || !defined(*stlo) || (elevations && !defined(*stel))) s.station = false;
        if (!defined(*evla) || !defined(*evlo) || (elevations && !defined(*evel))) s.event = false;
    }
    return s;
}

enum class Source { user, station, event, reference };

// Fills the offsets of files 1 .. n from one source; the station and event
// conversions are relative to file 1 unless a reference point is given.
void fill(int n, Source source, const float* point, float* east, float* north, float* elev, int* nerr) {
    float lat0 = 0.0f, lon0 = 0.0f, el0 = 0.0f;
    if (point) lat0 = point[0], lon0 = point[1], el0 = point[2];
    for (int i = 1; i <= n; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        float lat = 0.0f, lon = 0.0f, el = 0.0f;
        switch (source) {
            case Source::user:
                // Ready-made offsets are copied as they stand, with no origin subtracted. USER9 is
                // copied even when survey was not asked to check it.
                east[i - 1] = *user7, north[i - 1] = *user8, elev[i - 1] = *user9;
                continue;
            case Source::station:
            case Source::reference: lat = *stla, lon = *stlo, el = *stel; break;
            case Source::event: lat = *evla, lon = *evlo, el = *evel; break;
        }
        // File 1 becomes the origin and gets exact zeros. With a reference point the origin is
        // already set, so file 1 is converted like the others.
        if (i == 1 && source != Source::reference) {
            lat0 = lat, lon0 = lon, el0 = el;
            east[0] = north[0] = elev[0] = 0.0f;
            continue;
        }
        flatoffset(lat0, lon0, el0, lat, lon, el, &east[i - 1], &north[i - 1], &elev[i - 1]);
    }
}

}  // namespace

void flatoffset(float lat0, float lon0, float el0, float lat, float lon, float el, float* east, float* north,
                float* elev) {
    double dlon = static_cast<double>(lon) - lon0;
    // Example: from 179.9 to -179.9 the difference is -359.8, which becomes 0.2 degrees, or about
    // 22.2 km east at the equator.
    if (dlon > 180.0) dlon -= 360.0;
    if (dlon < -180.0) dlon += 360.0;
    const double meanlat = (static_cast<double>(lat0) + lat) / 2.0;
    *east = static_cast<float>(dlon * KMPERDEG * std::cos(PI_SINGLE * meanlat / 180.0));
    *north = static_cast<float>((static_cast<double>(lat) - lat0) * KMPERDEG);
    *elev = el0 - el;
}

void calcoffsets(int n, float* east, float* north, float* elev, int* nerr) {
    *nerr = 0;
    const Sources s = survey(n, false, nerr);
    if (*nerr != 0) return;
    // USER7 and USER8 outrank station coordinates only when KUSER1 shows one common origin;
    // without it they are used only if some file lacks STLA or STLO.
    if (s.kuser1 && s.user) fill(n, Source::user, nullptr, east, north, elev, nerr);
    else if (s.station) fill(n, Source::station, nullptr, east, north, elev, nerr);
    else if (s.user) fill(n, Source::user, nullptr, east, north, elev, nerr);
    else if (s.event) fill(n, Source::event, nullptr, east, north, elev, nerr);
    else {
        *nerr = 5302;
        setmsg("ERROR", *nerr);
        apcmsg("for BBFK: every file of the array needs USER7 and USER8, STLA and STLO,");
        apcmsg("or EVLA and EVLO");
        return;
    }
    if (*nerr != 0) return;
    int colocated = 0;
    // Compares exact east and north values, ignoring elevation, and stops at the first equal pair,
    // so the warning appears once and nerr stays 0.
    for (int i = 0; i < n && !colocated; ++i)
        for (int j = i + 1; j < n; ++j)
            if (east[i] == east[j] && north[i] == north[j]) {
                colocated = 1;
                break;
            }
    if (colocated) std::fputs("Warning:  Co-located stations or events are being used in FK calculation\n", stdout);
}

void calcBeamOffsets(int n, int lec, float* east, float* north, float* elev, int* nerr) {
    *nerr = 0;
    const Sources s = survey(n, lec != 0, nerr);
    if (*nerr != 0) return;
    auto fail = [&](int number) {
        *nerr = number;
        setmsg("ERROR", number);
    };
    switch (cmfks.ioffset) {
        case 0:
            // A reference point needs station coordinates: without them this mode fails rather
            // than falling back to another source.
            if (cmfks.lreference && s.station) fill(n, Source::reference, cmfks.refpoint, east, north, elev, nerr);
            else if (cmfks.lreference) fail(5302);
            else if (s.user) fill(n, Source::user, nullptr, east, north, elev, nerr);
            else if (s.station) fill(n, Source::station, nullptr, east, north, elev, nerr);
            else if (s.event) fill(n, Source::event, nullptr, east, north, elev, nerr);
            else fail(5302);
            break;
        case 1:
            if (cmfks.lreference && s.station) fill(n, Source::reference, cmfks.refpoint, east, north, elev, nerr);
            else fail(5303);
            break;
        case 2:
            if (s.user) fill(n, Source::user, nullptr, east, north, elev, nerr);
            else fail(5304);
            break;
        case 3:
            if (s.station) fill(n, Source::station, nullptr, east, north, elev, nerr);
            else fail(5305);
            break;
        case 4:
            if (s.event) fill(n, Source::event, nullptr, east, north, elev, nerr);
            else fail(5306);
            break;
        default: fail(5307); break;
    }
}

}  // namespace keb
