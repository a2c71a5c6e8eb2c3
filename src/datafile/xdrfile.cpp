#include "datafile/xdrfile.h"

#include <rpc/xdr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/xdrlib.h"
#include "runtime/arrays.h"
#include "runtime/beside.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

// The RPC library's XDR entries, loaded by the first XDR read or write.
const XdrEntries* rpc = nullptr;

void fail(int number, const std::string& name, int* nerr) {
    *nerr = number;
    setmsg("ERROR", *nerr);
    if (!name.empty()) apcmsg(name);
}

// An XDR stream on an open file, destroyed when it goes.
class Stream {
public:
    Stream(FILE* f, xdr_op op) { rpc->xdrstdio_create(&xdr_, f, op); }
    ~Stream() { xdr_destroy(&xdr_); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    XDR* get() { return &xdr_; }

private:
    XDR xdr_;
};

// One counted array of floats of at most `max` elements at `v`.
bool floats(XDR* xdrs, float* v, u_int* count, u_int max) {
    char* p = reinterpret_cast<char*>(v);
    return rpc->xdr_array(xdrs, &p, count, max, sizeof(float), reinterpret_cast<xdrproc_t>(rpc->xdr_float));
}

// The samples of a component: the same counted array of XDR floats (a
// count, then IEEE singles, most significant byte first), with the count
// through the XDR stream and the values converted in bulk, not one by one.
bool put_samples(XDR* xdrs, FILE* f, const float* v, u_int count) {
    if (!rpc->xdr_u_int(xdrs, &count)) return false;
    static float stage[1 << 16];
    for (u_int done = 0; done < count;) {
        const u_int piece = count - done < (1u << 16) ? count - done : (1u << 16);
        swapcopy(stage, v + done, piece);
        if (std::fwrite(stage, sizeof(float), piece, f) != piece) return false;
        done += piece;
    }
    return true;
}

// Reads such an array of at most `max` values into v; false when the
// stored count is larger or the file ends early.
bool get_samples(XDR* xdrs, FILE* f, float* v, u_int max, u_int* stored = nullptr) {
    u_int count = 0;
    if (!rpc->xdr_u_int(xdrs, &count) || count > max) return false;
    if (std::fread(v, sizeof(float), count, f) != count) return false;
    swapwords(v, count);
    if (stored) *stored = count;
    return true;
}

// One component of file n with its read window: the stored samples from
// the window's first one on, with the zeros a FILLZ window asks for before
// and after them. False when the stored samples are more than the window
// holds or do not reach its end.
bool get_window(XDR* xdrs, FILE* f, int n, float* data, u_int kept) {
    const int i = n - 1;
    const long fillb = cmdfr.nfillb[i], fille = cmdfr.nfille[i];
    const long first = static_cast<long>(cmdfr.nstart[i]) + fillb;  // 1-based, in the file
    const long r = static_cast<long>(kept) - fillb - fille;
    std::vector<float> stored(kept);
    u_int count = 0;
    if (!get_samples(xdrs, f, stored.data(), kept, &count)) return false;
    if (r > 0 && (first < 1 || first - 1 + r > static_cast<long>(count))) return false;
    std::fill(data, data + kept, 0.0f);
    if (r > 0) std::copy(stored.begin() + (first - 1), stored.begin() + (first - 1 + r), data + fillb);
    return true;
}

// Loads the RPC library on first use; error 127, naming the library and
// giving the loader's reason, when it cannot be loaded.
bool loadrpc(int* nerr) {
    if (rpc == nullptr) rpc = xdrlibrary.get();
    if (rpc == nullptr) fail(127, std::string(xdrlibrary.soname()) + " (" + xdrlibrary.why() + ")", nerr);
    return rpc != nullptr;
}

FILE* open_read(const std::string& path, int* nerr) {
    FILE* f = nullptr;
    zopensdata(&f, path.c_str(), static_cast<int>(path.size()) + 1, nerr);
    return f;
}

}  // namespace

void xdrhdr(void* stream, float* block, int* nerr) {
    *nerr = 0;
    XDR* xdrs = static_cast<XDR*>(stream);
    if (!xdr_setpos(xdrs, 0)) {
        fail(121, "", nerr);
        return;
    }
    char* words = reinterpret_cast<char*>(block + MFHDR);
    char* text = reinterpret_cast<char*>(block + MHDRWORDS);
    u_int nf = MFHDR, nw = MHDRWORDS - MFHDR, nt = MHDRTEXT;
    bool ok = floats(xdrs, block, &nf, MFHDR) &&
              rpc->xdr_array(xdrs, &words, &nw, MHDRWORDS - MFHDR, sizeof(int),
                             reinterpret_cast<xdrproc_t>(rpc->xdr_int)) &&
              rpc->xdr_bytes(xdrs, &text, &nt, MHDRTEXT);
    if (!ok) fail(121, "", nerr);
}

void wrxdr(int n, const char* name, int namelen, int ldata, int* nerr) {
    *nerr = 0;
    const std::string fn = filename_of(name, namelen);
    if (!ldata) {
        fail(122, fn, nerr);
        return;
    }
    if (!loadrpc(nerr)) return;
    BesideFile file;
    if (!file.open(fn, nerr)) return;
    FILE* f = file.stream();
    {
        Stream s(f, XDR_ENCODE);
        float* header = ownblock(Ndxhdr[n], nerr);  // header blocks are never shared
        if (header != nullptr) xdrhdr(s.get(), header, nerr);
        for (int c = 1; *nerr == 0 && c <= Ncomp[n]; ++c) {
            const u_int count = static_cast<u_int>(Nlndta[n] > 0 ? Nlndta[n] : 0);
            if (!put_samples(s.get(), f, cmmem.kebmem[Ndxdta(n, c)], count)) fail(121, fn, nerr);
        }
    }
    // A write the system refused is reported by the commit with its
    // reason; an encoding that failed by itself drops the file.
    if (*nerr != 0 && std::ferror(f)) *nerr = 0;
    if (*nerr == 0) file.commit(nerr);
}

void rdxdrhdr(const char* path, float* block, int* nerr) {
    *nerr = 0;
    const std::string fn(path);
    if (!loadrpc(nerr)) return;
    FILE* f = open_read(fn, nerr);
    if (*nerr != 0) return;
    {
        Stream s(f, XDR_DECODE);
        xdrhdr(s.get(), block, nerr);
        if (*nerr != 0) {
            apcmsg(fn);
        } else {
            hdrfromblock(block);
            const long long here = xdr_getpos(s.get());
            struct stat st;
            const long long size = ::fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
            const long long need = here + hdrcomponents() * (4 + 4 * static_cast<long long>(*npts));
            if (*npts < 1 || need > size) fail(123, fn, nerr);
        }
    }
    int status = 0;
    zcloses(f, &status);
}

void rdxdrdta(int n, const char* name, int namelen, int* nerr) {
    *nerr = 0;
    const std::string fn = filename_of(name, namelen);
    if (!loadrpc(nerr)) return;
    FILE* f = open_read(fn, nerr);
    if (*nerr != 0) return;
    {
        Stream s(f, XDR_DECODE);
        float* block = ownblock(Ndxhdr[n], nerr);
        if (block == nullptr) return;
        xdrhdr(s.get(), block, nerr);
        if (*nerr != 0) apcmsg(fn);
        const u_int kept = static_cast<u_int>(Nlndta[n] > 0 ? Nlndta[n] : 0);
        // A cut window (READ with CUT) places the samples by their times;
        // without one the stored samples are read as they are.
        const int i = n - 1;
        const bool window = cmdfr.nstart[i] != 1 || cmdfr.nfillb[i] != 0 || cmdfr.nfille[i] != 0;
        for (int c = 1; *nerr == 0 && c <= Ncomp[n]; ++c) {
            float* data = ownblock(Ndxdta(n, c), nerr);
            if (data == nullptr) return;
            const bool ok = window ? get_window(s.get(), f, n, data, kept) : get_samples(s.get(), f, data, kept);
            if (!ok) fail(123, fn, nerr);
        }
        if (*nerr == 0) {
            hdrfromblock(block);
            cmdfm.idflc = n;
            // The header decoded again holds the file's B: the window's
            // begins nstart - 1 samples later.
            if (window && *leven) *b = static_cast<float>(sampletime(*b, cmdfr.nstart[i] - 1, *delta));
            *npts = Nlndta[n];
            const float* y = cmmem.kebmem[Ndxdta(n, 1)];
            extrmaNoted(y, *npts, depmin, depmax, depmen);
            if (*leven) {
                *e = evenend();
            } else if (Ncomp[n] >= 2) {
                float mean = 0.0f;
                extrmaNoted(cmmem.kebmem[Ndxdta(n, 2)], *npts, b, e, &mean);
            }
            putfil(n, nerr);
        }
    }
    int status = 0;
    zcloses(f, &status);
}

}  // namespace keb
