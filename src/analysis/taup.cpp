/*
 * Turns stored tau and distance tables of seismic phases into travel times for a chosen source
 * depth, and also writes such tables. One shared model and one shared source hold the state, so a
 * single model and depth are current at a time. Loading brings the surface-focus nodes into
 * memory; setting the depth rebuilds a list of segments from the selected branches, and the
 * arrival search reads just those segments. A changed selection therefore shows only after the
 * depth is set again. The writer does not use that state, but its order of values must match the
 * reader's step by step.
 */
#include "analysis/taup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "runtime/beside.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr double DEG = 180.0 / std::numbers::pi;
// Contents of each framed header record in bytes, as the loops in writetaupfiles produce them.
// Record 1 is 14 words of four bytes, 90 floats and 210 integers: 56 + 360 + 840 = 1256. Record 5
// is two columns of 2250 doubles, 36000. A change to one of those loops has to be matched here and
// in readtaupheader.
constexpr int RECBYTES[6] = {1256, 6000, 7216, 4800, 36000, 90000};

// --- Big-endian values -----------------------------------------------------

void put32(std::string* out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<char>((v >> s) & 0xff));
}
void putint(std::string* out, int v) { put32(out, static_cast<uint32_t>(v)); }
void putfloat(std::string* out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(out, u);
}
void putdouble(std::string* out, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    put32(out, static_cast<uint32_t>(u >> 32));
    put32(out, static_cast<uint32_t>(u));
}
void putcode(std::string* out, const char* code) {
    for (int i = 0; i < 8; ++i) out->push_back(code[i] != '\0' ? code[i] : ' ');
}

// Reads the values of one record's contents in order.
struct Reader {
    // Held by reference, so the record must outlive the reader. No read checks for the end of the
    // data; callers rely on the record having its full RECBYTES length.
    const std::string& data;
    size_t pos = 0;
    uint32_t get32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[pos++]);
        return v;
    }
    int getint() { return static_cast<int32_t>(get32()); }
    float getfloat() {
        uint32_t u = get32();
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    double getdouble() {
        uint64_t hi = get32();
        uint64_t u = (hi << 32) | get32();
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    }
};

double todouble(const unsigned char* b) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | b[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// --- The loaded model ------------------------------------------------------

// A branch evaluated for the source depth: slowness nodes (ascending), tau
// and distance (radians) at each.
struct Segment {
    char code[9];
    std::vector<double> p, tau, x;
};

// selected, p, tau and x run parallel to header.branches, one entry per branch. table is owned
// here and closed by iaspcl, which has to run before the struct is overwritten or the handle is
// lost.
struct Model {
    TaupHeader header;
    FILE* table = nullptr;
    std::vector<int> selected;                 // 1: branch in use
    std::vector<std::vector<double>> p, tau, x;  // surface-focus nodes per branch
    std::vector<Segment> segments;             // after depset
};
Model model;

// Cubic Hermite interpolation of tau between two nodes, slopes -x.
double hermite(double p0, double p1, double t0, double t1, double x0, double x1, double p) {
    // Tau falls with slowness at the rate x, hence the minus on the slopes. Halfway, at s = 0.5,
    // the weights are 0.5, 0.125, 0.5 and -0.125, so the result is the mean of t0 and t1 plus h *
    // (x1 - x0) / 8.
    double h = p1 - p0;
    if (h <= 0.0) return t0;
    double s = (p - p0) / h;
    double h00 = (1 + 2 * s) * (1 - s) * (1 - s), h10 = s * (1 - s) * (1 - s);
    double h01 = s * s * (3 - 2 * s), h11 = s * s * (s - 1);
    return h00 * t0 + h10 * h * (-x0) + h01 * t1 + h11 * h * (-x1);
}

// Tau and distance of branch b at slowness q within its nodes.
bool branchat(int b, double q, double* tau, double* x) {
    const std::vector<double>& p = model.p[b];
    size_t n = p.size();
    if (n < 2 || q < p.front() || q > p.back()) return false;
    // The first node above q ends the interval. When q equals the last node none is found and the
    // index is pulled back: with nodes 0, 10 and 20, a q of 20 uses the pair 10 and 20 with a
    // weight of 1.
    size_t i = std::upper_bound(p.begin(), p.end(), q) - p.begin();
    if (i >= n) i = n - 1;
    if (i == 0) i = 1;
    double x0 = model.x[b][i - 1], x1 = model.x[b][i];
    *tau = hermite(p[i - 1], p[i], model.tau[b][i - 1], model.tau[b][i], x0, x1, q);
    double w = p[i] > p[i - 1] ? (q - p[i - 1]) / (p[i] - p[i - 1]) : 0.0;
    *x = x0 + w * (x1 - x0);
    return true;
}

// The leg from a source at radius rs up to the surface, and the greatest
// slowness for which it exists.
struct Source {
    double rs = 0.0;
    int shell = 0;
    double pmax[3] = {0.0, 0.0, 0.0};  // by wave
};
Source source;

// Sums the layers between surface and source, relying on the list being outermost first.
// layerpass's return value is not looked at, so a ray that turns on the way would go unnoticed;
// callers keep p at or below source.pmax of the same wave.
TaupLeg upleg(double p, int wave) {
    TaupLeg total;
    const TaupHeader& h = model.header;
    for (const TaupLayer& l : h.layers) {
        if (l.rtop <= source.rs) break;
        double et = layertop(l, wave, h.rcore), eb = layerbot(l, wave, h.rcore);
        double rb = l.rbot;
        // The layer holding the source is cut at its radius: in a layer from 6371 to 6351 with the
        // source at 6361, just the upper 10 km count, and eta at the cut comes from the layer's
        // own power law.
        if (rb < source.rs) {
            eb = layereta(source.rs, l.rtop, l.rbot, et, eb);
            rb = source.rs;
        }
        TaupLeg part;
        layerpass(p, l.rtop, rb, et, eb, &part);
        total.tau += part.tau;
        total.x += part.x;
    }
    return total;
}

void setsource(double zs) {
    const TaupHeader& h = model.header;
    source = Source{};
    source.rs = h.radius - zs;
    for (int w : {WAVEP, WAVES}) {
        // The limit is the smallest eta between surface and source, since a ray of larger slowness
        // could not cover the whole leg. The huge start value survives if no layer lies above the
        // source; depset's minimum depth keeps the source below the surface.
        double m = 1e300;
        for (const TaupLayer& l : h.layers) {
            if (l.rtop <= source.rs) break;
            double et = layertop(l, w, h.rcore), eb = layerbot(l, w, h.rcore);
            if (l.rbot < source.rs) {
                eb = layereta(source.rs, l.rtop, l.rbot, et, eb);
                source.shell = l.shell;
            }
            m = std::min({m, et, eb});
        }
        source.pmax[w] = m;
    }
    // No layer was split, so the source sits exactly on a boundary. Going outermost first, the
    // first match is the layer that ends there, and the source counts as part of that upper
    // layer's shell.
    if (source.shell == 0) {
        for (const TaupLayer& l : h.layers)
            if (l.rbot < source.rs || l.rbot == source.rs) {
                source.shell = l.shell;
                break;
            }
    }
}

// A branch moved to the source: down-going (sign -1: the source's leg
// taken away) or a depth phase (sign +1: the leg up to the surface added,
// in wave upwave).
void addsegment(int b, const char* code, int upwave, int sign) {
    // Nodes below pm are kept and the limit itself is added as the last node: nodes 100, 200 and
    // 300 with pm at 250 give 100, 200 and 250. Otherwise the rays between 200 and 250 would be
    // missing. A result of fewer than two nodes spans no interval for trtm and is dropped.
    double pm = source.pmax[upwave];
    Segment s;
    std::memset(s.code, ' ', 8);
    s.code[8] = '\0';
    std::memcpy(s.code, code, std::min<size_t>(8, std::strlen(code)));
    const std::vector<double>& p = model.p[b];
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] >= pm) break;
        TaupLeg up = upleg(p[i], upwave);
        s.p.push_back(p[i]);
        s.tau.push_back(model.tau[b][i] + sign * up.tau);
        s.x.push_back(model.x[b][i] + sign * up.x);
    }
    double t = 0.0, x = 0.0;
    if (!p.empty() && pm > p.front() && pm <= p.back() && branchat(b, pm, &t, &x)) {
        TaupLeg up = upleg(pm, upwave);
        s.p.push_back(pm);
        s.tau.push_back(t + sign * up.tau);
        s.x.push_back(x + sign * up.x);
    }
    if (s.p.size() >= 2) model.segments.push_back(std::move(s));
}

// The rays that leave the source upwards in one wave: named as the rays
// that turn in the source's shell.
void addupgoing(int wave, const char* code) {
    double pm = source.pmax[wave];
    if (pm <= 0.0) return;
    Segment s;
    std::memset(s.code, ' ', 8);
    s.code[8] = '\0';
    std::memcpy(s.code, code, std::min<size_t>(8, std::strlen(code)));
    // 200 intervals, so 201 nodes. The sine makes the first step about 0.0079 of pm and the last
    // about 0.00003. At k = 0 the ray is vertical, and its zero distance is what trtm matches for
    // a receiver right above the source.
    const int n = 200;
    for (int k = 0; k <= n; ++k) {
        // Nodes close together near the horizontal ray, where the distance
        // changes fastest.
        double q = pm * std::sin(0.5 * std::numbers::pi * k / n);
        TaupLeg up = upleg(q, wave);
        s.p.push_back(q);
        s.tau.push_back(up.tau);
        s.x.push_back(up.x);
    }
    model.segments.push_back(std::move(s));
}

std::string trimmed(const char* code) {
    std::string s(code, strnlen(code, 8));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::string taupmodelpath(const std::string& name, const char* extension) {
    std::string path = auxpath("tables") + "/" + name + "." + extension;
    size_t blank = path.find(' ');
    if (blank != std::string::npos) path.resize(blank);
    if (path.size() > 128) return "";
    return path;
}

bool writetaupfiles(const std::string& hedpath, const std::string& tblpath, const TaupHeader& h,
                    const std::vector<std::vector<double>>& records, std::string* why) {
    if (static_cast<int>(h.shells.size()) > TAUPMAXSHELL || static_cast<int>(h.layers.size()) > TAUPMAXLAYER ||
        static_cast<int>(h.branches.size()) > TAUPMAXBRANCH) {
        *why = "model too large for the header";
        return false;
    }
    std::string rec[6];
    // Record 1: sizes, constants, shells and the branch kinds.
    std::string& r1 = rec[0];
    // Counts are taken from the vectors, not from h.nlayers and h.nshells. The second copy of the
    // shell count and the two closing zeros bring the block to 14 words, which the reader's jump
    // to byte 56 depends on.
    putint(&r1, h.reclen);
    putint(&r1, h.version);
    putint(&r1, static_cast<int>(h.layers.size()));
    putfloat(&r1, h.radius);
    putfloat(&r1, h.rcore);
    putfloat(&r1, h.zmax);
    putint(&r1, static_cast<int>(h.shells.size()));
    putint(&r1, h.maxnodes);
    putint(&r1, static_cast<int>(h.shells.size()));
    putint(&r1, static_cast<int>(h.branches.size()));
    putint(&r1, h.ncrust);
    putint(&r1, h.nlid);
    putint(&r1, 0);
    putint(&r1, 0);
    auto shellat = [&](int k) -> const TaupShell* { return k < static_cast<int>(h.shells.size()) ? &h.shells[k] : nullptr; };
    for (int col = 0; col < 3; ++col)
        for (int k = 0; k < 30; ++k) {
            const TaupShell* s = shellat(k);
            putfloat(&r1, !s ? 0.0f : col == 0 ? static_cast<float>(s->rbot) : col == 1 ? static_cast<float>(s->rtop) : 0.0f);
        }
    // First and last layer of each shell.
    for (int col = 0; col < 3; ++col)
        for (int k = 0; k < 30; ++k) {
            int v = 0;
            for (size_t i = 0; i < h.layers.size() && col < 2; ++i)
                if (h.layers[i].shell == k + 1) {
                    if (col == 0 && v == 0) v = static_cast<int>(i) + 1;
                    if (col == 1) v = static_cast<int>(i) + 1;
                }
            putint(&r1, v);
        }
    for (int col = 0; col < 2; ++col)
        for (int k = 0; k < 30; ++k) {
            int v = 0;
            if (k < static_cast<int>(h.branches.size()))
                v = col == 0 ? h.branches[k].downwave : h.branches[k].depthphases;
            putint(&r1, v);
        }
    // Per shell, the branch of the P and of the S rays that turn in it.
    for (int col = 0; col < 2; ++col)
        for (int k = 0; k < 30; ++k) {
            // Numbered from 1, with 0 where no branch has the wanted name. The two outermost
            // crustal shells look for Pg and Pb, the lid for Pn, and other shells outside the core
            // for P. If a name occurs twice, the later branch wins.
            int v = 0;
            if (k < static_cast<int>(h.shells.size())) {
                const char* name[2][3] = {{"Pg", "Pb", "Pn"}, {"Sg", "Sb", "Sn"}};
                std::string want;
                if (k < h.ncrust && k < 2) want = name[col][k];
                else if (k + 1 == h.nlid) want = name[col][2];
                else if (h.shells[k].rbot >= h.rcore) want = col == 0 ? "P" : "S";
                for (size_t b = 0; b < h.branches.size(); ++b)
                    if (trimmed(h.branches[b].code) == want) v = static_cast<int>(b) + 1;
            }
            putint(&r1, v);
        }
    // Record 2: the velocity polynomials of the shells.
    std::string& r2 = rec[1];
    for (int wave = 0; wave < 2; ++wave)
        for (int i = 0; i < 300; ++i) {
            const TaupShell* s = shellat(i / 4);
            putdouble(&r2, !s ? 0.0 : wave == 0 ? s->vp[i % 4] : s->vs[i % 4]);
        }
    for (int i = 0; i < 300; ++i) putint(&r2, 0);
    // Record 3: reserved.
    for (int i = 0; i < 902; ++i) putdouble(&rec[2], 0.0);
    // Record 4: the branches.
    std::string& r4 = rec[3];
    for (int b = 0; b < 100; ++b) putcode(&r4, b < static_cast<int>(h.branches.size()) ? h.branches[b].code : "        ");
    auto bv = [&](int b, int what) -> double {
        if (b >= static_cast<int>(h.branches.size())) return 0.0;
        const TaupBranch& br = h.branches[b];
        return what == 0 ? br.pmin : what == 1 ? br.pmax : what == 2 ? br.xmin : br.xmax;
    };
    for (int what = 0; what < 4; ++what)
        for (int b = 0; b < 100; ++b) putdouble(&r4, bv(b, what));
    for (int col = 0; col < 2; ++col)
        for (int b = 0; b < 100; ++b)
            putint(&r4, b < static_cast<int>(h.branches.size()) ? (col == 0 ? h.branches[b].record : h.branches[b].nodes) : 0);
    // Records 5 and 6: the layers.
    auto lv = [&](int i, int what) -> double {
        if (i >= static_cast<int>(h.layers.size())) return 0.0;
        const TaupLayer& l = h.layers[i];
        switch (what) {
            case 0: return l.rtop;
            case 1: return l.rbot;
            case 2: return l.etap_top;
            case 3: return l.etap_bot;
            case 4: return l.etas_top;
            case 5: return l.etas_bot;
            default: return l.shell;
        }
    };
    for (int what = 0; what < 2; ++what)
        for (int i = 0; i < TAUPMAXLAYER; ++i) putdouble(&rec[4], lv(i, what));
    for (int what = 2; what < 7; ++what)
        for (int i = 0; i < TAUPMAXLAYER; ++i) putdouble(&rec[5], lv(i, what));

    std::string hed;
    for (int r = 0; r < 6; ++r) {
        if (static_cast<int>(rec[r].size()) != RECBYTES[r]) {
            *why = "record " + std::to_string(r + 1) + " has " + std::to_string(rec[r].size()) + " bytes";
            return false;
        }
        // The length stands before and after the contents, as in Fortran sequential records; the
        // reader compares the two.
        putint(&hed, RECBYTES[r]);
        hed += rec[r];
        putint(&hed, RECBYTES[r]);
    }
    std::string tbl;
    for (const std::vector<double>& r : records) {
        std::string one;
        for (double v : r) putdouble(&one, v);
        if (static_cast<int>(one.size()) > h.reclen) {
            *why = "a branch does not fit a table record";
            return false;
        }
        // Padding gives the records one length, so bkin can find any of them by multiplication.
        // With reclen 14400, a branch of 100 nodes takes 3 * 100 * 8 = 2400 bytes and 12000 zeros.
        // A record's place in the list, counted from 1, has to match the branch's record field.
        one.resize(static_cast<size_t>(h.reclen), '\0');
        tbl += one;
    }
    // The pair is written beside older tables and replaces them only
    // together, when both are whole; a failure names the file and the
    // system's reason, and the older tables stay as they were.
    BesideFile files[2];
    const std::pair<const std::string*, const std::string*> parts[2] = {{&hedpath, &hed}, {&tblpath, &tbl}};
    int nerr = 0;
    auto failed = [&](const std::string& path, const BesideFile& file) {
        clrmsg();
        *why = "cannot write " + path + " (" + std::strerror(file.reason()) + ")";
        return false;
    };
    for (int k = 0; k < 2; ++k) {
        const std::string& path = *parts[k].first;
        const std::string& text = *parts[k].second;
        if (!files[k].open(path, &nerr) || !files[k].write(text.data(), text.size(), &nerr)) return failed(path, files[k]);
    }
    if (!commitset({&files[0], &files[1]}, &nerr)) {
        if (nerr == 1315) {
            clrmsg();
            *why = "cannot write " + tblpath + " (the same file as " + hedpath + ")";
            return false;
        }
        failed(files[0].reason() != 0 ? hedpath : tblpath, files[0].reason() != 0 ? files[0] : files[1]);
        // An older file that could not be put back is named with where it
        // is kept: a tool has no message sinks to have said so.
        for (const BesideFile& f : files)
            if (!f.putbackfailure().empty()) *why += "; " + f.putbackfailure();
        return false;
    }
    return true;
}

int readtaupheader(const std::string& path, TaupHeader* h) {
    FILE* fp = path.empty() ? nullptr : fopenwithoutwaiting(path.c_str(), "rb");
    if (!fp) {
        std::fprintf(stderr, "Error: can't find iaspmodel header file \"%s\"\n", path.c_str());
        return 108;
    }
    std::string rec[6];
    bool good = true;
    for (int r = 0; r < 6 && good; ++r) {
        unsigned char lead[4], trail[4];
        // The size comes from RECBYTES; the file's two length words only have to equal each other.
        // All six records are read before *h is touched, so a framing error leaves the caller's
        // header as it was.
        rec[r].assign(static_cast<size_t>(RECBYTES[r]), '\0');
        if (std::fread(lead, 1, 4, fp) != 4 || std::fread(rec[r].data(), 1, rec[r].size(), fp) != rec[r].size() ||
            std::fread(trail, 1, 4, fp) != 4 || std::memcmp(lead, trail, 4) != 0) {
            std::fputs("bad sizes\n", stderr);
            good = false;
        }
    }
    std::fclose(fp);
    if (!good) return 114;

    *h = TaupHeader{};
    Reader r1{rec[0]};
    h->reclen = r1.getint();
    h->version = r1.getint();
    h->nlayers = r1.getint();
    h->radius = r1.getfloat();
    h->rcore = r1.getfloat();
    h->zmax = r1.getfloat();
    h->nshells = r1.getint();
    h->maxnodes = r1.getint();
    r1.getint();
    int nbrn = r1.getint();
    h->ncrust = r1.getint();
    h->nlid = r1.getint();
    // Every count is checked against what the records can hold before use.
    if (h->nlayers < 1 || h->nlayers > TAUPMAXLAYER || h->nshells < 1 || h->nshells > TAUPMAXSHELL || nbrn < 0 ||
        nbrn > TAUPMAXBRANCH || h->maxnodes < 2 || h->maxnodes > TAUPMAXNODE || h->reclen < 24 * h->maxnodes ||
        !(h->radius > 0.0f) || !(h->rcore > 0.0f)) {
        std::fputs("bad sizes\n", stderr);
        return 114;
    }
    r1.pos = 56;
    std::vector<float> shellr(90);
    for (float& v : shellr) v = r1.getfloat();
    Reader r2{rec[1]};
    std::vector<double> coef(600);
    for (double& v : coef) v = r2.getdouble();
    for (int k = 0; k < h->nshells; ++k) {
        TaupShell s{};
        s.rbot = shellr[k];
        s.rtop = shellr[30 + k];
        for (int j = 0; j < 4; ++j) {
            s.vp[j] = coef[4 * k + j];
            s.vs[j] = coef[300 + 4 * k + j];
        }
        h->shells.push_back(s);
    }
    std::vector<int> ints(120);
    // Skips the three columns of shell radii and the three of layer numbers, 90 values of four
    // bytes each. Of the 120 integers that follow, the first 60 are used: downwave, then
    // depthphases.
    r1.pos = 56 + 360 + 360;
    for (int& v : ints) v = r1.getint();
    Reader r4{rec[3]};
    std::vector<std::string> codes(100);
    for (std::string& c : codes) {
        c = rec[3].substr(r4.pos, 8);
        r4.pos += 8;
    }
    std::vector<double> bvals(400);
    for (double& v : bvals) v = r4.getdouble();
    std::vector<int> bints(200);
    for (int& v : bints) v = r4.getint();
    for (int b = 0; b < nbrn; ++b) {
        TaupBranch br{};
        std::memcpy(br.code, codes[b].data(), 8);
        br.code[8] = '\0';
        br.pmin = bvals[b];
        br.pmax = bvals[100 + b];
        br.xmin = bvals[200 + b];
        br.xmax = bvals[300 + b];
        br.record = bints[b];
        br.nodes = bints[100 + b];
        br.downwave = ints[b] == WAVES ? WAVES : WAVEP;
        br.depthphases = ints[30 + b];
        // Together with the bound on reclen, this makes 3 * nodes doubles fit a table record,
        // which bkin insists on.
        if (br.nodes < 0 || br.nodes > h->maxnodes) {
            std::fputs("bad sizes\n", stderr);
            return 114;
        }
        h->branches.push_back(br);
    }
    Reader r5{rec[4]}, r6{rec[5]};
    std::vector<double> l5(2 * TAUPMAXLAYER), l6(5 * TAUPMAXLAYER);
    for (double& v : l5) v = r5.getdouble();
    for (double& v : l6) v = r6.getdouble();
    for (int i = 0; i < h->nlayers; ++i) {
        TaupLayer l{};
        l.rtop = l5[i];
        l.rbot = l5[TAUPMAXLAYER + i];
        l.etap_top = l6[i];
        l.etap_bot = l6[TAUPMAXLAYER + i];
        l.etas_top = l6[2 * TAUPMAXLAYER + i];
        l.etas_bot = l6[3 * TAUPMAXLAYER + i];
        l.shell = static_cast<int>(l6[4 * TAUPMAXLAYER + i]);
        h->layers.push_back(l);
    }
    return 0;
}

// Takes the record length from the loaded model, so the header must be read first. Record numbers
// start at 1: record 3 with reclen 14400 begins at byte 28800. The bytes pass through a local
// vector, so a failed read leaves the caller's buffer unchanged.
bool bkin(FILE* unit, int nrec, int count, double* buffer) {
    if (count <= 0) return true;
    if (nrec <= 0) {
        std::fill(buffer, buffer + count, 0.0);
        return true;
    }
    const long reclen = model.header.reclen;
    if (!unit || static_cast<long>(count) * 8 > reclen) return false;
    if (std::fseek(unit, (nrec - 1) * reclen, SEEK_SET) != 0) return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * 8);
    if (std::fread(bytes.data(), 1, bytes.size(), unit) != bytes.size()) return false;
    for (int i = 0; i < count; ++i) buffer[i] = todouble(bytes.data() + 8 * i);
    return true;
}

float taupdeepest() { return model.header.zmax; }

void tabin(const char* modnam, int len, int* nerr) {
    *nerr = 0;
    int dummy = 0;
    // Closes the table of the model loaded before; assigning an empty Model further down would
    // otherwise drop its open handle.
    iaspcl(&dummy);
    std::string name(modnam, strnlen(modnam, static_cast<size_t>(len)));
    size_t blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
    std::string hed = taupmodelpath(name, "hed");
    model = Model{};
    *nerr = readtaupheader(hed, &model.header);
    if (*nerr != 0) {
        setmsg("ERROR", *nerr);
        apcmsg(hed.empty() ? auxpath("tables") + "/" + name + ".hed" : hed);
        return;
    }
    std::string tbl = taupmodelpath(name, "tbl");
    model.table = tbl.empty() ? nullptr : fopenwithoutwaiting(tbl.c_str(), "rb");
    if (!model.table) {
        std::fprintf(stderr, "Error: can't find iaspmodel table file \"%s\"\n", tbl.c_str());
        *nerr = 108;
        setmsg("ERROR", *nerr);
        apcmsg(tbl.empty() ? auxpath("tables") + "/" + name + ".tbl" : tbl);
        return;
    }
    // The branch tables, read once per load.
    const size_t nb = model.header.branches.size();
    model.p.resize(nb);
    model.tau.resize(nb);
    model.x.resize(nb);
    for (size_t b = 0; b < nb; ++b) {
        const TaupBranch& br = model.header.branches[b];
        // A record holds the slownesses, then the tau values, then the distances: with 3 nodes,
        // values 0 to 2, 3 to 5 and 6 to 8.
        std::vector<double> buf(static_cast<size_t>(3 * br.nodes));
        if (!bkin(model.table, br.record, 3 * br.nodes, buf.data())) {
            std::fputs("bad sizes\n", stderr);
            *nerr = 114;
            setmsg("ERROR", *nerr);
            apcmsg(tbl);
            iaspcl(&dummy);
            return;
        }
        model.p[b].assign(buf.begin(), buf.begin() + br.nodes);
        model.tau[b].assign(buf.begin() + br.nodes, buf.begin() + 2 * br.nodes);
        model.x[b].assign(buf.begin() + 2 * br.nodes, buf.end());
    }
    model.selected.assign(nb, 1);
}

void brnset(int nn, const char* phlst, int len, int, int, int) {
    const size_t nb = model.header.branches.size();
    // Each call starts from nothing, so selections do not add up, and nn = 0 leaves no branch in
    // use. Names must match in full and in case. Depth phases come with their base branch: P
    // brings pP and sP if its header entry allows them.
    model.selected.assign(nb, 0);
    for (int i = 0; i < nn; ++i) {
        std::string want(phlst + static_cast<size_t>(i) * len, strnlen(phlst + static_cast<size_t>(i) * len, static_cast<size_t>(len)));
        while (!want.empty() && want.back() == ' ') want.pop_back();
        for (size_t b = 0; b < nb; ++b)
            if (want == "all" || want == "ALL" || trimmed(model.header.branches[b].code) == want) model.selected[b] = 1;
    }
}

void depset(double zs, float usrc[2]) {
    // Cleared before the checks, so a source that is refused leaves no arrivals from the previous
    // depth, and usrc stays zero.
    model.segments.clear();
    usrc[0] = usrc[1] = 0.0f;
    const TaupHeader& h = model.header;
    if (h.layers.empty()) return;
    if (zs < 0.011) zs = 0.011;
    if (zs > h.zmax) {
        std::printf("Source depth (%6.1f) too deep.\n", zs);
        return;
    }
    setsource(zs);
    usrc[0] = static_cast<float>(source.pmax[WAVEP]);
    usrc[1] = static_cast<float>(source.pmax[WAVES]);
    for (size_t b = 0; b < h.branches.size(); ++b) {
        if (!model.selected[b]) continue;
        const TaupBranch& br = h.branches[b];
        // The tables run from surface to surface. A ray going down from the source lacks the
        // stretch between surface and source, while the depth phases first rise to the surface and
        // then follow the whole branch.
        addsegment(static_cast<int>(b), br.code, br.downwave, -1);
        if (br.depthphases) {
            std::string base = trimmed(br.code);
            addsegment(static_cast<int>(b), ("p" + base).c_str(), WAVEP, +1);
            addsegment(static_cast<int>(b), ("s" + base).c_str(), WAVES, +1);
        }
    }
    // The rays that leave the source upwards carry the name of the rays
    // that turn in the source's shell.
    const char* up[2][3] = {{"Pg", "Pb", "Pn"}, {"Sg", "Sb", "Sn"}};
    for (int w : {WAVEP, WAVES}) {
        std::string name = w == WAVEP ? "P" : "S";
        // Shell numbers start at 1, the name table at 0. In shell 2 of a model with two crustal
        // shells, P becomes Pb; a shell that meets neither test keeps P and S.
        if (source.shell >= 1 && source.shell <= h.ncrust && source.shell <= 2) name = up[w - 1][source.shell - 1];
        else if (source.shell == h.nlid) name = up[w - 1][2];
        // Upgoing rays need the branch of the same name to be selected: with just Pn chosen and a
        // source in the first crustal shell, no direct Pg is formed.
        bool wanted = false;
        for (size_t b = 0; b < h.branches.size(); ++b)
            if (model.selected[b] && trimmed(h.branches[b].code) == name) wanted = true;
        if (wanted) addupgoing(w, name.c_str());
    }
}

void trtm(double delta, int max, int* n, float* tt, float* dtdd, float* dtdh, float* dddp, char phnm[][9], int) {
    *n = 0;
    delta = std::fmod(std::fabs(delta), 360.0);
    if (delta > 180.0) delta = 360.0 - delta;
    struct Arrival {
        double t, p;
        const char* code;
    };
    std::vector<Arrival> found;
    // The short and the long way round, in radians like the segments: 100 degrees is also looked
    // for at 260. At 180 both ways would be the same and count twice, so one target is used there,
    // as at 0.
    const double targets[2] = {delta / DEG, (360.0 - delta) / DEG};
    for (const Segment& s : model.segments) {
        for (int k = 0; k < (delta > 0.0 && delta < 180.0 ? 2 : 1); ++k) {
            double xt = targets[k];
            // Distance may rise and fall along a segment, so several intervals can contain the
            // target and each gives an arrival. A hit on an inner node counts for the interval
            // that ends there, not again for the next; the first node has its own test. Offsets of
            // -2 and 6 put q a quarter of the way along.
            for (size_t i = 0; i + 1 < s.p.size(); ++i) {
                double d0 = s.x[i] - xt, d1 = s.x[i + 1] - xt;
                double q;
                if (i == 0 && d0 == 0.0) q = s.p[0];
                else if ((d0 < 0.0 && d1 >= 0.0) || (d0 > 0.0 && d1 <= 0.0)) q = s.p[i] + (s.p[i + 1] - s.p[i]) * d0 / (d0 - d1);
                else continue;
                double tau = hermite(s.p[i], s.p[i + 1], s.tau[i], s.tau[i + 1], s.x[i], s.x[i + 1], q);
                // Time is tau plus slowness times distance. s.code is kept as a pointer, valid
                // because model.segments does not change during the search.
                found.push_back({tau + q * xt, q, s.code});
            }
        }
    }
    // Stable, so arrivals of equal time keep the order of the segments. The cut at max comes after
    // the sort and drops the latest ones.
    std::stable_sort(found.begin(), found.end(), [](const Arrival& a, const Arrival& b) { return a.t < b.t; });
    if (static_cast<int>(found.size()) > max) std::printf("More than %3ld arrivals found.\n", static_cast<long>(max));
    for (const Arrival& a : found) {
        if (*n >= max) break;
        tt[*n] = static_cast<float>(a.t);
        dtdd[*n] = static_cast<float>(a.p / DEG);
        dtdh[*n] = 0.0f;
        dddp[*n] = 0.0f;
        std::memcpy(phnm[*n], a.code, 8);
        phnm[*n][8] = '\0';
        ++*n;
    }
}

void iaspcl(int* nerr) {
    *nerr = 0;
    // May be called again or with nothing open. Nodes and segments stay in memory, so depset and
    // trtm go on working after the table is closed.
    if (model.table) std::fclose(model.table);
    model.table = nullptr;
}

const TaupHeader& taupheader() { return model.header; }

}  // namespace keb
