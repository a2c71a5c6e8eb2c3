// Frequency-amplitude-phase files: a measured table of frequency (Hz),
// amplitude and phase (degrees) triplets, interpolated onto the transform
// grid by natural cubic splines through amplitude and through phase.
//
// File layout: any number of "#" comment lines, one title line, a line
// whose first token is the number of triplets, then exactly that many
// triplet lines to the end of the file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "datafile/header.h"
#include "response/responses.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

// Lines are read in pieces: comment and title lines up to 199 characters,
// the count and triplet lines up to 79; a longer line reads as several.
constexpr int kLongRead = 200;
constexpr int kShortRead = 80;

// The first `count` blank-, tab- or newline-separated tokens of a line.
std::vector<std::string> tokens(const char* line, size_t count) {
    std::vector<std::string> out;
    const char* p = line;
    while (out.size() < count) {
        while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
        out.emplace_back(start, static_cast<size_t>(p - start));
    }
    return out;
}

// Reads past the comment lines and the title line, counting them in
// *lines; false (after its message) on an empty line before the data.
bool skipPreamble(std::FILE* f, int* lines = nullptr) {
    char line[kLongRead];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (lines != nullptr) ++*lines;
        const auto t = tokens(line, 1);
        if (t.empty()) {
            std::printf("Error in ReadFAPfile: Empty line before start of data. \n");
            return false;
        }
        if (t[0][0] != '#') break;
    }
    return true;
}

// The number of triplets, or 0 after printing why the file is unusable.
int GetNumFreqs(std::FILE* f) {
    if (!skipPreamble(f)) return 0;
    char line[kShortRead];
    if (std::fgets(line, sizeof line, f) == nullptr) {
        std::printf("Error: Failed reading line with number of fap triplets!\n");
        return 0;
    }
    const auto t = tokens(line, 1);
    const long declared = t.empty() ? 0 : std::strtol(t[0].c_str(), nullptr, 10);
    if (declared < 1) {
        std::printf("Error: Number of fap triplets was decoded as %d!\n", static_cast<int>(declared));
        return 0;
    }
    long found = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) ++found;
    if (found != declared) {
        std::printf("Error: FAP file says it contains %d fap triplets, but found %d apparent triplets!",
                    static_cast<int>(declared), static_cast<int>(found));
        return 0;
    }
    return static_cast<int>(declared);
}

// A number that is the whole token and finite.
bool finitenumber(const std::string& t, double* v) {
    char* end = nullptr;
    *v = std::strtod(t.c_str(), &end);
    return !t.empty() && end == t.c_str() + t.size() && std::isfinite(*v);
}

// Reads the n triplets (the file at its start); false after its message.
// A line short of a triplet, or a value that is no finite number, leaves in
// *why the line and the cause.
bool ReadFAPfile(std::FILE* f, double* freq, double* amp, double* phase, int n, std::string* why) {
    int lineno = 0;
    if (!skipPreamble(f, &lineno)) return false;
    ++lineno;
    char line[kShortRead];
    if (std::fgets(line, sizeof line, f) == nullptr) {
        std::printf("Error in ReadFAPfile: Failed reading line with number of fap triplets!\n");
        return false;
    }
    for (int k = 0; k < n; ++k) {
        if (std::fgets(line, sizeof line, f) == nullptr) break;
        const auto t = tokens(line, 3);
        if (t.size() < 3) {
            std::printf("Error: Failed reading fap triplets!\n");
            *why = "line " + std::to_string(lineno + 1) + ": " + std::to_string(t.size()) +
                   (t.size() == 1 ? " number" : " numbers") +
                   " where a triplet of frequency, amplitude and phase belongs";
            return false;
        }
        ++lineno;
        for (int j = 0; j < 3; ++j)
            if (!finitenumber(t[static_cast<size_t>(j)], (j == 0 ? freq : j == 1 ? amp : phase) + k)) {
                *why = "line " + std::to_string(lineno) + ": not a finite number: " + t[static_cast<size_t>(j)];
                return false;
            }
        // The bracketing search of the interpolation needs strictly
        // increasing frequencies; a table that goes back is unusable.
        if (k > 0 && !(freq[k] > freq[k - 1])) {
            std::printf("Error: Frequencies of fap triplets do not increase!\n");
            return false;
        }
    }
    return true;
}

// The spline value at x over the interval [xa[klo], xa[khi]].
double splint(const double* xa, const double* ya, const double* y2a, int klo, int khi, double x) {
    const double h = xa[khi] - xa[klo];
    const double a = (xa[khi] - x) / h;
    const double b = (x - xa[klo]) / h;
    return a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
}

void FillComplexArrays(const double* freq, int n, const double* amp, const double* phase, int nfreq, double* xre,
                       double* xim, double delfrq) {
    std::vector<double> y2amp(static_cast<size_t>(n)), y2ph(static_cast<size_t>(n));
    spline(freq, amp, n, y2amp.data());
    spline(freq, phase, n, y2ph.data());
    int lo = 0, hi = 1;
    for (int k = 0; k < nfreq; ++k) {
        const double f = k * delfrq;
        double a = 0.0, ph = 0.0;
        if (n == 1) {
            a = amp[0];
            ph = phase[0];
        } else if (f >= freq[n - 1]) {
            // Above the table amplitude and phase hold their last values.
            a = amp[n - 1];
            ph = phase[n - 1];
        } else {
            while (f > freq[hi]) {
                ++lo;
                ++hi;
                while (lo > 0 && f < freq[lo]) --lo;
            }
            a = splint(freq, amp, y2amp.data(), lo, hi, f);
            ph = splint(freq, phase, y2ph.data(), lo, hi, f);
        }
        if (a < 0.0) a = 0.0;
        const double phi = ph * 0.01745329252;
        xre[k] = a * std::cos(phi);
        xim[k] = a * std::sin(phi);
    }
}

int fail(int* nerr) {
    *nerr = 2118;
    setmsg("ERROR", 2118);
    apcmsg2("FAPFILE", 7);
    return 0;
}

}  // namespace

void spline(const double* x, const double* y, int n, double* y2) {
    if (n < 1) return;
    std::vector<double> u(static_cast<size_t>(n), 0.0);
    y2[0] = 0.0;
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0.0;
    for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[static_cast<size_t>(k)];
}

void fap(int nfreq, double delfrq, double* xre, double* xim, const char* name, int namelen, int* nerr) {
    *nerr = 0;
    // The file name ends at its first blank.
    std::string file;
    for (int i = 0; i < namelen - 1 && name[i] != '\0' && name[i] != ' '; ++i) file += name[i];
    if (file.empty()) {
        std::printf("ERROR: Frequency - Amplitude - Phase filename not specified!\n");
        std::printf("The filename must be specified as a subtype of FAPFILE.\n\n");
        fail(nerr);
        return;
    }
    std::FILE* f = fopenwithoutwaiting(file.c_str(), "r");
    if (f == nullptr) {
        std::printf("ERROR: Could not open Frequency - Amplitude - Phase file.\n");
        std::printf("Filename is (%s) .\n\n", file.c_str());
        fail(nerr);
        return;
    }
    const int n = GetNumFreqs(f);
    if (n == 0) {
        std::printf("No fap triplet lines in file!\n");
        std::fclose(f);
        fail(nerr);
        return;
    }
    std::rewind(f);
    std::vector<double> freq(static_cast<size_t>(n)), amp(static_cast<size_t>(n)), phase(static_cast<size_t>(n));
    std::string why;
    const bool ok = ReadFAPfile(f, freq.data(), amp.data(), phase.data(), n, &why);
    std::fclose(f);
    if (!ok) {
        fail(nerr);
        if (!why.empty()) aplmsg(file + ", " + why);
        return;
    }
    std::printf(" Extracting fap response for %.8s, %.8s...\n", kstnm, kcmpnm);
    FillComplexArrays(freq.data(), n, amp.data(), phase.data(), nfreq, xre, xim, delfrq);
}

}  // namespace keb
