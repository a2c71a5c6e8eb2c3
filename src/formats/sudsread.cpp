// The PC-SUDS reader: a file of tagged structs into a container, every
// struct field by field at its offsets, every length and count checked
// against the bytes the file still holds before anything is allocated or
// read; then the demultiplexing and the clock corrections of the file.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "formats/suds.h"
#include "formats/sudslayout.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

using suds::Kind;

// The open file and the bytes it holds after the current position.
struct Source {
    FILE* f;
    int64_t left;
};

std::size_t take(Source& s, void* to, int64_t n) {
    const int64_t want = std::min<int64_t>(std::max<int64_t>(n, 0), s.left);
    const std::size_t got = std::fread(to, 1, static_cast<std::size_t>(want), s.f);
    s.left -= static_cast<int64_t>(got);
    return got;
}

// Skips n bytes; past the end of the file reading ends there.
void skip(Source& s, int64_t n) {
    if (n <= 0) return;
    if (n > s.left) n = s.left;
    if (fseeko(s.f, static_cast<off_t>(n), SEEK_CUR) != 0) {
        s.left = 0;
        return;
    }
    s.left -= n;
}

struct Tag {
    char sync;
    char machine;
    int16_t id;
    int32_t structLength;
    int32_t dataLength;
};

// The next tag with its numbers in host order; false at the end of the
// file (also inside a tag).
bool TagFound(Source& s, Tag& tag) {
    unsigned char b[12];
    if (take(s, b, 12) != 12) return false;
    tag.sync = static_cast<char>(b[0]);
    tag.machine = static_cast<char>(b[1]);
    std::memcpy(&tag.id, b + 2, 2);
    Convert2(&tag.id);
    std::memcpy(&tag.structLength, b + 4, 4);
    Convert4(&tag.structLength);
    std::memcpy(&tag.dataLength, b + 8, 4);
    Convert4(&tag.dataLength);
    return true;
}

int expected(int64_t dataLength, int64_t got) {
    std::printf("ERROR: Expected to read %d bytes but got %d instead.\n", static_cast<int>(dataLength),
                static_cast<int>(got));
    return 0;
}

// A data part that is read: it must be what the struct calls for and lie
// within the file. 1 when it may be read.
int data_part_fits(const Tag& tag, const Source& s, int64_t callsFor) {
    if (callsFor != tag.dataLength) return expected(tag.dataLength, callsFor);
    if (tag.dataLength > s.left) return expected(tag.dataLength, s.left);
    return 1;
}

// Reads `bytes` bytes of float samples into `to` a piece at a time, each
// piece taken into the run while it is still in the nearest caches, so
// that the header made from the trace needs no second pass over them.
// Pieces of half a megabyte, far longer than the stream's buffer of a long
// file, go from the file to the array with no copy between.
std::size_t take_floats(Source& s, float* to, int64_t bytes, ExtremaRun& run) {
    constexpr int64_t kPiece = int64_t{1} << 19;
    int64_t got = 0;
    while (got < bytes) {
        const int64_t want = std::min(kPiece, bytes - got);
        const auto piece = static_cast<int64_t>(take(s, reinterpret_cast<unsigned char*>(to) + got, want));
        run.take(to + got / 4, static_cast<std::size_t>(piece / 4));
        got += piece;
        if (piece != want) break;
    }
    return static_cast<std::size_t>(got);
}

template <class T>
T* sample_array(Source& s, int64_t bytes, int64_t count, const char* where, ExtremaRun* run = nullptr) {
    // Room for sample arrays, as the other readers take it: large arrays
    // come from the pool of huge-page areas, their pages taken in one go.
    // The file's bytes fill it; only what they leave (the end of a last
    // sample cut short) is cleared.
    const std::size_t room = static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(T);
    auto* a = static_cast<T*>(takeroom(room, false));
    if (a == nullptr) {
        std::printf("ERROR: Could not allocate data array in %s.\n", where);
        return nullptr;
    }
    prefault(a, room);
    std::size_t got = 0;
    if constexpr (std::is_same_v<T, float> && std::endian::native == std::endian::little) {
        got = run != nullptr ? take_floats(s, a, bytes, *run) : take(s, a, bytes);
    } else {
        got = take(s, a, bytes);
    }
    if (static_cast<int64_t>(got) != bytes) {
        expected(bytes, static_cast<int64_t>(got));
        giveroom(a);
        return nullptr;
    }
    std::memset(reinterpret_cast<unsigned char*>(a) + bytes, 0, room - static_cast<std::size_t>(bytes));
    // The file's samples are little-endian: on a little-endian machine they
    // are read as they stand, with no pass over them.
    if constexpr (std::endian::native != std::endian::little) {
        for (int64_t k = 0; k < bytes / static_cast<int64_t>(sizeof(T)); ++k) {
            if constexpr (sizeof(T) == 2) Convert2(a + k);
            if constexpr (sizeof(T) == 4) Convert4(a + k);
            if constexpr (sizeof(T) == 8) Convert8(a + k);
        }
    }
    return a;
}

// The samples of a trace or a block into the array its type code names.
template <class Node>
int read_samples(Node* node, char type, Source& s, int64_t bytes, int64_t count, const char* where) {
    switch (suds::sampleArray(type)) {
        case 1: return (node->i2data = sample_array<int16_t>(s, bytes, count, where)) != nullptr;
        case 2: return (node->i4data = sample_array<int32_t>(s, bytes, count, where)) != nullptr;
        case 3: return (node->r4data = sample_array<float>(s, bytes, count, where)) != nullptr;
        case 4: return (node->r8data = sample_array<double>(s, bytes, count, where)) != nullptr;
        default: return 1;
    }
}

int FillDescripTraceData(SudsList* S, const Tag& tag, Source& s) {
    DTnode* node = S->dtTail;
    const SUDS_DESCRIPTRACE* t = node->str;
    const int size = suds::sampleSize(t->datatype);
    if (tag.dataLength == 0 || size == 0) {
        skip(s, tag.dataLength);
        return 1;
    }
    const int64_t callsFor = static_cast<int64_t>(t->length) * size;
    if (!data_part_fits(tag, s, callsFor)) return 0;
    if (suds::sampleArray(t->datatype) != 3 || std::endian::native != std::endian::little || t->length < 1)
        return read_samples(node, t->datatype, s, callsFor, t->length, "FillDescripTraceStruct");
    // Float samples become the trace's own array as they stand: their
    // extrema are taken as they are read and noted for the array while the
    // command keeps notes (runtime/blockmem.h), only when every sample is
    // finite and within the single-precision range, so that whoever warns
    // of such values still does.
    ExtremaRun run;
    node->r4data = sample_array<float>(s, callsFor, t->length, "FillDescripTraceStruct", &run);
    if (node->r4data == nullptr) return 0;
    if (run.odd == 0 && !run.beyond()) {
        float mn = 0.0f, mx = 0.0f, mean = 0.0f;
        run.results(t->length, &mn, &mx, &mean);
        noteRun(node->r4data, t->length, run, mn, mx, mean);
    }
    return 1;
}

int FillMuxDataData(SudsList* S, const Tag& tag, Source& s) {
    MUnode* node = S->muTail;
    const SUDS_MUXDATA* m = node->str;
    const int size = suds::sampleSize(m->typedata);
    if (size == 0) {
        skip(s, tag.dataLength);
        return 1;
    }
    // Every channel's run, and the run itself even without channels, must
    // lie within the data part.
    const int64_t callsFor = m->numchans < 0 || m->blocksize < 0
                                 ? -1
                                 : std::max<int64_t>(m->numchans, 1) * m->blocksize * size;
    if (callsFor < 0 || callsFor > tag.dataLength) return expected(tag.dataLength, callsFor);
    if (tag.dataLength == 0) return 1;
    if (tag.dataLength > s.left) return expected(tag.dataLength, s.left);
    const int64_t count = (tag.dataLength + size - 1) / size;
    return read_samples(node, m->typedata, s, tag.dataLength, count, "FillMuxDataStruct");
}

int FillCommentData(SudsList* S, const Tag& tag, Source& s) {
    COnode* node = S->coTail;
    if (tag.dataLength == 0) return 1;
    // The text is the whole data part, as long as the struct says.
    if (!data_part_fits(tag, s, node->str->length)) return 0;
    char* text = static_cast<char*>(std::calloc(static_cast<std::size_t>(node->str->length), 1));
    if (text == nullptr) return 0;
    node->text = text;
    const std::size_t got = take(s, text, node->str->length);
    if (static_cast<int64_t>(got) != tag.dataLength) return expected(tag.dataLength, static_cast<int64_t>(got));
    text[node->str->length - 1] = '\0';
    return 1;
}

int FillChansetData(SudsList* S, const Tag& tag, Source& s) {
    CSnode* node = S->csTail;
    if (tag.dataLength == 0) return 1;
    const int64_t n = node->str->entries;
    if (!data_part_fits(tag, s, n < 0 ? -1 : n * static_cast<int64_t>(suds::kChansetEntryBytes))) return 0;
    auto* e = static_cast<SUDS_CHANSETENTRY*>(std::calloc(static_cast<std::size_t>(n), sizeof(SUDS_CHANSETENTRY)));
    if (e == nullptr) return 0;
    node->entries = e;
    int64_t total = 0;
    for (int64_t k = 0; k < n; ++k) {
        unsigned char b[suds::kChansetEntryBytes];
        const std::size_t got = take(s, b, sizeof b);
        total += static_cast<int64_t>(got);
        if (got != sizeof b) break;
        suds::decodeChansetEntry(b, e + k);
    }
    if (total != tag.dataLength) return expected(tag.dataLength, total);
    return 1;
}

// One struct of a listed kind: its fixed part, the rest of its struct
// length, then its data part.
int FillStruct(SudsList* S, const Kind& k, void* str, const Tag& tag, Source& s) {
    if (str == nullptr) return 0;
    int64_t want = k.fixed;
    const bool block = k.id == 29 || k.id == 15;  // AtoD and Error: one block of up to the struct length
    if (block) want = std::min<int64_t>(tag.structLength, k.fixed);
    else if (tag.structLength < k.fixed) return 0;
    unsigned char buf[512];
    const std::size_t got = take(s, buf, want);
    if (k.id == 29 && static_cast<int64_t>(got) < want) return 0;
    suds::decodeStruct(k, buf, got, str);
    skip(s, tag.structLength - want);
    switch (k.id) {
        case 7: return FillDescripTraceData(S, tag, s);
        case 6: {
            auto* m = static_cast<SUDS_MUXDATA*>(str);
            const int64_t n = static_cast<int64_t>(m->numchans) * m->blocksize;
            if (n >= INT32_MIN && n <= INT32_MAX) m->numsamps = static_cast<int32_t>(n);
            return FillMuxDataData(S, tag, s);
        }
        case 20: return FillCommentData(S, tag, s);
        case 32: return FillChansetData(S, tag, s);
        default: skip(s, tag.dataLength); return 1;
    }
}

int AddToSuds(SudsList* S, const Tag& tag, Source& s, int verbose, bool headersOnly) {
    if (tag.structLength < 0 || tag.dataLength < 0) return 0;
    const Kind* k = tag.id == 1 ? nullptr : suds::kindOf(tag.id);
    if (k == nullptr) {
        if (verbose) std::printf("Unknown structure with tag ID = %d\n", tag.id);
        skip(s, tag.structLength);
        skip(s, tag.dataLength);
        return 1;
    }
    if (headersOnly && (tag.id == 6 || tag.id == 7)) {
        skip(s, tag.structLength);
        skip(s, tag.dataLength);
        return 1;
    }
    return FillStruct(S, *k, AddSudsListElement(S, tag.id), tag, s);
}

// The streams' buffer: a page, kept from one file to the next. The structs
// are read through it; a trace's samples, asked for in one piece longer
// than it, go from the file straight into their array. A buffer made and
// let go for each file would leave the heap's room of its size to the
// rows made meanwhile and the next file's buffer beyond them, so that the
// rows of many short files would lie a buffer apart; and a buffer as long
// as the file would cost a copy of every sample.
char stream_buffer[4096];

SudsList* read_file(const char* fileName, int verbose, bool headersOnly) {
    FILE* f = fileName != nullptr ? fopenwithoutwaiting(fileName, "rb") : nullptr;
    struct stat st {};
    if (f == nullptr || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f != nullptr) std::fclose(f);
        std::printf("ERROR: Unable to open file (%s).\n", fileName != nullptr ? fileName : "");
        return nullptr;
    }
    std::setvbuf(f, stream_buffer, _IOFBF, sizeof stream_buffer);
    SudsList* S = NewSudsList();
    if (S == nullptr) {
        std::fclose(f);
        return nullptr;
    }
    if (verbose && !headersOnly) std::printf("Reading SUDS...\n");
    Source s{f, static_cast<int64_t>(st.st_size)};
    Tag tag{};
    while (TagFound(s, tag)) {
        bool failed = true;
        if (tag.sync != 'S') std::printf("File (%s) is out of sync orig is not a PC-Suds file!\n", fileName);
        else if (tag.machine != '6') std::printf("File (%s) is not a PC-Suds file!\n", fileName);
        else if (!AddToSuds(S, tag, s, verbose, headersOnly)) std::printf("Error reading data from (%s).\n", fileName);
        else failed = false;
        if (failed) {
            FreeSuds(S);
            std::fclose(f);
            return nullptr;
        }
    }
    std::fclose(f);
    return S;
}

// True when the correction truncated toward zero is the null value.
bool is_null_correction(double c) { return c > SUDS_NULL_INT - 1.0 && c <= SUDS_NULL_INT; }

void ApplyRateCorrection(SudsList* S, double correction, int verbose) {
    if (is_null_correction(correction)) return;
    if (verbose) std::printf("Applying rate correction of %f to all trace structs.\n", correction);
    for (DTnode* t = S->dtHead; t != nullptr; t = t->next) {
        t->str->rate = static_cast<float>(static_cast<double>(t->str->rate) + correction);
        t->str->rate_correct = 0.0f;
    }
}

void ApplyTimeCorrection(SudsList* S, double correction, int verbose) {
    if (is_null_correction(correction)) return;
    if (verbose) std::printf("Applying time correction of %f to all trace structs.\n", correction);
    for (DTnode* t = S->dtHead; t != nullptr; t = t->next) {
        t->str->begintime += correction;
        t->str->time_correct = 0.0;
    }
}

void ApplyCorrectionsFromIrigStruct(SudsList* S, int verbose) {
    for (DTnode* t = S->dtHead; t != nullptr; t = t->next) {
        const SUDS_STATIDENT& id = t->str->dt_name;
        if (std::toupper(static_cast<unsigned char>(id.component)) == 'T' || std::strncmp(id.st_name, "IRIG", 4) == 0) {
            const double rate = t->str->rate_correct;
            const double time = t->str->time_correct;
            ApplyRateCorrection(S, rate, verbose);
            ApplyTimeCorrection(S, time, verbose);
            return;
        }
    }
    if (verbose) std::printf("No time code found! Trace times are uncorrected.\n");
}

void ApplyExistingTimeCorrections(SudsList* S, int verbose) {
    if (S->tcHead == nullptr) {
        if (verbose) {
            std::printf("No time-correction struct found! Trace times and rates are uncorrected.\n");
            std::printf("Attempting to extract information from IRIG descriptrace struct.\n");
        }
        ApplyCorrectionsFromIrigStruct(S, verbose);
        return;
    }
    int count = 0;
    for (const TCnode* c = S->tcHead; c != nullptr; c = c->next) {
        ++count;
        if (c->str->sync_code == '4' || c->str->sync_code == '5') {
            ApplyRateCorrection(S, static_cast<double>(c->str->rate_correct), verbose);
            ApplyTimeCorrection(S, c->str->time_correct, verbose);
            return;
        }
    }
    if (verbose) {
        std::printf("%d Time-correct structs found, but none showed successful sync.\n", count);
        std::printf("Attempting to extract information from IRIG descriptrace struct.\n");
    }
    ApplyCorrectionsFromIrigStruct(S, verbose);
}

}  // namespace

extern "C" {

SudsList* ReadSUDSfile(const char* fileName, int verbose) {
    SudsList* S = read_file(fileName, verbose, false);
    if (S == nullptr) return nullptr;
    if (S->muHead != nullptr) {
        // The blocks are joined end to end: a block that does not begin
        // where the one before ends (within half a sample) is named, with
        // the gap or overlap its joining hides.
        int k = 1;
        for (const MUnode* m = S->muHead; m != nullptr && m->next != nullptr; m = m->next, ++k) {
            const SUDS_MUXDATA& a = *m->str;
            const SUDS_MUXDATA& b = *m->next->str;
            if (!(a.dig_rate > 0.0f) || a.blocksize < 0) continue;
            const double end = a.begintime + static_cast<double>(a.blocksize) / static_cast<double>(a.dig_rate);
            const double gap = b.begintime - end;
            if (std::fabs(gap) > 0.5 / static_cast<double>(a.dig_rate))
                std::printf("WARNING: %s: multiplexed block %d begins %g s %s the end of block %d; the blocks are "
                            "joined without it.\n",
                            fileName, k + 1, std::fabs(gap), gap > 0 ? "after" : "before", k);
        }
        if (verbose) std::printf("Demultiplexing ...\n");
        if (!Demux(S)) {
            FreeSuds(S);
            return nullptr;
        }
    }
    ApplyExistingTimeCorrections(S, verbose);
    return S;
}

SudsList* ReadSUDSHeaders(const char* fileName, int verbose) { return read_file(fileName, verbose, true); }

}  // extern "C"

}  // namespace keb
