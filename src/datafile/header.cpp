/*
 * Holds the current header, copies it whole to and from 656-byte blocks and records, and edits
 * text fields inside a 216-byte text part. inihdr sets the undefined values and codes that newhdr
 * then spreads over the fields. savehdr and loadhdr go through the block copies, while
 * blocktorecord leaves the current header alone. hdrtext and sethdrtext route slots 2 and 3
 * through getkevnm and putkevnm, because one name runs across both.
 */
#include "datafile/header.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "datafile/hdrnames.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

CmHdr cmhdr;
KmHdr kmhdr;

#ifndef KEB_USER_LIBRARY  // the user library holds no settings
namespace {

// The header's constants and the switch of a LISTHDR under way.
const NotSettings hdrconstants{
    {settingsspan(cmhdr, &CmHdr::niv, &CmHdr::linc), settingsof(cmhdr.llh), settingsof(kmhdr.kundef)}};
}  // namespace
#endif

namespace {

constexpr char kUndefText[] = "-12345  ";
constexpr int kEvnmStart = 9;  // byte of the text part where KEVNM begins

// Text of a byte range up to its first NUL.
std::string uptonul(const char* p, int n) {
    return std::string(p, strnlen(p, static_cast<size_t>(n)));
}

}  // namespace

void inihdr() {
    cmhdr.fundef = -12345.0f;
    cmhdr.iundef = -12345;
    cmhdr.nundef = -12345;
    std::memcpy(kmhdr.kundef, kUndefText, 9);
    cmhdr.nvhdrc = 6;
    // Element 0 holds 1, so itime reads 1 and iamph, at element 2, reads 3.
    for (int i = 0; i < MIV; ++i) cmhdr.niv[i] = i + 1;
    cmhdr.linc = 0;
    cmhdr.llh = 0;
}

extern "C" void inihdr_() { inihdr(); }

extern "C" void newhdr() {
    for (auto& slot : kmhdr.khdr) slot[8] = '\0';
    // Static storage starts fundef at 0, so this holds until inihdr has run; the fills below need
    // its constants.
    if (cmhdr.fundef != -12345.0f) {
        inihdr();
        inilhf();
        inimsg();
    }
    for (float& v : cmhdr.fhdr) v = cmhdr.fundef;
    for (int& v : cmhdr.nhdr) v = cmhdr.nundef;
    for (int& v : cmhdr.ihdr) v = cmhdr.iundef;
    for (auto& slot : kmhdr.khdr) std::memcpy(slot, kmhdr.kundef, 9);
    for (int& v : cmhdr.lhdr) v = 0;
    *nvhdr = cmhdr.nvhdrc;
    *leven = 1;
    *lovrok = 1;
    *lcalda = 1;
    *iftype = *itime;
}

extern "C" void newhdr_() { newhdr(); }

void hdrfromblock(const float* block) {
    const char* p = reinterpret_cast<const char*>(block);
    std::memcpy(cmhdr.fhdr, p, sizeof cmhdr.fhdr);
    // Offsets count 4 bytes a word: 70 floats end at 280, 15 integers at 340, 20 enumerated values
    // at 420 and 5 logicals at 440.
    std::memcpy(cmhdr.nhdr, p + 280, sizeof cmhdr.nhdr);
    std::memcpy(cmhdr.ihdr, p + 340, sizeof cmhdr.ihdr);
    std::memcpy(cmhdr.lhdr, p + 420, sizeof cmhdr.lhdr);
    std::memcpy(kmhdr.khdr, p + 440, sizeof kmhdr.khdr);
}

void hdrtoblock(float* block) {
    char* p = reinterpret_cast<char*>(block);
    std::memcpy(p, cmhdr.fhdr, sizeof cmhdr.fhdr);
    std::memcpy(p + 280, cmhdr.nhdr, sizeof cmhdr.nhdr);
    std::memcpy(p + 340, cmhdr.ihdr, sizeof cmhdr.ihdr);
    std::memcpy(p + 420, cmhdr.lhdr, sizeof cmhdr.lhdr);
    std::memcpy(p + 440, kmhdr.khdr, sizeof kmhdr.khdr);
}

void savehdr(HdrRecord* rec) { hdrtoblock(reinterpret_cast<float*>(rec)); }

void loadhdr(const HdrRecord& rec) { hdrfromblock(reinterpret_cast<const float*>(&rec)); }

void blocktorecord(const float* block, HdrRecord* rec) {
    std::memcpy(rec, block, sizeof(HdrRecord));
}

std::string getkevnm(const char* textpart) {
    return uptonul(textpart + kEvnmStart, KEVNMLEN);
}

void putkevnm(char* textpart, std::string_view name) {
    // The scan is bounded by the view's size because a view need not end in a NUL.
    size_t n = strnlen(name.data(), name.size() < KEVNMLEN ? name.size() : KEVNMLEN);
    char* p = textpart + kEvnmStart;
    std::memcpy(p, name.data(), n);
    std::memset(p + n, ' ', KEVNMLEN - n);
    p[KEVNMLEN] = '\0';
}

std::string hdrtext(const char* textpart, int slot) {
    if (slot < 1 || slot > MKHDR) return std::string();
    if (slot == 2) return getkevnm(textpart);
    if (slot == 3) {
        std::string name = getkevnm(textpart);
        // ABCDEFGHIJKLMNOP gives JKLMNOP; a name of 9 characters or fewer gives an empty text.
        return name.size() > 9 ? name.substr(9) : std::string();
    }
    return uptonul(textpart + 9 * (slot - 1), 8);
}

void sethdrtext(char* textpart, int slot, std::string_view value) {
    if (slot < 1 || slot > MKHDR) return;
    std::string text(value.data(), strnlen(value.data(), value.size()));
    if (slot == 2) {
        putkevnm(textpart, text);
    } else if (slot == 3) {
        std::string name = getkevnm(textpart);
        // Padding to 16 keeps position 9 inside the name, since replace throws when the name is
        // under 9 characters. QUAKE with value XY becomes QUAKE, four blanks, XY and five blanks.
        name.resize(KEVNMLEN, ' ');
        text.resize(KEVNMLEN - 9, ' ');
        name.replace(9, KEVNMLEN - 9, text);
        putkevnm(textpart, name);
    } else {
        char* p = textpart + 9 * (slot - 1);
        if (text.size() > 8) text.resize(8);
        std::memcpy(p, text.data(), text.size());
        std::memset(p + text.size(), ' ', 8 - text.size());
        p[8] = '\0';
    }
}

// An empty text and "-123" both count as undefined, as does a longer text whose first 8 characters
// match.
bool undeftext(std::string_view text) {
    size_t n = text.size() < 8 ? text.size() : 8;
    return text.substr(0, n) == std::string_view(kUndefText, n);
}

// For example, 1e-40 passes both range tests but becomes subnormal as a float, so isnormal rejects
// it.
bool deltafits(double dt) {
    // Compared in double first: a value past the float range has no float.
    return dt > 0.0 && dt <= FLT_MAX && std::isnormal(static_cast<float>(dt));
}

}  // namespace keb
