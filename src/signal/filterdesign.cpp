#include "signal/filterdesign.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "graphics/gem.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/iir.h"
#include "signal/iir_commands.h"
#include "signal/responses.h"
#include "signal/sam.h"
#include "runtime/heldsettings.h"

namespace keb {

CmFir3 cmfir3;
FdHooks fdhooks;
namespace {
const NotSettings fdhooksset{{settingsof(fdhooks)}};  // set at start-up, by no command
}  // namespace

namespace {

// One design of the filter type: options, responses, impulse response.
void fddesign(const char* type, int* blocks, int iimp, float* desc, int* nerr) {
    *nerr = 0;
    // The array-analysis package reads the type, so it changes first.
    std::snprintf(cmfir3.kfdtyp, sizeof cmfir3.kfdtyp, "%s", type);
    const FilterSettings s = filtersettings(type);
    while (lcmore(nerr)) {
        if (filteroption(s)) continue;
        if (lkrrc("D#ELTA$", 7, 1e-30, REALMAX, &cmsam.fddelta)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;

    const bool lowpass = std::strcmp(type, "LP") == 0;
    const bool highpass = std::strcmp(type, "HP") == 0;
    const float corner1 = *s.corner1;
    const float corner2 = s.corner2 ? *s.corner2 : 0.0f;
    const double fl = lowpass ? 0.0 : corner1;
    const double fh = lowpass ? corner1 : highpass ? 0.0 : corner2;
    const char* protoname = kmsam.kproto[*s.iproto - 1];
    const char proto[3] = {protoname[0], protoname[1], '\0'};
    const double ts = cmsam.fddelta;

    // A design that cannot be made is refused before anything is drawn.
    const std::string fault = designfault(type, proto, *s.atten, fl, fh);
    if (!fault.empty()) {
        *nerr = 1612;
        setmsg("ERROR", *nerr);
        apcmsg(fault);
        return;
    }

    desc[0] = lowpass ? 1.0f : highpass ? 2.0f : std::strcmp(type, "BP") == 0 ? 3.0f : 4.0f;
    desc[1] = static_cast<float>(*s.iproto);
    desc[2] = static_cast<float>(*s.npoles);
    desc[3] = static_cast<float>(*s.npass);
    desc[4] = *s.tranbw;
    desc[5] = *s.atten;
    desc[6] = cmsam.fddelta;
    desc[7] = corner1;
    desc[8] = s.corner2 ? corner2 : -12345.0f;

    const int iord = *s.npoles;
    const double atten = *s.atten, tranbw = *s.tranbw;
    float* made[FDBLOCKS] = {};
    auto block = [&](int element, int words) -> float* {
        made[element - 1] = allamb(&cmmem, words, &blocks[element - 1], nerr);
        return made[element - 1];
    };
    float fmin = 0.0f, fnyq = 0.0f;
    auto grid = [&] {
        fnyq = static_cast<float>(1.0 / (2.0 * ts));
        fmin = highpass ? 0.001f * fnyq : 0.0f;
    };
    for (int k = 1; k <= 3; ++k) {
        float* y = block(2 * k - 1, FDPOINTS);
        if (y == nullptr) return;
        float* x = block(2 * k, FDPOINTS);
        if (x == nullptr) return;
        grid();
        inspect(iord, type, proto, atten, tranbw, fl, fh, ts, kmsam.kfdresp[k - 1], FDPOINTS, &fmin,
                &fnyq, "LINEAR", y, x);
    }
    for (int k = 4; k <= 6; ++k) {
        float* y = block(k + 3, FDPOINTS);
        if (y == nullptr) return;
        float scratch = 0.0f;
        grid();
        inspect(iord, type, proto, atten, tranbw, fl, fh, ts, kmsam.kfdresp[k - 1], FDPOINTS, &fmin,
                &fnyq, "LINEAR", y, &scratch);
    }
    if (lowpass) {
        // The last point of these responses sits on a pole of the
        // bilinear map (or its analog image) and is taken from its
        // neighbour.
        for (int element : {5, 9, 8}) {
            float* y = made[element - 1];
            y[FDPOINTS - 1] = y[FDPOINTS - 2];
        }
    }
    float* h = block(iimp, FDIMPULSE);
    if (h == nullptr) return;
    // The impulse response of the very filter the filter commands run: the
    // design in double, kept rounded in the design block.
    double sn[3 * MAXSECTIONS], sd[3 * MAXSECTIONS];
    design(iord, type, proto, atten, tranbw, fl, fh, ts, sn, sd, &cmfir3.nfdsec);
    for (int i = 0; i < 3 * cmfir3.nfdsec; ++i) {
        cmfir3.sn[i] = static_cast<float>(sn[i]);
        cmfir3.sd[i] = static_cast<float>(sd[i]);
    }
    for (int i = 0; i < FDIMPULSE; ++i) h[i] = 0.0f;
    h[99] = 1.0f;
    apply(h, FDIMPULSE, 0, sn, sd, cmfir3.nfdsec);
}

bool twoletterfilter(const char* token) {
    char w[3] = {};
    int n = 0;
    for (; token[n] != '\0' && token[n] != ' '; ++n) {
        if (n >= 2) return false;
        w[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(token[n])));
    }
    if (n != 2) return false;
    return std::strcmp(w, "LP") == 0 || std::strcmp(w, "HP") == 0 || std::strcmp(w, "BP") == 0 ||
           std::strcmp(w, "BR") == 0;
}

// Text up to its last non-blank character.
std::string trimmed(const char* text, int n) {
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return std::string(text, static_cast<size_t>(n));
}

}  // namespace

void fdlp(int* blocks, int iimp, float* desc, int* nerr) { fddesign("LP", blocks, iimp, desc, nerr); }
void fdhp(int* blocks, int iimp, float* desc, int* nerr) { fddesign("HP", blocks, iimp, desc, nerr); }
void fdbp(int* blocks, int iimp, float* desc, int* nerr) { fddesign("BP", blocks, iimp, desc, nerr); }
void fdbr(int* blocks, int iimp, float* desc, int* nerr) { fddesign("BR", blocks, iimp, desc, nerr); }

void filterdesign(int* nerr) {
    *nerr = 0;
    int lprint = 0;
    char prefix[129] = {};

    if (lcmore(nerr) && lckey("PRINT#$", 7)) {
        if (graphicsframeopen()) {
            setmsg("WARNING", 2403);
            outmsg();
            clrmsg();
        } else {
            lprint = 1;
            char token[9];
            int isnum = 0;
            float value = 0.0f;
            if (lctok(token, sizeof token, &isnum, &value) && !twoletterfilter(token)) {
                char printer[MPRINTER];
                int n = 0;
                lcchar(MPRINTER - 1, printer, sizeof printer, &n);
                setfield(kmgem.kprinter, sizeof kmgem.kprinter, trimmed(printer, n));
            }
        }
    }
    if (lcmore(nerr) && lckey("FILE#$", 6)) {
        char text[129];
        int n = 0;
        // A base name too long for the files' names is refused whole (916).
        if (lcname(FDNAME, text, sizeof text, &n)) std::snprintf(prefix, sizeof prefix, "%s", trimmed(text, n).c_str());
    }

    // The filter word names LOWPASS, HIGHPASS, BANDPASS or BANDREJECT in
    // the command table (module 6, indexes 6 to 9). It is read whole, as
    // the command word of a line is, so that a name longer than one token
    // cell (BANDREJECT) is found by its first 8 characters.
    int index = 0;
    while (lcmore(nerr)) {
        const int at = cmcom.itok;
        char token[129];
        int n = 0;
        lcchar(128, token, sizeof token, &n);
        char word[9];
        upcase(token, n < 8 ? n : 8, word, sizeof word);
        int found = 0, module = 0;
        if (fdhooks.findcommand) fdhooks.findcommand(word, &found, &module, &index);
        if (found && module == 6 && index >= 6 && index <= 9) break;
        index = 0;
        cmcom.itok = at;  // the refusal marks the word itself
        illegaloption();
    }
    if (*nerr != 0 || index == 0) return;

    int blocks[FDBLOCKS] = {};
    float desc[9] = {};
    int derr = 0;
    switch (index) {
    case 6: fdlp(blocks, FDBLOCKS, desc, &derr); break;
    case 7: fdhp(blocks, FDBLOCKS, desc, &derr); break;
    case 8: fdbp(blocks, FDBLOCKS, desc, &derr); break;
    default: fdbr(blocks, FDBLOCKS, desc, &derr); break;
    }
    int plerr = 0, wrerr = 0;
    if (derr == 0) {
        int istart = 0;
        const int nimp = fdplot(blocks, lprint, &istart, &plerr);
        if (plerr != 0 && prefix[0] != '\0') {
            // The plot's error is shown now: the writing may set its own.
            outmsg();
            clrmsg();
        }
        if (prefix[0] != '\0') fdWriteFiles(blocks, prefix, desc, nimp, &wrerr);
    }
    for (int& slot : blocks) {
        int rerr = 0;
        relamb(&cmmem, slot, &rerr);
        slot = 0;
    }
    *nerr = wrerr != 0 ? wrerr : plerr != 0 ? plerr : derr;
}

}  // namespace keb
