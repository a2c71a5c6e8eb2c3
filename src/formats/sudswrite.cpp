// The PC-SUDS writer: every list of a container but the station identities
// and the multiplexed blocks, grouped by kind, each struct field by field
// in little-endian order, converted on copies so that the container stays
// as it was.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "formats/suds.h"
#include "formats/sudslayout.h"

namespace keb {

namespace {

bool put(FILE* f, const void* p, std::size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

bool write_tag(FILE* f, int16_t id, int32_t structLength, int32_t dataLength) {
    char tag[12];
    FillTagIn(tag, id, structLength, dataLength);
    return put(f, tag, sizeof tag);
}

bool write_struct(FILE* f, int id, const void* str) {
    const suds::Kind* k = suds::kindOf(id);
    if (k == nullptr || str == nullptr) return false;
    unsigned char b[512];
    suds::encodeStruct(*k, str, b);
    return put(f, b, k->fixed);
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

// The kinds without a data part.
template <class Node>
bool write_plain(FILE* f, const Node* n, int id) {
    const suds::Kind* k = suds::kindOf(id);
    for (; n != nullptr; n = n->next)
        if (!write_tag(f, static_cast<int16_t>(id), k->fixed, 0) || !write_struct(f, id, n->str)) return false;
    return true;
}

bool WriteCOlist(FILE* f, const COnode* n) {
    for (; n != nullptr; n = n->next) {
        const int32_t len = n->str->length > 0 ? n->str->length : 0;
        if (!write_tag(f, 20, 8, len) || !write_struct(f, 20, n->str)) return false;
        if (n->text != nullptr ? !put(f, n->text, static_cast<std::size_t>(len)) : !put_zeros(f, len)) return false;
    }
    return true;
}

bool WriteCSlist(FILE* f, const CSnode* n) {
    for (; n != nullptr; n = n->next) {
        const int32_t entries = n->str->entries > 0 ? n->str->entries : 0;
        const int32_t len = entries * static_cast<int32_t>(suds::kChansetEntryBytes);
        if (!write_tag(f, 32, 21, len) || !write_struct(f, 32, n->str)) return false;
        if (n->entries == nullptr) {
            if (!put_zeros(f, static_cast<std::size_t>(len))) return false;
            continue;
        }
        for (int32_t e = 0; e < entries; ++e) {
            unsigned char b[suds::kChansetEntryBytes];
            suds::encodeChansetEntry(n->entries + e, b);
            if (!put(f, b, sizeof b)) return false;
        }
    }
    return true;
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

}  // extern "C"

namespace {

// The samples of a trace in the kind its type code names; a trace that
// holds no samples gives zeros (written without a buffer).
int WriteDTdata(const DTnode* t, FILE* f) {
    const int64_t n = t->str->length;
    if (n <= 0) return 1;
    const int size = suds::sampleSize(t->str->datatype);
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

bool WriteDTlist(FILE* f, const DTnode* n) {
    for (; n != nullptr; n = n->next) {
        const int size = suds::sampleSize(n->str->datatype);
        if (size == 0) {
            const char code[2] = {n->str->datatype, '\0'};
            std::printf("ERROR: Unknown datatype (%s)\n", code);
            continue;
        }
        const int64_t bytes = n->str->length > 0 ? static_cast<int64_t>(n->str->length) * size : 0;
        if (bytes > INT32_MAX || !write_tag(f, 7, 64, static_cast<int32_t>(bytes))) {
            std::printf("ERROR: Could not write tag struct.\n");
            return false;
        }
        if (!write_struct(f, 7, n->str)) {
            std::printf("ERROR: Could not write trace data struct.\n");
            return false;
        }
        if (!WriteDTdata(n, f)) {
            std::printf("ERROR: Could not write trace data.\n");
            return false;
        }
    }
    return true;
}

bool write_lists(FILE* f, const SudsList* S) {
    return write_plain(f, S->adHead, 29) && write_plain(f, S->caHead, 9) && WriteCOlist(f, S->coHead) &&
           WriteCSlist(f, S->csHead) && WriteDTlist(f, S->dtHead) && write_plain(f, S->deHead, 28) &&
           write_plain(f, S->eqHead, 4) && write_plain(f, S->erHead, 15) && write_plain(f, S->evHead, 12) &&
           write_plain(f, S->esHead, 27) && write_plain(f, S->edHead, 13) && write_plain(f, S->feHead, 10) &&
           write_plain(f, S->foHead, 16) && write_plain(f, S->inHead, 31) && write_plain(f, S->laHead, 19) &&
           write_plain(f, S->loHead, 8) && write_plain(f, S->moHead, 17) &&
           (S->muHead == nullptr || std::printf("Muxdata not supported on output.\n") > 0) &&
           write_plain(f, S->orHead, 14) && write_plain(f, S->prHead, 21) && write_plain(f, S->reHead, 11) &&
           write_plain(f, S->shHead, 22) && write_plain(f, S->scHead, 5) && write_plain(f, S->teHead, 3) &&
           write_plain(f, S->tcHead, 30) && write_plain(f, S->trHead, 25) && write_plain(f, S->tsHead, 26) &&
           write_plain(f, S->vmHead, 18);
}

}  // namespace

extern "C" int WriteSudsfile(const SudsList* S, const char* fileName) {
    if (S == nullptr) return 0;
    FILE* f = fileName != nullptr ? std::fopen(fileName, "wb") : nullptr;
    if (f == nullptr) {
        std::printf("ERROR: Unable to open output file (%s)\n", fileName != nullptr ? fileName : "");
        return 0;
    }
    if (S->stHead != nullptr) std::printf("FreeSTList(S->stHead)\n");
    const bool ok = write_lists(f, S);
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? 1 : 0;
}

}  // namespace keb
