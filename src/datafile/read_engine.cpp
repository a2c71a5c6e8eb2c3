#include "datafile/read_engine.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <cerrno>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/alphafile.h"
#include "datafile/segyfile.h"
#include "datafile/vdffile.h"
#include "datafile/xdrfile.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"
#include "runtime/messages.h"
#include "runtime/wildcard.h"

namespace keb {

namespace {


std::string policy(const char* field) { return fieldtext(field, 9); }

// ---- where the files read came from -------------------------------------

// The path each file read was opened by, made absolute when it was read,
// kept by the slot of the file's header block together with the block and
// the file's name then: a note holds only while all three are still the
// file's, so that a header block given back and taken again by a file of
// another origin never inherits it.
struct ReadNote {
    const float* block = nullptr;
    std::string name, path;
};
std::map<int, ReadNote>& readnotes() {
    static std::map<int, ReadNote> notes;
    return notes;
}

// The name made absolute against cwd (the working directory, empty when
// it could not be told: the name then stays as it is).
std::string absolutename(const std::string& name, const std::filesystem::path& cwd) {
    if (name.empty() || name.front() == '/' || cwd.empty()) return name;
    return (cwd / name).string();
}

// Notes where files from..ndfl came from, walking the name list once and
// asking for the working directory once, so that reading many files costs
// no pass over the list per file.
void notereads(int from) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) cwd.clear();
    ListWalk names(kmdfm.kdfl, LISTSIZE);
    for (int n = from; n <= cmdfm.ndfl; ++n) {
        if (Ndxhdr[n] <= 0) continue;
        const std::string name = names.text(n);
        readnotes()[Ndxhdr[n]] = ReadNote{cmmem.kebmem[Ndxhdr[n]], name, absolutename(name, cwd)};
    }
}

// A header block held for a command that may still fail (blockheld) keeps
// its note: the block may come back; the hold forgets it when it lets the
// block go (forgetreads).
void forgetread(int slot) {
    if (slot > 0 && !blockheld(slot)) readnotes().erase(slot);
}

// ---- the per-file tables ------------------------------------------------

void clear_entry(int n) {
    Ndxhdr[n] = 0;
    Ndxdta(n, 1) = 0;
    Ndxdta(n, 2) = 0;
    Nlndta[n] = 0;
    Ncomp[n] = 0;
    Ndsndx[n] = 0;
    const int i = n - 1;
    cmdfr.nstart[i] = cmdfr.nstop[i] = cmdfr.nfillb[i] = cmdfr.nfille[i] = 0;
    cmdfr.ntotal[i] = cmdfr.nxvdf[i] = 0;
}

// Releases the blocks file n owns and clears its entry.
void release_entry(int n) {
    int e = 0;
    forgetread(Ndxhdr[n]);
    if (Ndxhdr[n] > 0) relamb(&cmmem, Ndxhdr[n], &e);
    for (int c = 1; c <= 2; ++c)
        if (Ndxdta(n, c) > 0) relamb(&cmmem, Ndxdta(n, c), &e);
    if (cmdfr.nxvdf[n - 1] > 0) relamb(&cmmem, cmdfr.nxvdf[n - 1], &e);
    clear_entry(n);
}

// Moves the entries of files n + 1 .. last down by one.
void shift_down(int n, int last) {
    for (int j = n; j < last; ++j) {
        Ndxhdr[j] = Ndxhdr[j + 1];
        Ndxdta(j, 1) = Ndxdta(j + 1, 1);
        Ndxdta(j, 2) = Ndxdta(j + 1, 2);
        Nlndta[j] = Nlndta[j + 1];
        Ncomp[j] = Ncomp[j + 1];
        Ndsndx[j] = Ndsndx[j + 1];
        cmdfr.nstart[j - 1] = cmdfr.nstart[j];
        cmdfr.nstop[j - 1] = cmdfr.nstop[j];
        cmdfr.nfillb[j - 1] = cmdfr.nfillb[j];
        cmdfr.nfille[j - 1] = cmdfr.nfille[j];
        cmdfr.ntotal[j - 1] = cmdfr.ntotal[j];
        cmdfr.nxvdf[j - 1] = cmdfr.nxvdf[j];
    }
    if (last >= n) clear_entry(last);
}

// Keeps the first `keep` items of a character list and blanks the rest.
void keep_items(char* list, int size, int keep) {
    int first = 0, last = 0;
    int from = 1;  // 0-based index of the first position to blank
    if (keep > 0) {
        if (!lnumcl(list, size, keep, &first, &last)) return;
        from = last;  // the delimiter after the last item kept
    }
    if (from < size - 1) std::memset(list + from, ' ', static_cast<size_t>(size - 1 - from));
}

// Appends names to a character list, finding its end once.
class Appender {
public:
    Appender(char* list, int size) : list_(list), size_(size) {
        int end = size - 1;
        p_ = 0;
        for (int i = end; i >= 1; --i) {
            if (list[i - 1] != list[0]) {
                p_ = i;
                break;
            }
        }
    }
    // As putcl: error 920 when the name holds the delimiter or does not fit.
    void add(const std::string& name, int* nerr) {
        *nerr = 0;
        const int n = static_cast<int>(name.size());
        if (n == 0) return;
        if (name.find(list_[0]) != std::string::npos || p_ + n + 3 > size_ - 1) {
            *nerr = 920;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            return;
        }
        std::memcpy(list_ + p_ + 1, name.data(), static_cast<size_t>(n));
        p_ += n + 1;
    }

private:
    char* list_;
    int size_;
    int p_;  // 1-based position of the last non-delimiter (0: empty list)
};

// ---- messages -------------------------------------------------------------

void warn_with_name(int number, const std::string& name) {
    setmsg("WARNING", number);
    apcmsg(name);
    outmsg();
    clrmsg();
}

void output_message(int number) {
    setmsg("OUTPUT", number);
    outmsg();
    clrmsg();
}

void error_with_name(int number, const std::string& name, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    if (!name.empty()) apcmsg(name);
}

// ---- the read -------------------------------------------------------------

// Where a failing file stands, for the moves of the tables.
struct ReadState {
    int base = 0;       // files in memory before the read (with MORE)
    int count = 0;      // names still to read
    int dropped = 0;    // files dropped by the policy
    std::vector<std::string> unprinted;  // failures dropped without a word
};

// Undoes the whole read: every file of this read released, its name gone.
void undo_read(const ReadState& rs) {
    for (int n = rs.base + 1; n <= cmdfm.ndfl; ++n) release_entry(n);
    keep_items(kmdfm.kdfl, LISTSIZE, rs.base);
    cmdfm.ndfl = rs.base;
    forgetcurfile();
}

bool last_read_kept = false;

// Handles the failure of file n by the BADFILE policy. True when the read
// goes on (the file is dropped and the next one has moved into its place);
// false when it ends with the failure's error (FATAL).
bool file_failed(int n, bool named, ReadState* rs, int* nerr) {
    const std::string bad = policy(kmdfm.kecbdf);
    if (bad == "FATAL") {
        // The failure's message stays for the error handler.
        const int keep = *nerr;
        undo_read(*rs);
        *nerr = keep;
        return false;
    }
    if (bad == "WARNING") {
        typmsg("WARNING");
        outmsg();
    } else {
        rs->unprinted.push_back(messagetext());
    }
    clrmsg();
    *nerr = 0;
    release_entry(n);
    if (named) fndelcl(kmdfm.kdfl, LISTSIZE, n);
    fndelcl(kmdfm.kdflrq, LISTSIZE, n - rs->base);
    shift_down(n, cmdfm.ndfl);
    cmdfm.ndfl--;
    rs->count--;
    rs->dropped++;
    return true;
}

void open_file(const std::string& name, int* handle, int* nerr) {
    zopen(handle, name.c_str(), static_cast<int>(name.size()) + 1, "RODATA", 6, nerr);
}

// Upper-cased significant text of a 9-byte reference name.
std::string refname(const char* field) {
    std::string s = fieldtext(field, 9);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Position of a reference name in kpick (1-based), 0 when it is not there.
int pickindex(const std::string& name) {
    for (int i = 0; i < 18; ++i)
        if (refname(kmdfm.kpick[i]) == name) return i + 1;
    return 0;
}

// Rounds to the nearest integer, halves away from zero, kept within a
// range where the window arithmetic cannot overflow.
long long nint(double x) {
    constexpr double limit = 1e15;
    if (std::isnan(x)) return 0;
    if (x > limit) x = limit;
    if (x < -limit) x = -limit;
    return static_cast<long long>(x >= 0.0 ? x + 0.5 : x - 0.5);
}

bool fits_int(long long v) { return v >= INT_MIN / 2 && v <= INT_MAX / 2; }

// The time of pick k (an index into kpick) of the current header: E of an
// evenly spaced file is its last sample's time worked out from B, DELTA and
// NPTS, which the header's E holds only to single precision; every other
// pick is its header field.
double reftime(int k) {
    if (k == cmdfm.ipcke && *leven) return evenendexact();
    return Fhdr[cmdfm.ipckhd[k - 1]];
}

// The header value a cut point is measured from: Z is 0; any other name must be a pick
// that has a header field. False with *nerr set when it is not (901 with `where`
// appended, or 1313). *defined is false when the field holds the undefined value.
bool cut_reference(const std::string& kname, const char* where, double* ref, bool* defined,
                   int* nerr) {
    *ref = 0.0;
    *defined = true;
    if (kname == "Z") return true;
    int k = pickindex(kname);
    if (k == 0) {
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg(where);
        return false;
    }
    if (cmdfm.ipckhd[k - 1] == 0) {
        *nerr = 1313;
        setmsg("ERROR", *nerr);
        return false;
    }
    *ref = reftime(k);
    *defined = Fhdr[cmdfm.ipckhd[k - 1]] != cmhdr.fundef;
    return true;
}

// The header pass, then with data the window, allocation and data passes,
// of the KEB binary, XDR and VDF forms. A FATAL failure ends the read with the
// error (*nerr non-zero, the read undone).
void read_headers_and_data(int ldata, bool xdr, bool vdf, ReadState* rs, int* nerr) {
    // Header pass.
    {
        Appender names(kmdfm.kdfl, LISTSIZE);
        ListWalk requested(kmdfm.kdflrq, LISTSIZE);
        int n = rs->base + 1;
        while (n <= rs->base + rs->count) {
            const std::string name = requested.text(n - rs->base);
            int handle = 1;
            bool named = false;
            names.add(name, nerr);
            if (*nerr == 0) {
                named = true;
                if (!xdr) open_file(name, &handle, nerr);
            }
            float* header = *nerr == 0 ? allamb(&cmmem, MHDRBLOCK, &Ndxhdr[n], nerr) : nullptr;
            if (*nerr == 0) {
                Nlndta[n] = 0;
                Ndsndx[n] = 1;
                if (xdr) rdxdrhdr(name.c_str(), header, nerr);
                else if (vdf) rdshdr(n, handle, nerr);
                else rdhdr(n, &handle, name.c_str(), nerr);
                cmdfm.idflc = n;
                if (*nerr == 0) deltaok(name, nerr);
            }
            if (*nerr == 0 && (*nevid == cmhdr.nundef || *norid == cmhdr.nundef))
                cmdfm.nreadflag = LOW;
            int cerr = 0;
            zclose(handle, &cerr);
            if (*nerr != 0) {
                if (!file_failed(n, named, rs, nerr)) return;
                names = Appender(kmdfm.kdfl, LISTSIZE);
                requested.restart();
                continue;
            }
            ++n;
        }
    }

    if (ldata) {
        // Window pass.
        int n = rs->base + 1;
        while (n <= rs->base + rs->count) {
            int nlen = 0, s1 = 0, s2 = 0;
            getfil(n, 0, &nlen, &s1, &s2, nerr);
            if (*nerr == 0) defmem(n, 1, nerr);
            if (*nerr == 0) putfil(n, nerr);
            if (*nerr != 0) {
                if (!file_failed(n, true, rs, nerr)) return;
                continue;
            }
            ++n;
        }

        // Allocation pass: all or nothing.
        for (n = rs->base + 1; n <= rs->base + rs->count; ++n) {
            for (int c = 1; c <= Ncomp[n]; ++c) {
                allamb(&cmmem, Nlndta[n], &Ndxdta(n, c), nerr);
                if (*nerr != 0) {
                    // The same words as a window too long to be held.
                    setmsg("ERROR", *nerr);
                    apcmsg(std::to_string(Nlndta[n]));
                    apcmsg("samples for");
                    apcmsg(dflname(n));
                    int keep = *nerr;
                    undo_read(*rs);
                    *nerr = keep;
                    return;
                }
            }
        }

        // Data pass.
        ListWalk names(kmdfm.kdfl, LISTSIZE);
        n = rs->base + 1;
        while (n <= rs->base + rs->count) {
            int nlen = 0, s1 = 0, s2 = 0;
            getfil(n, 0, &nlen, &s1, &s2, nerr);
            int handle = 1;
            const std::string name = names.text(n);
            if (*nerr == 0 && xdr) rdxdrdta(n, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
            if (*nerr == 0 && !xdr) open_file(name, &handle, nerr);
            if (*nerr == 0 && vdf) rdsdta(n, handle, nerr);
            else if (*nerr == 0 && !xdr) rddta(n, handle, nerr);
            int cerr = 0;
            zclose(handle, &cerr);
            if (*nerr != 0) {
                if (!file_failed(n, true, rs, nerr)) return;
                names.restart();
                continue;
            }
            ++n;
        }
    }

    *nerr = 0;
}

}  // namespace

std::vector<std::string> listitems(const char* list, int size) {
    std::vector<std::string> items;
    int first = 0, last = 0;
    while (lnxtcl(list, size, &first, &last))
        items.emplace_back(list + first - 1, static_cast<size_t>(last - first + 1));
    return items;
}

void echonames(const std::vector<std::string>& names, bool straight) {
    auto flush = [&]() {
        if (straight) wrtmsg(stdout);
        else outmsg();
        clrmsg();
    };
    setmsg("OUTPUT", 0);
    std::string remembered;
    for (const std::string& name : names) {
        std::string shown = name;
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) {
            std::string dir = name.substr(0, slash + 1);
            if (dir == remembered) {
                shown = "..." + name.substr(slash + 1);
            } else {
                remembered = dir;
            }
        }
        if (cmmsg.nmsglines >= MAXMSGLINES &&
            cmmsg.nmsgchars + static_cast<int>(shown.size()) + 1 > MCMSG) {
            flush();
            setmsg("OUTPUT", 0);
        }
        apcmsg(shown);
    }
    flush();
}

void readfl(int ldata, int lmore, int lvdf, const char* dir, int dirlen, const char* list,
            int listlen, int nnames, int* nerr) {
    *nerr = 0;
    (void)nnames;
    last_read_kept = false;
    // The files in memory stay aside until the read has brought in one of
    // its own.
    HeldFiles held(lmore != 0);
    ReadState rs;
    rs.base = held.base();
    const bool deleteold = policy(kmdfm.kecmem) == "DELETE";

    int count = 0, expanded = 0;
    wildfl(dir, dirlen, list, listlen, kmdfm.kdflrq, LISTSIZE, &count, &expanded);
    if (cmdfm.lechof && expanded && count > 0) echonames(listitems(kmdfm.kdflrq, LISTSIZE), true);

    int perr = 0;
    const bool xdr = !lvdf && ftype == 2;
    const bool alpha = !lvdf && ftype == 1;
    const bool segy = !lvdf && ftype == 3;
    std::vector<std::string> why;
    if (!lfilesok(kmdfm.kdflrq, LISTSIZE, count, "", 1, lmore, !alpha && !segy && !lvdf, xdr, &why, &perr)) {
        // READERR MEMORY DELETE deletes memory, with MORE as well.
        if (perr != 0) {
            // A cause that is no file's (the XDR routines cannot be loaded)
            // is the read's error itself.
            SavedMessage failure;
            last_read_kept = !held.settle(deleteold);
            failure.restore();
            *nerr = perr;
            return;
        }
        last_read_kept = !held.settle(deleteold);
        nofilesread(why, nerr);
        return;
    }

    const int room = MDFL - rs.base;
    if (count > room) {
        count = room > 0 ? room : 0;
        keep_items(kmdfm.kdflrq, LISTSIZE, count);
        setmsg("OUTPUT", 0);
        apcmsg("Max files: reading first " + std::to_string(count) + " files.");
        wrtmsg(stdout);
        clrmsg();
    }
    rs.count = count;
    for (int n = rs.base + 1; n <= rs.base + count; ++n) clear_entry(n);
    cmdfm.ndfl = rs.base + count;

    if (alpha || segy) {
        // The alphanumeric and SEG-Y readers take each file whole: name,
        // header, blocks and samples. A failing file turns the BADFILE
        // policy to WARNING for this and later reads.
        cmdfm.nreadflag = LOW;
        ListWalk requested(kmdfm.kdflrq, LISTSIZE);
        int n = rs.base + 1;
        while (n <= rs.base + rs.count) {
            const std::string name = requested.text(n - rs.base);
            int nlen = 0, s1 = 0, s2 = 0;
            if (alpha) rdci(n, name.c_str(), static_cast<int>(name.size()) + 1, &nlen, &s1, &s2, nerr);
            else rdsegy(n, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
            if (*nerr == 0) deltaok(name, nerr);
            if (*nerr != 0) {
                setfield(kmdfm.kecbdf, sizeof kmdfm.kecbdf, "WARNING");
                if (!file_failed(n, !dflname(n).empty(), &rs, nerr)) break;
                requested.restart();
                continue;
            }
            ++n;
        }
    } else {
        read_headers_and_data(ldata, xdr, lvdf, &rs, nerr);
    }

    if (*nerr != 0) {
        // A failure that ends the read (BADFILE FATAL, no room for the
        // data): the read is undone and memory is as it was.
        SavedMessage failure;
        last_read_kept = !held.settle(deleteold && !lmore);
        failure.restore();
        return;
    }
    if (cmdfm.ndfl <= rs.base) {
        last_read_kept = !held.settle(deleteold && !lmore);
        nofilesread(rs.unprinted, nerr);
        setrng();
        return;
    }
    if (readbound.files > 0 && cmdfm.ndfl > readbound.files) {
        // More files than the command can take: the read is undone.
        for (int n = rs.base + 1; n <= cmdfm.ndfl; ++n) release_entry(n);
        cmdfm.ndfl = rs.base;
        last_read_kept = !held.settle(false);
        *nerr = readbound.error;
        setmsg("ERROR", *nerr);
        return;
    }
    held.settle(false);
    notereads(rs.base + 1);
    if (rs.dropped > 0 && policy(kmdfm.kecbdf) == "WARNING") {
        setmsg("WARNING", 1333);
        apcmsg(" reading the rest of the files.");
        outmsg();
        clrmsg();
    }
    setrng();
}

bool readkeptmemory() { return last_read_kept; }

ReadBound readbound;

void forgetreads(const std::vector<int>& slots) {
    for (int slot : slots) readnotes().erase(slot);
}

ReadOrigin readorigin(int n) {
    if (n < 1 || n > cmdfm.ndfl || Ndxhdr[n] <= 0) return {};
    const auto it = readnotes().find(Ndxhdr[n]);
    if (it == readnotes().end() || it->second.block != cmmem.kebmem[Ndxhdr[n]] || it->second.name != dflname(n))
        return {};
    return {it->second.name, it->second.path};
}

void keepreadorigin(int n, const ReadOrigin& origin) {
    if (n < 1 || n > cmdfm.ndfl || Ndxhdr[n] <= 0 || origin.path.empty()) return;
    readnotes()[Ndxhdr[n]] = ReadNote{cmmem.kebmem[Ndxhdr[n]], origin.name, origin.path};
}

std::string readpath(int n) {
    const ReadOrigin origin = readorigin(n);
    return origin.path.empty() ? dflname(n) : origin.path;
}

std::string messagetext() {
    std::string text;
    const int lines = cmmsg.nmsglines < MAXMSGLINES ? cmmsg.nmsglines : MAXMSGLINES;
    for (int i = 0; i < lines; ++i) {
        std::string line = fieldtext(kmmsg.kmsglines[i], MCMSG + 1);
        if (line.empty()) continue;
        if (!text.empty()) text += ' ';
        text += line;
    }
    return text;
}

void nofilesread(const std::vector<std::string>& reasons, int* nerr) {
    *nerr = 1301;
    setmsg("ERROR", *nerr);
    for (const std::string& reason : reasons) {
        if (cmmsg.nmsglines >= MAXMSGLINES || reason.empty()) break;
        aplmsg(reason);
    }
}

bool intervalok(const std::string& name, double dt, int* nerr) {
    *nerr = 0;
    if (deltafits(dt)) return true;
    char value[32];
    std::snprintf(value, sizeof value, "%g", dt);
    *nerr = 1314;
    setmsg("ERROR", *nerr);
    apcmsg(name + ":");
    apcmsg(value);
    return false;
}

bool deltaok(const std::string& name, int* nerr) {
    *nerr = 0;
    if (!*leven || *iftype == *ixyz) return true;
    return intervalok(name, static_cast<double>(*delta), nerr);
}

// ---- files held during a read --------------------------------------------

struct HeldFiles::State {
    bool more = false;
    bool settled = false;
    int ndfl = 0;       // files in memory when the read began
    int idflc = 0;
    HdrRecord header;
    // Without MORE: the entries taken out of the tables and their names.
    std::vector<FileEntry> entries;
    // The name list up to its last non-blank character (the rest of it is
    // blanks) and its last character.
    std::string names;
    char lastchar = ' ';
};

namespace {

// The length of the first n characters of the text without the blanks that
// end them, the blanks stepped over eight at a time.
std::size_t unblanked(const char* text, std::size_t n) {
    constexpr std::uint64_t blanks = 0x2020202020202020ULL;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, text + n - 8, sizeof w);
        if (w != blanks) break;
        n -= 8;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

}  // namespace

FileEntry takefileentry(int n) {
    const int i = n - 1;
    FileEntry e{Ndxhdr[n],       Ndxdta(n, 1),    Ndxdta(n, 2),    Nlndta[n],       Ncomp[n],
                Ndsndx[n],       cmdfr.nstart[i], cmdfr.nstop[i],  cmdfr.nfillb[i], cmdfr.nfille[i],
                cmdfr.ntotal[i], cmdfr.nxvdf[i]};
    clear_entry(n);
    return e;
}

void putfileentry(int n, const FileEntry& e) {
    const int i = n - 1;
    Ndxhdr[n] = e.hdr;
    Ndxdta(n, 1) = e.dta1;
    Ndxdta(n, 2) = e.dta2;
    Nlndta[n] = e.lndta;
    Ncomp[n] = e.comp;
    Ndsndx[n] = e.dsndx;
    cmdfr.nstart[i] = e.nstart;
    cmdfr.nstop[i] = e.nstop;
    cmdfr.nfillb[i] = e.nfillb;
    cmdfr.nfille[i] = e.nfille;
    cmdfr.ntotal[i] = e.ntotal;
    cmdfr.nxvdf[i] = e.nxvdf;
}

void releasefileentry(const FileEntry& e) {
    int err = 0;
    forgetread(e.hdr);
    for (int slot : {e.hdr, e.dta1, e.dta2, e.nxvdf})
        if (slot > 0) relamb(&cmmem, slot, &err);
}

HeldFiles::HeldFiles(bool more) : s_(new State) {
    State& s = *s_;
    s.more = more;
    s.ndfl = cmdfm.ndfl;
    s.idflc = cmdfm.idflc;
    savehdr(&s.header);
    if (more) return;
    for (int n = 1; n <= s.ndfl; ++n) s.entries.push_back(takefileentry(n));
    // Most of the list is padding: only its text is kept aside.
    s.names.assign(kmdfm.kdfl, unblanked(kmdfm.kdfl, MDFLNAMES - 1));
    s.lastchar = kmdfm.kdfl[MDFLNAMES - 1];
    std::memset(kmdfm.kdfl, ' ', s.names.size());
    cmdfm.ndfl = 0;
    forgetcurfile();
}

HeldFiles::~HeldFiles() {
    if (!s_->settled) settle(false);
}

int HeldFiles::base() const { return s_->more ? s_->ndfl : 0; }

bool HeldFiles::settle(bool deleteold) {
    State& s = *s_;
    if (s.settled) return false;
    s.settled = true;
    const int base = s.more ? s.ndfl : 0;
    if (cmdfm.ndfl > base) {
        // New files came: the old ones taken out go for good.
        for (const FileEntry& old : s.entries) releasefileentry(old);
        return true;
    }
    // Whatever is left of the read goes; the old files come back.
    for (int n = base + 1; n <= cmdfm.ndfl; ++n) release_entry(n);
    cmdfm.ndfl = base;
    if (!s.more) {
        for (int k = 0; k < static_cast<int>(s.entries.size()); ++k)
            putfileentry(k + 1, s.entries[static_cast<size_t>(k)]);
        std::memcpy(kmdfm.kdfl, s.names.data(), s.names.size());
        std::memset(kmdfm.kdfl + s.names.size(), ' ', MDFLNAMES - 1 - s.names.size());
        kmdfm.kdfl[MDFLNAMES - 1] = s.lastchar;
        cmdfm.ndfl = s.ndfl;
        s.entries.clear();
    } else {
        keep_items(kmdfm.kdfl, LISTSIZE, base);
    }
    loadhdr(s.header);
    cmdfm.idflc = s.idflc;
    if (deleteold && cmdfm.ndfl > 0) {
        // As READERR MEMORY DELETE asks: the failed read's command leaves
        // memory empty.
        failurestands();
        int e = 0;
        cleardfl(&e);
        return true;
    }
    return false;
}

int lfilesok(const char* list, int listlen, int nnames, const char* dir, int dirlen, int lmore,
             int lheader, int lxdr, std::vector<std::string>* why, int* nerr) {
    *nerr = 0;
    (void)nnames;
    (void)lmore;
    int scratch = 0, aerr = 0;
    float* scratchwords = allamb(&cmmem, MHDRBLOCK, &scratch, &aerr);
    if (aerr != 0) {
        if (why) why->push_back(messagetext());
        clrmsg();
        return 0;
    }
    // The probe borrows file 1's header slot and the current header; both
    // are given back.
    const int saved_slot = Ndxhdr[1];
    const int saved_current = cmdfm.idflc;
    HdrRecord saved_header;
    savehdr(&saved_header);
    Ndxhdr[1] = scratch;

    std::string prefix = fieldtext(dir, dirlen);
    std::vector<std::string> reasons;
    auto refused = [&](int number, const std::string& path) {
        setmsg("ERROR", number);
        apcmsg(path);
        reasons.push_back(messagetext());
        clrmsg();
    };
    int ok = 0;
    for (const std::string& item : listitems(list, listlen)) {
        std::string path = prefix + item;
        if (lxdr) {
            // Opened read-only and decoded: a missing name is skipped, never
            // created.
            int herr = 0;
            rdxdrhdr(path.c_str(), scratchwords, &herr);
            if (herr == 127) {
                // The XDR routines cannot be loaded: no file can be read,
                // and the loader's reason is the read's error.
                *nerr = herr;
                break;
            }
            if (herr == 0) deltaok(path, &herr);
            if (herr != 0) reasons.push_back(messagetext());
            clrmsg();
            if (herr != 0) continue;
            ok = 1;
            break;
        }
        int handle = 1, status = 0;
        zopenc(&handle, path.c_str(), 0, 1, &status, static_cast<int>(path.size()));
        if (status != 0) {
            const int err = errno;
            if (err == ESPIPE && ::access(path.c_str(), F_OK) == 0) {
                // A FIFO, refused at once: the reason is told.
                setmsg("ERROR", 101);
                apcmsg(path);
                apsysmsg(err, "a pipe");
                reasons.push_back(messagetext());
                clrmsg();
                continue;
            }
            refused(::access(path.c_str(), F_OK) != 0 ? 108 : 101, path);
            continue;
        }
        int herr = 0;
        if (lheader) {
            rdhdrprobe(1, handle, path.c_str(), &herr);
            if (herr == 0) deltaok(path, &herr);
        }
        zclosec(handle);
        if (herr != 0) {
            reasons.push_back(messagetext());
            clrmsg();
            continue;
        }
        ok = 1;
        break;
    }

    relamb(&cmmem, scratch, &aerr);
    Ndxhdr[1] = saved_slot;
    loadhdr(saved_header);
    cmdfm.idflc = saved_current;
    if (!ok && why) *why = reasons;
    return ok;
}

void defmem(int n, int lcutnow, int* nerr) {
    *nerr = 0;
    bool cut = cmdfm.lcut && lcutnow;
    if (cut && (*iftype == *irlim || *iftype == *iamph)) {
        warn_with_name(1321, dflname(n));
        cut = false;
    } else if (cut && !*leven) {
        warn_with_name(1356, dflname(n));
        cut = false;
    }
    const int i = n - 1;
    if (!cut) {
        cmdfr.nstart[i] = 1;
        cmdfr.nstop[i] = *npts;
        cmdfr.ntotal[i] = *npts;
        cmdfr.nfillb[i] = 0;
        cmdfr.nfille[i] = 0;
    } else {
        defcut(kmdfm.kcut, cmdfm.ocut, n, nerr);
        if (*nerr != 0) return;
    }
    Ncomp[n] = hdrcomponents();
    Nlndta[n] = cmdfr.nstop[i] - cmdfr.nstart[i] + 1;
}

void defcut(const char kcut[2][9], const double ocut[2], int n, int* nerr) {
    *nerr = 0;
    const std::string name = dflname(n);
    const int i = n - 1;
    const int policy_index = cmdfm.icuter;  // 1 FATAL, 2 USEBE, 3 FILLZ
    const bool fatal = policy_index == 1;
    const bool fillz = policy_index == 3;
    const int total = *npts;
    cmdfr.ntotal[i] = total;

    // Sample numbers come from times divided by DELTA.
    const double dt = *delta;
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        error_with_name(1320, name, nerr);
        return;
    }

    // The start.
    const std::string kstart = refname(kcut[0]);
    double tstart = 0.0;
    long long nstart = 1;
    {
        double ref = 0.0;
        bool defined = true;
        if (!cut_reference(kstart, "DEFCUT #2", &ref, &defined, nerr)) return;
        if (!defined) {
            if (fatal) {
                error_with_name(1322, name, nerr);
                return;
            }
            warn_with_name(1322, name);
            output_message(1330);
            tstart = *b;
            nstart = 1;
        } else {
            tstart = ref + ocut[0];
            nstart = nint(tstart / dt) - nint(*b / dt) + 1;
        }
    }

    // The stop.
    const std::string kstop = refname(kcut[1]);
    double tstop = 0.0;
    long long nstop = total;
    if (kstop == "N") {
        double count = std::trunc(ocut[1] + dt * 0.000001);
        if (count > 1e15) count = 1e15;
        if (count < -1e15) count = -1e15;
        long long nsamples = static_cast<long long>(count);
        tstop = tstart + static_cast<double>(nsamples - 1) * dt;
        nstop = nstart + nsamples - 1;
    } else {
        double ref = 0.0;
        bool defined = true;
        if (!cut_reference(kstop, "DEFCUT #3", &ref, &defined, nerr)) return;
        if (!defined) {
            if (fatal) {
                error_with_name(1323, name, nerr);
                return;
            }
            warn_with_name(1323, name);
            output_message(1331);
            tstop = *e;
            nstop = total;
        } else {
            tstop = ref + ocut[1];
            nstop = nint(tstop / dt) - nint(*b / dt) + 1;
        }
    }

    if (!(tstart < tstop)) {
        error_with_name(1328, name, nerr);
        return;
    }

    long long nfillb = 0, nfille = 0;
    if (nstart > total) {
        if (!fillz) {
            error_with_name(1326, name, nerr);
            return;
        }
        nfille = nstop - nstart + 1;
    } else if (nstop < 1) {
        if (!fillz) {
            error_with_name(1327, name, nerr);
            return;
        }
        nfillb = nstop - nstart + 1;
    } else {
        if (nstart < 1) {
            if (fillz) {
                nfillb = 1 - nstart;
            } else if (fatal) {
                error_with_name(1324, name, nerr);
                return;
            } else {
                warn_with_name(1324, name);
                output_message(1330);
                nstart = 1;
            }
        }
        if (nstop > total) {
            if (fillz) {
                nfille = nstop - total;
            } else if (fatal) {
                *nerr = 1325;
                setmsg("ERROR", *nerr);
                return;
            } else {
                warn_with_name(1325, name);
                output_message(1331);
                nstop = total;
            }
        }
    }

    // A window too long to be held: the memory for it cannot be had.
    const long long length = nstop - nstart + 1;
    if (!fits_int(nstart) || !fits_int(nstop) || !fits_int(length)) {
        *nerr = 301;
        setmsg("ERROR", *nerr);
        apcmsg(std::to_string(length));
        apcmsg("samples for");
        apcmsg(name);
        return;
    }
    cmdfr.nstart[i] = static_cast<int>(nstart);
    cmdfr.nstop[i] = static_cast<int>(nstop);
    cmdfr.nfillb[i] = static_cast<int>(nfillb);
    cmdfr.nfille[i] = static_cast<int>(nfille);

    // The window's first sample's time, as the header holds it: far from
    // zero the nearest single-precision number may lie more than half a
    // sample away, and B then names another sample; the shift is said.
    const double first = sampletime(*b, nstart - 1, *delta);
    *b = static_cast<float>(first);
    if (std::fabs(*b - first) > 0.5 * dt) {
        char shift[32];
        std::snprintf(shift, sizeof shift, "%g", *b - first);
        setmsg("WARNING", 1342);
        apcmsg(name);
        apcmsg("by");
        apcmsg(shift);
        apcmsg("s");
        outmsg();
        clrmsg();
    }
    *npts = static_cast<int>(length);
    *e = evenend();
}

void getatw(const char* kref, int kstride, const double ofs[2], float* tmin, float* tmax,
            int* nofset, int* nlnwin, int* nerr) {
    double start = *tmin, stop = *tmax;
    getatwwide(kref, kstride, ofs, &start, &stop, nofset, nlnwin, nerr);
    *tmin = static_cast<float>(start);
    *tmax = static_cast<float>(stop);
}

void getatwwide(const char* kref, int kstride, const double ofs[2], double* tmin, double* tmax,
                int* nofset, int* nlnwin, int* nerr) {
    *nerr = 0;
    const std::string kstart = refname(kref);
    const std::string kstop = refname(kref + kstride);
    const int ks = pickindex(kstart);
    const int ke = pickindex(kstop);
    if (ks == 0 || ks == cmdfm.ipckn || ks == cmdfm.ipckg || ke == 0 || ke == cmdfm.ipckg) {
        *nerr = 1313;
        setmsg("ERROR", *nerr);
        return;
    }
    const std::string name = dflname(cmdfm.idflc);
    const double dt = *delta;
    // Each end as a time and as a distance from B in samples. An end at B
    // or at the last sample is measured from that sample itself, so that
    // an end on a sample stays on it however long the file.
    auto fromb = [&](int k, double offset, double t) {
        if (k == cmdfm.ipckb) return offset / dt;
        if (k == cmdfm.ipcke && *leven) return static_cast<double>(*npts - 1) + offset / dt;
        return (t - *b) / dt;
    };
    double t1 = 0.0, t2 = 0.0, s1 = 0.0, s2 = 0.0;
    if (ks == cmdfm.ipckz) {
        t1 = ofs[0];
        s1 = fromb(ks, ofs[0], t1);
    } else {
        if (Fhdr[cmdfm.ipckhd[ks - 1]] == cmhdr.fundef) {
            *tmin = *b;
            error_with_name(1322, name, nerr);
            return;
        }
        t1 = reftime(ks) + ofs[0];
        s1 = fromb(ks, ofs[0], t1);
    }
    if (ke == cmdfm.ipckz) {
        t2 = ofs[1];
        s2 = fromb(ke, ofs[1], t2);
    } else if (ke == cmdfm.ipckn) {
        const double count = std::trunc(ofs[1]);
        t2 = t1 + count * dt;
        s2 = s1 + count;
    } else {
        if (Fhdr[cmdfm.ipckhd[ke - 1]] == cmhdr.fundef) {
            *tmax = *e;
            error_with_name(1323, name, nerr);
            return;
        }
        t2 = reftime(ke) + ofs[1];
        s2 = fromb(ke, ofs[1], t2);
    }
    *tmin = t1;
    *tmax = t2;
    auto whole = [](double v) -> long long {
        if (std::isnan(v)) return 0;
        if (v > 1e9) v = 1e9;
        if (v < -1e9) v = -1e9;
        return static_cast<long long>(std::trunc(v));
    };
    long long first = whole(s1);
    long long length = whole(s2) - first + 1;
    *nofset = static_cast<int>(first);
    *nlnwin = static_cast<int>(length);
}

void crkeb(int n, int ncomp, int nlen, int* ndxh, int* ndx1, int* ndx2, int* nerr) {
    *nerr = 0;
    *ndxh = *ndx1 = *ndx2 = 0;
    allamb(&cmmem, MHDRBLOCK, &Ndxhdr[n], nerr);
    if (*nerr != 0) return;
    Nlndta[n] = nlen;
    Ncomp[n] = ncomp;
    for (int c = 1; c <= ncomp && c <= 2; ++c) {
        allamb(&cmmem, nlen, &Ndxdta(n, c), nerr);
        if (*nerr != 0) {
            int e = 0;
            relamb(&cmmem, Ndxhdr[n], &e);
            Ndxhdr[n] = 0;
            for (int k = 1; k < c; ++k) {
                relamb(&cmmem, Ndxdta(n, k), &e);
                Ndxdta(n, k) = 0;
            }
            return;
        }
    }
    *ndxh = Ndxhdr[n];
    *ndx1 = Ndxdta(n, 1);
    *ndx2 = ncomp >= 2 ? Ndxdta(n, 2) : 0;
    newhdr();
    *npts = nlen;
    *leven = ncomp == 1 ? 1 : 0;
    // The blocks come zero-filled: both components hold 0.0.
    putfil(n, nerr);
}

void cleardfl(int* nerr) {
    *nerr = 0;
    reconciling("the emptying of memory");
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (Ndxhdr[n] > 0) {
            forgetread(Ndxhdr[n]);
            relamb(&cmmem, Ndxhdr[n], nerr);
            if (*nerr != 0) return;
            Ndxhdr[n] = 0;
        }
        for (int c = 1; c <= 2; ++c) {
            if (Ndxdta(n, c) > 0) {
                relamb(&cmmem, Ndxdta(n, c), nerr);
                if (*nerr != 0) return;
                Ndxdta(n, c) = 0;
            }
        }
        Ndsndx[n] = 0;
        Ncomp[n] = 0;
        Nlndta[n] = 0;
    }
    // The VDF extra blocks go with their files.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (cmdfr.nxvdf[n - 1] > 0) {
            relamb(&cmmem, cmdfr.nxvdf[n - 1], nerr);
            cmdfr.nxvdf[n - 1] = 0;
        }
    }
    std::memset(kmdfm.kdfl, ' ', MDFLNAMES - 1);
    cmdfm.ndfl = 0;
    forgetcurfile();
}

void freedfl(int lnames, int* nerr) {
    *nerr = 0;
    const int count = cmdfm.ndfl;
    for (int n = 1; n <= count; ++n) release_entry(n);
    if (lnames)
        for (int n = count; n >= 1; --n) fndelcl(kmdfm.kdfl, LISTSIZE, n);
    cmdfm.ndfl = 0;
    forgetcurfile();
}

void dropfile(int n) {
    if (n < 1 || n > cmdfm.ndfl) return;
    release_entry(n);
    fndelcl(kmdfm.kdfl, LISTSIZE, n);
    shift_down(n, cmdfm.ndfl);
    cmdfm.ndfl--;
    forgetcurfile();
}

}  // namespace keb
