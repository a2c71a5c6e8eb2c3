#include "workset/heldwork.h"

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "workset/dbltree.h"
#include "workset/kvi.h"
#include "workset/worksets.h"

namespace keb {

namespace {

// The name list of memory as the command found it: one hold at a time, so
// the room is kept from command to command. Only its used part is kept
// (`heldused` bytes): the list holds memory's names, each after the
// delimiter, and blanks after the last.
char heldnames[sizeof kmdfm.kdfl];
std::size_t heldused = 0;

// The bytes of the name list up to the delimiter after memory's last name,
// found by walking the names (a scan of the blanks after them would cost
// what a copy of the whole list does); the whole list when the names are
// not all found or text other than blanks follows soon after them.
std::size_t usedpart() {
    constexpr std::size_t size = sizeof kmdfm.kdfl, end = size - 1;  // the last byte is no item's
    std::size_t used = 0;
    if (cmdfm.ndfl > 0) {
        int first = 0, last = 0;
        if (!lnumcl(kmdfm.kdfl, static_cast<int>(size), cmdfm.ndfl, &first, &last)) return size;
        used = std::min(static_cast<std::size_t>(last) + 1, end);
    }
    const std::size_t look = std::min(used + 64, end);
    for (std::size_t at = used; at < look; ++at)
        if (kmdfm.kdfl[at] != ' ') return size;
    return look;
}

// Copies `bytes` of a name list in pieces: a piece of 2 KB is moved by a
// few vector moves, where a copy of the whole would be one string move of
// every byte.
void copylist(char* to, const char* from, std::size_t bytes) {
    constexpr std::size_t piece = 2048;
    for (std::size_t at = 0; at < bytes; at += piece) std::memcpy(to + at, from + at, std::min(piece, bytes - at));
}

// The files of memory the rows kept pair with (the mirror's entries), and
// whether the mirror pairs with the rows kept at all; while the rows are
// kept.
const MirrorHold* pairing = nullptr;
bool paired = false;

// Whether a waveform's array is the block of a file in memory, held for the
// command (the file its row pairs with): then the block hold keeps it, and
// the kept rows need not.
bool memorykeeps(const float* array, int row) {
    const int file = !paired ? row + 1
                     : static_cast<std::size_t>(row) < pairing->files.size() ? pairing->files[static_cast<std::size_t>(row)]
                                                                             : 0;
    if (file < 1 || file > cmdfm.ndfl) return false;
    for (int c = 1; c <= 2; ++c) {
        const int slot = Ndxdta(file, c);
        if (slot > 0 && cmmem.kebmem[slot] == array && blockheld(slot)) return true;
    }
    return false;
}

}  // namespace

// What a hold keeps, in the hold's room (runtime/heldsettings.h, HoldRoom),
// given back whole when the hold ends.
struct HeldWork::State {
    explicit State(std::pmr::memory_resource* room)
        : entries(room), headers(room), workset(room), mirror(room) {}
    // Memory.
    int ndfl = 0, idflc = 0, ndsflcnt = 0, nreadflag = 0, lread = 0, nfilesFirst = 0, lcommit = 0;
    std::pmr::vector<FileEntry> entries;
    std::pmr::vector<float> headers;  // each file's header words
    HdrRecord current{};
    // The workset current at the start (none: `workset` empty) and its rows.
    std::pmr::string workset;
    KeptRows* rows = nullptr;
    MirrorHold mirror;
};

HeldWork::HeldWork(int module, int index)
    : HeldWork(module, index, holdswork(module, index) ? WorkRule::held : WorkRule::outside) {}

HeldWork::HeldWork(int module, int index, WorkRule rule) : rule_(rule, module, index) {
    if (rule != WorkRule::held) return;
    // Commands do not run one inside another, but a hold is never made
    // twice: an inner one would hold nothing of its own.
    std::vector<int> slots;
    slots.reserve(static_cast<std::size_t>(std::max(cmdfm.ndfl, 0)) * 3);
    for (int n = 1; n <= cmdfm.ndfl; ++n)
        for (int slot : {Ndxhdr[n], Ndxdta(n, 1), Ndxdta(n, 2), cmdfr.nxvdf[n - 1]})
            if (slot > 0) slots.push_back(slot);
    if (!beginblockhold(slots.data(), slots.size())) return;
    HoldRoom& room = holdroom();
    s_ = new (room.allocate(sizeof(State), alignof(State))) State(&room);
    State& s = *s_;
    s.ndfl = cmdfm.ndfl;
    s.idflc = cmdfm.idflc;
    s.ndsflcnt = cmdfm.ndsflcnt;
    s.nreadflag = cmdfm.nreadflag;
    s.lread = cmdfm.lread;
    s.nfilesFirst = cmdfm.nfilesFirst;
    s.lcommit = cmdfm.lcommit;
    s.entries.reserve(static_cast<std::size_t>(std::max(s.ndfl, 0)));
    s.headers.reserve(static_cast<std::size_t>(std::max(s.ndfl, 0)) * MHDRBLOCK);
    for (int n = 1; n <= s.ndfl; ++n) {
        const int i = n - 1;
        s.entries.push_back(FileEntry{Ndxhdr[n], Ndxdta(n, 1), Ndxdta(n, 2), Nlndta[n], Ncomp[n], Ndsndx[n],
                                      cmdfr.nstart[i], cmdfr.nstop[i], cmdfr.nfillb[i], cmdfr.nfille[i],
                                      cmdfr.ntotal[i], cmdfr.nxvdf[i]});
        // Each file's words after the last's (a header block not there keeps
        // its place with words that are never put back).
        const float* block = Ndxhdr[n] > 0 ? cmmem.kebmem[Ndxhdr[n]] : nullptr;
        if (block != nullptr) s.headers.insert(s.headers.end(), block, block + MHDRBLOCK);
        else s.headers.resize(s.headers.size() + MHDRBLOCK);
    }
    heldused = usedpart();
    copylist(heldnames, kmdfm.kdfl, heldused);
    savehdr(&s.current);
    // The mirror's entries of the rows and files, and the rows.
    kviHoldMirror(s.mirror);
    if (const char* name = tvGetDefaultWorksetName(); name != nullptr) {
        s.workset = name;
        pairing = &s.mirror;
        paired = s.mirror.workset == s.workset;
        s.rows = dblKeepRows(tvGetDefaultTree(), memorykeeps, &room);
        pairing = nullptr;
    }
}

HeldWork::~HeldWork() { end(false); }

void HeldWork::end(bool failed) {
    if (s_ == nullptr) return;
    State& s = *s_;
    s_ = nullptr;
    struct Done {
        State& s;
        ~Done() {
            dblLetGoRows(s.rows);
            s.~State();
            holdroom().release();
        }
    } done{s};
    if (!failed || failurestood()) {
        forgetreads(endblockhold(false));
        return;
    }
    // Memory: what the command made goes (a block held stays where it is
    // until the hold gives it back), and the files held come back.
    for (int n = 1; n <= cmdfm.ndfl; ++n) releasefileentry(takefileentry(n));
    endblockhold(true);
    cmdfm.ndfl = s.ndfl;
    for (int n = 1; n <= s.ndfl; ++n) {
        const FileEntry& e = s.entries[static_cast<std::size_t>(n - 1)];
        putfileentry(n, e);
        int err = 0;
        if (float* block = e.hdr > 0 ? ownblock(e.hdr, &err) : nullptr)
            std::memcpy(block, s.headers.data() + static_cast<std::size_t>(n - 1) * MHDRBLOCK, MHDRBLOCK * sizeof(float));
    }
    copylist(kmdfm.kdfl, heldnames, heldused);
    if (heldused < sizeof kmdfm.kdfl - 1) std::memset(kmdfm.kdfl + heldused, ' ', sizeof kmdfm.kdfl - 1 - heldused);
    cmdfm.ndsflcnt = s.ndsflcnt;
    cmdfm.nreadflag = s.nreadflag;
    cmdfm.lread = s.lread;
    cmdfm.nfilesFirst = s.nfilesFirst;
    cmdfm.lcommit = s.lcommit;
    loadhdr(s.current);
    cmdfm.idflc = s.idflc;
    setrng();
    // The workset current at the start, with its rows; none when there was
    // none.
    if (s.workset.empty()) {
        tvDeleteAllWorkSets();
    } else {
        if (!tvChangeDefaultWorksetByName(s.workset.c_str())) tvCreateEmptyWorkset(s.workset.c_str());
        dblPutBackRows(s.rows, tvMakeDefaultTree());
    }
    kviPutBackMirror(s.mirror);
}

}  // namespace keb
