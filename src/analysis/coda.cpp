#include "analysis/coda.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/linefit.h"
#include "runtime/heldsettings.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

// A text up to its first blank (or NUL).
std::string firstword(const char* text, int n) {
    std::string s(text, static_cast<size_t>(n));
    const size_t cut = s.find_first_of(" \0", 0, 2);
    return cut == std::string::npos ? s : s.substr(0, cut);
}

// The per-band keys and the field each sets.
struct BandKey {
    const char* forms[4];
    float coda_band::*field;
};

const BandKey kBandKeys[] = {
    {{"b0", "B0"}, &coda_band::b0},
    {{"vel_order0", "Vel_Order0", "VEL_ORDER0"}, &coda_band::vel_order0},
    {{"vel0", "Vel0", "VEL0"}, &coda_band::vel_order0},
    {{"vel_order1", "Vel_Order1", "VEL_ORDER1"}, &coda_band::vel_order1},
    {{"vel_order2", "Vel_Order2", "VEL_ORDER2"}, &coda_band::vel_order2},
    {{"vel_slope", "Vel_Slope", "VEL_SLOPE"}, &coda_band::vel_slope},
    {{"dist_critical", "Dist_Critical", "DIST_CRITICAL"}, &coda_band::dist_critical},
    {{"minimum_snr", "Minimum_SNR", "MINIMUM_SNR"}, &coda_band::minimum_snr},
    {{"max_residual", "Max_Residual", "MAX_RESIDUAL"}, &coda_band::max_residual},
    {{"gamma", "Gamma", "GAMMA"}, &coda_band::gamma},
    {{"min_length", "Min_Length", "MIN_LENGTH"}, &coda_band::min_length},
    {{"noise_thresh", "Noise_Thresh", "NOISE_THRESH"}, &coda_band::noise_thresh},
    {{"b_slope", "B_Slope", "B_SLOPE"}, &coda_band::b_slope},
    {{"dist_slope", "Dist_Slope", "DIST_SLOPE"}, &coda_band::dist_slope},
    {{"dist_order1", "Dist_Order1", "DIST_ORDER1"}, &coda_band::dist_order1},
    {{"dist_order2", "Dist_Order2", "DIST_ORDER2"}, &coda_band::dist_order2},
    {{"moment_correction", "Moment_correction", "Moment_Correction", "MOMENT_CORRECTION"},
     &coda_band::moment_correction},
    {{"mb_weight", "MB_WEIGHT", "Mb_weight", "Mb_Weight"}, &coda_band::mb_weight},
};

const char* const kFreq[] = {"freq", "Freq", "FREQ", nullptr};
const char* const kMbScale[] = {"Mb_scale", "MB_SCALE", "Mb_Scale", "mb_scale", nullptr};
const char* const kMbConstant[] = {"Mb_constant", "MB_CONSTANT", "Mb_Constant", "mb_constant", nullptr};

bool oneof(const std::string& key, const char* const* forms, int count) {
    for (int i = 0; i < count && forms[i] != nullptr; ++i)
        if (key == forms[i]) return true;
    return false;
}

// The values after the key: words separated by blanks, each a number;
// false at the first word that is not one.
bool values(const std::string& rest, std::vector<float>* out) {
    size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && rest[pos] == ' ') ++pos;
        if (pos >= rest.size()) break;
        const size_t end = rest.find(' ', pos);
        const std::string word = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? rest.size() : end;
        char* stop = nullptr;
        const float v = std::strtof(word.c_str(), &stop);
        if (stop == word.c_str() || *stop != '\0') return false;
        out->push_back(v);
    }
    return true;
}

// One line of the parameter file: its key (the first word, ended by a
// blank or a tab) and values. fail(why) reports a line that cannot be used.
template <class Fail>
void scanline(const std::string& text, std::vector<coda_band>& bands, int* nbands, coda_summary* summary,
              Fail&& fail) {
    const size_t k0 = text.find_first_not_of(" \t");
    if (k0 == std::string::npos) return;
    const size_t k1 = text.find_first_of(" \t", k0);
    const std::string key = text.substr(k0, k1 == std::string::npos ? std::string::npos : k1 - k0);
    const std::string rest = k1 == std::string::npos ? std::string() : text.substr(k1 + 1);
    int need = 1;
    float coda_band::*field = nullptr;
    const bool freq = oneof(key, kFreq, 3);
    const bool mbscale = oneof(key, kMbScale, 4);
    const bool mbconstant = oneof(key, kMbConstant, 4);
    if (freq) {
        need = 2;
    } else if (!mbscale && !mbconstant) {
        for (const BandKey& k : kBandKeys)
            if (oneof(key, k.forms, 4)) field = k.field;
        if (field == nullptr) return;  // any other first word: a comment line
    }
    std::vector<float> v;
    if (!values(rest, &v)) {
        fail("a value is not a number");
    } else if (static_cast<int>(v.size()) < need) {
        fail("a value is missing");
    } else if (freq) {
        if (*nbands >= MAXCODABANDS) {
            fail("more than 50 bands");
            return;
        }
        coda_band& band = bands[static_cast<size_t>(*nbands)];
        band.low = v[0];
        band.high = v[1];
        ++*nbands;
    } else if (mbscale) {
        summary->Mb_scale = v[0];
    } else if (mbconstant) {
        summary->Mb_constant = v[0];
    } else if (*nbands == 0) {
        fail("a band value before the first freq line");
    } else {
        bands[static_cast<size_t>(*nbands - 1)].*field = v[0];
    }
}

}  // namespace

int get_input(const std::string& file, std::vector<coda_band>& bands, int* nbands, coda_summary* summary) {
    *nbands = 0;
    const std::string name = firstword(file.c_str(), static_cast<int>(file.size()));
    std::FILE* fp = fopenlines(name.c_str());
    if (fp == nullptr) {
        std::perror("Error opening input file \n");
        std::fprintf(stderr, "\n\t%%Error opening input file %s; Exiting.\n", name.c_str());
        return -1;
    }
    bands.assign(MAXCODABANDS, coda_band{});
    int line = 1;
    int status = 0;
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "Error in input file %s line %d: %s\n", name.c_str(), line, why);
        status = -1;
    };
    // A line is read in pieces of at most 199 characters, each taken as a
    // line; `line` counts the lines of the file for the messages.
    char piece[200];
    while (status == 0 && std::fgets(piece, sizeof piece, fp) != nullptr) {
        std::string text(piece);
        const bool ends = !text.empty() && text.back() == '\n';
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        scanline(text, bands, nbands, summary, fail);
        if (ends) ++line;
    }
    std::fclose(fp);
    if (status != 0) *nbands = 0;
    return status;
}

void coda_review(std::vector<coda_band>& bands, int nbands, float dist, float tbegin, const std::string& prefix,
                 bool calibrate, int* nerr) {
    auto windows = [&] {
        std::vector<std::pair<float, int>> w;
        for (int i = 0; i < nbands; ++i)
            w.emplace_back(bands[static_cast<size_t>(i)].win_start, bands[static_cast<size_t>(i)].win_len);
        return w;
    };
    // Every band still in use whose window the review moved and that is
    // in `state` is fitted again, in amplitude, so that each band's
    // amplitude and fit trace are those of the window it reports.
    auto refitmoved = [&](const std::vector<std::pair<float, int>>& before, bool anystate) {
        for (int i = 0; i < nbands; ++i) {
            coda_band& band = bands[static_cast<size_t>(i)];
            if (band.state == -1 || (!anystate && band.state != 2)) continue;
            if (std::make_pair(band.win_start, band.win_len) != before[static_cast<size_t>(i)])
                refit_amplitude(band, tbegin, prefix);
        }
    };
    const auto first = windows();
    pickwindows(bands, nbands, tbegin, nerr);
    if (*nerr != 0) return;
    // Bands whose window end was picked are refitted here; a start moved
    // alone leaves the band fitted automatically, refitted just after.
    calc_coda_amplitudes(bands, nbands, dist, tbegin, prefix, calibrate);
    refitmoved(first, false);
    const auto shown = windows();
    pickwindows(bands, nbands, tbegin, nerr);
    if (*nerr != 0) return;
    refitmoved(shown, true);
}

// CODA replaces memory by its envelopes and fits: it holds memory and the
// workset while it runs.
const HoldWork codawork{{{20, 1}}};

void xcoda(int /*index*/, int* nerr) {
    *nerr = 0;
    std::fprintf(stderr, "Executing CODA command \n");
    std::string file = "test.input", prefix = "coda";
    int interactive = 0, calibrate = 0;
    coda_review_reset();
    while (lcmore(nerr)) {
        char text[82];
        int nchar = 0;
        if (lkname("F#ILE$", 6, 80, text, sizeof text, &nchar)) {
            file = firstword(text, nchar);
            continue;
        }
        if (lkname("ID$", 3, 80, text, sizeof text, &nchar)) {
            prefix = firstword(text, nchar);
            continue;
        }
        if (lklog("INT#ERACTIVE$", 13, &interactive)) continue;
        if (lklog("CAL#IBRATE$", 11, &calibrate)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr != 0) return;
    int n1 = 0, ndx1 = 0, ndx2 = 0;
    getfil(1, 1, &n1, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    const bool twofiles = cmdfm.ndfl >= 2;
    int n2 = 0, ndx21 = 0, ndx22 = 0;
    if (twofiles) {
        const float delta1 = *delta, begin1 = *b;
        getfil(2, 1, &n2, &ndx21, &ndx22, nerr);
        if (*nerr != 0) return;
        if (n2 != n1) {
            std::fprintf(stderr, "ERROR file lengths not equal \n");
            *nerr = 2010;
            setmsg("ERROR", 2010);
            apcmsg(dflname(1));
            apcmsg(dflname(2));
            return;
        }
        // The envelope is the mean of the two components sample by sample,
        // filtered and timed with the second file's DELTA and B: two
        // files of other intervals or begin times are not two components
        // of one record.
        const char* differs = *delta != delta1 ? "DELTA" : *b != begin1 ? "B" : nullptr;
        if (differs != nullptr) {
            *nerr = 1801;
            setmsg("ERROR", 1801);
            apcmsg(differs);
            apcmsg(dflname(1));
            apcmsg(dflname(2));
            return;
        }
    }

    // A sample that is not a number runs through the band-pass into every
    // envelope sample, and a trace that does not vary (a dead channel) has
    // no envelope but the floor of the logarithm: no coda is measured from
    // either.
    for (int f = 1; f <= (twofiles ? 2 : 1); ++f) {
        const float* s = cmmem.kebmem[f == 1 ? ndx1 : ndx21];
        const int number = !allfinite(s, n1) ? 2016 : !xvaries(s, n1) ? 2017 : 0;
        if (number != 0) {
            *nerr = number;
            setmsg("ERROR", number);
            apcmsg(dflname(f));
            return;
        }
    }

    std::vector<coda_band> bands;
    int nbands = 0;
    coda_summary summary;
    if (get_input(file, bands, &nbands, &summary) != 0) {
        const std::string name = firstword(file.c_str(), static_cast<int>(file.size()));
        std::fprintf(stderr, "Error reading input file! %s\n", name.c_str());
        *nerr = -1;
        setmsg("ERROR", -1);
        apcmsg(name);
        return;
    }

    const float tbegin = *b, dt = *delta, distance = *dist;
    if (!(distance > 0.0f)) {
        std::fprintf(stderr, "dist not defined in header! f\n");
        // The command fails, so that a macro stops here.
        *nerr = 1336;
        setmsg("ERROR", 1336);
        apcmsg("DIST");
        return;
    }
    std::fprintf(stderr, "begin=%f delta=%f dist=%f ID=%s\n", tbegin, dt, distance, prefix.c_str());

    // The traces are copied: the envelope files written on the way replace
    // the current header, and the review replaces the files in memory.
    const std::vector<float> trace1(cmmem.kebmem[ndx1], cmmem.kebmem[ndx1] + n1);
    std::vector<float> trace2;
    if (twofiles) trace2.assign(cmmem.kebmem[ndx21], cmmem.kebmem[ndx21] + n2);

    // An envelope or fit file that cannot be written ends the command with
    // its error (the first), before any result is written.
    coda_write_reset();
    // Files written for a command that ends early go with it.
    struct Unwritten {
        ~Unwritten() { coda_write_reset(); }
    } unwritten;
    auto writefailed = [&] {
        *nerr = coda_write_failure();
        return *nerr != 0;
    };
    calc_envelopes(trace1.data(), twofiles ? trace2.data() : nullptr, n1, twofiles, bands, &nbands, tbegin, dt,
                   prefix);
    if (writefailed()) return;
    calc_coda_amplitudes(bands, nbands, distance, tbegin, prefix, calibrate != 0);
    if (writefailed()) return;
    if (interactive) {
        // A review that cannot be shown ends the command with its error,
        // before any table: the windows were never reviewed.
        coda_review(bands, nbands, distance, tbegin, prefix, calibrate != 0, nerr);
        if (*nerr != 0) return;
        if (writefailed()) return;
    }
    calc_moment_magnitude(bands, nbands, &summary);
    calc_energy(bands, nbands, &summary);
    if (send_output(bands, nbands, prefix, calibrate != 0, summary, nerr) != 0) return;
    plotspec(bands, nbands, prefix, nerr);
    setrng();
}

}  // namespace keb
