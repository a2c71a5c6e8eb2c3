// The commands of the spectral-estimation sub-process that write files or
// change the data: WRITECOR, WRITESPE and WHITEN.
#include <algorithm>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/libwriters.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/linefit.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "signal/filterdesign.h"
#include "signal/liberr.h"
#include "signal/prewhiten.h"
#include "signal/spe.h"

namespace keb {

namespace {

// Every token in turn becomes the file name; the last one stays.
void filename(char* field, int* nerr) {
    while (lcmore(nerr)) {
        char text[SPENAMELEN];
        int nchar = 0;
        if (lcname(SPENAMELEN - 1, text, sizeof text, &nchar)) setfield(field, SPENAMELEN, std::string(text, nchar));
    }
}

void setfilterdesign(bool on) {
    if (prewhitenhooks.setfilterdesign) prewhitenhooks.setfilterdesign(on);
}

// Makes the header of the sub-process's file (file 1) the current one: an
// earlier command (WRITESPE, WRITECOR) may have left the current header
// describing a spectrum or a correlation instead of the time series.
void traceheader(int* nerr) {
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(1, 0, &nlen, &ndx1, &ndx2, nerr);
}

}  // namespace

void speerror(int* nerr) {
    *nerr = 5005;
    setmsg("ERROR", *nerr);
    aplmsg(fieldtext(kmspe.kspeerr, SPEERRLEN));
}

bool spefinite(const char* routine, int* nerr) {
    if (allfinite(cmmem.kebmem[cmspe.ndxspedta], cmspe.nspedta)) return true;
    seterrtext(kmspe.kspeerr, SPEERRLEN, std::string(routine) + " *** Samples not finite in " + dflname(1) + " ***");
    speerror(nerr);
    return false;
}

void xwcor(int* nerr) {
    *nerr = 0;
    filename(kmspe.kspecorf, nerr);
    if (*nerr != 0) return;
    if (!cmspe.lspecor) {
        *nerr = 5003;
        setmsg("ERROR", *nerr);
        return;
    }
    const CField name(fieldtext(kmspe.kspecorf, SPENAMELEN));
    const float begin = 0.0f;
    const float interval = static_cast<float>(1.0 / static_cast<double>(cmspe.spesrate));
    // The failure is this command's message, printed once.
    writeseries(filename_of(name.data(), name.size()), cmmem.kebmem[cmspe.ndxspecor], cmspe.nspelags, begin,
                interval, nerr);
}

void xwspe(int* nerr) {
    *nerr = 0;
    filename(kmspe.kspespcf, nerr);
    if (*nerr != 0) return;
    if (!cmspe.lspespc) {
        *nerr = 5004;
        setmsg("ERROR", *nerr);
        return;
    }
    // The time series' header becomes the spectrum's; its length, begin
    // and interval move to NSNPTS, SB and SDELTA.
    traceheader(nerr);
    if (*nerr != 0) return;
    *nsnpts = *npts;
    *sb = *b;
    *sdelta = *delta;
    *iftype = *itime;
    // The spectrum held, with the number of points it was computed with.
    *delta = spestep();
    *npts = cmspe.nspespcheld / 2 + 1;
    *b = 0.0f;
    *e = *b + *delta * static_cast<float>(*npts - 1);
    const float* spec = cmmem.kebmem[cmspe.ndxspespc];
    extrma(spec, 1, *npts, depmin, depmax, depmen);
    const CField name(fieldtext(kmspe.kspespcf, SPENAMELEN));
    writecurrent(filename_of(name.data(), name.size()), spec, spec, nerr);
}

void xwhiten(int* nerr) {
    *nerr = 0;
    bool filterdesign = false;
    while (lcmore(nerr)) {
        int order = 0;
        if (lcint(&order)) {
            cmspe.nspeprewset = order;
        } else if (lckey("FILTERDESIGN#$", 14) || lckey("FD#$", 4)) {
            filterdesign = true;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    if (!cmspe.lspefile) {
        *nerr = 5006;
        setmsg("ERROR", *nerr);
        return;
    }
    cmspe.nspeprew = std::min(cmspe.nspeprewset, 12);
    // The filter's response files are written under file 1's name, and only
    // when FILTERDESIGN was asked for; the switch never outlasts the call.
    const std::string name = filterdesign ? dflname(1) : std::string();
    // The response files take their length and interval from the current
    // header, which must be the series being prewhitened.
    if (filterdesign) {
        if (!fdnamefits(name, nerr)) return;
        traceheader(nerr);
        if (*nerr != 0) return;
    }
    if (!spefinite("WHITEN", nerr)) return;
    // Prewhitening changes the file's samples in place.
    float* data = writablesamples(cmspe.ndxspedta, nerr);
    if (*nerr != 0) return;
    setfilterdesign(filterdesign);
    clrmsg();
    prewit(data, cmspe.nspedta, cmspe.nspeprew, cmspe.speprewfil, name.c_str(),
           kmspe.kspeerr, SPEERRLEN);
    setfilterdesign(false);
    // A response file that could not be written fails the command.
    if (cmmsg.msgnum != 0) *nerr = cmmsg.msgnum;
    else if (liberror(kmspe.kspeerr, SPEERRLEN)) speerror(nerr);
}

}  // namespace keb
