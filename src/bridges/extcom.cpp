#include "bridges/extcom.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bridges/extblocks.h"
#include "bridges/exthdr.h"
#include "cmdline/options.h"
#include "cmdline/runningline.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/kvi.h"
#include "workset/tvmemory.h"
#include "workset/worksets.h"

namespace keb {

CmExtcom cmextcom;

namespace {

constexpr int MEXTLINE = 1000;  // characters of the processed line handed over

bool separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The words of text separated by blanks, tabs and newlines.
std::string first_word(const char* text) {
    const char* p = text;
    while (*p != '\0' && separator(*p)) ++p;
    const char* q = p;
    while (*q != '\0' && !separator(*q)) ++q;
    return std::string(p, static_cast<size_t>(q - p));
}

// The symbol named by the loader's text for a library that needs one
// nobody defines ("...: undefined symbol: NAME[, version V]"); empty for
// any other failure.
std::string undefined_symbol(const std::string& why) {
    const std::string mark = "undefined symbol: ";
    const size_t at = why.find(mark);
    if (at == std::string::npos) return "";
    std::string name = why.substr(at + mark.size());
    const size_t end = name.find_first_of(", \t\n");
    if (end != std::string::npos) name.resize(end);
    return name;
}

// A block of the returned record: one the workset library holds (a row's
// samples, a row, which an entry point reaches through the row routines) is
// KEB's own, read for its recorded size and never released with the
// record; any other came from the system allocator, as the record's
// contract asks. `known` is false for a block whose size nobody noted.
struct Block {
    std::size_t bytes = 0;
    bool kebs = false;
    bool known = true;
};

// A block inside a loaded object (the program's or a library's static data)
// is no allocated block at all: nothing is read from it and it is never
// released. A block KEB put in a record, and one a command library
// allocated or reallocated itself, holds the size asked for (extasked),
// the same in every build. Any other block of the allocator (one a
// library's dependency among the program's own libraries made, such as
// strdup's) has no size KEB can know: nothing is read from it, and a
// record that needs it is refused.
Block blockof(const void* p) {
    Block b;
    if (p == nullptr) return b;
    if (tvTracked(p, &b.bytes)) {
        b.kebs = true;
        return b;
    }
    Dl_info info;
    if (dladdr(p, &info) != 0) {
        b.kebs = true;
        return b;
    }
    if (extasked(p, &b.bytes)) return b;
    // A place inside a block of the workset library (a row's array past
    // its first samples) holds the rest of that block, and is KEB's.
    const void* start = nullptr;
    std::size_t size = 0;
    if (tvWithin(p, &start, &size)) {
        b.kebs = true;
        b.bytes = size - static_cast<std::size_t>(static_cast<const char*>(p) - static_cast<const char*>(start));
        return b;
    }
    b.known = false;
    return b;
}

// The blocks of a record as the entry point left it, each taken for what it
// is then: what KEB does next (mirroring memory into the rows) may let go of
// a row's block that the record holds too.
using Blocks = std::unordered_map<const void*, Block>;

Block lookup(const Blocks* known, const void* p) {
    if (known != nullptr) {
        const auto at = known->find(p);
        if (at != known->end()) return at->second;
    }
    return blockof(p);
}

// How many places of one of the record's arrays can be read: its nfiles,
// no more than its block holds.
int places(const ext_files* rec, const void* array, const Blocks* known = nullptr) {
    if (array == nullptr || rec->nfiles <= 0) return 0;
    const std::size_t held = lookup(known, array).bytes / sizeof(void*);
    return held < static_cast<std::size_t>(rec->nfiles) ? static_cast<int>(held) : rec->nfiles;
}

// Every block the record holds: its arrays and what they hold, read no
// further than each array's block.
std::vector<void*> record_blocks(const ext_files* rec, const Blocks* known) {
    std::vector<void*> blocks;
    const int nh = places(rec, rec->hdrs, known), ny = places(rec, rec->ydata, known),
              nx = places(rec, rec->xdata, known);
    for (int i = 0; i < ny; ++i) blocks.push_back(rec->ydata[i]);
    for (int i = 0; i < nx; ++i) blocks.push_back(rec->xdata[i]);
    for (int i = 0; i < nh; ++i) blocks.push_back(rec->hdrs[i]);
    blocks.insert(blocks.end(), {rec->hdrs, rec->ydata, rec->xdata});
    return blocks;
}

Blocks survey(const ext_files* rec) {
    Blocks known;
    for (const void* array : {static_cast<const void*>(rec->hdrs), static_cast<const void*>(rec->ydata),
                              static_cast<const void*>(rec->xdata)})
        if (array != nullptr) known.emplace(array, blockof(array));
    for (void* block : record_blocks(rec, &known))
        if (block != nullptr && known.count(block) == 0) known.emplace(block, blockof(block));
    return known;
}

// Whether KEB lets go of a block of a returned record: one KEB or the
// library asked the allocator for. One KEB holds is its holder's, and one
// of unknown length (another allocator's, or one released where no wrapper
// saw it) may be no block of the allocator at all: neither is released.
bool releasable(const Block& b) { return !b.kebs && b.known; }

// Releases what the record holds, as the entry point left it: every array
// still there (an X array included whatever LEVEN says) and every header,
// read no further than each array holds. An entry point may hand one block
// back in several places (a file returned twice, X and Y the same array, an
// array that is also a file's block): each block is released once, after
// all of them are known, and none that KEB holds itself or whose length it
// does not know.
void release(ext_files* rec, const Blocks* known = nullptr) {
    std::unordered_set<void*> released;
    for (void* block : record_blocks(rec, known))
        if (block != nullptr && released.insert(block).second) {
            const Block b = lookup(known, block);
            if (releasable(b)) extfree(block);
            else if (!b.known) extleave(block);
        }
    *rec = ext_files{};
}

void fail301(int* nerr) {
    *nerr = 301;
    setmsg("ERROR", *nerr);
}

// Copies of the files in memory into a new record; the entry point is not
// called when this fails.
void copy_memory(ext_files* rec, int* nerr) {
    *nerr = 0;
    const int n = cmdfm.ndfl;
    const size_t slots = n > 0 ? static_cast<size_t>(n) : 1;
    rec->nfiles = 0;
    rec->hdrs = static_cast<KEBheader**>(extalloc(slots * sizeof(KEBheader*)));
    rec->ydata = static_cast<float**>(extalloc(slots * sizeof(float*)));
    rec->xdata = static_cast<float**>(extalloc(slots * sizeof(float*)));
    for (void* list : {static_cast<void*>(rec->hdrs), static_cast<void*>(rec->ydata), static_cast<void*>(rec->xdata)})
        if (list != nullptr) std::memset(list, 0, slots * sizeof(void*));
    if (rec->hdrs == nullptr || rec->ydata == nullptr || rec->xdata == nullptr) {
        release(rec);
        fail301(nerr);
        return;
    }
    for (int i = 1; i <= n; ++i) {
        int nlen = 0, d1 = 0, d2 = 0;
        getfil(i, 1, &nlen, &d1, &d2, nerr);
        // The entries filled so far are released with the record.
        rec->nfiles = i;
        if (*nerr != 0) {
            release(rec);
            return;
        }
        const size_t bytes = static_cast<size_t>(nlen) * sizeof(float);
        auto* h = static_cast<KEBheader*>(extalloc(sizeof(KEBheader)));
        float* y = static_cast<float*>(extalloc(bytes));
        float* x = Ncomp[i] >= 2 ? static_cast<float*>(extalloc(bytes)) : nullptr;
        rec->hdrs[i - 1] = h;
        rec->ydata[i - 1] = y;
        rec->xdata[i - 1] = x;
        if (h == nullptr || y == nullptr || (Ncomp[i] >= 2 && x == nullptr)) {
            release(rec);
            fail301(nerr);
            return;
        }
        savehdr(reinterpret_cast<HdrRecord*>(h));
        std::memcpy(y, cmmem.kebmem[d1], bytes);
        if (x != nullptr) std::memcpy(x, cmmem.kebmem[d2], bytes);
    }
}

// The data components a returned header calls for, as for a file read:
// two for a spectrum and for an unevenly spaced file, else one.
int components(KEBheader* h) {
    int flag = 0;
    const bool even = getlhdr(h, "leven", &flag) != 0;
    const int kind = h->iftype;
    if (kind == *itime || kind == *ixy || kind == *iunkn) return even ? 1 : 2;
    return kind == *ixyz ? 1 : 2;
}

// The name a returned file at position j of the record is given.
std::string returned_name(int j) {
    char name[16];
    std::snprintf(name, sizeof name, j <= 9 ? "EXTERN0%d" : "EXTERN%2d", j);
    return name;
}

// The record checked whole before anything is copied: 0, or 1320 with the
// name the offending file would have had; 1314 for an evenly spaced file
// whose DELTA breaks the one rule for intervals, which no read takes in
// either.
int check_record(const ext_files* rec) {
    int count = rec != nullptr ? rec->nfiles : 0;
    bool bad = count < 0 || (count > 0 && (rec->hdrs == nullptr || rec->ydata == nullptr));
    int j = 0;
    for (; !bad && j < count; ++j) {
        KEBheader* h = rec->hdrs[j];
        if (h == nullptr) {
            bad = true;
            break;
        }
        int flag = 0;
        const int npts = getnhdr(h, "npts", &flag);
        const float* x = rec->xdata != nullptr ? rec->xdata[j] : nullptr;
        if (npts < 0 || (npts > 0 && rec->ydata[j] == nullptr) || (components(h) == 2 && x == nullptr)) bad = true;
        if (bad) break;
        const float dt = getfhdr(h, "delta", &flag);
        int derr = 0;
        if (getlhdr(h, "leven", &flag) != 0 && h->iftype != *ixyz &&
            !intervalok(returned_name(j) + " (returned by an external command)", dt, &derr))
            return derr;
    }
    if (!bad) return 0;
    setmsg("ERROR", 1320);
    apcmsg(returned_name(j) + " (returned by an external command)");
    return 1320;
}

// Why the block at p cannot be read for `need` bytes of `what` (`whole` in
// words), or "" when it can.
std::string shortfall(const void* p, std::size_t need, const Blocks& known, const std::string& what,
                      const std::string& whole) {
    const Block b = lookup(&known, p);
    if (b.bytes >= need) return "";
    Dl_info info;
    if (b.kebs && b.bytes == 0 && dladdr(p, &info) != 0)
        return what + " lies in a loaded object's static data, not in a block from malloc";
    if (!b.known) return what + " is in a block of unknown length, not one the library asked malloc for";
    return what + " is in a block shorter than " + whole;
}

// The record as an entry point hands it back, checked against the blocks
// that hold it before anything of it is read for memory: each of its arrays
// holds nfiles places, each header a whole record and each sample array the
// NPTS values its header says (two arrays where the header calls for two
// components). 0, or 1320 naming the first file that falls short and why.
int check_blocks(const ext_files* rec, const Blocks& known) {
    const int count = rec->nfiles;
    const int nh = places(rec, rec->hdrs, &known), ny = places(rec, rec->ydata, &known),
              nx = places(rec, rec->xdata, &known);
    std::string why;
    int j = 0;
    for (; j < count && why.empty(); ++j) {
        const std::size_t slots = static_cast<std::size_t>(count) * sizeof(void*);
        if (j >= nh) why = shortfall(rec->hdrs, slots, known, "the record's list of headers", "nfiles places");
        else if (j >= ny) why = shortfall(rec->ydata, slots, known, "the record's list of ydata arrays", "nfiles places");
        else if (rec->xdata != nullptr && j >= nx)
            why = shortfall(rec->xdata, slots, known, "the record's list of xdata arrays", "nfiles places");
        if (j >= nh || j >= ny || (rec->xdata != nullptr && j >= nx)) {
            if (why.empty()) why = "the record's lists hold fewer than nfiles places";
            break;
        }
        KEBheader* h = rec->hdrs[j];
        if (h == nullptr) {
            why = "it has no header";
            break;
        }
        why = shortfall(h, sizeof(KEBheader), known, "its header", "a header record");
        if (!why.empty()) break;
        int flag = 0;
        const int npts = getnhdr(h, "npts", &flag);
        const std::size_t need = npts > 0 ? static_cast<std::size_t>(npts) * sizeof(float) : 0;
        const float* y = rec->ydata[j];
        const float* x = rec->xdata != nullptr ? rec->xdata[j] : nullptr;
        if (need > 0 && y != nullptr) why = shortfall(y, need, known, "its ydata array", "its NPTS samples");
        if (why.empty() && components(h) == 2 && need > 0 && x != nullptr)
            why = shortfall(x, need, known, "its xdata array", "its NPTS samples");
        if (!why.empty()) break;
    }
    if (count <= 0 || why.empty()) return 0;
    setmsg("ERROR", 1320);
    apcmsg(returned_name(j) + " (returned by an external command)");
    aplmsg(why);
    return 1320;
}

// Gives a row with samples, a start time and a rate the endtime of its
// last sample, time + (nsamp - 1) / samprate, when its nsamp changed here
// or its endtime lies half a sample or more from that time.
void follow_nsamp(wfdisc& w, int32_t before) {
    if (w.nsamp < 1 || !(w.samprate > 0.0f) || !std::isfinite(w.samprate) || !(w.time > -9999999999.0)) return;
    const double rate = static_cast<double>(w.samprate);
    const double end = w.time + static_cast<double>(w.nsamp - 1) / rate;
    if (w.nsamp != before || !(std::fabs(w.endtime - end) < 0.5 / rate)) w.endtime = end;
}

// Where a row's sample array that is no block of KEB's own lies.
std::string not_kebs(const void* p) {
    Dl_info info;
    if (dladdr(p, &info) != 0) return "lies in a loaded object's static data";
    return "is no block KEB handed out (give a row samples from tvMalloc)";
}

// The rows a library leaves, every workset's, made fit to be read for as
// many samples as their nsamp says (by ROLLBACK, by COMMIT's copies, by the
// copy the next library gets), by what KEB knows of their arrays, which is
// the same in every build: a block of the workset library (tvTracked)
// holds the size it was asked for; an array that begins inside such a
// block (a pointer moved past the first samples) holds the rest of it, and
// is copied into a block of its own; any other array (static data, a
// block of the allocator's own, the stack) has no length KEB can know, and
// the row is refused: its pointer is taken from it, never read nor freed,
// and error 1071 names the command and the row. A row whose arrays hold
// fewer samples than its nsamp has its nsamp cut to what they hold, and
// the endtime of every row follows its nsamp (a row left with an endtime
// half a sample or more from its last sample's time gets that time). The
// blocks left behind by moved pointers are released once no row and no
// place of the record holds them. Returns 0 or 1071.
int fit_rows(const ext_files* rec) {
    std::string refused;
    std::unordered_set<const void*> moved;
    for (DBlist tree : tvAllTrees())
        for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) {
            if (w->seis == nullptr || w->element == nullptr) continue;
            wfdisc& row = *w->element;
            const int32_t before = row.nsamp;
            for (RowArray* part : {&w->seis->r, &w->seis->i}) {
                const float* p = *part;
                if (p == nullptr) continue;
                std::size_t bytes = 0;
                const void* start = nullptr;
                if (!tvTracked(p, &bytes)) {
                    if (!tvWithin(p, &start, &bytes)) {
                        if (refused.empty()) {
                            char line[160];
                            std::snprintf(line, sizeof line, "row wfid %d (%s %s): its seis->%s ",
                                          static_cast<int>(row.wfid), row.sta, row.chan,
                                          part == &w->seis->r ? "r" : "i");
                            refused = line + not_kebs(p);
                        }
                        part->hold(RowArray{});  // taken from the row, never freed
                        continue;
                    }
                    bytes -= static_cast<std::size_t>(reinterpret_cast<const char*>(p) -
                                                      static_cast<const char*>(start));
                    const std::size_t want = row.nsamp > 0 ? static_cast<std::size_t>(row.nsamp) : 0;
                    const std::size_t n = std::min(want, bytes / sizeof(float));
                    float* own = tvNewArray<float>(n);
                    if (own == nullptr) {
                        // Without room for the copy the row keeps no samples.
                        part->hold(RowArray{});
                        row.nsamp = 0;
                        continue;
                    }
                    if (n > 0) std::memcpy(own, p, n * sizeof(float));
                    setrowsamples(*part, own);  // the place inside a block is let go of, not freed
                    moved.insert(start);
                    bytes = n * sizeof(float);
                }
                const std::size_t held = bytes / sizeof(float);
                if (row.nsamp > 0 && static_cast<std::size_t>(row.nsamp) > held)
                    row.nsamp = static_cast<int32_t>(held);
            }
            follow_nsamp(row, before);
        }
    if (!moved.empty()) {
        std::unordered_set<const void*> holders;
        for (DBlist tree : tvAllTrees())
            for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next)
                if (w->seis != nullptr) holders.insert({static_cast<const float*>(w->seis->r), static_cast<const float*>(w->seis->i)});
        for (void* block : record_blocks(rec, nullptr)) holders.insert(block);
        for (const void* block : moved)
            if (holders.count(block) == 0) tvFree(const_cast<void*>(block));
    }
    if (refused.empty()) return 0;
    setmsg("ERROR", 1071);
    apcmsg(commandword());
    aplmsg(refused);
    return 1071;
}

// The rows of the workset memory is paired with (the current one), backed
// up before an entry point runs (the backup holds the arrays those rows
// share with memory as one more holder and copies the others; the rows
// themselves then get private copies, tvPrivateSamples). When the command
// fails (the entry point's error, or a record refused whole) the rows and
// the header mirror come back as they were, into the workset's own tree (a
// library may keep it from call to call), the workset made again if the
// entry point deleted it: memory and workset stay untouched. Otherwise the
// backup is let go.
class PairedRows {
public:
    // False when the backup cannot be made (no memory).
    bool hold() {
        const char* current = tvGetDefaultWorksetName();
        if (current == nullptr) return true;
        DBlist tree = tvGetDefaultTree();
        const int errors = dblGetNumErrors();
        DBlist backup = dblCopyTree(tree, true);
        if (dblGetNumErrors() != errors || (tree != nullptr && backup == nullptr)) {
            dblDeleteTree(backup);
            return false;
        }
        name_ = current;
        held_ = true;
        backup_ = backup;
        return true;
    }
    // The header mirror as the entry point finds it.
    void note_mirror() {
        if (held_) mirror_ = kviSaveMirror();
    }
    void restore() {
        if (!held_) return;
        if (!tvChangeDefaultWorksetByName(name_.c_str())) tvCreateEmptyWorkset(name_.c_str());
        Workset* w = tvGetDefaultWorkset();
        if (w->tree != nullptr && backup_ != nullptr) {
            std::swap(*static_cast<DBtree*>(w->tree), *static_cast<DBtree*>(backup_));
            dblDeleteTree(backup_);  // the rows the entry point left
        } else {
            dblDeleteTree(w->tree);
            w->tree = backup_;
        }
        backup_ = nullptr;
        held_ = false;
        kviRestoreMirror(mirror_);
    }
    ~PairedRows() {
        if (held_) dblDeleteTree(backup_);
    }

private:
    bool held_ = false;
    std::string name_;
    DBlist backup_ = nullptr;
    MirrorState mirror_;
};

}  // namespace

namespace {

// A library of KEBSOLIST that the loader refused: because it needs a symbol
// nobody provides (missing), or for another reason the loader gave (why),
// such as a library of its own that cannot be found.
struct Refused {
    std::string library;
    std::string missing;
    std::string why;
};

// Whether the loader's text says that the library itself was not found,
// which is no refusal: the list may name libraries that are not there.
bool absent(const std::string& library, const std::string& why) {
    return why.rfind(library + ": cannot open shared object file", 0) == 0;
}

// Whether the shared object file at the path defines the symbol, read from
// its dynamic symbol table (a 64-bit ELF shared object of this machine's
// byte order); -1 when the file cannot be read as one.
int defines(const std::string& path, const std::string& symbol) {
    std::FILE* f = fopenwithoutwaiting(path.c_str(), "rb");
    if (f == nullptr) return -1;
    std::vector<unsigned char> image;
    unsigned char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && image.size() < (size_t{256} << 20);)
        image.insert(image.end(), chunk, chunk + got);
    std::fclose(f);
    auto inside = [&](uint64_t off, uint64_t len) { return off <= image.size() && len <= image.size() - off; };
    Elf64_Ehdr eh;
    if (!inside(0, sizeof eh)) return -1;
    std::memcpy(&eh, image.data(), sizeof eh);
    const int order = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != order || eh.e_type != ET_DYN ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || !inside(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr)))
        return -1;
    auto section = [&](unsigned k) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + uint64_t{k} * sizeof sh, sizeof sh);
        return sh;
    };
    for (unsigned k = 0; k < eh.e_shnum; ++k) {
        const Elf64_Shdr sym = section(k);
        if (sym.sh_type != SHT_DYNSYM || sym.sh_link >= eh.e_shnum || !inside(sym.sh_offset, sym.sh_size)) continue;
        const Elf64_Shdr str = section(sym.sh_link);
        if (!inside(str.sh_offset, str.sh_size)) return -1;
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= sym.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym e;
            std::memcpy(&e, image.data() + sym.sh_offset + at, sizeof e);
            if (e.st_shndx == SHN_UNDEF || e.st_name >= str.sh_size) continue;
            const char* name = reinterpret_cast<const char*>(image.data() + str.sh_offset + e.st_name);
            if (strnlen(name, str.sh_size - e.st_name) == symbol.size() &&
                std::memcmp(name, symbol.data(), symbol.size()) == 0)
                return 1;
        }
        return 0;
    }
    return -1;
}

// The objects loaded before the first command library was opened: the
// program and the system libraries it runs on (the C library among them).
std::set<const link_map*>& program_objects() {
    static std::set<const link_map*> objects;
    return objects;
}

void note_program_objects() {
    static bool noted = false;
    if (noted) return;
    noted = true;
    void* self = dlopen(nullptr, RTLD_NOW);
    link_map* map = nullptr;
    if (self != nullptr && dlinfo(self, RTLD_DI_LINKMAP, &map) == 0)
        for (; map != nullptr; map = map->l_next) program_objects().insert(map);
    dlerror();
}

// Whether the address the loader found for a symbol in the library lies in
// the library or in a library it brought in, rather than in the program's
// own objects: a look-up in a library also searches what it depends on, so
// a name the library does not define could otherwise bind the C library's
// function of that name (exit, stat, time ...).
bool own_definition(void* handle, void* address) {
    Dl_info info;
    link_map* owner = nullptr;
    link_map* library = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner == nullptr)
        return true;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && owner == library) return true;
    return program_objects().count(owner) == 0;
}

// The directories the loader searches for a library named without a slash
// that the program opens: its run paths and LD_LIBRARY_PATH, then the
// system's default ones, in the loader's order (a directory only the
// loader's cache lists is not among them).
std::vector<std::string> search_dirs() {
    std::vector<std::string> dirs;
    void* self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (self == nullptr || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) {
        dlerror();
        return dirs;
    }
    std::vector<std::max_align_t> room(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(room.data());
    *info = size;
    if (dlinfo(self, RTLD_DI_SERINFO, info) == 0)
        for (unsigned k = 0; k < info->dls_cnt; ++k) dirs.emplace_back(info->dls_serpath[k].dls_name);
    dlerror();
    return dirs;
}

// Whether a library the loader refused defines the symbol, read from its
// file's symbol table alone: a refused library is never opened again, since
// an open would run its initialisers, and they may call what the program
// does not export. A name with a slash is the file; another is the first
// file of that name in the loader's directories that is a shared object of
// this machine's byte order. -1 when no such file can be read.
int holds(const std::string& library, const std::string& symbol) {
    if (library.find('/') != std::string::npos) return defines(library, symbol);
    for (const std::string& dir : search_dirs()) {
        const int found = defines(dir + (dir.empty() || dir.back() != '/' ? "/" : "") + library, symbol);
        if (found >= 0) return found;
    }
    return -1;
}

}  // namespace

void zload(const char* name, int* slot, int* nerr) {
    *nerr = 0;
    const int candidate = cmextcom.nfiles + 1;
    if (candidate > MEXTCOM) {
        *nerr = 1027;
        setmsg("ERROR", *nerr);
        return;
    }
    note_program_objects();
    const std::string symbol = first_word(name);
    // The list is taken whole, however long.
    const char* env = std::getenv("KEBSOLIST");
    const std::string list = env != nullptr ? env : "libkeb.so";
    std::vector<Refused> refused;
    void* address = nullptr;
    size_t p = 0;
    while (!symbol.empty() && address == nullptr && p < list.size()) {
        while (p < list.size() && separator(list[p])) ++p;
        size_t q = p;
        while (q < list.size() && !separator(list[q])) ++q;
        if (q == p) break;
        const std::string library = list.substr(p, q - p);
        p = q;
        // Every reference of the library is bound now, so that one the
        // program cannot satisfy refuses the library here rather than
        // ending the program when a command reaches it. A library stays
        // open for the rest of the run, whether or not it held the symbol:
        // its code may be bound or running.
        // What the library and the objects it brings in ask of the
        // allocator is noted from now on, so that the blocks it hands back
        // in a record are measured by what it asked for (extblocks).
        const std::set<const void*> loaded = extobjects();
        void* handle = dlopen(library.c_str(), RTLD_NOW);
        if (handle != nullptr) extwatch(loaded);
        if (handle == nullptr) {
            const char* text = dlerror();
            const std::string why = text != nullptr ? text : "";
            const std::string missing = undefined_symbol(why);
            if (!missing.empty()) refused.push_back({library, missing, ""});
            else if (!why.empty() && !absent(library, why)) refused.push_back({library, "", why});
            continue;
        }
        dlerror();
        address = dlsym(handle, symbol.c_str());
        dlerror();
        if (address != nullptr && !own_definition(handle, address)) address = nullptr;
    }
    // One warning names every library passed over for a missing symbol,
    // another every one the loader refused for another reason, with it.
    for (const bool symbols : {true, false}) {
        bool any = false;
        for (const Refused& r : refused) {
            if (r.missing.empty() == symbols) continue;
            if (!any) setmsg("WARNING", symbols ? 1030 : 1031);
            any = true;
            apcmsg(r.library + " (" + (symbols ? r.missing : r.why) + ")");
        }
        if (any) {
            outmsg();
            clrmsg();
        }
    }
    if (address != nullptr) {
        cmextcom.extfuncs[candidate - 1] = reinterpret_cast<ExtCommand>(address);
        cmextcom.nfiles = candidate;
        *slot = candidate;
        return;
    }
    *slot = -1;
    // No library that resolves holds the entry point. When a refused one
    // does, the failure is that library's: it is named with the symbol it
    // lacks (1029) or the loader's reason (1032). One that cannot be told
    // stands for the holder when no refused library is known to hold it.
    const Refused* culprit = nullptr;
    const Refused* untold = nullptr;
    for (const Refused& r : refused) {
        const int h = holds(r.library, symbol);
        if (h == 1) {
            culprit = &r;
            break;
        }
        if (h < 0 && untold == nullptr) untold = &r;
    }
    if (culprit == nullptr) culprit = untold;
    if (culprit != nullptr && !culprit->missing.empty()) {
        *nerr = 1029;
        setmsg("ERROR", *nerr);
        apcmsg(culprit->missing);
        apcmsg("(" + culprit->library + ")");
        return;
    }
    if (culprit != nullptr) {
        *nerr = 1032;
        setmsg("ERROR", *nerr);
        apcmsg(culprit->library);
        apcmsg("(" + culprit->why + ")");
        return;
    }
    *nerr = 1028;
    setmsg("ERROR", *nerr);
    apcmsg(symbol);
}

void tokenize(char*** words, int* count, char* text, int* nerr) {
    *nerr = 0;
    *words = nullptr;
    *count = 0;
    int n = 0;
    for (char* p = text; *p != '\0';) {
        while (*p != '\0' && separator(*p)) ++p;
        if (*p == '\0') break;
        ++n;
        while (*p != '\0' && !separator(*p)) ++p;
    }
    if (n == 0) return;
    auto** list = static_cast<char**>(std::malloc(static_cast<size_t>(n) * sizeof(char*)));
    if (list == nullptr) {
        fail301(nerr);
        return;
    }
    int k = 0;
    for (char* p = text; *p != '\0' && k < n;) {
        while (*p != '\0' && separator(*p)) ++p;
        if (*p == '\0') break;
        list[k++] = p;
        while (*p != '\0' && !separator(*p)) ++p;
        if (*p != '\0') *p++ = '\0';
    }
    *words = list;
    *count = n;
}

namespace {

// Makes the workset memory is paired with current again after a library
// ran. One the library deleted is made again under its name, without a
// tree, as the library's tvDeleteDefaultTree leaves one: memory stays paired
// with it (ROLLBACK has no rows to rebuild it from), never with a workset
// the library made, whose rows the header mirror knows nothing of.
void repair(bool paired, const std::string& workset) {
    if (!paired || tvChangeDefaultWorksetByName(workset.c_str())) return;
    tvCreateEmptyWorkset(workset.c_str());
    tvDeleteDefaultTree();
}

}  // namespace

bool extblockbytes(const void* block, std::size_t* bytes) {
    const Block b = blockof(block);
    *bytes = b.bytes;
    return b.known;
}

void extrelease(void* block) {
    if (block == nullptr) return;
    const Block b = blockof(block);
    if (releasable(b)) extfree(block);
    else if (!b.known) extleave(block);
}

int extcomponents(KEBheader* header) { return components(header); }

void zexecute(int slot, int* nerr) {
    *nerr = 0;
    int update = 0;
    if (slot < 1 || slot > cmextcom.nfiles) {
        std::printf("%s%2ld\n", "ZEXECUTE: Error ", static_cast<long>(slot));
        std::fflush(stdout);
        return;
    }
    ext_files rec{};
    copy_memory(&rec, nerr);
    if (*nerr != 0) return;

    // A private copy of the processed line, split into its words.
    int len = runningline.text != nullptr ? runningline.len : 0;
    if (len > MEXTLINE) len = MEXTLINE;
    while (len > 0 && runningline.text[len - 1] == '\0') --len;
    char* line = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
    char** words = nullptr;
    int nwords = 0;
    if (line == nullptr) {
        fail301(nerr);
    } else {
        if (len > 0) std::memcpy(line, runningline.text, static_cast<size_t>(len));
        line[len] = '\0';
        // A NUL inside the line ends it.
        tokenize(&words, &nwords, line, nerr);
    }
    if (*nerr != 0) {
        std::free(line);
        release(&rec);
        return;
    }

    // The library may walk the workset's rows and write into their sample
    // arrays: none of them may be an array memory holds too, so that memory
    // changes only through the update code (tvPrivateSamples), the rows
    // memory is paired with backed up first (PairedRows). The rows it makes
    // or deletes take their header mirror entries with them (kviSettleMirror
    // builds those of rows it made without a header).
    PairedRows paired;
    if (!paired.hold() || !tvPrivateSamples()) {
        fail301(nerr);
        std::free(words);
        std::free(line);
        release(&rec);
        return;
    }
    kviNameMirror();
    paired.note_mirror();
    // The library may make another workset current (loading into a workset
    // of its own makes that one current, as does creating one): memory stays
    // paired with the workset current now, which becomes current again when
    // the call returns, so that ROLLBACK and the commit of the returned files
    // work on memory's own rows. The current header (with the header
    // blocks' constants and LISTHDR's INCLUSIVE) and the count of files in
    // memory are as they were again too, whatever the library set in them
    // through the user library's routines the program exports (setfhv,
    // newhdr, inihdr_, setnfiles): memory changes only through the update
    // code.
    const char* current = tvGetDefaultWorksetName();
    const std::string workset = current != nullptr ? current : "";
    const CmHdr numbers = cmhdr;
    const KmHdr texts = kmhdr;
    const int files = cmdfm.ndfl;
    extcallbegins();
    const int result = cmextcom.extfuncs[slot - 1](nwords, words, &rec, &update);
    extcallends();
    cmdfm.ndfl = files;
    cmhdr = numbers;
    kmhdr = texts;
    const int rows = fit_rows(&rec);
    const Blocks returned = survey(&rec);
    if (result != 0) {
        paired.restore();
        *nerr = result;
        setmsg("ERROR", *nerr);
    } else if (rows != 0) {
        // A row refused: nothing of the command is kept, memory and the
        // workset stay as they were (the message is fit_rows').
        paired.restore();
        *nerr = rows;
    } else if (update != 0) {
        // A record refused whole (1320, 1314, 6010) changed nothing and
        // nothing is mirrored; otherwise memory as it now stands (all of
        // it, or the files added before a failure) is mirrored, and a
        // failure to add is what the command reports.
        int e = check_blocks(&rec, returned);
        if (e == 0) updatedfl(update, &rec, &e);
        if (e != 1320 && e != 1314 && e != 6010) {
            repair(current != nullptr, workset);
            kviSettleMirror();
            SavedMessage adding;
            cmdfm.nreadflag = cmdfm.ltrust ? HIGH : LOW;
            cmdfm.nfilesFirst = 0;
            cmdfm.lread = 1;
            int m = 0;
            kebToTrevak(update == 2 ? 1 : 0, 0, 1, &m);
            cmdfm.lread = 0;
            if (e != 0) adding.restore();
            *nerr = e != 0 ? e : m;
        } else {
            paired.restore();
            *nerr = e;
        }
    } else {
        kviSettleMirror();
    }
    repair(current != nullptr, workset);
    release(&rec, &returned);
    std::free(words);
    std::free(line);
}

void updatedfl(int mode, const ext_files* files, int* nerr) {
    *nerr = check_record(files);
    if (*nerr != 0) return;
    const int count = files != nullptr ? files->nfiles : 0;
    // Checked before anything goes, so that "No update" holds for mode 2 too.
    const int kept = mode == 2 ? 0 : cmdfm.ndfl;
    if (count > MDFL - kept) {
        char line[120];
        std::snprintf(line, sizeof line, "Adding %3d files would exceed the maximum number of files KEB can handle.",
                      count);
        setmsg("OUTPUT", 99);
        apcmsg(line);
        aplmsg("No update being done.");
        outmsg();
        clrmsg();
        *nerr = 6010;
        setmsg("ERROR", *nerr);
        return;
    }
    if (mode == 2) {
        cleardfl(nerr);
        if (*nerr != 0) return;
    }
    const int first = cmdfm.ndfl;
    for (int j = 0; j < count; ++j) {
        KEBheader* h = files->hdrs[j];
        int flag = 0;
        const int ncomp = components(h);
        const int nlen = getnhdr(h, "npts", &flag);
        const float* y = files->ydata[j];
        const float* x = ncomp == 2 ? files->xdata[j] : nullptr;
        const int n = first + j + 1;
        const std::string name = returned_name(j);
        putcl(kmdfm.kdfl, MDFLNAMES + 1, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
        if (*nerr != 0) return;
        cmdfm.ndfl = n;
        Ndsndx[n] = 1;
        int ndxh = 0, ndx1 = 0, ndx2 = 0;
        crkeb(n, ncomp, nlen, &ndxh, &ndx1, &ndx2, nerr);
        if (*nerr != 0) {
            // The name goes with the file that could not be made.
            fndelcl(kmdfm.kdfl, MDFLNAMES + 1, n);
            cmdfm.ndfl = n - 1;
            return;
        }
        int dl = 0, d1 = 0, d2 = 0;
        getfil(n, 0, &dl, &d1, &d2, nerr);
        if (*nerr != 0) return;
        HdrRecord rec;
        std::memcpy(&rec, h, sizeof rec);
        loadhdr(rec);
        if (nlen > 0) {
            float* ywords = ownblock(ndx1, nerr);
            float* xwords = *nerr == 0 && ncomp == 2 ? ownblock(ndx2, nerr) : nullptr;
            if (*nerr != 0) return;
            std::memcpy(ywords, y, static_cast<size_t>(nlen) * sizeof(float));
            if (ncomp == 2) std::memcpy(xwords, x, static_cast<size_t>(nlen) * sizeof(float));
            extrma(cmmem.kebmem[ndx1], 1, nlen, depmin, depmax, depmen);
        }
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
}

}  // namespace keb
