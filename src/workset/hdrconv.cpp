#include "workset/hdrconv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "datafile/dfm.h"
#include "datafile/distaz.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/messages.h"
#include "workset/dbltree.h"

namespace keb {

KEBheader globalKebHeader[kMirrorEntries];

namespace {

// The waveform part, by position in each numeric run and text slot; every
// other field is in the event part.
constexpr int kWfFloats[] = {0, 1, 2, 3, 4, 31, 32, 33, 34, 56, 57, 58, 59, 60, 61, 62};
constexpr int kWfInts[] = {6, 7, 8, 9, 11, 12, 13};
constexpr int kWfEnums[] = {0, 1, 2, 4, 5, 9};
constexpr int kWfLogicals[] = {0, 1};
constexpr int kWfTexts[] = {0, 3, 20, 21, 23};  // kstnm, khole, kcmpnm, knetwk, kinst

// Whether each of M fields belongs to the waveform part, from its list:
// a table made once, looked up as each field is copied.
template <std::size_t M, std::size_t N>
constexpr std::array<bool, M> waveform_fields(const int (&list)[N]) {
    std::array<bool, M> wf{};
    for (int v : list) wf[static_cast<std::size_t>(v)] = true;
    return wf;
}
constexpr auto kWfFloat = waveform_fields<MFHDR>(kWfFloats);
constexpr auto kWfInt = waveform_fields<MNHDR>(kWfInts);
constexpr auto kWfEnum = waveform_fields<MIHDR>(kWfEnums);
constexpr auto kWfLogical = waveform_fields<MLHDR>(kWfLogicals);
constexpr auto kWfText = waveform_fields<MKHDR>(kWfTexts);

// Copies the fields of one part (event: wf false) from one record to the
// other. Both parts together are the whole record, which has no padding.
static_assert(sizeof(HdrRecord) == 4 * (MFHDR + MNHDR + MIHDR + MLHDR) + 9 * MKHDR);
void copy_part(const HdrRecord& from, HdrRecord& to, bool wf) {
    for (int k = 0; k < MFHDR; ++k)
        if (kWfFloat[k] == wf) to.fhdr[k] = from.fhdr[k];
    for (int k = 0; k < MNHDR; ++k)
        if (kWfInt[k] == wf) to.nhdr[k] = from.nhdr[k];
    for (int k = 0; k < MIHDR; ++k)
        if (kWfEnum[k] == wf) to.ihdr[k] = from.ihdr[k];
    for (int k = 0; k < MLHDR; ++k)
        if (kWfLogical[k] == wf) to.lhdr[k] = from.lhdr[k];
    for (int k = 0; k < MKHDR; ++k)
        if (kWfText[k] == wf) std::memcpy(to.khdr[k], from.khdr[k], 9);
}

HdrRecord as_record(const KEBheader* h) {
    HdrRecord r;
    std::memcpy(&r, h, sizeof r);
    return r;
}

// Resets enumerated values outside -12345 and 0 .. 830 in the current
// header; true (after warning 1365) when any was reset.
bool check_enumerated() {
    bool reset = false;
    for (int& v : cmhdr.ihdr) {
        if (v != -12345 && (v < 0 || v > MIV)) {
            v = -12345;
            reset = true;
        }
    }
    if (reset) {
        setmsg("WARNING", 1365);
        apcmsg("reset to undefined");
        outmsg();
        clrmsg();
    }
    return reset;
}

void print_error(int nerr) {
    setmsg("ERROR", nerr);
    outmsg();
    clrmsg();
}

std::string trimmed(const char* text) {
    std::string s(text, strnlen(text, 8));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.pop_back();
    return s;
}

}  // namespace

void KebHeaderToDB(KEBheader* rec, int selector, int fileNumber) {
    if (check_enumerated() && fileNumber > 0) {
        int nerr = 0;
        putfil(fileNumber, &nerr);
        if (nerr != 0) print_error(nerr);
    }
    HdrRecord current;
    savehdr(&current);
    HdrRecord out = as_record(rec);
    if (selector == allHeader) {
        out = current;  // both parts: every field
    } else {
        if (selector == eventHeader) copy_part(current, out, false);
        if (selector == wfHeader) copy_part(current, out, true);
    }
    if (selector == eventHeader) {
        // The record keeps its station identity; only what it lacks comes from memory.
        for (int slot : {0, 20, 3, 21}) {  // kstnm, kcmpnm, khole, knetwk
            if (std::strcmp(out.khdr[slot], "-12345  ") == 0 && std::strcmp(current.khdr[slot], "-12345  ") != 0)
                std::memcpy(out.khdr[slot], current.khdr[slot], 9);
        }
        for (int k : {6, 7, 8, 11}) {  // nvhdr, norid, nevid, nwfid
            if (out.nhdr[k] == -12345 && current.nhdr[k] != -12345) out.nhdr[k] = current.nhdr[k];
        }
    }
    std::memcpy(rec, &out, sizeof out);
}

void DBheaderToKeb(const KEBheader* rec, int eventPart) {
    HdrRecord from = as_record(rec);
    HdrRecord current;
    savehdr(&current);
    if (eventPart != 0) {
        copy_part(from, current, false);
        // A defined event name becomes one blank-padded text over its two
        // slots; an undefined one keeps the form the record holds (a fresh
        // header keeps both slots undefined), so that a file rebuilt from
        // the workset lists and writes as it did before.
        std::string name = getkevnm(from.khdr[0]);
        if (name.substr(0, name.find_last_not_of(' ') + 1) != "-12345") putkevnm(current.khdr[0], name);
    }
    copy_part(from, current, true);
    loadhdr(current);

    const float undef = -12345.0f;
    if (*stla != undef && *stlo != undef && *evla != undef && *evlo != undef && *lcalda != 0) {
        *dist = *az = *baz = *gcarc = 0.0f;
        if (!(*stla == *evla && *stlo == *evlo)) {
            int nerr = 0;
            distaz(*evla, *evlo, stla, stlo, 1, dist, az, baz, gcarc, &nerr);
            if (nerr != 0) *dist = *az = *baz = *gcarc = undef;
        }
    }
    check_enumerated();
}

namespace {

// v as printf's "%0*d" writes it: at least `width` characters, zeros
// after the sign.
void append_number(std::string& s, int v, int width) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    const char* first = digits;
    if (*first == '-') s += *first++;
    const int length = static_cast<int>(end - digits);
    if (length < width) s.append(static_cast<std::size_t>(width - length), '0');
    s.append(first, end);
}

}  // namespace

std::string generatedFileName(int n) {
    // Made a file at a time as memory is made from the rows: written out
    // here rather than through a formatted print.
    std::string name;
    if (std::strcmp(kstnm, "-12345  ") == 0) {
        name += 's';
        append_number(name, n, 3);
    } else {
        name += trimmed(kstnm);
    }
    name += '.';
    if (std::strncmp(kcmpnm, "-12345", 6) == 0) {
        name += 'c';
        append_number(name, n, 3);
    } else {
        name += trimmed(kcmpnm);
    }
    name += '.';
    append_number(name, *nzyear, 4);
    append_number(name, *nzjday, 3);
    append_number(name, *nzhour, 2);
    append_number(name, *nzmin, 2);
    append_number(name, *nzsec, 2);
    return name;
}

void CSStoKEB(int n, const KEBheader* rec, const trace* samples, int newName, int cut, int* nerr, bool headerOnly,
              int* nameEnd) {
    *nerr = 0;
    bool named = false;
    std::string name;
    auto fail = [&](int number) {
        *nerr = number;
        // The step that failed left its message (naming the file) or none:
        // it becomes the reason under 1402, which is left for the caller.
        std::string reason;
        if (number == 1402) {
            reason = "the trace holds no samples";
        } else if (cmmsg.msgnum == number && cmmsg.nmsglines > 0) {
            reason = messagetext();
        } else {
            setmsg("ERROR", number);
            if (!name.empty()) apcmsg(name);
            reason = messagetext();
        }
        clrmsg();
        setmsg("ERROR", 1402);
        if (!name.empty()) apcmsg(name);
        aplmsg(reason);
        // The file is not made: its name leaves the list again, so that the
        // names of the files made later stay with their files.
        if (named) {
            fndelcl(kmdfm.kdfl, MDFLNAMES + 1, n);
            if (nameEnd != nullptr) *nameEnd = lastcl(kmdfm.kdfl, MDFLNAMES + 1);
        }
    };
    allamb(&cmmem, MHDRBLOCK, &Ndxhdr[n], nerr);
    if (*nerr != 0) return fail(*nerr);
    Ndsndx[n] = 1;
    DBheaderToKeb(rec, 1);
    if (newName != 0) {
        name = generatedFileName(n);
        if (nameEnd != nullptr)
            putclafter(kmdfm.kdfl, MDFLNAMES + 1, name.c_str(), static_cast<int>(name.size()) + 1, nameEnd, nerr);
        else
            putcl(kmdfm.kdfl, MDFLNAMES + 1, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
        if (*nerr != 0) return fail(*nerr);
        named = true;
    } else {
        name = dflname(n);
    }
    // A row's sampling rate of 0 gives DELTA 1; a negative or not-a-number
    // rate gives a DELTA no command can work with.
    if (!deltaok(name, nerr)) return fail(*nerr);
    defmem(n, cut, nerr);
    if (*nerr != 0) return fail(*nerr);
    // Every component the file calls for needs its array in the row. A
    // file whose row holds no samples keeps its header only: no data
    // length, so that no command looks for samples it never had.
    if (samples == nullptr || samples->i == nullptr || (Ncomp[n] > 1 && samples->r == nullptr)) {
        Nlndta[n] = 0;
        if (!headerOnly) return fail(1402);
        // As READHDR leaves a file: no components and no read window.
        Ncomp[n] = 0;
        const int i = n - 1;
        cmdfr.nstart[i] = cmdfr.nstop[i] = cmdfr.ntotal[i] = cmdfr.nfillb[i] = cmdfr.nfille[i] = 0;
        putfil(n, nerr);
        if (*nerr != 0) return fail(*nerr);
        return;
    }
    // The whole of the row's samples, unscaled, are held rather than copied:
    // memory and row then keep one array.
    const int i = n - 1;
    const bool whole = cmdfr.nstart[i] == 1 && cmdfr.nfillb[i] == 0 && cmdfr.nfille[i] == 0 &&
                       cmdfr.nstop[i] == Nlndta[n] && !(cmdfm.lscale && *scale != -12345.0f && *scale != 1.0f);
    for (int c = 1; c <= Ncomp[n]; ++c) {
        if (whole)
            adoptrowsamples(c == 1 ? samples->i : samples->r, static_cast<std::size_t>(Nlndta[n]), &Ndxdta(n, c),
                            nerr);
        else
            allamb(&cmmem, Nlndta[n], &Ndxdta(n, c), nerr);
        if (*nerr != 0) {
            Nlndta[n] = 0;
            return fail(*nerr);
        }
    }
    DBwfToKeb(n, samples, nerr);
    if (*nerr != 0) return fail(*nerr);
    putfil(n, nerr);
    if (*nerr != 0) return fail(*nerr);
}

void DBwfToKeb(int n, const trace* samples, int* nerr) {
    *nerr = 0;
    const int i = n - 1;
    const int count = cmdfr.nstop[i] - cmdfr.nstart[i] - cmdfr.nfillb[i] - cmdfr.nfille[i] + 1;
    bool held[3] = {false, false, false};  // a component that is the row's array as it was read
    for (int c = 1; c <= Ncomp[n]; ++c) {
        const float* source = c == 1 ? samples->i : samples->r;
        const float* from = source + (cmdfr.nstart[i] - 1 + cmdfr.nfillb[i]);
        const bool rescale = c == 1 && cmdfm.lscale && *scale != -12345.0f && *scale != 1.0f;
        // A block that holds the row's own array has its samples already:
        // it is left as it is (and stays shared) when nothing is to change.
        if (cmmem.kebmem[Ndxdta(n, c)] == from && !rescale && cmdfr.nfillb[i] == 0 && cmdfr.nfille[i] == 0) {
            if (c <= 2) held[c] = true;
            continue;
        }
        float* block = writablesamples(Ndxdta(n, c), nerr);
        if (*nerr != 0) return;
        float* p = block;
        for (int k = 0; k < cmdfr.nfillb[i]; ++k) *p++ = 0.0f;
        if (rescale) {
            const float factor = *scale;
            for (int k = 0; k < count; ++k) p[k] = from[k] * factor;
        } else if (from != p && count > 0) {
            std::memmove(p, from, static_cast<std::size_t>(count) * sizeof(float));
        }
        p += std::max(count, 0);
        if (rescale) *scale = 1.0f;
        for (int k = 0; k < cmdfr.nfille[i]; ++k) *p++ = 0.0f;
    }
    *npts = Nlndta[n];
    // The row's own samples, unchanged, may have had their extrema taken as
    // they were read (the reading command's notes); others are taken here.
    auto extrema = [&](int c, float* minimum, float* maximum, float* mean) {
        if (held[c]) extrmaKnown(cmmem.kebmem[Ndxdta(n, c)], *npts, minimum, maximum, mean);
        else extrma(cmmem.kebmem[Ndxdta(n, c)], 1, *npts, minimum, maximum, mean);
    };
    extrema(1, depmin, depmax, depmen);
    if (*leven != 0) {
        *e = evenend();
    } else if (Ncomp[n] > 1) {
        float mean;
        extrema(2, b, e, &mean);
    }
    putfil(n, nerr);
}

}  // namespace keb
