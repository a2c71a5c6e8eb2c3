// Coda results: the per-band table and the event results on standard
// output and in "<prefix>.out", the moment spectrum in "<prefix>.spec", and
// the moment spectrum as the one file in memory, plotted with symbols.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/coda.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/libwriters.h"
#include "datafile/read_engine.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/pl2d.h"
#include "graphics/symbols.h"
#include "plot/gam.h"
#include "runtime/arrays.h"
#include "runtime/beside.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/ownfiles.h"

namespace keb {

namespace {

float centre(const coda_band& band) { return (band.low + band.high) / 2.0f; }

// State 2 is what calc_coda_amplitudes sets once it has fitted a window it placed itself, 1 is a
// picked window and -1 a band left out; state 0, not fitted yet, prints as a blank.
const char* stat(int state) {
    switch (state) {
        case 2: return "A";
        case 1: return "P";
        case -1: return "D";
        default: return " ";
    }
}

// Writes a line to standard output, then to the file.
template <class... Args>
void both(std::FILE* out, const char* format, Args... args) {
    std::printf(format, args...);
    std::fprintf(out, format, args...);
}

// The first trace file of the command that could not be written.
struct WriteFailure {
    // Zero means that no write has failed; a later failure leaves a number already set here
    // untouched.
    int number = 0;
    std::unique_ptr<SavedMessage> message;
};
WriteFailure& writefailure() {
    static WriteFailure failure;
    return failure;
}

// The envelope and fit files of the command, written whole beside their
// older files and put in place with the results, as one set; and the names
// whose file an earlier CODA of this run wrote and this one has none for,
// removed once the set is in place.
struct Pending {
    std::vector<std::pair<std::string, std::unique_ptr<BesideFile>>> files;
    std::vector<std::string> removals;
    // Called before a name is queued in either list, so that a name is held at most once and the
    // latest request for it wins.
    void drop(const std::string& name) {
        std::erase_if(files, [&](const auto& f) { return f.first == name; });
        std::erase(removals, name);
    }
};
Pending& pending() {
    static Pending p;
    return p;
}

// The count is the length of the text itself, not the width of the field it is stored in.
void label(int* on, int* count, char* field, const char* text) {
    setfield(field, MTITLE, text);
    *count = static_cast<int>(std::char_traits<char>::length(text));
    *on = 1;
}

}  // namespace

// Builds the trace in the current header and queues the written file in pending(); nothing appears
// under the final name until coda_placefiles commits the set. False means the write failed, with
// the error kept for coda_write_failure.
bool coda_writetrace(const std::string& name, const float* y, int n, float begin, float delta) {
    // The end time is worked out from the begin time, sample count and interval, so those three
    // are stored first. The last sample has index npts - 1, as the first has index 0.
    newhdr();
    *npts = n;
    *keb::delta = delta;
    *b = begin;
    *e = static_cast<float>(sampletime(*b, *npts - 1, *keb::delta));
    *leven = 1;
    int nerr = 0;
    auto file = std::make_unique<BesideFile>();
    writecurrent(*file, name, nullptr, y, &nerr);
    // Done whether or not the write succeeded: after a failure neither an earlier trace nor a
    // removal stays queued for this name.
    pending().drop(name);
    if (nerr == 0) {
        pending().files.emplace_back(name, std::move(file));
        return true;
    }
    // The message is saved before clrmsg clears it, and for the first failure only, so that
    // coda_write_failure can bring it back after the remaining bands are done.
    WriteFailure& failure = writefailure();
    if (failure.number == 0) {
        failure.number = nerr;
        failure.message = std::make_unique<SavedMessage>();
    }
    clrmsg();
    return false;
}

// Only queues the removal; the file on disk stays until coda_placefiles has committed the new set.
void coda_removetrace(const std::string& name) {
    pending().drop(name);
    pending().removals.push_back(name);
}

// Needed before the first trace of a command: otherwise an old failure would be reported again and
// hide a new one, and traces queued but never placed would join the next set.
void coda_write_reset() {
    writefailure() = WriteFailure{};
    pending() = Pending{};
}

// Returns 0 when every trace was written, otherwise the first error number with its message
// restored. The failure stays recorded until coda_write_reset.
int coda_write_failure() {
    WriteFailure& failure = writefailure();
    if (failure.number != 0 && failure.message) failure.message->restore();
    return failure.number;
}

int send_output(const std::vector<coda_band>& bands, int nbands, const std::string& prefix, bool calibrate,
                const coda_summary& summary, int* nerr) {
    *nerr = 0;
    BesideFile outfile, specfile;
    // Both files are opened before anything is printed, so a failure here returns without a
    // partial table and leaves the queued traces pending.
    if (!outfile.open(prefix + ".out", nerr) || !specfile.open(prefix + ".spec", nerr)) return -1;
    std::FILE* out = outfile.stream();
    std::FILE* spec = specfile.stream();
    // The two headings differ by a leading blank, which is why both() is not used for them.
    // Calibration adds two columns, filled from shape1 and shape2.
    if (calibrate) {
        std::printf("Stat   Freq     CodaAmp     Mo      Resid        win    SNR   b0  gamma\n");
        std::fprintf(out, " Stat   Freq     CodaAmp     Mo      Resid        win    SNR   b0  gamma\n");
    } else {
        both(out, "Stat   Freq     CodaAmp     Mo      Resid        win    SNR\n");
    }
    for (int i = 0; i < nbands; ++i) {
        const coda_band& band = bands[static_cast<size_t>(i)];
        // The window length is held in samples; 150 samples at an interval of 1 s print as 150,
        // and a fraction of a second is cut off.
        const int seconds = static_cast<int>(static_cast<float>(band.win_len) * band.env_delta);
        const double f = centre(band);
        if (calibrate) {
            both(out, " %s     %2.2f     %2.2f     %02.2f    %1.5f%s    %6d  %5.2f%s  %5.4f  %5.2f\n", stat(band.state), f,
                 static_cast<double>(band.amplitude), static_cast<double>(band.log_moment),
                 static_cast<double>(band.residual), band.resid_mark, seconds, static_cast<double>(band.snr),
                 band.snr_mark, static_cast<double>(band.shape1), static_cast<double>(band.shape2));
        } else {
            both(out, " %s     %2.2f     %2.2f     %02.2f    %1.5f%s    %6d  %5.2f%s\n", stat(band.state), f,
                 static_cast<double>(band.amplitude), static_cast<double>(band.log_moment),
                 static_cast<double>(band.residual), band.resid_mark, seconds, static_cast<double>(band.snr),
                 band.snr_mark);
        }
        // calc_moment_magnitude sets a rejected band's log moment to 0, so such a band shows in
        // the table but gets no line in the spectrum file.
        if (band.log_moment > 0.0f)
            std::fprintf(spec, " %2.2f     %2.2f \n", f, static_cast<double>(band.log_moment));
    }
    if (summary.log_moment > 0.0f) {
        std::printf("Moment= %f, Mw= %f \n", static_cast<double>(summary.log_moment), static_cast<double>(summary.Mw));
        std::fprintf(out, "Log Moment= %f, Mw= %f \n", static_cast<double>(summary.log_moment),
                     static_cast<double>(summary.Mw));
    } else {
        both(out, "Unable to calculate Moment and Mw \n");
    }
    if (summary.mb > 0.0f) both(out, "Mb= %f \n", static_cast<double>(summary.mb));
    else both(out, "Unable to calculate Mb \n");
    // With no accepted band calc_energy leaves the total at 0, which leads to the message below
    // instead of figures.
    if (summary.total_energy > 0.0f) {
        both(out, "Total Energy= %e dyne-cm\n", static_cast<double>(summary.total_energy));
        both(out, "Energies: Observed= %e High= %e Low=%e \n", static_cast<double>(summary.observed_energy),
             static_cast<double>(summary.high_energy), static_cast<double>(summary.low_energy));
        both(out, "Stress Drop= %e bars \n", static_cast<double>(summary.stress));
    } else {
        std::printf("Unable to calculate Energy\n");
        std::fprintf(out, "Unable to calculate Energy \n");
    }
    both(out, "*-Denotes did not pass acceptance threshold for SNR or residual \n");
    std::fflush(stdout);
    // The table has already been printed by now, so a failed commit returns -1 although the
    // results were shown.
    return coda_placefiles({&outfile, &specfile}, nerr) ? 0 : -1;
}

bool coda_placefiles(const std::vector<BesideFile*>& with, int* nerr) {
    // The queue is taken over and emptied first, so a failed commit drops these traces instead of
    // carrying them into the next set. The local set owns the files and must outlive the raw
    // pointers collected from it.
    Pending set = std::move(pending());
    pending() = Pending{};
    std::vector<BesideFile*> files;
    for (const auto& f : set.files) files.push_back(f.second.get());
    files.insert(files.end(), with.begin(), with.end());
    if (!commitset(files, nerr)) return false;
    // Reached only after a successful commit, so a failure removes no older trace. Device and
    // inode record which file was placed under the name.
    for (const auto& [name, file] : set.files) noteownfile(name, "CODA", file->device(), file->inode());
    for (const std::string& name : set.removals) removeownfile(name, "CODA");
    return true;
}

void plotspec(const std::vector<coda_band>& bands, int nbands, const std::string& prefix, int* nerr) {
    *nerr = 0;
    vflist(nerr);
    if (*nerr != 0) return;
    // With no band at all there is nothing to plot: memory gets the empty
    // spectrum file alone.
    if (nbands > 0) {
        begindefaultdevice(nerr);
        if (*nerr != 0) return;
    }
    // Everything changed below in the plot settings is undone by finish, so each return from here
    // on has to go through it.
    plsave();
    int full = 0;
    float ratio = 1.0f;
    getvspacetype(&full, &ratio);
    auto finish = [&] {
        // plrest comes first, because the symbol number and size handed back to the graphics calls
        // are read from the restored cmgem. The viewspace is saved and restored separately.
        plrest();
        if (cmgem.isymcur > 0) setsymbolnum(cmgem.isymcur);
        setsymbolsize(cmgem.symsize);
        setvspacetype(full, ratio);
    };

    cleardfl(nerr);
    if (*nerr != 0) return finish();
    std::vector<float> xs, ys;
    for (int i = 0; i < nbands; ++i) {
        const coda_band& band = bands[static_cast<size_t>(i)];
        if (band.log_moment > 0.0f) {
            xs.push_back(centre(band));
            ys.push_back(band.log_moment);
        }
    }
    const int npoints = static_cast<int>(xs.size());
    const std::string name = prefix + ".momspec";
    putcl(kmdfm.kdfl, MDFLNAMES + 1, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
    if (*nerr != 0) return finish();
    int ndxh = 0, ndx1 = 0, ndx2 = 0;
    // Room for one sample is asked for even without bands. Points are a subset of the bands, so
    // the copies below fit in nbands samples.
    crkeb(1, 2, std::max(nbands, 1), &ndxh, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return finish();
    cmdfm.ndfl = 1;
    Ndsndx[1] = 1;
    Nlndta[1] = npoints;
    // The first component holds the log moments and the second the frequencies; the second is
    // fetched only if the first was obtained.
    float* y = ownblock(ndx1, nerr);
    float* x = *nerr == 0 ? ownblock(ndx2, nerr) : nullptr;
    if (*nerr != 0) return finish();
    std::copy(ys.begin(), ys.end(), y);
    std::copy(xs.begin(), xs.end(), x);
    *iftype = *ixy;
    *leven = 0;
    *npts = npoints;
    // min_element on an empty range gives no element to read, hence the separate branch. Minimum
    // and maximum are used because the bands need not be in frequency order.
    if (npoints > 0) {
        *b = *std::min_element(xs.begin(), xs.end());
        *e = *std::max_element(xs.begin(), xs.end());
        extrma(ys.data(), 1, npoints, depmin, depmax, depmen);
    } else {
        *b = *e = 0.0f;
        *depmin = *depmax = *depmen = 0.0f;
    }
    putfil(1, nerr);
    if (*nerr != 0) return finish();
    int nlen = 0;
    getfil(1, 0, &nlen, &ndx1, &ndx2, nerr);
    // Without bands the stored empty file is the whole result, and bands[0] below would not exist.
    if (*nerr != 0 || nbands == 0) return finish();

    CmGem& g = cmgem;
    g.xfixed = 1;
    // From the lowest corner to the highest: the first and the last band
    // when the file lists them by frequency, and every band's point inside
    // also when it does not.
    float lowest = bands[0].low, highest = bands[static_cast<size_t>(nbands - 1)].high;
    for (int i = 0; i < nbands; ++i) {
        lowest = std::min(lowest, bands[static_cast<size_t>(i)].low);
        highest = std::max(highest, bands[static_cast<size_t>(i)].high);
    }
    // Corners of 0.5 and 8 Hz, for example, give an axis from 0.48 to 9 Hz.
    g.xfixlo = lowest - 0.02f;
    g.xfixhi = highest + 1.0f;
    int on = 0;
    float lo = 0.0f, hi = 0.0f;
    // The limits are fetched before yfixed is set, then widened by one log unit each way: 20.5 to
    // 22 becomes 19.5 to 23.
    getylm(&on, &lo, &hi);
    g.yfixed = 1;
    g.yfixlo = lo - 1.0f;
    g.yfixhi = hi + 1.0f;
    g.xeven = 0;
    g.yeven = 0;
    g.symon = 1;
    g.isymcur = 14;
    g.symsize = 0.015f;
    setsymbolnum(14);
    setsymbolsize(0.015);
    label(&g.titleon, &g.ntitle, kmgem.ktitle, "Moment Spectrum from Coda Measurements");
    label(&g.ylabon, &g.nylab, kmgem.kylab, "Log Moment");
    label(&g.xlabon, &g.nxlab, kmgem.kxlab, "Frequency (Hz)");
    g.itxfont = 7;
    setvspacetype(0, 1.0);
    beginframe(0, nerr);
    if (*nerr != 0) return finish();
    g.autoframe = 0;
    // Frequencies, component 2, are passed first and log moments, component 1, second.
    pl2d(cmmem.kebmem[Ndxdta(1, 2)], cmmem.kebmem[Ndxdta(1, 1)], npoints, 1, 1, nerr);
    if (*nerr != 0) return finish();
    flushbuffer(nerr);
    finish();
}

}  // namespace keb
