// The PC-SUDS container: its lists, the release of a container, the
// demultiplexing of multiplexed blocks into traces, and the code tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/suds.h"
#include "formats/sudslayout.h"
#include "runtime/blockmem.h"

namespace keb {

namespace {

using suds::Kind;
using suds::kindOf;

// Makes a node together with its struct, links it at the end and returns the struct, not the node.
// The id sets how many bytes the struct gets, so it must belong to the list's node type.
template <class Node>
void* append(Node*& head, Node*& tail, int id) {
    const Kind* k = kindOf(id);
    if (k == nullptr) return nullptr;
    // Zeroed memory leaves next and the extra pointers of a node null, which the end of the list
    // and the null tests in copy_run depend on.
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (node == nullptr) return nullptr;
    void* str = std::malloc(k->size);
    // Nothing has been linked yet, so freeing the node is enough to leave the list as it was.
    if (str == nullptr) {
        std::free(node);
        return nullptr;
    }
    suds::nullStruct(*k, str);
    node->str = static_cast<decltype(node->str)>(str);
    // A null tail stands for an empty list. Whoever empties a list must therefore reset head and
    // tail together, or the next node would be hung onto freed memory.
    if (tail != nullptr) tail->next = node;
    else head = node;
    tail = node;
    return str;
}

// The text is released with free, so whoever attaches it must obtain it from malloc or its
// relatives. The same holds for the entries of a Chanset.
void release_extras(COnode* n) { std::free(n->text); }
void release_extras(CSnode* n) { std::free(n->entries); }
template <class Node>
void release_samples(Node* n) {
    // Sample arrays come from takeroom and must go back through giveroom, not free.
    giveroom(n->i2data);
    giveroom(n->i4data);
    giveroom(n->r4data);
    giveroom(n->r8data);
}
void release_extras(DTnode* n) { release_samples(n); }
void release_extras(MUnode* n) { release_samples(n); }
// Catches node types that own nothing beyond their struct. A node type that gains an owned pointer
// needs its own overload, placed before release so that the template finds it; otherwise this
// empty one is chosen silently.
template <class Node>
void release_extras(Node*) {}

template <class Node>
void release(Node* n) {
    while (n != nullptr) {
        // The link is read before the node is freed, as it can't be read afterwards.
        Node* next = n->next;
        release_extras(n);
        std::free(n->str);
        std::free(n);
        n = next;
    }
}

// The samples of one block's channel (positions i*n .. i*n+n-1 of its
// array) into the trace at positions start .. start+n-1.
template <class T>
void copy_run(T* to, const T* from, int64_t channel, int64_t n, int64_t start) {
    // A block and a trace normally fill one of their four arrays, so the calls for the others end
    // here.
    if (to == nullptr || from == nullptr) return;
    // With channel = 2, n = 100 and start = 300, samples 200 to 299 of the block land at 300 to
    // 399 of the trace.
    std::memcpy(to + start, from + channel * n, static_cast<std::size_t>(n) * sizeof(T));
}

// One block into every trace. A trace beyond the block's channels, or a
// block without samples, leaves zeros in that run.
int Mux2Trace(SudsList* S, const MUnode* block, int32_t total, int index, int64_t start) {
    const SUDS_MUXDATA* b = block->str;
    // A negative block size counts as empty, the same rule by which Demux adds up the total and
    // moves start.
    const int64_t n = b->blocksize > 0 ? b->blocksize : 0;
    int64_t channel = 0;
    // The channel number is simply the position in the trace list, which Demux builds in the order
    // of the station components. That order decides which samples get which name.
    for (DTnode* t = S->dtHead; t != nullptr; t = t->next, ++channel) {
        // The first block supplies the header for the whole trace, and later blocks add samples
        // only. The type and total length must be set before AllocateArray, which reads both to
        // size the array.
        if (index == 0) {
            t->str->begintime = b->begintime;
            t->str->localtime = b->loctime;
            t->str->datatype = b->typedata;
            t->str->descriptor = b->descript;
            t->str->rate = b->dig_rate;
            t->str->length = total;
            if (!AllocateArray(t)) return 0;
        }
        // Tested after the allocation, so a trace without a channel in this block still owns its
        // zeroed array.
        if (channel >= b->numchans || n == 0) continue;
        copy_run(t->i2data, block->i2data, channel, n, start);
        copy_run(t->i4data, block->i4data, channel, n, start);
        copy_run(t->r4data, block->r4data, channel, n, start);
        copy_run(t->r8data, block->r8data, channel, n, start);
    }
    return 1;
}

// Code-table results.
char Inst[41];
// The lookup functions have a result buffer each, so answers from different functions can be used
// side by side. A second call of the same function overwrites its earlier answer; copy the text to
// keep it.
char PhaseName[21];
char AuthName[101];
char ProgName[101];
char MagName[101];

// An int holds both the numeric codes and the character codes, so one lookup serves all five
// tables.
struct Entry {
    int code;
    const char* text;
};

const Entry kInstruments[] = {
    {0, "not specified"}, {1, "sp usgs"}, {2, "sp wwssn"}, {3, "lp wwssn"}, {4, "sp dwwssn"}, {5, "lp dwwssn"},
    {6, "hglp lamont"}, {7, "lp hglp lamont"}, {8, "sp sro"}, {9, "lp sro"}, {10, "sp asro"}, {11, "lp asro"},
    {12, "sp rstn"}, {13, "lp rstn"}, {14, "sp uofa U of Alaska"}, {15, "STS-1/UVBB"}, {16, "STS-1/VBB"},
    {17, "STS-2"}, {18, "FBA-23"}, {19, "Wilcoxin"}, {50, "USGS cassette"}, {51, "GEOS"}, {52, "EDA"},
    {53, "Sprengnether refraction"}, {54, "Teledyne refraction"}, {55, "Kinemetrics refraction"},
    {300, "amplifier"}, {301, "amp/vco"}, {302, "filter"}, {303, "summing amp"}, {304, "transmitter"},
    {305, "receiver"}, {306, "antenna"}, {307, "battery"}, {308, "solar cell"}, {309, "discriminator"},
    {310, "discr, rack"}, {311, "paper recorder"}, {312, "film recorder"}, {313, "smoked glass recorder"},
    {314, "atod convertor"}, {315, "computer"}, {316, "clock"}, {317, "time receiver"}, {318, "magnetic tape"},
    {319, "magntic disk"}, {320, "optical disk"}};

// The order matters where a text occurs twice, because Codephase takes the first match: "PcPPKP"
// stands under 61 and 73 and is turned back into 61.
const Entry kPhases[] = {
    {0, "none"}, {1, "window"}, {2, "f finis"}, {3, "MaxAmp"}, {50, "P-first"}, {51, "P"}, {52, "P*"},
    {53, "PP"}, {54, "PPP"}, {55, "PPPP"}, {56, "PPS"}, {57, "Pg"}, {58, "Pn"}, {59, "Pdiff"}, {60, "PcP"},
    {61, "PcPPKP"}, {62, "PcS"}, {63, "pP"}, {64, "pPP"}, {65, "PKP"}, {66, "PKPPKP"}, {67, "PKPPKS"},
    {68, "PKPSKS"}, {69, "PKS"}, {70, "pPKS"}, {71, "PKKP"}, {72, "PKKS"}, {73, "PcPPKP"}, {74, "PcSPKP"},
    {100, "S-first"}, {101, "S"}, {102, "S*"}, {103, "SS"}, {104, "SSS"}, {105, "SSSS"}, {106, "Sg"},
    {107, "Sn"}, {108, "ScS"}, {109, "SPcS"}, {110, "sS"}, {111, "sSS"}, {112, "sSSS"}, {113, "SScS"},
    {114, "ScSPKP"}, {115, "ScP"}, {116, "SKS"}, {117, "SKKS"}, {118, "SKKKS"}, {119, "SKSSKS"}, {120, "SKP"},
    {121, "SKKP"}, {122, "SKKKP"}, {201, "Lg"}, {202, "Lr"}, {203, "Lr2"}, {204, "Lr3"}, {205, "Lr4"},
    {206, "Lq"}, {207, "Lq2"}, {208, "Lq3"}, {209, "Lq4"}, {301, "t"}};

const Entry kAuthorities[] = {
    {1000, "USGS, Menlo Park"}, {1002, "CALNET"}, {1050, "RTP, USGS, Menlo Park"},
    {2000, "Geophysical Institute, U. of Alaska"}, {3000, "University of Washington"},
    {4000, "Lamont Doherty Geological Observatory"}, {5000, "IRIS"}, {5100, "GSN"}, {5200, "ASRO"},
    {5300, "PASSCAL"}, {6000, "QELB"}, {7000, "LBL"}, {8000, "LANL"}};

const Entry kPrograms[] = {{'7', "Hypo-71"}, {'h', "HypoInverse"}, {'l', "HypoLayer"}, {'c', "Centroid"},
                           {'v', "Velest"}};

const Entry kMagTypes[] = {{'b', "Mb"}, {'c', "Mc"}, {'l', "Ml"}, {'s', "Ms"}, {'w', "Mw"}};

// Table length and buffer size are deduced from the arguments, so neither can disagree with the
// actual arrays. `otherwise` is the text for a code that is not listed.
template <std::size_t N, std::size_t M>
const char* look_up(const Entry (&table)[N], int code, char (&buffer)[M], const char* otherwise) {
    const char* text = otherwise;
    for (const Entry& e : table)
        if (e.code == code) {
            text = e.text;
            break;
        }
    // A text longer than the buffer is cut and still terminated.
    std::snprintf(buffer, M, "%s", text);
    return buffer;
}

}  // namespace

extern "C" {

// Zeroed heads and tails are 29 empty lists, ready for AddSudsListElement. The result is null when
// memory runs out, and the container is given back through FreeSuds.
SudsList* NewSudsList(void) { return static_cast<SudsList*>(std::calloc(1, sizeof(SudsList))); }

// The returned struct holds its null template and stays owned by the list; the caller casts it to
// the type that goes with structId. Null means no container, an id without a list, or no memory.
void* AddSudsListElement(SudsList* S, int16_t structId) {
    if (S == nullptr) return nullptr;
    // Every list has its own node type, so the choice has to be spelled out for append to be
    // instantiated with the right one.
    switch (structId) {
        case 1: return append(S->stHead, S->stTail, structId);
        case 3: return append(S->teHead, S->teTail, structId);
        case 4: return append(S->eqHead, S->eqTail, structId);
        case 5: return append(S->scHead, S->scTail, structId);
        case 6: return append(S->muHead, S->muTail, structId);
        case 7: return append(S->dtHead, S->dtTail, structId);
        case 8: return append(S->loHead, S->loTail, structId);
        case 9: return append(S->caHead, S->caTail, structId);
        case 10: return append(S->feHead, S->feTail, structId);
        case 11: return append(S->reHead, S->reTail, structId);
        case 12: return append(S->evHead, S->evTail, structId);
        case 13: return append(S->edHead, S->edTail, structId);
        case 14: return append(S->orHead, S->orTail, structId);
        case 15: return append(S->erHead, S->erTail, structId);
        case 16: return append(S->foHead, S->foTail, structId);
        case 17: return append(S->moHead, S->moTail, structId);
        case 18: return append(S->vmHead, S->vmTail, structId);
        case 19: return append(S->laHead, S->laTail, structId);
        case 20: return append(S->coHead, S->coTail, structId);
        case 21: return append(S->prHead, S->prTail, structId);
        case 22: return append(S->shHead, S->shTail, structId);
        case 25: return append(S->trHead, S->trTail, structId);
        case 26: return append(S->tsHead, S->tsTail, structId);
        case 27: return append(S->esHead, S->esTail, structId);
        case 28: return append(S->deHead, S->deTail, structId);
        case 29: return append(S->adHead, S->adTail, structId);
        case 30: return append(S->tcHead, S->tcTail, structId);
        case 31: return append(S->inHead, S->inTail, structId);
        case 32: return append(S->csHead, S->csTail, structId);
        default: return nullptr;
    }
}

// FREE_LIST(ST) defines FreeSTList for an STnode. Such a function frees from the given node to the
// end but can't clear the container's head and tail; a caller that keeps the container must do
// that.
#define FREE_LIST(code) \
    void Free##code##List(code##node* n) { release(n); }
FREE_LIST(ST)
FREE_LIST(AD)
FREE_LIST(CA)
FREE_LIST(CO)
FREE_LIST(CS)
FREE_LIST(DT)
FREE_LIST(DE)
FREE_LIST(EQ)
FREE_LIST(ER)
FREE_LIST(EV)
FREE_LIST(ES)
FREE_LIST(ED)
FREE_LIST(FE)
FREE_LIST(FO)
FREE_LIST(IN)
FREE_LIST(LA)
FREE_LIST(LO)
FREE_LIST(MO)
FREE_LIST(MU)
FREE_LIST(OR)
FREE_LIST(PR)
FREE_LIST(RE)
FREE_LIST(SH)
FREE_LIST(SC)
FREE_LIST(TE)
FREE_LIST(TC)
FREE_LIST(TR)
FREE_LIST(TS)
FREE_LIST(VM)
#undef FREE_LIST

void FreeSuds(SudsList* S) {
    if (S == nullptr) return;
    FreeSTList(S->stHead);
    FreeADList(S->adHead);
    FreeCAList(S->caHead);
    FreeCOList(S->coHead);
    FreeCSList(S->csHead);
    FreeDTList(S->dtHead);
    FreeDEList(S->deHead);
    FreeEQList(S->eqHead);
    FreeERList(S->erHead);
    FreeEVList(S->evHead);
    FreeESList(S->esHead);
    FreeEDList(S->edHead);
    FreeFEList(S->feHead);
    FreeFOList(S->foHead);
    FreeINList(S->inHead);
    FreeLAList(S->laHead);
    FreeLOList(S->loHead);
    FreeMOList(S->moHead);
    FreeMUList(S->muHead);
    FreeORList(S->orHead);
    FreePRList(S->prHead);
    FreeREList(S->reHead);
    FreeSHList(S->shHead);
    FreeSCList(S->scHead);
    FreeTEList(S->teHead);
    FreeTCList(S->tcHead);
    FreeTRList(S->trHead);
    FreeTSList(S->tsHead);
    FreeVMList(S->vmHead);
    // The container goes last, since the list heads are read from it.
    std::free(S);
}

int AllocateArray(DTnode* trace) {
    if (trace == nullptr || trace->str == nullptr) return 0;
    const int size = suds::sampleSize(trace->str->datatype);
    // A type code without samples counts as success and leaves the arrays null.
    if (size == 0) return 1;
    // A negative length is treated as 0, and the request below then asks for one sample so that it
    // is not for zero bytes.
    const std::size_t n = trace->str->length > 0 ? static_cast<std::size_t>(trace->str->length) : 0;
    // Zero-filled: a run that no block supplies stays 0.
    void* a = takeroom((n == 0 ? 1 : n) * static_cast<std::size_t>(size), true);
    if (a == nullptr) {
        std::printf("ERROR: Could not allocate data array in AllocateArray.\n");
        return 0;
    }
    // The default takes the 2-byte codes, as codes without samples have already returned. The
    // pointer is simply overwritten, so the trace must not own an array when it comes here.
    switch (trace->str->datatype) {
        case '2': case 'l': trace->i4data = static_cast<int32_t*>(a); break;
        case 'f': trace->r4data = static_cast<float*>(a); break;
        case 'd': trace->r8data = static_cast<double*>(a); break;
        default: trace->i2data = static_cast<int16_t*>(a); break;
    }
    return 1;
}

// Turns the mux blocks into one trace per station component and returns 1, or 0 after a failure. S
// must hold at least one mux block, as the first one sets the sample type.
int Demux(SudsList* S) {
    // Earlier traces are dropped before anything is checked, so they are gone even when the call
    // fails.
    FreeDTList(S->dtHead);
    S->dtHead = S->dtTail = nullptr;
    if (S->scHead == nullptr) {
        std::printf("ERROR: No stationcomp structs so cannot demux traces.\n");
        return 0;
    }
    // Every block must hold samples of the first block's kind: the traces
    // are arrays of that kind.
    const int firstArray = suds::sampleArray(S->muHead->str->typedata);
    int64_t total = 0;
    // All blocks are checked before a trace is made, so a mismatch leaves the mux data whole.
    for (const MUnode* m = S->muHead; m != nullptr; m = m->next) {
        // Arrays are compared, not codes: blocks of 'i' and 's' may be mixed, while 'l' and 'f'
        // may not.
        if (suds::sampleArray(m->str->typedata) != firstArray) {
            std::printf("ERROR: MuxData blocks of different sample types cannot be demultiplexed.\n");
            return 0;
        }
        // blocksize counts samples per channel, so blocks of 100 and 50 give each trace 150
        // samples.
        if (m->str->blocksize > 0) total += m->str->blocksize;
    }
    if (total == 0) {
        std::printf("ERROR: No data in muxdata structs so cannot demux traces.\n");
        return 0;
    }
    // The sum is kept in 64 bits so that this test sees a total too large for the 32-bit trace
    // length.
    if (total > INT32_MAX) {
        std::printf("ERROR: Could not allocate data array in AllocateArray.\n");
        return 0;
    }
    for (const SCnode* sc = S->scHead; sc != nullptr; sc = sc->next) {
        auto* t = static_cast<SUDS_DESCRIPTRACE*>(AddSudsListElement(S, 7));
        if (t == nullptr) return 0;
        t->dt_name = sc->str->sc_name;
    }
    int index = 0;
    int64_t start = 0;
    for (const MUnode* m = S->muHead; m != nullptr; m = m->next, ++index) {
        // Blocks of 100 and 50 are copied with start 0 and then 100. If a call fails, the traces
        // made so far stay in the container and the mux blocks are kept.
        if (!Mux2Trace(S, m, static_cast<int32_t>(total), index, start)) return 0;
        if (m->str->blocksize > 0) start += m->str->blocksize;
    }
    // The blocks are released only once all samples are copied. Clearing both ends keeps FreeSuds
    // from freeing them again.
    FreeMUList(S->muHead);
    S->muHead = S->muTail = nullptr;
    return 1;
}

const char* Instcode(int16_t code) { return look_up(kInstruments, code, Inst, "Unknown"); }

const char* Phasecode(int16_t code) { return look_up(kPhases, code, PhaseName, "Unknown"); }

// The comparison is exact and case matters: "pP" gives 63 but "PP" gives 53. A null or unknown
// name gives 0, the code of "none".
int16_t Codephase(const char* name) {
    if (name == nullptr) return 0;
    for (const Entry& e : kPhases)
        if (e.code != 0 && std::strcmp(e.text, name) == 0) return static_cast<int16_t>(e.code);
    return 0;
}

const char* GetCharAuth(int16_t code) { return look_up(kAuthorities, code, AuthName, "-"); }

const char* GetCharProg(char code) { return look_up(kPrograms, code, ProgName, "-"); }

// An unlisted code yields "Mb", so the answer doesn't show whether the code was 'b' or unknown.
const char* GetCharMagType(int16_t code) { return look_up(kMagTypes, code, MagName, "Mb"); }

}  // extern "C"

}  // namespace keb
