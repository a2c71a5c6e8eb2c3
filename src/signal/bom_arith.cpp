// ADDF, SUBF, MULF, DIVF: each data file combined sample by sample with
// its operand.
#include <cmath>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/bom.h"
#include "signal/bom_shared.h"
#include "signal/module_init.h"

namespace keb {

namespace {

enum class Op { add, sub, mul, div };

constexpr float DIVMAX = 3.40282e38f;

// What a check of one header field found.
void mismatch(const char* word, const char* reaction, bool hint, int j, int op, int* nerr) {
    *nerr = 0;
    setmsg("OUTPUT", 1801);
    apcmsg(word);
    apcmsg(dflname(j));
    apcmsg(bflname(op));
    if (hint) aplmsg("- can be controlled using the BINOPERR command");
    const std::string r = fieldtext(reaction, 9);
    if (r == "FATAL") {
        typmsg("ERROR");
        *nerr = 1801;
        return;
    }
    if (r == "WARNING") {
        typmsg("WARNING");
        outmsg();
    }
    clrmsg();
}

// The begin times of file and operand (reference time plus B), when both
// reference times are defined; warning 1802 when they differ.
void checkbegin(const int* ref1, float b1, int j, int op) {
    int ref2[6];
    bom_reftime(ref2);
    if (!ldttm(ref1) || !ldttm(ref2)) return;
    int t1[6], t2[6];
    bom_addseconds(ref1, b1, t1);
    bom_addseconds(ref2, *b, t2);
    const double d = bom_secondsbetween(t1, t2);
    if (std::fabs(d) <= 1e-6) return;
    setmsg("WARNING", 1802);
    apcmsg(dflname(j));
    apcmsg(bflname(op));
    char text[32];
    int e = 0;
    aplmsg("  BEG1:");
    kadttm(t1, text, sizeof text, &e);
    apcmsg(fieldtext(text, sizeof text));
    aplmsg("  BEG2:");
    kadttm(t2, text, sizeof text, &e);
    apcmsg(fieldtext(text, sizeof text));
    outmsg();
    clrmsg();
}

// The check pass: every file against its operand's header, before any file
// changes.
void checkpass(bool hint, int* nerr) {
    for (int j = 1; j <= cmdfm.ndfl; ++j) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(j, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const int npts1 = *npts;
        const float delta1 = *delta;
        const float b1 = *b;
        int ref1[6];
        bom_reftime(ref1);

        const int op = bom_operand(j);
        getbfl(op, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*iftype == *irlim || *iftype == *iamph) {
            *nerr = 1307;
        } else if (!*leven) {
            *nerr = 1306;
        }
        if (*nerr != 0) {
            setmsg("ERROR", *nerr);
            apcmsg(bflname(op));
            return;
        }

        const float r = (*delta - delta1) / *delta;
        if (!(r >= -1e-06f && r <= 1e-06f)) {
            mismatch("DELTA", kmbom.kecdelta, hint, j, op, nerr);
        } else if (*npts != npts1) {
            mismatch("NPTS", kmbom.kecnpts, hint, j, op, nerr);
        }
        if (*nerr != 0) return;
        checkbegin(ref1, b1, j, op);
    }
}

float combine(Op op, float y1, float y2) {
    switch (op) {
        case Op::add: return y1 + y2;
        case Op::sub: return y1 - y2;
        case Op::mul: return y1 * y2;
        case Op::div:
            // A NaN divisor (or a sample that is not finite over a small
            // one) gives its own quotient, so that it stays not finite at its
            // place rather than turning into the largest float.
            if (!(std::fabs(y2) <= 1e-30f) || !std::isfinite(y1)) return y1 / y2;
            // Division by (nearly) zero: the largest float, negative only
            // when the product of the two is.
            return y1 * y2 < 0.0f ? -DIVMAX : DIVMAX;
    }
    return y1;
}

// The work pass: the samples combined, the header stored.
void workpass(Op op, int* nerr) {
    for (int j = 1; j <= cmdfm.ndfl; ++j) {
        int n1 = 0, ndx1 = 0, ndx2 = 0;
        getfil(j, 1, &n1, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const float delta1 = *delta;

        int n2 = 0, ndxo1 = 0, ndxo2 = 0;
        getbfl(bom_operand(j), 1, &n2, &ndxo1, &ndxo2, nerr);
        if (*nerr != 0) return;
        *delta = delta1;

        const int n = n1 < n2 ? n1 : n2;
        Nlndta[j] = n;
        float* y1 = writablesamples(ndx1, nerr);
        if (*nerr != 0) return;
        const float* y2 = cmmem.kebmem[ndxo1];
        for (int k = 0; k < n; ++k) y1[k] = combine(op, y1[k], y2[k]);

        if (!cmbom.lnewhdr) {
            int nlen = 0, a = 0, c = 0;
            getfil(j, 0, &nlen, &a, &c, nerr);
            if (*nerr != 0) return;
        }
        // A shorter operand shortens the file: its end moves with it.
        *npts = n;
        *e = static_cast<float>(sampletime(*b, n - 1, *delta));
        extrma(y1, 1, n, depmin, depmax, depmen);
        putfil(j, nerr);
        if (*nerr != 0) return;
    }
}

void binop(Op op, int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckeyExact("NEWHDR$", 7)) {
            int flag = 1;
            if (!lclog(&flag)) flag = 1;
            cmbom.lnewhdr = flag;
        }
        bom_takelist();
    }
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr == 0) vfeven(nerr);
    if (*nerr == 0) vblist(nerr);
    if (*nerr != 0) return;

    int e = 0;
    checkpass(op == Op::mul, nerr);
    relbfl(&e);
    if (*nerr != 0) return;
    workpass(op, nerr);
    relbfl(&e);
    if (*nerr != 0) return;
    setrng();
}

}  // namespace

void xaddf(int* nerr) { binop(Op::add, nerr); }
void xsubf(int* nerr) { binop(Op::sub, nerr); }
void xmulf(int* nerr) { binop(Op::mul, nerr); }
void xdivf(int* nerr) { binop(Op::div, nerr); }

}  // namespace keb
