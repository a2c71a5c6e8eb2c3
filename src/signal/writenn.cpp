#include "signal/writenn.h"

#include <string>
#include <vector>

#include "cmdline/options.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

CmNnm cmnnm;
KmNnm kmnnm;

namespace {

// WRITENN's name.
const HoldSettings writennheld{16, 1, {settingsof(kmnnm.kname)}};
}  // namespace

namespace {

// Writes the header (the two counts and `nfiles` values) at word 0.
void write_header(int handle, int* nerr) {
    std::vector<unsigned char> words(4 * static_cast<size_t>(cmnnm.nfiles + 2));
    swapcopy(words.data(), &cmnnm, static_cast<size_t>(cmnnm.nfiles + 2));
    zwabs(handle, words.data(), cmnnm.nfiles + 2, 0, nerr);
}

}  // namespace

void ininnm() { setfield(kmnnm.kname, sizeof kmnnm.kname, ""); }

void xnnmc(int index, int* nerr) {
    *nerr = 0;
    if (index == 1) {
        xwritenn(nerr);
        return;
    }
    *nerr = 901;
    setmsg("ERROR", *nerr);
    apcmsg("in XNNMC");
}

void xwritenn(int* nerr) {
    *nerr = 0;
    // The name given is kept for later lines only once this one has written
    // its file: a refused line leaves the name of the lines before it (the
    // dispatch puts it back).
    while (lcmore(nerr)) {
        char text[sizeof kmnnm.kname];
        int nc = 0;
        if (lcname(128, text, sizeof text, &nc)) setfield(kmnnm.kname, sizeof kmnnm.kname, std::string(text, nc));
    }
    if (*nerr != 0) return;
    const std::string name = fieldtext(kmnnm.kname, sizeof kmnnm.kname);
    if (cmdfm.ndfl <= 0) {
        *nerr = 1301;
        setmsg("ERROR", *nerr);
        return;
    }
    if (name.empty()) {
        *nerr = 1311;
        setmsg("ERROR", *nerr);
        return;
    }
    // Every file must hold samples, all of one length, before the output
    // file is begun: a refused command leaves an older file of the name as
    // it was.
    int length = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, s1 = 0, s2 = 0;
        getfil(n, 1, &nlen, &s1, &s2, nerr);
        if (*nerr != 0) return;
        if (n == 1) {
            length = nlen;
        } else if (nlen != length) {
            *nerr = 2801;
            setmsg("ERROR", *nerr);
            return;
        }
        cmnnm.headerarray[n - 1] = *user0;
    }
    cmnnm.npts = length;
    cmnnm.nfiles = cmdfm.ndfl;
    int handle = 1;
    znfile(&handle, name.c_str(), static_cast<int>(name.size()) + 1, "DATA", 4, nerr);
    if (*nerr != 0) return;
    // zwabs names the file and the system's reason when a write fails.
    write_header(handle, nerr);
    long position = cmnnm.nfiles + 2;
    std::vector<float> words;
    for (int n = 1; *nerr == 0 && n <= cmdfm.ndfl; ++n) {
        int nlen = 0, s1 = 0, s2 = 0;
        getfil(n, 1, &nlen, &s1, &s2, nerr);
        if (*nerr != 0) break;
        words.resize(static_cast<size_t>(nlen));
        swapcopy(words.data(), cmmem.kebmem[s1], static_cast<size_t>(nlen));
        zwabs(handle, words.data(), nlen, position, nerr);
        position += nlen;
    }
    if (*nerr == 0) {
        zcommit(handle, nerr);
        return;
    }
    int cerr = 0;
    zclose(handle, &cerr);
}

}  // namespace keb
