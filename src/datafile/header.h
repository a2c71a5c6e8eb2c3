// The header record of a data file and the current header.
//
// `KEBheader` is one file's header as it lies in a header block of the
// block memory (164 words), in an external command's header record and in
// the XDR form of a data file: 110 numeric words (70 floats, 15 integers,
// 20 enumerated integers, 5 logicals) and 216 bytes of text in 9-byte slots
// (8 characters and a NUL), the event name spanning two slots.
//
// The current header is the one working copy that commands read and change:
// `cmhdr` (numbers) and `kmhdr` (text), with one global pointer per field
// (`delta`, `b`, `npts`, `iftype`, `leven`, `kstnm` ...) and one per
// symbolic enumerated value (`itime`, `irlim`, `ixy` ...) pointing into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/onebased.h"

namespace keb {

constexpr int MFHDR = 70;   // float fields
constexpr int MNHDR = 15;   // integer fields
constexpr int MIHDR = 20;   // enumerated fields
constexpr int MLHDR = 5;    // logical fields
constexpr int MKHDR = 24;   // text slots of 9 bytes
constexpr int MIV = 830;    // enumerated value codes
constexpr int MHDRWORDS = 110;  // numeric words of a header
constexpr int MHDRTEXT = 216;   // text bytes of a header
constexpr float UNDEF = -12345.0f;  // an undefined float field
constexpr int MHDRBLOCK = 164;  // words of a header block
constexpr int KEVNMLEN = 16;    // characters of the event name

struct KEBheader {
    float delta;
    float depmin;
    float depmax;
    float scale;
    float odelta;
    float b;
    float e;
    float o;
    float a;
    float fmt;
    float t0;
    float t1;
    float t2;
    float t3;
    float t4;
    float t5;
    float t6;
    float t7;
    float t8;
    float t9;
    float f;
    float resp0;
    float resp1;
    float resp2;
    float resp3;
    float resp4;
    float resp5;
    float resp6;
    float resp7;
    float resp8;
    float resp9;
    float stla;
    float stlo;
    float stel;
    float stdp;
    float evla;
    float evlo;
    float evel;
    float evdp;
    float mag;
    float user0;
    float user1;
    float user2;
    float user3;
    float user4;
    float user5;
    float user6;
    float user7;
    float user8;
    float user9;
    float dist;
    float az;
    float baz;
    float gcarc;
    float sb;
    float sdelta;
    float depmen;
    float cmpaz;
    float cmpinc;
    float xminimum;
    float xmaximum;
    float yminimum;
    float ymaximum;
    float unused6;
    float unused7;
    float unused8;
    float unused9;
    float unused10;
    float unused11;
    float unused12;
    int32_t nzyear;
    int32_t nzjday;
    int32_t nzhour;
    int32_t nzmin;
    int32_t nzsec;
    int32_t nzmsec;
    int32_t nvhdr;
    int32_t norid;
    int32_t nevid;
    int32_t npts;
    int32_t nsnpts;
    int32_t nwfid;
    int32_t nxsize;
    int32_t nysize;
    int32_t unused15;
    int32_t iftype;
    int32_t idep;
    int32_t iztype;
    int32_t unused16;
    int32_t iinst;
    int32_t istreg;
    int32_t ievreg;
    int32_t ievtyp;
    int32_t iqual;
    int32_t isynth;
    int32_t imagtyp;
    int32_t imagsrc;
    int32_t unused19;
    int32_t unused20;
    int32_t unused21;
    int32_t unused22;
    int32_t unused23;
    int32_t unused24;
    int32_t unused25;
    int32_t unused26;
    int32_t leven;
    int32_t lpspol;
    int32_t lovrok;
    int32_t lcalda;
    int32_t unused27;
    char kstnm[9];
    char kevnm[18];
    char khole[9];
    char ko[9];
    char ka[9];
    char kt0[9];
    char kt1[9];
    char kt2[9];
    char kt3[9];
    char kt4[9];
    char kt5[9];
    char kt6[9];
    char kt7[9];
    char kt8[9];
    char kt9[9];
    char kf[9];
    char kuser0[9];
    char kuser1[9];
    char kuser2[9];
    char kcmpnm[9];
    char knetwk[9];
    char kdatrd[9];
    char kinst[9];
};

static_assert(sizeof(int) == 4 && sizeof(float) == 4);
static_assert(offsetof(KEBheader, delta) == 0);
static_assert(offsetof(KEBheader, depmin) == 4);
static_assert(offsetof(KEBheader, depmax) == 8);
static_assert(offsetof(KEBheader, scale) == 12);
static_assert(offsetof(KEBheader, odelta) == 16);
static_assert(offsetof(KEBheader, b) == 20);
static_assert(offsetof(KEBheader, e) == 24);
static_assert(offsetof(KEBheader, o) == 28);
static_assert(offsetof(KEBheader, a) == 32);
static_assert(offsetof(KEBheader, fmt) == 36);
static_assert(offsetof(KEBheader, t0) == 40);
static_assert(offsetof(KEBheader, t1) == 44);
static_assert(offsetof(KEBheader, t2) == 48);
static_assert(offsetof(KEBheader, t3) == 52);
static_assert(offsetof(KEBheader, t4) == 56);
static_assert(offsetof(KEBheader, t5) == 60);
static_assert(offsetof(KEBheader, t6) == 64);
static_assert(offsetof(KEBheader, t7) == 68);
static_assert(offsetof(KEBheader, t8) == 72);
static_assert(offsetof(KEBheader, t9) == 76);
static_assert(offsetof(KEBheader, f) == 80);
static_assert(offsetof(KEBheader, resp0) == 84);
static_assert(offsetof(KEBheader, resp1) == 88);
static_assert(offsetof(KEBheader, resp2) == 92);
static_assert(offsetof(KEBheader, resp3) == 96);
static_assert(offsetof(KEBheader, resp4) == 100);
static_assert(offsetof(KEBheader, resp5) == 104);
static_assert(offsetof(KEBheader, resp6) == 108);
static_assert(offsetof(KEBheader, resp7) == 112);
static_assert(offsetof(KEBheader, resp8) == 116);
static_assert(offsetof(KEBheader, resp9) == 120);
static_assert(offsetof(KEBheader, stla) == 124);
static_assert(offsetof(KEBheader, stlo) == 128);
static_assert(offsetof(KEBheader, stel) == 132);
static_assert(offsetof(KEBheader, stdp) == 136);
static_assert(offsetof(KEBheader, evla) == 140);
static_assert(offsetof(KEBheader, evlo) == 144);
static_assert(offsetof(KEBheader, evel) == 148);
static_assert(offsetof(KEBheader, evdp) == 152);
static_assert(offsetof(KEBheader, mag) == 156);
static_assert(offsetof(KEBheader, user0) == 160);
static_assert(offsetof(KEBheader, user1) == 164);
static_assert(offsetof(KEBheader, user2) == 168);
static_assert(offsetof(KEBheader, user3) == 172);
static_assert(offsetof(KEBheader, user4) == 176);
static_assert(offsetof(KEBheader, user5) == 180);
static_assert(offsetof(KEBheader, user6) == 184);
static_assert(offsetof(KEBheader, user7) == 188);
static_assert(offsetof(KEBheader, user8) == 192);
static_assert(offsetof(KEBheader, user9) == 196);
static_assert(offsetof(KEBheader, dist) == 200);
static_assert(offsetof(KEBheader, az) == 204);
static_assert(offsetof(KEBheader, baz) == 208);
static_assert(offsetof(KEBheader, gcarc) == 212);
static_assert(offsetof(KEBheader, sb) == 216);
static_assert(offsetof(KEBheader, sdelta) == 220);
static_assert(offsetof(KEBheader, depmen) == 224);
static_assert(offsetof(KEBheader, cmpaz) == 228);
static_assert(offsetof(KEBheader, cmpinc) == 232);
static_assert(offsetof(KEBheader, xminimum) == 236);
static_assert(offsetof(KEBheader, xmaximum) == 240);
static_assert(offsetof(KEBheader, yminimum) == 244);
static_assert(offsetof(KEBheader, ymaximum) == 248);
static_assert(offsetof(KEBheader, unused6) == 252);
static_assert(offsetof(KEBheader, unused7) == 256);
static_assert(offsetof(KEBheader, unused8) == 260);
static_assert(offsetof(KEBheader, unused9) == 264);
static_assert(offsetof(KEBheader, unused10) == 268);
static_assert(offsetof(KEBheader, unused11) == 272);
static_assert(offsetof(KEBheader, unused12) == 276);
static_assert(offsetof(KEBheader, nzyear) == 280);
static_assert(offsetof(KEBheader, nzjday) == 284);
static_assert(offsetof(KEBheader, nzhour) == 288);
static_assert(offsetof(KEBheader, nzmin) == 292);
static_assert(offsetof(KEBheader, nzsec) == 296);
static_assert(offsetof(KEBheader, nzmsec) == 300);
static_assert(offsetof(KEBheader, nvhdr) == 304);
static_assert(offsetof(KEBheader, norid) == 308);
static_assert(offsetof(KEBheader, nevid) == 312);
static_assert(offsetof(KEBheader, npts) == 316);
static_assert(offsetof(KEBheader, nsnpts) == 320);
static_assert(offsetof(KEBheader, nwfid) == 324);
static_assert(offsetof(KEBheader, nxsize) == 328);
static_assert(offsetof(KEBheader, nysize) == 332);
static_assert(offsetof(KEBheader, unused15) == 336);
static_assert(offsetof(KEBheader, iftype) == 340);
static_assert(offsetof(KEBheader, idep) == 344);
static_assert(offsetof(KEBheader, iztype) == 348);
static_assert(offsetof(KEBheader, unused16) == 352);
static_assert(offsetof(KEBheader, iinst) == 356);
static_assert(offsetof(KEBheader, istreg) == 360);
static_assert(offsetof(KEBheader, ievreg) == 364);
static_assert(offsetof(KEBheader, ievtyp) == 368);
static_assert(offsetof(KEBheader, iqual) == 372);
static_assert(offsetof(KEBheader, isynth) == 376);
static_assert(offsetof(KEBheader, imagtyp) == 380);
static_assert(offsetof(KEBheader, imagsrc) == 384);
static_assert(offsetof(KEBheader, unused19) == 388);
static_assert(offsetof(KEBheader, unused20) == 392);
static_assert(offsetof(KEBheader, unused21) == 396);
static_assert(offsetof(KEBheader, unused22) == 400);
static_assert(offsetof(KEBheader, unused23) == 404);
static_assert(offsetof(KEBheader, unused24) == 408);
static_assert(offsetof(KEBheader, unused25) == 412);
static_assert(offsetof(KEBheader, unused26) == 416);
static_assert(offsetof(KEBheader, leven) == 420);
static_assert(offsetof(KEBheader, lpspol) == 424);
static_assert(offsetof(KEBheader, lovrok) == 428);
static_assert(offsetof(KEBheader, lcalda) == 432);
static_assert(offsetof(KEBheader, unused27) == 436);
static_assert(offsetof(KEBheader, kstnm) == 440);
static_assert(offsetof(KEBheader, kevnm) == 449);
static_assert(offsetof(KEBheader, khole) == 467);
static_assert(offsetof(KEBheader, ko) == 476);
static_assert(offsetof(KEBheader, ka) == 485);
static_assert(offsetof(KEBheader, kt0) == 494);
static_assert(offsetof(KEBheader, kt1) == 503);
static_assert(offsetof(KEBheader, kt2) == 512);
static_assert(offsetof(KEBheader, kt3) == 521);
static_assert(offsetof(KEBheader, kt4) == 530);
static_assert(offsetof(KEBheader, kt5) == 539);
static_assert(offsetof(KEBheader, kt6) == 548);
static_assert(offsetof(KEBheader, kt7) == 557);
static_assert(offsetof(KEBheader, kt8) == 566);
static_assert(offsetof(KEBheader, kt9) == 575);
static_assert(offsetof(KEBheader, kf) == 584);
static_assert(offsetof(KEBheader, kuser0) == 593);
static_assert(offsetof(KEBheader, kuser1) == 602);
static_assert(offsetof(KEBheader, kuser2) == 611);
static_assert(offsetof(KEBheader, kcmpnm) == 620);
static_assert(offsetof(KEBheader, knetwk) == 629);
static_assert(offsetof(KEBheader, kdatrd) == 638);
static_assert(offsetof(KEBheader, kinst) == 647);
static_assert(sizeof(KEBheader) == 656);
static_assert(sizeof(KEBheader) == MHDRBLOCK * 4);

// The same 656 bytes seen as the four numeric runs and the text slots.
struct HdrRecord {
    float fhdr[MFHDR];
    int32_t nhdr[MNHDR];
    int32_t ihdr[MIHDR];
    int32_t lhdr[MLHDR];
    char khdr[MKHDR][9];
};
static_assert(sizeof(HdrRecord) == sizeof(KEBheader));
static_assert(offsetof(HdrRecord, khdr) == MHDRWORDS * 4);

struct CmHdr {
    float fhdr[MFHDR];
    int nhdr[MNHDR];
    int ihdr[MIHDR];
    int lhdr[MLHDR];
    int niv[MIV];     // code of enumerated value i (1-based) is i
    float fundef;     // -12345.0
    int iundef;       // -12345
    int nundef;       // -12345
    int nvhdrc;       // current header version, 6
    int linc;         // LISTHDR INCLUSIVE
    int llh;          // set while LISTHDR runs
};
// The numeric words copy into the current header as one run.
static_assert(offsetof(CmHdr, nhdr) == 280 && offsetof(CmHdr, ihdr) == 340 &&
              offsetof(CmHdr, lhdr) == 420 && offsetof(CmHdr, niv) == 440);

struct KmHdr {
    char khdr[MKHDR][9];
    char kundef[9];   // "-12345  "
};

extern CmHdr cmhdr;
extern KmHdr kmhdr;

// 1-based views of the current header.
inline const OneBased<float> Fhdr{cmhdr.fhdr};
inline const OneBased<int> Nhdr{cmhdr.nhdr};
inline const OneBased<int> Ihdr{cmhdr.ihdr};
inline const OneBased<int> Lhdr{cmhdr.lhdr};
inline const OneBased<int> Niv{cmhdr.niv};
inline const OneBased<int> Nzdttm{cmhdr.nhdr};  // NZYEAR .. NZMSEC

// Field aliases: one pointer per field of the current header.
// Float fields.
inline float* const delta = &cmhdr.fhdr[0];
inline float* const depmin = &cmhdr.fhdr[1];
inline float* const depmn = &cmhdr.fhdr[1];
inline float* const depmax = &cmhdr.fhdr[2];
inline float* const depmx = &cmhdr.fhdr[2];
inline float* const scale = &cmhdr.fhdr[3];
inline float* const odelta = &cmhdr.fhdr[4];
inline float* const b = &cmhdr.fhdr[5];
inline float* const begin = &cmhdr.fhdr[5];
inline float* const e = &cmhdr.fhdr[6];
inline float* const ennd = &cmhdr.fhdr[6];
inline float* const o = &cmhdr.fhdr[7];
inline float* const origin = &cmhdr.fhdr[7];
inline float* const a = &cmhdr.fhdr[8];
inline float* const arrivl = &cmhdr.fhdr[8];
inline float* const fmt = &cmhdr.fhdr[9];
inline float* const t0 = &cmhdr.fhdr[10];
inline float* const time0 = &cmhdr.fhdr[10];
inline float* const t1 = &cmhdr.fhdr[11];
inline float* const time1 = &cmhdr.fhdr[11];
inline float* const t2 = &cmhdr.fhdr[12];
inline float* const time2 = &cmhdr.fhdr[12];
inline float* const t3 = &cmhdr.fhdr[13];
inline float* const time3 = &cmhdr.fhdr[13];
inline float* const t4 = &cmhdr.fhdr[14];
inline float* const time4 = &cmhdr.fhdr[14];
inline float* const t5 = &cmhdr.fhdr[15];
inline float* const time5 = &cmhdr.fhdr[15];
inline float* const t6 = &cmhdr.fhdr[16];
inline float* const time6 = &cmhdr.fhdr[16];
inline float* const t7 = &cmhdr.fhdr[17];
inline float* const time7 = &cmhdr.fhdr[17];
inline float* const t8 = &cmhdr.fhdr[18];
inline float* const time8 = &cmhdr.fhdr[18];
inline float* const t9 = &cmhdr.fhdr[19];
inline float* const time9 = &cmhdr.fhdr[19];
inline float* const f = &cmhdr.fhdr[20];
inline float* const fini = &cmhdr.fhdr[20];
inline float* const resp0 = &cmhdr.fhdr[21];
inline float* const resp1 = &cmhdr.fhdr[22];
inline float* const resp2 = &cmhdr.fhdr[23];
inline float* const resp3 = &cmhdr.fhdr[24];
inline float* const resp4 = &cmhdr.fhdr[25];
inline float* const resp5 = &cmhdr.fhdr[26];
inline float* const resp6 = &cmhdr.fhdr[27];
inline float* const resp7 = &cmhdr.fhdr[28];
inline float* const resp8 = &cmhdr.fhdr[29];
inline float* const resp9 = &cmhdr.fhdr[30];
inline float* const stla = &cmhdr.fhdr[31];
inline float* const stlo = &cmhdr.fhdr[32];
inline float* const stel = &cmhdr.fhdr[33];
inline float* const stdp = &cmhdr.fhdr[34];
inline float* const evla = &cmhdr.fhdr[35];
inline float* const evlo = &cmhdr.fhdr[36];
inline float* const evel = &cmhdr.fhdr[37];
inline float* const evdp = &cmhdr.fhdr[38];
inline float* const mag = &cmhdr.fhdr[39];
inline float* const user0 = &cmhdr.fhdr[40];
inline float* const user1 = &cmhdr.fhdr[41];
inline float* const user2 = &cmhdr.fhdr[42];
inline float* const user3 = &cmhdr.fhdr[43];
inline float* const user4 = &cmhdr.fhdr[44];
inline float* const user5 = &cmhdr.fhdr[45];
inline float* const user6 = &cmhdr.fhdr[46];
inline float* const user7 = &cmhdr.fhdr[47];
inline float* const user8 = &cmhdr.fhdr[48];
inline float* const user9 = &cmhdr.fhdr[49];
inline float* const dist = &cmhdr.fhdr[50];
inline float* const az = &cmhdr.fhdr[51];
inline float* const baz = &cmhdr.fhdr[52];
inline float* const gcarc = &cmhdr.fhdr[53];
inline float* const sb = &cmhdr.fhdr[54];
inline float* const sdelta = &cmhdr.fhdr[55];
inline float* const depmen = &cmhdr.fhdr[56];
inline float* const fmean = &cmhdr.fhdr[56];
inline float* const cmpaz = &cmhdr.fhdr[57];
inline float* const cmpinc = &cmhdr.fhdr[58];
inline float* const xminimum = &cmhdr.fhdr[59];
inline float* const xmaximum = &cmhdr.fhdr[60];
inline float* const yminimum = &cmhdr.fhdr[61];
inline float* const ymaximum = &cmhdr.fhdr[62];
inline float* const fhdr64 = &cmhdr.fhdr[63];
inline float* const fhdr65 = &cmhdr.fhdr[64];
inline float* const fhdr66 = &cmhdr.fhdr[65];
inline float* const fhdr67 = &cmhdr.fhdr[66];
inline float* const fhdr68 = &cmhdr.fhdr[67];
inline float* const fhdr69 = &cmhdr.fhdr[68];
inline float* const fhdr70 = &cmhdr.fhdr[69];
// Integer fields.
inline int* const nzyear = &cmhdr.nhdr[0];
inline int* const nzdttm = &cmhdr.nhdr[0];
inline int* const nzjday = &cmhdr.nhdr[1];
inline int* const nzhour = &cmhdr.nhdr[2];
inline int* const nzmin = &cmhdr.nhdr[3];
inline int* const nzsec = &cmhdr.nhdr[4];
inline int* const nzmsec = &cmhdr.nhdr[5];
inline int* const nvhdr = &cmhdr.nhdr[6];
inline int* const norid = &cmhdr.nhdr[7];
inline int* const nevid = &cmhdr.nhdr[8];
inline int* const npts = &cmhdr.nhdr[9];
inline int* const nsnpts = &cmhdr.nhdr[10];
inline int* const nwfid = &cmhdr.nhdr[11];
inline int* const nxsize = &cmhdr.nhdr[12];
inline int* const nysize = &cmhdr.nhdr[13];
inline int* const nhdr15 = &cmhdr.nhdr[14];
// Enumerated fields.
inline int* const iftype = &cmhdr.ihdr[0];
inline int* const idep = &cmhdr.ihdr[1];
inline int* const iztype = &cmhdr.ihdr[2];
inline int* const ihdr4 = &cmhdr.ihdr[3];
inline int* const iinst = &cmhdr.ihdr[4];
inline int* const istreg = &cmhdr.ihdr[5];
inline int* const ievreg = &cmhdr.ihdr[6];
inline int* const ievtyp = &cmhdr.ihdr[7];
inline int* const iqual = &cmhdr.ihdr[8];
inline int* const isynth = &cmhdr.ihdr[9];
inline int* const imagtyp = &cmhdr.ihdr[10];
inline int* const imagsrc = &cmhdr.ihdr[11];
inline int* const ihdr13 = &cmhdr.ihdr[12];
inline int* const ihdr14 = &cmhdr.ihdr[13];
inline int* const ihdr15 = &cmhdr.ihdr[14];
inline int* const ihdr16 = &cmhdr.ihdr[15];
inline int* const ihdr17 = &cmhdr.ihdr[16];
inline int* const ihdr18 = &cmhdr.ihdr[17];
inline int* const ihdr19 = &cmhdr.ihdr[18];
inline int* const ihdr20 = &cmhdr.ihdr[19];
// Logical fields.
inline int* const leven = &cmhdr.lhdr[0];
inline int* const lpspol = &cmhdr.lhdr[1];
inline int* const lovrok = &cmhdr.lhdr[2];
inline int* const lcalda = &cmhdr.lhdr[3];
inline int* const lhdr5 = &cmhdr.lhdr[4];
// Text fields (slots of kmhdr.khdr; kevnm spans slots 2 and 3).
inline char* const kstnm = kmhdr.khdr[0];
inline char* const kevnm = kmhdr.khdr[1];
inline char* const khole = kmhdr.khdr[3];
inline char* const ko = kmhdr.khdr[4];
inline char* const ka = kmhdr.khdr[5];
inline char* const kt0 = kmhdr.khdr[6];
inline char* const kt1 = kmhdr.khdr[7];
inline char* const kt2 = kmhdr.khdr[8];
inline char* const kt3 = kmhdr.khdr[9];
inline char* const kt4 = kmhdr.khdr[10];
inline char* const kt5 = kmhdr.khdr[11];
inline char* const kt6 = kmhdr.khdr[12];
inline char* const kt7 = kmhdr.khdr[13];
inline char* const kt8 = kmhdr.khdr[14];
inline char* const kt9 = kmhdr.khdr[15];
inline char* const kf = kmhdr.khdr[16];
inline char* const kuser0 = kmhdr.khdr[17];
inline char* const kuser1 = kmhdr.khdr[18];
inline char* const kuser2 = kmhdr.khdr[19];
inline char* const kcmpnm = kmhdr.khdr[20];
inline char* const knetwk = kmhdr.khdr[21];
inline char* const kdatrd = kmhdr.khdr[22];
inline char* const kinst = kmhdr.khdr[23];

// Enumerated value aliases: each points at its code in `niv`.
inline int* const itime = &cmhdr.niv[0];
inline int* const irlim = &cmhdr.niv[1];
inline int* const iamph = &cmhdr.niv[2];
inline int* const ixy = &cmhdr.niv[3];
inline int* const iunkn = &cmhdr.niv[4];
inline int* const idisp = &cmhdr.niv[5];
inline int* const ivel = &cmhdr.niv[6];
inline int* const iacc = &cmhdr.niv[7];
inline int* const ib = &cmhdr.niv[8];
inline int* const iday = &cmhdr.niv[9];
inline int* const io = &cmhdr.niv[10];
inline int* const ia = &cmhdr.niv[11];
inline int* const it0 = &cmhdr.niv[12];
inline int* const it1 = &cmhdr.niv[13];
inline int* const it2 = &cmhdr.niv[14];
inline int* const it3 = &cmhdr.niv[15];
inline int* const it4 = &cmhdr.niv[16];
inline int* const it5 = &cmhdr.niv[17];
inline int* const it6 = &cmhdr.niv[18];
inline int* const it7 = &cmhdr.niv[19];
inline int* const it8 = &cmhdr.niv[20];
inline int* const it9 = &cmhdr.niv[21];
inline int* const iradnv = &cmhdr.niv[22];
inline int* const itannv = &cmhdr.niv[23];
inline int* const iradev = &cmhdr.niv[24];
inline int* const itanev = &cmhdr.niv[25];
inline int* const inorth = &cmhdr.niv[26];
inline int* const ieast = &cmhdr.niv[27];
inline int* const ihorza = &cmhdr.niv[28];
inline int* const idown = &cmhdr.niv[29];
inline int* const iup = &cmhdr.niv[30];
inline int* const idrqbb = &cmhdr.niv[31];
inline int* const iwwsn1 = &cmhdr.niv[32];
inline int* const iwwsn2 = &cmhdr.niv[33];
inline int* const ihglp = &cmhdr.niv[34];
inline int* const isro = &cmhdr.niv[35];
inline int* const inucl = &cmhdr.niv[36];
inline int* const ipren = &cmhdr.niv[37];
inline int* const ipostn = &cmhdr.niv[38];
inline int* const iquake = &cmhdr.niv[39];
inline int* const ipreq = &cmhdr.niv[40];
inline int* const ipostq = &cmhdr.niv[41];
inline int* const ichem = &cmhdr.niv[42];
inline int* const iother = &cmhdr.niv[43];
inline int* const igood = &cmhdr.niv[44];
inline int* const iglch = &cmhdr.niv[45];
inline int* const idrop = &cmhdr.niv[46];
inline int* const ilowsn = &cmhdr.niv[47];
inline int* const irldta = &cmhdr.niv[48];
inline int* const ivolts = &cmhdr.niv[49];
inline int* const ixyz = &cmhdr.niv[50];
inline int* const imb = &cmhdr.niv[51];
inline int* const ims = &cmhdr.niv[52];
inline int* const iml = &cmhdr.niv[53];
inline int* const imw = &cmhdr.niv[54];
inline int* const imd = &cmhdr.niv[55];
inline int* const imx = &cmhdr.niv[56];
inline int* const ineic = &cmhdr.niv[57];
inline int* const ipdeq = &cmhdr.niv[58];
inline int* const ipdew = &cmhdr.niv[59];
inline int* const ipde = &cmhdr.niv[60];
inline int* const iisc = &cmhdr.niv[61];
inline int* const ireb = &cmhdr.niv[62];
inline int* const iusgs = &cmhdr.niv[63];
inline int* const ibrk = &cmhdr.niv[64];
inline int* const icaltech = &cmhdr.niv[65];
inline int* const iqelb = &cmhdr.niv[66];
inline int* const ievloc = &cmhdr.niv[67];
inline int* const ijsop = &cmhdr.niv[68];
inline int* const iuser = &cmhdr.niv[69];
inline int* const iunknown = &cmhdr.niv[70];
inline int* const iqb = &cmhdr.niv[71];
inline int* const iqb1 = &cmhdr.niv[72];
inline int* const iqb2 = &cmhdr.niv[73];
inline int* const iqbx = &cmhdr.niv[74];
inline int* const iqmt = &cmhdr.niv[75];
inline int* const ieq = &cmhdr.niv[76];
inline int* const ieq1 = &cmhdr.niv[77];
inline int* const ieq2 = &cmhdr.niv[78];
inline int* const ime = &cmhdr.niv[79];
inline int* const iex = &cmhdr.niv[80];
inline int* const inu = &cmhdr.niv[81];
inline int* const inc = &cmhdr.niv[82];
inline int* const io_ = &cmhdr.niv[83];
inline int* const il = &cmhdr.niv[84];
inline int* const ir = &cmhdr.niv[85];
inline int* const it = &cmhdr.niv[86];
inline int* const iu = &cmhdr.niv[87];
inline int* const ieq3 = &cmhdr.niv[88];
inline int* const ieq0 = &cmhdr.niv[89];
inline int* const iex0 = &cmhdr.niv[90];
inline int* const iqc = &cmhdr.niv[91];
inline int* const iqb0 = &cmhdr.niv[92];
inline int* const igey = &cmhdr.niv[93];
inline int* const ilit = &cmhdr.niv[94];
inline int* const imet = &cmhdr.niv[95];
inline int* const iodor = &cmhdr.niv[96];

// Sets the undefined values, the header version and the value codes.
void inihdr();
extern "C" void inihdr_();

// Resets the current header to a fresh one (undefined everywhere, version
// 6, LEVEN, LOVROK and LCALDA true, IFTYPE ITIME); sets up the header and
// name tables and the messages first when that has not been done.
extern "C" void newhdr();
extern "C" void newhdr_();

// Copies between the current header and a header block (164 words).
void hdrfromblock(const float* block);
void hdrtoblock(float* block);
// Copies between the current header and a header record.
// The one rule for a sampling interval DELTA of an evenly spaced file: a
// positive normal single-precision number (so that its reciprocal, a rate,
// is finite too). Zero, negatives, subnormals, infinities and NaN fail.
bool deltafits(double dt);

void savehdr(HdrRecord* rec);
void loadhdr(const HdrRecord& rec);
void blocktorecord(const float* block, HdrRecord* rec);

// The event name: 16 characters in bytes 9 .. 24 of a text part (the 216
// bytes of 24 slots), a NUL in byte 25. Every reader and writer of KEVNM
// goes through this pair so that the whole name travels together.
// getkevnm gives the characters up to the first NUL, at most 16;
// putkevnm stores the first 16 characters of the name, blank-padded.
std::string getkevnm(const char* textpart);
void putkevnm(char* textpart, std::string_view name);

// Text of text slot `slot` (1 .. 24) of a text part, up to its NUL: slot 2
// (KEVNM) gives the whole event name, slot 3 (KEVNMC) its characters 10 to
// 16, every other slot at most 8 characters.
std::string hdrtext(const char* textpart, int slot);
// Stores a text field: slot 2 the whole event name (16 characters), slot 3
// characters 10 to 16 of the event name, any other slot 8 characters; each
// blank-padded and terminated.
void sethdrtext(char* textpart, int slot, std::string_view value);
// True when a text equals the undefined text "-12345  " over the shorter
// of the two.
bool undeftext(std::string_view text);

// The time of sample i (0 the first) of an evenly spaced file that begins
// at b: b + i delta worked out in double precision. A day of samples needs
// it: single precision steps by 0.0078 s there. A header field that takes
// such a time rounds it once, as it is stored.
inline double sampletime(float b, long long i, float delta) {
    return static_cast<double>(b) + static_cast<double>(i) * static_cast<double>(delta);
}

// E of the current header's evenly spaced file from B, DELTA and NPTS in
// double precision: its last sample, or for a spectral file (RLIM, AMPH)
// its Nyquist frequency, sample NPTS/2. evenend is that value as the
// header holds it.
inline double evenendexact() {
    const bool spectral = *iftype == *irlim || *iftype == *iamph;
    return sampletime(*b, spectral ? *npts / 2 : *npts - 1, *delta);
}
inline float evenend() { return static_cast<float>(evenendexact()); }

}  // namespace keb
