// The on-disk layout of every PC-SUDS struct kind, field by field, shared
// by the reader, the writer and the null templates of the container, and
// the little-endian coding of single fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/suds.h"

namespace keb::suds {

enum class FK : uint8_t {
    I16,   // int16
    I32,   // int32
    T32,   // int32 time (its null differs)
    F32,   // float32
    F64,   // float64
    T64,   // float64 time
    CHAR,  // one character
    TEXT,  // text of `width` bytes, terminated at `held` (held < 0: not terminated)
    RAW,   // bytes kept as they are
    SI,    // StatIdent, 12 bytes
    PZ,    // `count` pole-zero entries of four float32
};

struct Field {
    FK kind;
    uint16_t off;    // offset in the file's struct
    uint16_t mem;    // offset in the memory struct
    uint16_t width;  // TEXT/RAW: bytes in the file
    int16_t held;    // TEXT: characters kept (-1: all, unterminated)
    uint16_t count;  // consecutive values of this kind (numbers only)
};

struct Kind {
    int16_t id;
    const char* code;
    uint16_t fixed;   // bytes of the struct in the file
    std::size_t size;  // bytes of the memory struct
    const Field* fields;
    int nfields;
};

// The kind of a struct id, or null (ids 2, 23, 24 and those outside 1-32).
const Kind* kindOf(int id);
// Bytes of one value of a numeric field kind in the file.
int fileWidth(FK kind);

// The null template of a kind into the memory struct at p.
void nullStruct(const Kind& k, void* p);
// The fields wholly within the first `have` bytes of the file struct at
// src into the memory struct at dst; a StatIdent field counts field by field.
void decodeStruct(const Kind& k, const unsigned char* src, std::size_t have, void* dst);
// The memory struct at src as the kind's `fixed` bytes at dst.
void encodeStruct(const Kind& k, const void* src, unsigned char* dst);
void decodeStatIdent(const unsigned char* src, std::size_t have, SUDS_STATIDENT* id);
void encodeStatIdent(const SUDS_STATIDENT* id, unsigned char* dst);

// A Chanset entry, 20 bytes in the file.
constexpr std::size_t kChansetEntryBytes = 20;
void decodeChansetEntry(const unsigned char* src, SUDS_CHANSETENTRY* e);
void encodeChansetEntry(const SUDS_CHANSETENTRY* e, unsigned char* dst);

// Bytes of one sample of a type code: 2, 4, 8, or 0 for a code with no
// sample array.
int sampleSize(char typeCode);
// The array a type code keeps its samples in: 1 16-bit, 2 32-bit integer,
// 3 float32, 4 float64, 0 none.
int sampleArray(char typeCode);

}  // namespace keb::suds
