/*
 * Reads a FIR filter from a text file: an identification line, a line with the sampling interval
 * and coefficient count, then blank-separated coefficients over as many lines as they take. Lines
 * come through one bounded reader, and each failure after the open closes the file before setting
 * error 2011 with the file name. Callers must test nerr first, since outputs may already be partly
 * filled when a read fails.
 */
#include "signal/firfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

CmFir cmfir;
KmFir kmfir;

namespace {

constexpr int kLineMax = 1001;

// The next line without its newline; false at the end of the file.
bool readline(FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') return true;
        // Characters past kLineMax are dropped but still consumed, so the next call starts on a
        // fresh line.
        if (static_cast<int>(line.size()) < kLineMax) line.push_back(static_cast<char>(c));
    }
    // A last line without a newline still counts; only a read that meets the end at once gives
    // false.
    return any;
}

void fail(const std::string& name, int* nerr) {
    *nerr = 2011;
    setmsg("ERROR", *nerr);
    apcmsg(name);
}

}  // namespace

void rfir(const char* name, int namesize, int maxcount, float* coeffs, int* count, float* desdt,
          char* ident, int identsize, int* nerr) {
    *nerr = 0;
    *count = 0;
    FILE* f = nullptr;
    zopensdata(&f, name, namesize, nerr);
    if (*nerr != 0) return;
    const std::string file = filename_of(name, namesize);
    std::string line;
    auto finish = [&] {
        // The close has its own status, so it cannot overwrite nerr.
        int status = 0;
        zcloses(f, &status);
    };

    if (!readline(f, line)) {
        finish();
        fail(file, nerr);
        return;
    }
    line.push_back(' ');  // the newline becomes a blank
    fstrncpy(ident, identsize - 1, line.c_str(), static_cast<int>(line.size()));

    if (!readline(f, line)) {
        finish();
        fail(file, nerr);
        return;
    }
    float dt = 0.0f;
    long n = 0;
    if (std::sscanf(line.c_str(), " %f %ld", &dt, &n) != 2) {
        std::printf("error reading desdt,nread-rfir\n");
        finish();
        fail(file, nerr);
        return;
    }
    *desdt = dt;
    if (n < 1) {  // no coefficients to read: not a filter
        finish();
        fail(file, nerr);
        return;
    }
    const bool symmetric = std::strncmp(ident, "FIR-FILT", 8) == 0;
    // Without the FIR-FILT mark a zero is put ahead of the values: n = 5 gives total 6, with
    // coeffs[0] = 0 and the file's values in coeffs[1] to coeffs[5].
    long total = symmetric ? n : n + 1;
    int next = 0;
    if (!symmetric) coeffs[next++] = 0.0f;
    if (total > maxcount) {
        setmsg("WARNING", 803);
        apcmsg(file);
        outmsg();
        clrmsg();
        total = maxcount;
    }
    *count = static_cast<int>(total);
    while (next < total) {
        if (!readline(f, line)) {
            finish();
            fail(file, nerr);
            return;
        }
        std::size_t p = 0;
        for (;;) {
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
            if (p >= line.size()) break;
            std::size_t q = p;
            while (q < line.size() && line[q] != ' ' && line[q] != '\t' && line[q] != '\r') ++q;
            const std::string token = line.substr(p, q - p);
            float v = 0.0f;
            int code = 0;
            cnvatf(token.c_str(), static_cast<int>(token.size()) + 1, &v, 0, &code);
            // A surplus value on the line that completes the count is an error; lines after it are
            // not read.
            if (code != 0 || next >= total) {
                finish();
                fail(file, nerr);
                return;
            }
            coeffs[next++] = v;
            p = q;
        }
    }
    finish();
}

}  // namespace keb
