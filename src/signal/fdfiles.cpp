// The response files of FILTERDESIGN (name.spec, name.gd, name.imp) and of
// the prewhitening filter (name.spec, name.imp, name.gd): KEB binary data
// files carrying the filter descriptor in USER0 .. USER8 and the words of
// filter type and prototype in KUSER0 and KUSER1.
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "runtime/beside.h"
#include "runtime/binfile.h"
#include "runtime/blockmem.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/fft.h"
#include "signal/filterdesign.h"
#include "signal/sam.h"
#include "signal/spectral.h"

namespace keb {

namespace {

int rounded(float v) { return static_cast<int>(v + 0.5f); }

// Text slot 18 is KUSER0, 19 KUSER1.
void puttext(int slot, const char* text) { sethdrtext(kmhdr.khdr[0], slot, text); }

// The fields the response files share; whiten: the prewhitening words and
// no reference time.
// Puts the filter's files in place together. Two of its names that would
// write one file (a link from one to another) are refused first, error
// 1316 naming both, the temporaries removed, nothing written.
void commitfilter(const std::vector<BesideFile*>& files, int* nerr) {
    for (size_t i = 1; i < files.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (!files[i]->samefileas(*files[j])) continue;
            for (BesideFile* g : files) g->discard();
            *nerr = 1316;
            setmsg("ERROR", *nerr);
            apcmsg(files[i]->target());
            apcmsg("and");
            apcmsg(files[j]->target());
            return;
        }
    }
    commitset(files, nerr);
}

void commonheader(const float* desc, bool whiten) {
    newhdr();
    *user0 = desc[0], *user1 = desc[1], *user2 = desc[2], *user3 = desc[3], *user4 = desc[4];
    *user5 = desc[5], *user6 = desc[6], *user7 = desc[7], *user8 = desc[8];
    static const char* types[] = {"lowpass", "highpass", "bandpass", "bandrej", "whiten"};
    static const char* protos[] = {"Butter", "Bessel", "C1", "C2", "whiten"};
    const int type = rounded(desc[0]), proto = rounded(desc[1]);
    const int last = whiten ? 5 : 4;
    puttext(18, type >= 1 && type <= last ? types[type - 1] : "-12345");
    puttext(19, proto >= 1 && proto <= last ? protos[proto - 1] : "-12345");
    if (!whiten) fillNZ();
    *b = 0.0f;
    *sb = 0.0f;
    *nvhdr = 6;
    *idep = *iunkn;
    *iztype = *ib;
    *leven = 1;
    *lpspol = 1;
    *lovrok = 1;
    *lcalda = 0;
}

// Begins path beside its old file and writes the current header and the
// data: first (n1 values) from word 158, second (n2 values, may be 0) after
// it. The caller puts the files of a design in place together.
void writefile(BesideFile& file, const std::string& path, float* hdrblock, const float* first, int n1,
               const float* second, int n2, int* nerr) {
    if (!file.open(path, nerr)) return;
    hdrtoblock(hdrblock);
    unsigned char disk[KEBHDRBYTES];
    map_hdr_out(hdrblock, disk);
    if (!file.write(disk, KEBHDRBYTES, nerr)) return;
    std::vector<float> out(static_cast<size_t>(n1));
    swapcopy(out.data(), first, static_cast<size_t>(n1));
    if (!file.write(out.data(), 4 * out.size(), nerr)) return;
    if (n2 > 0) {
        out.resize(static_cast<size_t>(n2));
        swapcopy(out.data(), second, static_cast<size_t>(n2));
        file.write(out.data(), 4 * out.size(), nerr);
    }
}

// File 1 current again with its data, when files are in memory.
void restorecurrent() {
    if (cmdfm.ndfl < 1) return;
    int nlen = 0, ndx1 = 0, ndx2 = 0, gerr = 0;
    getfil(1, 1, &nlen, &ndx1, &ndx2, &gerr);
}

}  // namespace

void fillNZ() {
    double epoch = 0.0;
    if (fdhooks.getepochtime) {
        epoch = fdhooks.getepochtime();
    } else {
        using namespace std::chrono;
        epoch = duration<double>(system_clock::now().time_since_epoch()).count();
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0.0f;
    if (fdhooks.decodeepochtime) {
        fdhooks.decodeepochtime(epoch, &year, &month, &day, &hour, &minute, &second);
    } else {
        const std::time_t whole = static_cast<std::time_t>(std::floor(epoch));
        std::tm t{};
        gmtime_r(&whole, &t);
        year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
        hour = t.tm_hour, minute = t.tm_min;
        second = static_cast<float>(t.tm_sec + (epoch - std::floor(epoch)));
    }
    *nzyear = year;
    int doy = 0, derr = 0;
    kijdat(year, month, day, &doy, &derr);
    *nzjday = doy;
    *nzhour = hour;
    *nzmin = minute;
    *nzsec = static_cast<int>(second);
    *nzmsec = static_cast<int>((second - static_cast<float>(*nzsec)) * 1000.0f);
}

void aphdr(int nimp) {
    *npts = 1000;
    *nsnpts = nimp;
    *sdelta = *user6;
    *delta = 1.0f / (*sdelta * 1000.0f);
    *iftype = *iamph;
    putkevnm(kmhdr.khdr[0], "FD: AMP/PH");
}

void gdhdr(int nimp) {
    *npts = FDPOINTS;
    *nsnpts = nimp;
    *sdelta = *user6;
    // The values run from 0 to the Nyquist frequency: FDPOINTS - 1 steps.
    *delta = static_cast<float>(1.0 / (2.0 * *sdelta * (FDPOINTS - 1)));
    *iftype = *itime;
    putkevnm(kmhdr.khdr[0], "FD: GROUP DELAY");
}

void irhdr(int nimp) {
    // The file holds 501 values: a duration outside 1 .. 501 (0 when no
    // frame could be begun) claims them all.
    *npts = nimp >= 1 && nimp <= FDPOINTS ? nimp : FDPOINTS;
    *nsnpts = FDPOINTS;
    *delta = *user6;
    *sdelta = 1.0f / (*delta * static_cast<float>(*npts));
    *iftype = *itime;
    putkevnm(kmhdr.khdr[0], "FD: IMPULSE");
}

bool fdnamefits(const std::string& name, int* nerr) { return madenamefits(name, FDNAME, nerr); }

void fdWriteFiles(const int* blocks, char* name, const float* desc, int nimp, int* nerr) {
    *nerr = 0;
    if (!madenamefits(name, FDNAME, nerr)) return;
    auto element = [&](int k) { return cmmem.kebmem[blocks[k - 1]]; };
    const float* imp = element(FDBLOCKS);
    int zeros = 0;
    while (zeros < FDIMPULSE && imp[zeros] == 0.0f) ++zeros;
    std::vector<float> impulse(FDPOINTS, 0.0f);
    for (int i = 0; i < FDPOINTS && zeros + i < FDIMPULSE; ++i) impulse[static_cast<size_t>(i)] = imp[zeros + i];

    std::vector<float> amp(1000), phase(1000);
    const float* dam = element(7);
    const float* dph = element(8);
    for (int k = 1; k <= 1000; ++k) {
        const int src = k <= FDPOINTS ? k : 1002 - k;
        amp[static_cast<size_t>(k - 1)] = dam[src - 1];
        phase[static_cast<size_t>(k - 1)] = k <= FDPOINTS ? dph[src - 1] : -dph[src - 1];
    }
    int hslot = 0;
    float* hdrblock = allamb(&cmmem, MHDRBLOCK, &hslot, nerr);
    if (*nerr != 0) return;

    commonheader(desc, false);
    const std::string base(name);
    BesideFile specfile, gdfile, impfile;
    aphdr(nimp);
    writefile(specfile, base + ".spec", hdrblock, amp.data(), 1000, phase.data(), 1000, nerr);
    if (*nerr == 0) {
        gdhdr(nimp);
        writefile(gdfile, base + ".gd", hdrblock, element(9), FDPOINTS, nullptr, 0, nerr);
    }
    if (*nerr == 0) {
        irhdr(nimp);
        writefile(impfile, base + ".imp", hdrblock, impulse.data(), FDPOINTS, nullptr, 0, nerr);
    }
    if (*nerr == 0) commitfilter({&specfile, &gdfile, &impfile}, nerr);
    restorecurrent();
    int rerr = 0;
    relamb(&cmmem, hslot, &rerr);
}

void aphdrw(int n, int nfft) {
    *npts = nfft;
    *nsnpts = n;
    *sdelta = *user6;
    *delta = 1.0f / (*sdelta * static_cast<float>(nfft));
    *iftype = *iamph;
    putkevnm(kmhdr.khdr[0], "FD: AMP/PH");
}

void irhdrw(int n, int nfft) {
    *npts = n;
    *nsnpts = nfft;
    *delta = *user6;
    *sdelta = 1.0f / (*delta * static_cast<float>(n));
    *iftype = *itime;
    putkevnm(kmhdr.khdr[0], "FD: IMPULSE");
}

void gdhdrw(int n, int nfft) {
    *npts = nfft / 2;
    *nsnpts = n;
    *sdelta = *user6;
    *delta = 1.0f / (*sdelta * static_cast<float>(nfft));
    *iftype = *itime;
    putkevnm(kmhdr.khdr[0], "FD: GROUP DELAY");
}

void fdWhitenWrite(const int* blocks, char* name, const float* desc, int n, int nfft, int* nerr) {
    *nerr = 0;
    auto block = [&](int k) { return cmmem.kebmem[blocks[k - 1]]; };
    if (!madenamefits(name, FDNAME, nerr)) return;
    std::vector<float> amp(block(2), block(2) + nfft), phase(block(3), block(3) + nfft);
    int hslot = 0;
    float* hdrblock = allamb(&cmmem, MHDRBLOCK, &hslot, nerr);
    if (*nerr != 0) return;
    // The trace being prewhitened stays the current header.
    HdrRecord kept;
    savehdr(&kept);
    commonheader(desc, true);
    const std::string base(name);
    BesideFile specfile, impfile, gdfile;
    aphdrw(n, nfft);
    writefile(specfile, base + ".spec", hdrblock, amp.data(), nfft, phase.data(), nfft, nerr);
    amp = {};
    phase = {};
    if (*nerr == 0) {
        irhdrw(n, nfft);
        writefile(impfile, base + ".imp", hdrblock, block(1), nfft, nullptr, 0, nerr);
    }
    if (*nerr == 0) {
        gdhdrw(n, nfft);
        writefile(gdfile, base + ".gd", hdrblock, block(4), nfft, nullptr, 0, nerr);
    }
    if (*nerr == 0) commitfilter({&specfile, &impfile, &gdfile}, nerr);
    loadhdr(kept);
    int rerr = 0;
    relamb(&cmmem, hslot, &rerr);
}

void getResponse(const float* a, int p, float g, const char* name, int* nerr) {
    *nerr = 0;
    const int n = *npts;
    const double dt = *delta;
    if (n < 1) return;
    const int nfft = n <= 2 ? 2 : next2(n);
    int slots[4] = {};
    float* room[4] = {};
    auto release = [&] {
        for (int& s : slots) {
            int rerr = 0;
            relamb(&cmmem, s, &rerr);
            s = 0;
        }
    };
    for (int k = 0; k < 4; ++k) {
        room[k] = allamb(&cmmem, nfft, &slots[k], nerr);
        if (*nerr != 0) {
            release();
            return;
        }
    }
    float* r1 = room[0];
    float* r2 = room[1];
    float* r3 = room[2];
    float* r4 = room[3];
    std::vector<double> re(static_cast<size_t>(nfft), 0.0), im(static_cast<size_t>(nfft), 0.0);

    // Impulse response of g/A(z), delayed by one sample: h(0) = g and
    // h(i) = -sum a[k] h(i-k); the first p values of the look-back array
    // stay zero.
    std::vector<float> back(static_cast<size_t>(p + n), 0.0f);
    float* hh = back.data() + p;
    for (int i = 0; i <= n - 2; ++i) {
        float v = i == 0 ? g : 0.0f;
        for (int k = 1; k <= p; ++k) v -= a[k] * hh[i - k];
        hh[i] = v;
        r1[i + 1] = v;
        re[static_cast<size_t>(i + 1)] = v;
    }
    if (!dcpft(re.data(), im.data(), nfft, 1, cmsam.ifwdsign)) {
        *nerr = 301;
        setmsg("ERROR", *nerr);
        release();
        return;
    }
    for (int k = 0; k < nfft; ++k) {
        re[static_cast<size_t>(k)] *= dt;
        im[static_cast<size_t>(k)] *= dt;
        r2[k] = static_cast<float>(re[static_cast<size_t>(k)]);
        r3[k] = static_cast<float>(im[static_cast<size_t>(k)]);
    }
    // Group delay -d(phase)/d(omega) from neighbouring values; a value of
    // zero amplitude has none.
    const double pi = 3.1415927f;
    for (int k = 1; k < nfft; ++k) {
        const double rk = re[static_cast<size_t>(k)], ik = im[static_cast<size_t>(k)];
        const double rp = re[static_cast<size_t>(k - 1)], ip = im[static_cast<size_t>(k - 1)];
        const double power = rk * rk + ik * ik;
        r4[k] = power > 0.0
                    ? static_cast<float>(-(rk * (ik - ip) - ik * (rk - rp)) / (power * 2.0 * pi) * nfft * dt)
                    : 0.0f;
    }
    r4[0] = r4[1];
    toamph(r2, r3, nfft, r2, r3);
    const float desc[9] = {5.0f, 5.0f, static_cast<float>(p), -12345.0f, -12345.0f, -12345.0f,
                           static_cast<float>(dt), -12345.0f, -12345.0f};
    char base[1025];
    setfield(base, sizeof base, name);
    // The field is blank-padded: the name ends at its last non-blank.
    for (int i = static_cast<int>(std::strlen(base)) - 1; i >= 0 && base[i] == ' '; --i) base[i] = '\0';
    fdWhitenWrite(slots, base, desc, n, nfft, nerr);
    release();
}

}  // namespace keb
