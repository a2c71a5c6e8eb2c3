// The integer coding of GSE 2.0 waveform data: the CHK2 checksum, second
// differences and their inverse, the CM6 encoder and the decoders of the
// 6-bit (CM6), 7-bit and 8-bit compressed forms. All arithmetic on the
// values wraps modulo 2^32, as 32-bit integers do in the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keb {

// The CHK2 checksum of the first count values.
int CheckSumFromIntArray(const int32_t* values, int count);
// The checksum's running sum with one more value: the checksum of values
// is the magnitude of the sum taken from 0 over them one after another.
inline int CheckSumStep(int sum, int32_t value) {
    constexpr int modulus = 100000000;
    int v = value;
    if (v >= modulus || v <= -modulus) v %= modulus;
    sum += v;
    if (sum >= modulus || sum <= -modulus) sum %= modulus;
    return sum;
}

// Replaces the values by their second differences, in place.
int32_t* takeDiff(int32_t* values, int count);
// Replaces each value from the second on by the running sum; applied twice
// it undoes takeDiff.
int32_t* remdif1(int32_t* values, int count);

// Encodes the (second-differenced) values as CM6 text: lines of exactly 80
// characters separated by newlines, the last padded with blanks, no newline
// after it. The text is returned through text (malloc'd, NUL-ended; the
// caller frees it). Returns 0, 1 when the text could not be grown (it then
// ends after the last character written), -1 when nothing was allocated.
int cmprs6(int count, const int32_t* values, char** text);
// Before each character cmprs6 writes: when one free byte is left, the
// buffer grows by 81 bytes and a newline is put at the current position.
// Returns 1 (text ended) when growing fails.
int room(int* written, int* size, char** text);

// Decode CM6, 7-bit or 8-bit text into values (second differences, not
// undone). Return the number of values, or -1 when memory runs out.
int dcomp6(const char* text, std::vector<int32_t>* values);

// The CM6 decoder fed the text a piece at a time, the pieces read as if
// joined (a value may run on from one piece into the next): the values of
// dcomp6, into an array of room values; those past the room are counted,
// not stored. A value cut off by the end of the text is not counted.
class Cm6Stream {
public:
    Cm6Stream(int32_t* values, int room) : values_(values), room_(room) {}
    void feed(const char* text, std::size_t length);
    int count() const { return count_; }

private:
    int32_t* values_;
    int room_;
    int count_ = 0;
    bool ended_ = false;     // a blank has ended the data
    bool open_ = false;      // a value runs on into the next character
    bool negative_ = false;
    uint32_t value_ = 0;
};
int dcomp7(const char* text, std::vector<int32_t>* values);
int dcomp8(const char* text, std::vector<int32_t>* values);

}  // namespace keb
