// Test-only program: runs routines of the numerical library on request, for
// the Python checks that compare them with NumPy and SciPy.
//
// A request is one text line "ROUTINE ARG ..." followed by the raw bytes of
// the arrays the routine reads (native floats or doubles, counts derived
// from the arguments). The reply is "OK COUNT" and COUNT items, each a line
// "f4 N", "f8 N" or "i4 N" followed by the raw values, or "tx N" followed
// by N characters of text and a newline.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "signal/correlation.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "signal/fft.h"
#include "signal/filterdesign.h"
#include "signal/iir.h"
#include "signal/levinson.h"
#include "signal/liberr.h"
#include "signal/phase.h"
#include "signal/prewhiten.h"
#include "signal/responses.h"
#include "signal/sam.h"
#include "signal/spectra.h"

using namespace keb;

namespace {

// Reads n raw values from standard input; n = 0 reads nothing. Too few bytes end the program with
// status 2, because the position in the request stream is then lost.
template <class T>
std::vector<T> readarr(std::size_t n) {
    std::vector<T> v(n);
    if (n && std::fread(v.data(), sizeof(T), n, stdin) != n) {
        std::fprintf(stderr, "sigdriver: short input\n");
        std::exit(2);
    }
    return v;
}

// Collects the items of one reply. Nothing is written before send, because the number of items
// comes first. The client finds items by position, so the order of the arr, num and text calls is
// part of the protocol.
struct Reply {
    std::vector<std::string> items;
    template <class T>
    void arr(const T* p, std::size_t n) {
        // Whatever is neither float nor double is labelled "i4", so T must otherwise be a
        // four-byte integer. The int 7 becomes "i4 1", a newline and four bytes.
        const char* kind = std::is_same_v<T, float> ? "f4" : std::is_same_v<T, double> ? "f8" : "i4";
        std::string s = std::string(kind) + " " + std::to_string(n) + "\n";
        s.append(reinterpret_cast<const char*>(p), n * sizeof(T));
        items.push_back(std::move(s));
    }
    template <class T>
    void arr(const std::vector<T>& v) { arr(v.data(), v.size()); }
    void num(int v) { arr(&v, 1); }
    void text(const std::string& t) {
        items.push_back("tx " + std::to_string(t.size()) + "\n" + t + "\n");
    }
    void errtext(const char* err) { text(err); }
    void send() {
        std::printf("OK %zu\n", items.size());
        // Items can hold zero bytes, so they are written by length and not as C strings.
        for (const std::string& s : items) std::fwrite(s.data(), 1, s.size(), stdout);
        // Output to a pipe is buffered in blocks; without the flush a client that waits for the
        // reply before its next request would wait forever.
        std::fflush(stdout);
    }
};

// Size in bytes of the error text field passed to the routines.
constexpr int kErr = 81;

// The UNWRAP driver of the trace command, as far as the bins go: the
// spectra of x and of k*x by FFT, the phase derivative, its mean, then
// estpha bin after bin until the first failure.
void unwrapbins(const std::vector<float>& x, int nfft, float pvthr, float intthr, Reply& r) {
    // x must not be longer than nfft; the transform arrays are zero beyond its last sample.
    const int n = static_cast<int>(x.size());
    std::vector<float> xr(nfft, 0.0f), xi(nfft, 0.0f), yr(nfft, 0.0f), yi(nfft, 0.0f);
    for (int k = 0; k < n; ++k) {
        xr[k] = x[k];
        yr[k] = static_cast<float>(k) * x[k];
    }
    // If a transform fails no item is added, so the reply is "OK 0".
    if (!cpft(xr.data(), xi.data(), nfft, 1, -1) || !cpft(yr.data(), yi.data(), nfft, 1, -1)) return;
    const int nb = nfft / 2 + 1;
    std::vector<double> pv(nb), dv(nb);
    double sum = 0.0;
    for (int b = 0; b < nb; ++b) {
        pv[b] = std::atan2(static_cast<double>(xi[b]), static_cast<double>(xr[b]));
        const double m2 = static_cast<double>(xr[b]) * xr[b] + static_cast<double>(xi[b]) * xi[b];
        // Since the spectrum Y of k*x is i times the derivative of X, the phase slope is -Re(Y/X),
        // which is this quotient. A unit pulse at k = 1 has Y = X and gives -1, a delay of one
        // sample.
        dv[b] = -(static_cast<double>(xr[b]) * yr[b] + static_cast<double>(xi[b]) * yi[b]) / m2;
        // The trapezoid rule: the two end bins count half, so the sum divided by nb - 1 is the
        // mean slope. For nfft = 8 there are 5 bins and 4 intervals.
        sum += (b == 0 || b == nb - 1) ? dv[b] / 2 : dv[b];
    }
    // The thresholds, the transform length, the step and the trend are not arguments of estpha;
    // they go into the shared cmunwr before its first call.
    cmunwr.unwthres = intthr;
    cmunwr.unwtol = pvthr;
    cmunwr.nunwfft = nfft;
    // This is the bin spacing 2*pi/nfft divided by 8192.
    cmunwr.unwstep = static_cast<float>(3.141592654 / (4096.0 * nfft));
    cmunwr.unwtrend = static_cast<float>(2.0 * sum / (nb - 1));
    std::vector<float> out(nb, 0.0f);
    out[0] = static_cast<float>(pv[0]);
    // Phase and slope of the bin before, which each estpha call starts from. Bin 0 takes its
    // principal value.
    float phase = out[0], deriv = static_cast<float>(dv[0]);
    int done = 1;
    for (int b = 1; b < nb; ++b) {
        int ok = 0;
        // estpha gets the bin number counted from one, so b = 1 is passed as 2.
        const float p = estpha(x.data(), n, b + 1, &phase, &deriv, pv[b], dv[b], &ok);
        // Later bins build on this one, so the loop ends here. If b = 3 fails, done is 3 and the
        // remaining elements of out stay 0.
        if (!ok) break;
        out[b] = p;
        phase = p;
        deriv = static_cast<float>(dv[b]);
        ++done;
    }
    r.arr(out);
    r.num(done);
}

// Handles one request and returns false when the program should end. Each branch must read exactly
// the arguments and arrays the client sends, since bytes left over would be taken for the next
// request line.
bool run(const std::string& line) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    Reply r;
    char err[kErr];
    // Cleared for each request, so a routine that leaves the field alone is reported with an empty
    // text.
    std::memset(err, 0, sizeof err);
    if (what == "quit") return false;
    if (what == "design") {
        int iord;
        std::string type, proto;
        double a, tb, fl, fh, ts;
        in >> iord >> type >> proto >> a >> tb >> fl >> fh >> ts;
        // Each second-order section takes three numerator and three denominator coefficients, so
        // 30 values hold at most ten sections.
        float sn[30], sd[30];
        int ns = 0;
        design(iord, type.c_str(), proto.c_str(), a, tb, fl, fh, ts, sn, sd, &ns);
        r.arr(sn, 3 * ns);
        r.arr(sd, 3 * ns);
        r.text(designfault(type.c_str(), proto.c_str(), a, fl, fh));
    } else if (what == "xapiir") {
        int n, iord, passes;
        std::string proto, type;
        double tb, a, fl, fh, ts;
        in >> n >> proto >> tb >> a >> iord >> type >> fl >> fh >> ts >> passes;
        auto x = readarr<float>(n);
        // The filter works in place, so the array that was read is also the one sent back.
        xapiir(x.data(), n, proto.c_str(), tb, a, iord, type.c_str(), fl, fh, ts, passes);
        r.arr(x);
    } else if (what == "fft" || what == "cpft") {
        // Only the cpft request carries a stride; for fft it stays 1.
        int n, incp = 1, sign;
        in >> n;
        if (what == "cpft") in >> incp;
        in >> sign;
        // The last element used is at (n - 1) * incp, so n = 4 with stride 2 needs 7 values. For n
        // below 1 no array is read, yet the routine is still called and its result reported.
        const std::size_t len = n < 1 ? 0 : static_cast<std::size_t>(n - 1) * incp + 1;
        auto re = readarr<float>(len);
        auto im = readarr<float>(len);
        const bool ok = what == "fft" ? fft(re.data(), im.data(), n, sign)
                                      : cpft(re.data(), im.data(), n, incp, sign);
        r.arr(re);
        r.arr(im);
        r.num(ok);
    } else if (what == "dcpft") {
        int n, incp, sign;
        in >> n >> incp >> sign;
        const std::size_t len = n < 1 ? 0 : static_cast<std::size_t>(n - 1) * incp + 1;
        auto re = readarr<double>(len);
        auto im = readarr<double>(len);
        const bool ok = dcpft(re.data(), im.data(), n, incp, sign);
        r.arr(re);
        r.arr(im);
        r.num(ok);
    } else if (what == "drfft" || what == "dirfft") {
        int n, sign;
        in >> n >> sign;
        // The n real values are held as n/2 complex ones, so n = 8 reads 4 real and 4 imaginary
        // parts. For n below 2 the client must still send one of each.
        const std::size_t half = n < 2 ? 1 : static_cast<std::size_t>(n / 2);
        auto zr = readarr<double>(half);
        auto zi = readarr<double>(half);
        const bool ok = what == "drfft" ? drfft(zr.data(), zi.data(), n, sign)
                                        : dirfft(zr.data(), zi.data(), n, sign);
        r.arr(zr);
        r.arr(zi);
        r.num(ok);
    } else if (what == "window") {
        int n, start, wlen;
        std::string type;
        in >> n >> type >> start >> wlen;
        auto x = readarr<float>(n);
        // The fill value shows the client which samples the routine left unwritten; the fills of
        // -7 and -1 further down serve the same end.
        std::vector<float> y(n, -99.0f);
        window(x.data(), n, type.c_str(), start, wlen, y.data(), err, kErr);
        r.arr(y);
        r.errtext(err);
    } else if (what == "rms") {
        int n;
        in >> n;
        auto x = readarr<float>(n);
        const float v = rms(x.data(), n);
        r.arr(&v, 1);
    } else if (what == "dircor") {
        int n, lag0, nlag;
        in >> n >> lag0 >> nlag;
        auto x = readarr<float>(n);
        auto y = readarr<float>(n);
        std::vector<double> c(nlag);
        dircor(x.data(), y.data(), n, lag0, nlag, c.data());
        r.arr(c);
    } else if (what == "autcor") {
        int n, nwin, wlen;
        double delta, ridge;
        std::string type, stype;
        in >> n >> delta >> nwin >> wlen >> type >> stype >> ridge;
        auto x = readarr<float>(n);
        int nfft = 0, nlags = 0;
        std::vector<double> acf;
        autcorD(x.data(), delta, n, nwin, wlen, type.c_str(), stype.c_str(), acf, &nfft, &nlags, err, kErr,
                ridge);
        // After an error the array goes out with length 0, so the reply keeps its three items and
        // the client can read the error text in its usual place.
        r.arr(acf.data(), liberror(err, kErr) ? 0 : static_cast<std::size_t>(nfft));
        r.num(nlags);
        r.errtext(err);
    } else if (what == "spectr") {
        // The spectral estimators on an autocorrelation of nfft values
        // (single-precision values, held in double as COR holds them) and a
        // prewhitening filter of nprew + 1 coefficients.
        std::string kind, wtype;
        int order, nspec, nprew, nfft, nlags;
        in >> kind >> order >> nspec >> wtype >> nprew >> nfft >> nlags;
        const auto lags = readarr<float>(nfft);
        const std::vector<double> acf(lags.begin(), lags.end());
        auto prew = readarr<float>(nprew + 1);
        std::vector<float> spec(nspec, 0.0f);
        char text[131];
        spectr(acf.data(), nfft, nlags, kind.c_str(), &order, nspec, wtype.c_str(), prew.data(), nprew,
               spec.data(), text, sizeof text);
        r.arr(spec);
        // The order was passed by address, so this is its value after the call.
        r.num(order);
        r.errtext(text);
    } else if (what == "crit" || what == "critd") {
        // crit: single-precision lags, held in double; critd: the lags in
        // double.
        int nlags, nfft;
        in >> nlags >> nfft;
        std::vector<float> out(100, -7.0f);
        if (what == "crit") {
            const auto lags = readarr<float>(nfft);
            const std::vector<double> acf(lags.begin(), lags.end());
            crit(acf.data(), nlags, out.data());
        } else {
            // The temporary vector lives until the end of the whole statement, so its data stays
            // valid during the call.
            crit(readarr<double>(nfft).data(), nlags, out.data());
        }
        r.arr(out);
    } else if (what == "crscor") {
        int n, nwin, wlen;
        std::string type;
        in >> n >> nwin >> wlen >> type;
        auto x = readarr<float>(n);
        auto y = readarr<float>(n);
        int nfft = 0;
        // The routine chooses nfft itself and this buffer must hold that many values; n = 100
        // gives room for 416.
        std::vector<float> ccf(4 * n + 16, 0.0f);
        crscor(x.data(), y.data(), n, nwin, wlen, type.c_str(), ccf.data(), &nfft, err, kErr);
        r.arr(ccf.data(), liberror(err, kErr) ? 0 : nfft);
        r.errtext(err);
    } else if (what == "levin" || what == "levinD") {
        int n;
        in >> n;
        // There is one reflection coefficient fewer than n. At least one element is allocated, so
        // n = 1 still passes a usable array, and then none is sent.
        std::vector<float> a(n, -7.0f), rc(n > 1 ? n - 1 : 1, -7.0f);
        if (what == "levin") {
            auto c = readarr<float>(n);
            levin(c.data(), a.data(), rc.data(), n, err, kErr);
        } else {
            auto c = readarr<double>(n);
            levinD(c.data(), a.data(), rc.data(), n, err, kErr);
        }
        r.arr(a);
        r.arr(rc.data(), n - 1);
        r.errtext(err);
    } else if (what == "pef" || what == "predfl") {
        int n, order, delay = 0;
        in >> n >> order;
        // Only pef takes a delay, so only its request line has that argument.
        if (what == "pef") in >> delay;
        auto x = readarr<float>(n);
        auto c = readarr<float>(order);
        std::vector<float> y(n, -7.0f);
        if (what == "pef") pef(x.data(), n, c.data(), order, delay, 0.0, y.data(), err, kErr);
        else predfl(x.data(), n, c.data(), order, y.data(), err, kErr);
        r.arr(y);
        r.errtext(err);
    } else if (what == "dewit") {
        int n, order;
        in >> n >> order;
        auto x = readarr<float>(n);
        // One coefficient more than the order is read here, unlike the pef and predfl requests,
        // which send exactly order values.
        auto a = readarr<float>(order + 1);
        dewit(x.data(), n, order, a.data(), err, kErr);
        r.arr(x);
        r.errtext(err);
    } else if (what == "prewit") {
        int n, order;
        in >> n >> order;
        auto x = readarr<float>(n);
        // A negative order still gives an array of one element, so the routine can be called with
        // it and the reply keeps its shape.
        std::vector<float> a(static_cast<size_t>(std::max(order, 0)) + 1, -7.0f);
        prewit(x.data(), n, order, a.data(), "", err, kErr);
        r.arr(x);
        r.arr(a);
        r.errtext(err);
    } else if (what == "getresponse") {
        // getresponse NPTS DELTA P GAIN NAME, then a[0..P]: the response
        // files of g/A(z) for a trace of NPTS samples at DELTA.
        int n, p;
        float dt, g;
        std::string name;
        in >> n >> dt >> p >> g >> name;
        auto a = readarr<float>(static_cast<size_t>(p) + 1);
        // The memory table is shared by all requests and is set up only once, while it has no
        // entries.
        if (cmmem.nallocated == 0) iniam(&cmmem);
        inisam();  // the forward transform's sign
        // Must come before the two assignments below, which store through pointers into the
        // current header.
        newhdr();
        *npts = n;
        *delta = dt;
        // Starts at -1, so a routine that never sets the code can be told from one that reports 0.
        int nerr = -1;
        getResponse(a.data(), p, g, name.c_str(), &nerr);
        r.num(nerr);
    } else if (what == "append") {
        // append LEN TOKEN TEXT: the text (rest of the line) in a field of LEN bytes.
        int len;
        std::string token, text;
        in >> len >> token;
        // Takes the rest of the line, blanks included. Only the one blank that separates it from
        // the token is removed, so further leading blanks belong to the text.
        std::getline(in, text);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        // The text is cut to len - 1 bytes and padded with blanks before the terminator: "abc"
        // with LEN 8 becomes "abc", four blanks and a zero byte.
        std::vector<char> field(static_cast<size_t>(len), ' ');
        field[static_cast<size_t>(len) - 1] = '\0';
        std::copy_n(text.begin(), std::min<size_t>(text.size(), static_cast<size_t>(len) - 1), field.begin());
        append(field.data(), len, token.c_str(), static_cast<int>(token.size()));
        r.text(std::string(field.data()));
    } else if (what == "inspect") {
        // This npts is a plain int that hides the header pointer of the same name used for
        // getresponse.
        int iord, npts;
        std::string type, proto, code, grid;
        double a, tb, fl, fh, ts;
        float fmin, fmax;
        in >> iord >> type >> proto >> a >> tb >> fl >> fh >> ts >> code >> npts >> fmin >> fmax >> grid;
        std::vector<float> y(npts), x(npts, -1.0f);
        inspect(iord, type.c_str(), proto.c_str(), a, tb, fl, fh, ts, code.c_str(), npts, &fmin,
                &fmax, grid.c_str(), y.data(), x.data());
        r.arr(y);
        r.arr(x);
        // The limits were passed by address and are sent back as the call leaves them.
        const float lim[2] = {fmin, fmax};
        r.arr(lim, 2);
    } else if (what == "afr" || what == "dfr") {
        int ns, npts;
        std::string code, grid;
        // The two request lines differ: afr has grid, fmin, fmax and npts after the code, dfr has
        // npts and ts.
        double fmin = 0, fmax = 0, ts = 0;
        in >> ns >> code;
        if (what == "afr") in >> grid >> fmin >> fmax >> npts;
        else in >> npts >> ts;
        auto sn = readarr<float>(3 * ns);
        auto sd = readarr<float>(3 * ns);
        // dfr does not get x, which then goes out as zeros, so both requests reply with two
        // arrays.
        std::vector<float> y(npts), x(npts);
        if (what == "afr") afr(sn.data(), sd.data(), ns, code.c_str(), grid.c_str(), fmin, fmax, npts, y.data(), x.data());
        else dfr(sn.data(), sd.data(), ns, code.c_str(), npts, ts, y.data());
        r.arr(y);
        r.arr(x);
    } else if (what == "spcval") {
        int n;
        double omega;
        in >> n >> omega;
        auto x = readarr<float>(n);
        float v[4];
        spcval(n, x.data(), omega, &v[0], &v[1], &v[2], &v[3]);
        r.arr(v, 4);
    } else if (what == "unwrap") {
        int n, nfft;
        float pvthr, intthr;
        in >> n >> nfft >> pvthr >> intthr;
        auto x = readarr<float>(n);
        unwrapbins(x, nfft, pvthr, intthr, r);
    } else {
        // The length of the arrays behind an unknown request cannot be known, so the next line
        // could not be found; the program ends without a reply.
        std::fprintf(stderr, "sigdriver: unknown request %s\n", what.c_str());
        return false;
    }
    r.send();
    return true;
}

}  // namespace

int main() {
    std::string line;
    for (;;) {
        line.clear();
        // An int, so that the end of input differs from every byte value. Reading by character
        // from the stream that readarr uses stops right after the newline and leaves the raw array
        // bytes for it.
        int c;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        // A last line without a newline is still run; the loop ends here only when the input stops
        // with nothing read.
        if (c == EOF && line.empty()) break;
        if (!run(line)) break;
    }
    return 0;
}
