#include "signal/bom.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/dates.h"
#include "runtime/exm.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/bom_shared.h"
#include "runtime/heldsettings.h"

namespace keb {

CmBom cmbom;
KmBom kmbom;

namespace {

const HoldSettings bomheld{8, 0, {settingsof(cmbom.lnewhdr), settingsof(cmbom.lchecktimes), settingsof(kmbom.kecnpts),
                                  settingsof(kmbom.kecdelta)}};
}  // namespace

namespace {

// Set from the moment an operand load begins until it is released: the
// spare entry's blocks then belong to this module.
bool scratch_in_use = false;

// The binary file list and the operand loaded from it, which xbomc puts
// back itself when a command fails (an operand's blocks are given back).
const NotSettings bomstate{{settingsspan(cmbom, &CmBom::nbfl, &CmBom::lnewhdr), settingsof(kmbom.kbfl),
                            settingsof(scratch_in_use)}};

// The spare entry's table fields emptied (without freeing anything).
void clearscratch(int s) {
    Ndxhdr[s] = 0;
    Ndxdta(s, 1) = 0;
    Ndxdta(s, 2) = 0;
    Nlndta[s] = 0;
    Ncomp[s] = 0;
}

}  // namespace

void inibom() {
    cmbom.nbfl = 0;
    cmbom.ibflc = 0;
    cmbom.nlnbfl = 0;
    cmbom.ndxhbf = 0;
    cmbom.ndx1bf = 0;
    cmbom.ndx2bf = 0;
    cmbom.lnewhdr = 0;
    cmbom.lchecktimes = 1;
    scratch_in_use = false;
    setfield(kmbom.kbfl, MDFLNAMES + 1, "");
    setfield(kmbom.kecnpts, 9, "FATAL");
    setfield(kmbom.kecdelta, 9, "FATAL");
}

void xbomc(int index, int* nerr) {
    *nerr = 0;
    // A command that fails keeps the binary file list it had; an operand
    // loaded from the refused list is given back.
    const int heldcount = cmbom.nbfl;
    const std::string heldlist(kmbom.kbfl, sizeof kmbom.kbfl);
    struct PutBack {
        const int& count;
        const std::string& list;
        int* nerr;
        ~PutBack() {
            if (*nerr == 0 || (cmbom.nbfl == count && std::memcmp(kmbom.kbfl, list.data(), list.size()) == 0))
                return;
            int e = 0;
            relbfl(&e);
            cmbom.nbfl = count;
            std::memcpy(kmbom.kbfl, list.data(), list.size());
        }
    } putback{heldcount, heldlist, nerr};
    switch (index) {
        case 1: xmerge(nerr); break;
        case 2: xaddf(nerr); break;
        case 3: xsubf(nerr); break;
        case 4: xmulf(nerr); break;
        case 5: xdivf(nerr); break;
        case 6: xboec(nerr); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XBOMC");
            break;
    }
}

std::string bflname(int n) {
    int first = 0, last = 0;
    if (n < 1 || !lnumcl(kmbom.kbfl, MDFLNAMES + 1, n, &first, &last)) return std::string();
    return std::string(kmbom.kbfl + first - 1, static_cast<size_t>(last - first + 1));
}

void getbfl(int n, int ldata, int* nlen, int* ndx1, int* ndx2, int* nerr) {
    *nerr = 0;
    *nlen = 0;
    *ndx1 = 0;
    *ndx2 = 0;
    if (n < 1 || n > cmbom.nbfl) {
        *nerr = 1804;
        setmsg("ERROR", *nerr);
        apimsg(n);
        return;
    }
    // Already loaded (with its data when the data is wanted): its header
    // becomes current again.
    if (n == cmbom.ibflc && cmbom.ndxhbf > 0 && (!ldata || cmbom.ndx1bf > 0)) {
        hdrfromblock(cmmem.kebmem[cmbom.ndxhbf]);
        cmdfm.idflc = cmdfm.ndfl + 1;
        *nlen = cmbom.nlnbfl;
        *ndx1 = cmbom.ndx1bf;
        *ndx2 = cmbom.ndx2bf;
        return;
    }
    relbfl(nerr);
    const int s = cmdfm.ndfl + 1;
    clearscratch(s);
    scratch_in_use = true;
    const std::string name = bflname(n);
    int ndxh = 0;
    rdkeb(s, name.c_str(), static_cast<int>(name.size()) + 1, 0, ldata, nlen, &ndxh, ndx1, ndx2, nerr);
    // A header read alone shows the operand as the data read will give it:
    // a cut window in force applies to its B, NPTS and E too, so that the
    // checks compare what will be combined.
    if (*nerr == 0 && !ldata && cmdfm.lcut && *leven && *iftype != *irlim && *iftype != *iamph) {
        defmem(s, 1, nerr);
        if (*nerr == 0) putfil(s, nerr);
    }
    if (*nerr == 0 && ldata && *nlen < 1) {
        *nerr = 1335;
        setmsg("ERROR", *nerr);
        apcmsg(name);
    }
    if (*nerr != 0) {
        *nlen = 0;
        *ndx1 = 0;
        *ndx2 = 0;
        return;
    }
    if (!ldata) *nlen = *npts;
    cmbom.ibflc = n;
    cmbom.nlnbfl = *nlen;
    cmbom.ndxhbf = ndxh;
    cmbom.ndx1bf = *ndx1;
    cmbom.ndx2bf = *ndx2;
}

void relbfl(int* nerr) {
    *nerr = 0;
    const int s = cmdfm.ndfl + 1;
    if (scratch_in_use && s <= MDFLSLOTS) {
        int e = 0;
        if (Ndxhdr[s] != 0) relamb(&cmmem, Ndxhdr[s], &e);
        if (Ndxdta(s, 1) != 0) relamb(&cmmem, Ndxdta(s, 1), &e);
        if (Ndxdta(s, 2) != 0) relamb(&cmmem, Ndxdta(s, 2), &e);
        clearscratch(s);
        if (cmdfm.idflc == s) forgetcurfile();
    }
    scratch_in_use = false;
    cmbom.ibflc = 0;
    cmbom.nlnbfl = 0;
    cmbom.ndxhbf = 0;
    cmbom.ndx1bf = 0;
    cmbom.ndx2bf = 0;
}

void xboec(int* nerr) {
    *nerr = 0;
    const char* modes = kmexm.kerrmodes[0];
    const int nmodes = cmexm.nerrmodes;
    while (lcmore(nerr)) {
        int k = 0;
        if (lklist("N$", 2, modes, 9, nmodes, &k)) {
            if (k > 0) setfield(kmbom.kecnpts, 9, fieldtext(kmexm.kerrmodes[k - 1], 9));
        } else if (lklist("D$", 2, modes, 9, nmodes, &k)) {
            if (k > 0) setfield(kmbom.kecdelta, 9, fieldtext(kmexm.kerrmodes[k - 1], 9));
        } else {
            bom_illegal_option();
        }
    }
}

// --- Shared helpers --------------------------------------------------------

void bom_illegal_option() {
    illegaloption();
}

void bom_takelist() {
    int count = 0;
    const int ok = lcdfl(kmbom.kbfl, MDFLNAMES + 1, &count);
    cmbom.nbfl = count;
    cmbom.ibflc = 0;
    if (!ok) bom_illegal_option();
}

int bom_operand(int j) { return j < cmbom.nbfl ? j : cmbom.nbfl; }

void bom_reftime(int datetime[6]) {
    for (int i = 0; i < 6; ++i) datetime[i] = Nzdttm[i + 1];
}

void bom_commonbase(int a[6], int b[6]) {
    if (ldttm(a) && ldttm(b)) return;
    const int zero[6] = {0, 1, 0, 0, 0, 0};
    std::memcpy(a, zero, sizeof zero);
    std::memcpy(b, zero, sizeof zero);
}

void bom_addseconds(const int* datetime, double seconds, int* result) {
    const long long ms = std::llround(seconds * 1000.0);
    idttmf(datetime, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000), result);
}

double bom_secondsbetween(const int* a, const int* b) {
    // Whole days through the calendar (a float holds days x 86400 exactly
    // for spans of many decades), the time of day in double precision.
    const int da[6] = {a[0], a[1], 0, 0, 0, 0};
    const int db[6] = {b[0], b[1], 0, 0, 0, 0};
    float days = 0.0f;
    ddttm(da, db, &days);
    return static_cast<double>(days) + (a[2] - b[2]) * 3600.0 + (a[3] - b[3]) * 60.0 + (a[4] - b[4]) +
           (a[5] - b[5]) * 0.001;
}

}  // namespace keb
