// The PC-SUDS writer: every list of a container but the station identities
// and the multiplexed blocks, grouped by kind, each struct field by field
// in little-endian order, converted on copies so that the container stays
// as it was. The per-kind struct and list writers it is made of are offered
// to command libraries as well.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "formats/suds.h"
#include "formats/sudslayout.h"
#include "runtime/beside.h"

namespace keb {

namespace {

constexpr std::size_t kTagBytes = 12;

bool put(FILE* f, const void* p, std::size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

// The struct of the kind in its file layout; 1 when exactly `expected`
// bytes were written.
int write_struct(int id, const void* str, FILE* f, int expected) {
    const suds::Kind* k = suds::kindOf(id);
    if (k == nullptr || str == nullptr || f == nullptr) return 0;
    unsigned char b[512];
    suds::encodeStruct(*k, str, b);
    const std::size_t wrote = std::fwrite(b, 1, k->fixed, f);
    return wrote == k->fixed && expected == static_cast<int>(k->fixed) ? 1 : 0;
}

// Zero bytes for a data part that the struct announces but the element
// does not hold, so that the file stays readable.
bool put_zeros(FILE* f, std::size_t n) {
    static const char zeros[4096] = {};
    while (n > 0) {
        const std::size_t part = n < sizeof zeros ? n : sizeof zeros;
        if (!put(f, zeros, part)) return false;
        n -= part;
    }
    return true;
}

// The list writer of the kinds without a data part: the tag is filled
// once, then each node's tag and struct follow.
template <class Node, class Str>
int write_plain(const Node* n, char* tag, FILE* f, int id, int (*writer)(const Str*, FILE*, int)) {
    char own[kTagBytes];
    if (tag == nullptr) tag = own;
    const int fixed = suds::kindOf(id)->fixed;
    FillTagIn(tag, static_cast<int16_t>(id), fixed, 0);
    for (; n != nullptr; n = n->next)
        if (f == nullptr || !put(f, tag, kTagBytes) || !writer(n->str, f, fixed)) return 0;
    return 1;
}

// A float value truncated toward zero as a 64-bit integer (NaN gives 0,
// values beyond the range its nearest end), so that its low bits can be
// taken.
int64_t truncated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Sample k of the trace's first present array, converted to the output kind.
template <class Out>
Out sample_as(const DTnode* t, int64_t k) {
    if (t->i2data != nullptr) return static_cast<Out>(t->i2data[k]);
    if (t->i4data != nullptr) {
        if constexpr (std::is_same_v<Out, int16_t>) return static_cast<int16_t>(static_cast<uint16_t>(t->i4data[k]));
        return static_cast<Out>(t->i4data[k]);
    }
    const double v = t->r4data != nullptr ? static_cast<double>(t->r4data[k])
                     : t->r8data != nullptr ? t->r8data[k]
                                            : 0.0;
    if constexpr (std::is_same_v<Out, int16_t>) return static_cast<int16_t>(static_cast<uint16_t>(truncated(v)));
    if constexpr (std::is_same_v<Out, int32_t>) return static_cast<int32_t>(static_cast<uint32_t>(truncated(v)));
    return static_cast<Out>(v);
}

template <class Out>
void fill(const DTnode* t, int64_t n, unsigned char* buf) {
    for (int64_t k = 0; k < n; ++k) {
        Out v = sample_as<Out>(t, k);
        if constexpr (sizeof(Out) == 2) Convert2(&v);
        if constexpr (sizeof(Out) == 4) Convert4(&v);
        if constexpr (sizeof(Out) == 8) Convert8(&v);
        std::memcpy(buf + k * static_cast<int64_t>(sizeof(Out)), &v, sizeof(Out));
    }
}

}  // namespace

extern "C" {

void FillTagIn(char* tag, int16_t structId, int32_t structLength, int32_t dataLength) {
    tag[0] = 'S';
    tag[1] = '6';
    Convert2(&structId);
    Convert4(&structLength);
    Convert4(&dataLength);
    std::memcpy(tag + 2, &structId, 2);
    std::memcpy(tag + 4, &structLength, 4);
    std::memcpy(tag + 8, &dataLength, 4);
}

#define KEB_SUDS_PLAIN_WRITERS(code, type, id)                                                          \
    int Write##code##struct(const type* s, FILE* f, int expected) { return write_struct(id, s, f, expected); } \
    int Write##code##list(const code##node* n, char* tag, FILE* f) {                                    \
        return write_plain(n, tag, f, id, Write##code##struct);                                         \
    }
SUDS_PLAIN_KINDS(KEB_SUDS_PLAIN_WRITERS)
#undef KEB_SUDS_PLAIN_WRITERS

int WriteCOstruct(const SUDS_COMMENT* s, FILE* f, int expected) { return write_struct(20, s, f, expected); }
int WriteCSstruct(const SUDS_CHANSET* s, FILE* f, int expected) { return write_struct(32, s, f, expected); }
int WriteDTstruct(const SUDS_DESCRIPTRACE* s, FILE* f, int expected) { return write_struct(7, s, f, expected); }

int WriteStatIdent(const SUDS_STATIDENT* s, FILE* f) {
    if (s == nullptr || f == nullptr) return 0;
    unsigned char b[12];
    suds::encodeStatIdent(s, b);
    return static_cast<int>(std::fwrite(b, 1, sizeof b, f));
}

int WriteCSEstruct(const SUDS_CHANSETENTRY* e, FILE* f, int expected) {
    if (e == nullptr || f == nullptr) return 0;
    unsigned char b[suds::kChansetEntryBytes];
    suds::encodeChansetEntry(e, b);
    return put(f, b, sizeof b) && expected == static_cast<int>(sizeof b) ? 1 : 0;
}

// Each comment's tag carries the length of its text as its data length.
int WriteCOlist(const COnode* n, char* tag, FILE* f) {
    char own[kTagBytes];
    if (tag == nullptr) tag = own;
    for (; n != nullptr; n = n->next) {
        if (n->str == nullptr || f == nullptr) return 0;
        const int32_t len = n->str->length > 0 ? n->str->length : 0;
        FillTagIn(tag, 20, 8, len);
        if (!put(f, tag, kTagBytes) || !WriteCOstruct(n->str, f, 8)) return 0;
        if (n->text != nullptr ? !put(f, n->text, static_cast<std::size_t>(len)) : !put_zeros(f, len)) return 0;
    }
    return 1;
}

// Each channel set is followed by its entries, 20 bytes each.
int WriteCSlist(const CSnode* n, char* tag, FILE* f) {
    char own[kTagBytes];
    if (tag == nullptr) tag = own;
    for (; n != nullptr; n = n->next) {
        if (n->str == nullptr || f == nullptr) return 0;
        const int32_t entries = n->str->entries > 0 ? n->str->entries : 0;
        const int32_t len = entries * static_cast<int32_t>(suds::kChansetEntryBytes);
        FillTagIn(tag, 32, 21, len);
        if (!put(f, tag, kTagBytes) || !WriteCSstruct(n->str, f, 21)) return 0;
        if (n->entries == nullptr) {
            if (!put_zeros(f, static_cast<std::size_t>(len))) return 0;
            continue;
        }
        for (int32_t e = 0; e < entries; ++e)
            if (!WriteCSEstruct(n->entries + e, f, static_cast<int>(suds::kChansetEntryBytes))) return 0;
    }
    return 1;
}

// The samples of a trace in the kind its type code names; a trace that
// holds no samples gives zeros (written without a buffer).
int WriteDTdata(const DTnode* t, FILE* f) {
    if (t == nullptr || t->str == nullptr || f == nullptr) return 0;
    const int64_t n = t->str->length;
    if (n <= 0) return 1;
    const int size = suds::sampleSize(t->str->datatype);
    if (size == 0) return 0;
    if (t->i2data == nullptr && t->i4data == nullptr && t->r4data == nullptr && t->r8data == nullptr)
        return put_zeros(f, static_cast<std::size_t>(n * size)) ? 1 : 0;
    std::vector<unsigned char> buf;
    try {
        buf.resize(static_cast<std::size_t>(n * size));
    } catch (...) {
        std::printf("ERROR: Could not allocate data array in FillDescripTraceStruct.\n");
        return 0;
    }
    switch (suds::sampleArray(t->str->datatype)) {
        case 1: fill<int16_t>(t, n, buf.data()); break;
        case 2: fill<int32_t>(t, n, buf.data()); break;
        case 3: fill<float>(t, n, buf.data()); break;
        default: fill<double>(t, n, buf.data()); break;
    }
    const std::size_t wrote = std::fwrite(buf.data(), 1, buf.size(), f);
    if (wrote != buf.size()) {
        std::printf("ERROR: Expected to write %d bytes but wrote %d instead.\n", static_cast<int>(buf.size()),
                    static_cast<int>(wrote));
        return 0;
    }
    return 1;
}

// A trace of an unknown type code is passed over with a message.
int WriteDTlist(const DTnode* n, char* tag, FILE* f) {
    char own[kTagBytes];
    if (tag == nullptr) tag = own;
    for (; n != nullptr; n = n->next) {
        if (n->str == nullptr || f == nullptr) return 0;
        const int size = suds::sampleSize(n->str->datatype);
        if (size == 0) {
            const char code[2] = {n->str->datatype, '\0'};
            std::printf("ERROR: Unknown datatype (%s)\n", code);
            continue;
        }
        const int64_t bytes = n->str->length > 0 ? static_cast<int64_t>(n->str->length) * size : 0;
        if (bytes <= INT32_MAX) FillTagIn(tag, 7, 64, static_cast<int32_t>(bytes));
        if (bytes > INT32_MAX || !put(f, tag, kTagBytes)) {
            std::printf("ERROR: Could not write tag struct.\n");
            return 0;
        }
        if (!WriteDTstruct(n->str, f, 64)) {
            std::printf("ERROR: Could not write trace data struct.\n");
            return 0;
        }
        if (!WriteDTdata(n, f)) {
            std::printf("ERROR: Could not write trace data.\n");
            return 0;
        }
    }
    return 1;
}

}  // extern "C"

namespace {

bool write_lists(FILE* f, const SudsList* S) {
    char t[kTagBytes];
    return WriteADlist(S->adHead, t, f) && WriteCAlist(S->caHead, t, f) && WriteCOlist(S->coHead, t, f) &&
           WriteCSlist(S->csHead, t, f) && WriteDTlist(S->dtHead, t, f) && WriteDElist(S->deHead, t, f) &&
           WriteEQlist(S->eqHead, t, f) && WriteERlist(S->erHead, t, f) && WriteEVlist(S->evHead, t, f) &&
           WriteESlist(S->esHead, t, f) && WriteEDlist(S->edHead, t, f) && WriteFElist(S->feHead, t, f) &&
           WriteFOlist(S->foHead, t, f) && WriteINlist(S->inHead, t, f) && WriteLAlist(S->laHead, t, f) &&
           WriteLOlist(S->loHead, t, f) && WriteMOlist(S->moHead, t, f) &&
           (S->muHead == nullptr || std::printf("Muxdata not supported on output.\n") > 0) &&
           WriteORlist(S->orHead, t, f) && WritePRlist(S->prHead, t, f) && WriteRElist(S->reHead, t, f) &&
           WriteSHlist(S->shHead, t, f) && WriteSClist(S->scHead, t, f) && WriteTElist(S->teHead, t, f) &&
           WriteTClist(S->tcHead, t, f) && WriteTRlist(S->trHead, t, f) && WriteTSlist(S->tsHead, t, f) &&
           WriteVMlist(S->vmHead, t, f);
}

}  // namespace

extern "C" int WriteSudsfile(const SudsList* S, const char* fileName) {
    if (S == nullptr) return 0;
    // Written beside an older file of the name, which it replaces only
    // when whole; a failure leaves error 101 or 115 as the current message.
    BesideFile file;
    int nerr = 0;
    if (!file.open(fileName != nullptr ? fileName : "", &nerr)) {
        std::printf("ERROR: Unable to open output file (%s)\n", fileName != nullptr ? fileName : "");
        return 0;
    }
    FILE* f = file.stream();
    if (S->stHead != nullptr) std::printf("FreeSTList(S->stHead)\n");
    if (!write_lists(f, S)) return file.finish(&nerr), 0;
    return file.commit(&nerr) ? 1 : 0;
}

}  // namespace keb
