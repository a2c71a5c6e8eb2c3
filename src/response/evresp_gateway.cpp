// The gateway between the response dispatcher and the RESP evaluator: it
// chooses station, channel, network, location, date and time (TRANSFER's
// options first, the current header otherwise), asks the evaluator for the
// displacement response on the transform grid and scales the output so
// that corrected data are in nanometres.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "datafile/header.h"
#include "response/evresp.h"
#include "runtime/messages.h"

namespace keb {

// Turns the selection state and the current header into one evaluator call, and its result into
// xre and xim. EvrespGateway builds the time, then the date string that contains it, then the
// channel names, and calls the evaluator through evrespCall. Each choice depends on the current
// transfer direction, so that must be set beforehand. Large grids are evaluated at fewer
// frequencies and filled in by InterpolateArrays. On failure xre, xim and scale keep their values
// and a message says what was sought.
EvrespFunction evrespCall = evresp;

namespace {

// The most frequencies the evaluator is asked for. With nfreq = 131073 the spacing becomes
// 131072/65535, about 2.00003 times delfrq, and the values between are interpolated.
constexpr int kMaxEvaluated = 65536;

// -12345 marks an undefined header number.
bool notSet(int v) { return v == -12345; }

// Uses the local time zone of the process, as getCurDate does.
void setCurTime(char* buf, size_t size) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    std::snprintf(buf, size, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

// tm_year counts from 1900 and tm_yday from 0, so 1 January gives day 1.
void getCurDate(int* year, int* day) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    *year = t.tm_year + 1900;
    *day = t.tm_yday + 1;
}

// The TIME option wins over the header. One undefined header field discards the other two, so that
// header and clock values are never mixed in one time.
void setTimeString(const int* hour, const int* min, const int* sec, char* buf, size_t size) {
    const int d = getTransferDirection();
    if (isSet(5, d)) std::snprintf(buf, size, "%i:%i:%i", getHour(d), getMinute(d), getSecond(d));
    else if (notSet(*hour) || notSet(*min) || notSet(*sec)) setCurTime(buf, size);
    else std::snprintf(buf, size, "%i:%i:%i", *hour, *min, *sec);
}

// Year and day are likewise replaced as a pair. Year 2001, day 7 and time "10:5:3" give
// "2001,007,10:5:3".
void setDateString(const int* year, const int* day, const char* time, char* buf, size_t size) {
    const int d = getTransferDirection();
    int y = *year, j = *day;
    if (isSet(4, d)) {
        y = getYear(d);
        j = getJday(d);
    } else if (notSet(y) || notSet(j)) {
        getCurDate(&y, &j);
    }
    std::snprintf(buf, size, "%4i,%03i,%s", y, j, time);
}

// A header text field: "*" when undefined, else the text without blanks.
std::string headerName(const char* field) {
    // Only six characters are compared, so blanks that pad the field do not matter.
    if (std::strncmp(field, "-12345", 6) == 0) return "*";
    // The field may fill all 8 characters without a terminator, so the length is bounded. deblank
    // edits in place, hence the writable copy.
    std::string s(field, strnlen(field, 8));
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    deblank(buf.data());
    return buf.data();
}

// An option is returned as it was stored; only header text is trimmed.
std::string chosen(int item, const char* (*get)(int), const char* field) {
    const int d = getTransferDirection();
    if (isSet(item, d)) return get(d);
    return headerName(field);
}

// Linear interpolation of re/im at n frequencies f onto nout frequencies
// spaced evenly from f[0] to f[n-1]; the output spacing is finer.
void InterpolateArrays(const double* f, int n, const double* re, const double* im, int nout, double* outre,
                       double* outim) {
    // Needs n and nout of at least 2 and increasing f, otherwise this step or the first slopes
    // divide by zero.
    const double step = (f[n - 1] - f[0]) / (nout - 1);
    double x = f[0];
    int lo = 0, hi = 1;
    double sr = (re[1] - re[0]) / (f[1] - f[0]);
    double si = (im[1] - im[0]) / (f[1] - f[0]);
    // With f = 0, 2, 4, re = 0, 4, 6 and nout = 5, the step is 1 and the output is 0, 2, 4, 5, 6.
    // The segment moves on at x = 3, when x has passed f[hi].
    for (int k = 0; k < nout; ++k) {
        outre[k] = re[lo] + (x - f[lo]) * sr;
        outim[k] = im[lo] + (x - f[lo]) * si;
        x += step;
        // Repeated addition can overshoot the end by rounding; the clamp keeps the last values
        // from being extrapolated.
        if (x > f[n - 1]) x = f[n - 1];
        // One advance per output is enough because the output step is no wider than a segment. The
        // test on hi keeps the last segment in use to the end.
        if (x > f[hi] && hi < n - 1) {
            ++lo;
            ++hi;
            sr = (re[hi] - re[lo]) / (f[hi] - f[lo]);
            si = (im[hi] - im[lo]) / (f[hi] - f[lo]);
        }
    }
}

// Returns the number it reports, so a caller can report and return in one statement.
int fail(int number, const char* text) {
    setmsg("ERROR", number);
    apcmsg2(text, static_cast<int>(std::strlen(text)));
    return number;
}

// What the evaluator was asked for and where it looked, and each header
// field that was undefined and not given as an option, with the option
// or field that gives it.
void explain(const std::string& network, const std::string& station, const std::string& locid,
             const std::string& channel, const char* datetime, const std::string& file) {
    const std::string id = network + "." + station + "." + locid + "." + channel;
    aplmsg("looked for " + id + " at " + datetime + " in " +
           (file.empty() ? "the files RESP." + id + " of the working directory" : "the file " + file));
    const int d = getTransferDirection();
    std::string fields, options;
    // Grows both lists together, so each field group lines up with its option. With the network
    // and the year undefined they read "KNETWK, NZYEAR, NZJDAY" and "NETWORK, DATE".
    auto missing = [&](bool undefined, const char* field, const char* option) {
        if (!undefined) return;
        fields += (fields.empty() ? "" : ", ") + std::string(field);
        options += (options.empty() ? "" : ", ") + std::string(option);
    };
    missing(!isSet(1, d) && headerName(kstnm) == "*", "KSTNM", "STATION");
    missing(!isSet(0, d) && headerName(kcmpnm) == "*", "KCMPNM", "CHANNEL");
    missing(!isSet(2, d) && headerName(knetwk) == "*", "KNETWK", "NETWORK");
    missing(!isSet(4, d) && (notSet(*nzyear) || notSet(*nzjday)), "NZYEAR, NZJDAY", "DATE");
    missing(!isSet(5, d) && (notSet(*nzhour) || notSet(*nzmin) || notSet(*nzsec)), "NZHOUR, NZMIN, NZSEC",
            "TIME");
    if (!fields.empty())
        aplmsg("undefined in the header (a wildcard or the current date and time taken instead): " + fields +
               "; give " + options + " or set them with CHNHDR");
}

}  // namespace

int EvrespGateway(int nfreq, double delfrq, double* xre, double* xim, float* scale, const char* file) {
    char timebuf[64], datetime[96];
    // Must come first, because setDateString copies timebuf into datetime.
    setTimeString(nzhour, nzmin, nzsec, timebuf, sizeof timebuf);
    setDateString(nzyear, nzjday, timebuf, datetime, sizeof datetime);
    std::string fileName = file != nullptr ? file : "";
    bool haveFile = file != nullptr;

    const int n = nfreq <= kMaxEvaluated ? nfreq : kMaxEvaluated;
    const double fend = (nfreq - 1) * delfrq;
    // Spreads the reduced grid over the same range, 0 to fend, so interpolation covers the last
    // frequency.
    const double step = nfreq <= kMaxEvaluated ? delfrq : fend / (kMaxEvaluated - 1);

    const int d = getTransferDirection();
    const std::string network = chosen(2, getNetworkName, knetwk);
    const std::string station = chosen(1, getStationName, kstnm);
    const std::string channel = chosen(0, getChannelName, kcmpnm);
    std::string locid;
    if (isSet(3, d)) {
        locid = getLocidName(d);
    } else {
        const std::string hole = headerName(khole);
        // A header location counts only when it is exactly two letters or digits: "00" is kept,
        // while "A" or an undefined field becomes the wildcard. The casts are needed because
        // isalnum is undefined for negative char values.
        const bool two = hole.size() == 2 && std::isalnum(static_cast<unsigned char>(hole[0])) &&
                         std::isalnum(static_cast<unsigned char>(hole[1]));
        locid = two ? hole : "*";
    }
    // The evaluator's names are short: longer option values are refused
    // rather than cut to a different name.
    if (station.size() > 9 || channel.size() > 9 || network.size() > 9 || locid.size() > 8)
        return fail(2118, "EVALRESP: station, channel or network over 9 characters, or location over 8");

    // The file name option takes precedence over the file argument, including a path that
    // dbaseResponse passes in. If the named file is absent, the argument is not used either: the
    // evaluator gets null and searches the working directory.
    if (isSet(7, d)) {
        fileName = getFileName(d);
        struct stat st {};
        if (::stat(fileName.c_str(), &st) != 0) {
            std::printf("User-specified file: (%s) not found.\n", fileName.c_str());
            std::printf("Looking in current directory for matching file...\n");
            haveFile = false;
        } else {
            std::printf("Using response from user-specified file: (%s).\n", fileName.c_str());
            haveFile = true;
        }
    }
    std::printf(" Extracting evresp response for %s, %s...\n", station.c_str(), channel.c_str());
    // Pushes the progress line out before the evaluator starts its work.
    std::fflush(stdout);

    double* freqs = alloc_double(n);
    if (freqs == nullptr) return fail(301, "EVALRESP");
    double f = 0.0;
    for (int k = 0; k < n; ++k) {
        freqs[k] = f;
        f += step;
    }
    response* r = evrespCall(station.c_str(), channel.c_str(), network.c_str(), locid.c_str(), datetime, "DIS",
                             haveFile ? fileName.c_str() : nullptr, freqs, n, "CS", nullptr, -1, 0, 0);
    // A fault found in the chosen epoch is more specific than the list of what was searched for,
    // so it is reported instead of that list.
    if (r == nullptr) {
        std::free(freqs);
        fail(2118, "EVALRESP");
        if (!evrespfault().empty()) aplmsg(evrespfault());
        else explain(network, station, locid, channel, datetime, haveFile ? fileName : std::string());
        return 2118;
    }
    // Removing a response per metre yields metres, so FROM multiplies by 1e9: 2e-6 m becomes 2000
    // nm. TO starts from nanometres and divides. The factor accumulates in scale, so using this
    // source on both sides cancels it apart from rounding.
    if (d == 0) *scale = static_cast<float>(*scale * 1.0e9);
    else *scale = static_cast<float>(*scale / 1.0e9);
    if (n == nfreq) {
        for (int k = 0; k < n; ++k) {
            xre[k] = r->rvec[k].real;
            xim[k] = r->rvec[k].imag;
        }
    } else {
        // The evaluator returns real and imaginary parts interleaved, while InterpolateArrays
        // takes them as separate arrays.
        std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            re[static_cast<size_t>(k)] = r->rvec[k].real;
            im[static_cast<size_t>(k)] = r->rvec[k].imag;
        }
        InterpolateArrays(freqs, n, re.data(), im.data(), nfreq, xre, xim);
    }
    // Released only now because the interpolation still reads freqs. The response list has its own
    // release function.
    std::free(freqs);
    free_response(r);
    return 0;
}

}  // namespace keb
