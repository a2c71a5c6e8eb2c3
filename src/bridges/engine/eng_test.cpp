// KEB's test engine (libeng.so of the test pair): keeps the workspace in
// process, appends every evaluated text to the file named by
// KEB_TESTENG_LOG, and runs named behaviours in place of M-files so that
// the bridge can be driven without an outside program. The bridge's
// guarded call of an M-file runs the behaviour of its name and sets
// kebmat_ok as the engine's try ... catch would. Built in variants:
// KEBENG_NO_GETARRAY leaves out engGetArray, KEBENG_NULL_OPEN makes engOpen
// fail.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "bridges/engine/mxapi.h"

struct engine_tag {
    std::map<std::string, mxArray*> vars;
    char* out = nullptr;
    int outsize = 0;
    // The variable whose taking back ends the engine, and whether it has
    // ended: an ended engine answers nothing.
    std::string endat;
    bool ended = false;
};

namespace {

void logline(const std::string& text) {
    const char* path = std::getenv("KEB_TESTENG_LOG");
    if (path == nullptr || *path == '\0') return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

void say(Engine* ep, std::string& out, const std::string& text) { out += text; (void)ep; }

mxArray* var(Engine* ep, const char* name) {
    auto it = ep->vars.find(name);
    return it == ep->vars.end() ? nullptr : it->second;
}

void drop(Engine* ep, const char* name) {
    auto it = ep->vars.find(name);
    if (it == ep->vars.end()) return;
    mxDestroyArray(it->second);
    ep->vars.erase(it);
}

// Struct field s.a.b of element e, replaced by value.
void setsub(mxArray* s, int e, const char* sub, const char* field, mxArray* value) {
    mxArray* inner = mxGetField(s, e, sub);
    if (inner == nullptr) {
        mxDestroyArray(value);
        return;
    }
    mxAddField(inner, field);
    mxSetField(inner, 0, field, value);
}

mxArray* scalar(double v) {
    mxArray* a = mxCreateDoubleMatrix(1, 1, 0);
    *mxGetPr(a) = v;
    return a;
}

std::string describe(const mxArray* a) {
    if (a == nullptr) return "absent";
    if (mxIsEmpty(a)) return "empty";
    if (mxIsChar(a)) {
        char buf[4096];
        mxGetString(a, buf, sizeof buf);
        return std::string("'") + buf + "'";
    }
    if (mxIsNumeric(a)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g", mxGetScalar(a));
        return buf;
    }
    return "struct";
}

using Behaviour = std::function<void(Engine*, std::string&)>;

// The start of the bridge's guarded call of an M-file, the name following.
constexpr char kGuard[] = "kebmat_ok = 0; try, ";

// The back-azimuth scripts "BAZ" and "BAZauto" of the three-component
// exchange: each set's two horizontals are rotated by the rotation angle in
// its header row 24, and picks, user values, CMPAZ and texts are set.
// KEB_TESTENG_BAZ picks a variant: "vertical" also scales the vertical's
// samples and sets its t0; "reshape" then changes the shapes of all three
// returned variables. Every run also changes npts, b and the reference
// time, which are not to be taken back.
void baz(Engine* ep, std::string& out) {
    mxArray* seis = var(ep, "TSeisData");
    mxArray* hdr = var(ep, "THeaderData");
    mxArray* text = var(ep, "TMatlabString");
    if (seis == nullptr || hdr == nullptr || text == nullptr) return;
    const char* v = std::getenv("KEB_TESTENG_BAZ");
    const std::string variant = v != nullptr ? v : "";
    const int rows = mxGetM(seis), ncols = mxGetN(seis);
    double* y = mxGetPr(seis);
    double* h = mxGetPr(hdr);
    const int nchars = mxGetM(text) * mxGetN(text);
    std::string t(static_cast<size_t>(nchars) + 1, '\0');
    mxGetString(text, t.data(), nchars + 1);
    t.resize(static_cast<size_t>(nchars));
    for (int s = 0; 3 * s + 2 < ncols; ++s) {
        double* h1 = y + static_cast<size_t>(rows) * (3 * s);
        double* h2 = y + static_cast<size_t>(rows) * (3 * s + 1);
        double* z = y + static_cast<size_t>(rows) * (3 * s + 2);
        const double r = h[28 * (3 * s) + 23] * 3.14159265358979323846 / 180.0;
        for (int i = 0; i < rows; ++i) {
            const double e = h1[i], n = h2[i];
            h1[i] = std::cos(r) * e + std::sin(r) * n;
            h2[i] = -std::sin(r) * e + std::cos(r) * n;
            if (variant == "vertical" || variant == "reshape") z[i] *= 100;
        }
        for (int k = 0; k < 3; ++k) {
            const int col = 3 * s + k;
            double* c = h + 28 * col;
            c[6] = 10 + col;          // t0
            c[15] = 9.25;             // t9
            c[4] = 100 + col;         // user0
            c[27] = 5.5;              // user5
            c[22] += 0.5;             // cmpaz
            if (k == 2 && (variant == "vertical" || variant == "reshape")) c[6] = 4.5;
            {                         // never taken back
                c[1] = 3;             // npts
                c[2] += 100;          // b
                c[16] = 1999;         // nzyear
                c[21] = 999;          // nzmsec
            }
            const size_t at = static_cast<size_t>(136) * col;
            if (at + 136 <= t.size()) {
                t.replace(at + 24, 8, "KA      ");
                t.replace(at + 48, 8, "BAZ     ");
                t.replace(at + 128, 8, "KU2     ");
                t.replace(at, 8, "RENAMED ");
            }
        }
    }
    mxArray* back = mxCreateString(t.c_str());
    mxSetName(back, "TMatlabString");
    drop(ep, "TMatlabString");
    ep->vars["TMatlabString"] = back;
    if (variant == "reshape") {
        mxKebResize(seis, rows + 1, ncols);
        mxKebResize(hdr, 28, ncols + 1);
        mxArray* shorter = mxCreateString("short");
        mxSetName(shorter, "TMatlabString");
        drop(ep, "TMatlabString");
        ep->vars["TMatlabString"] = shorter;
    }
    char line[96];
    std::snprintf(line, sizeof line, "BAZ on %d sets, winLength %g, reference %g\n", ncols / 3,
                  var(ep, "winLength") != nullptr ? mxGetScalar(var(ep, "winLength")) : -1.0,
                  var(ep, "reference") != nullptr ? mxGetScalar(var(ep, "reference")) : -1.0);
    out += line;
}

const std::map<std::string, Behaviour>& behaviours() {
    static const std::map<std::string, Behaviour> table = {
        // Doubles every sample and a blackboard value of 3.5, then fails
        // (see the guarded call).
        {"kebtest_fail", [](Engine* ep, std::string& out) {
             behaviours().at("kebtest_double")(ep, out);
             behaviours().at("kebtest_bb")(ep, out);
         }},
        // Doubles every sample.
        {"kebtest_double", [](Engine* ep, std::string& out) {
             mxArray* s = var(ep, "SeisData");
             if (s == nullptr) return;
             const size_t n = static_cast<size_t>(mxGetM(s)) * mxGetN(s);
             for (double* p : {mxGetPr(s), mxGetPi(s)})
                 if (p != nullptr)
                     for (size_t i = 0; i < n; ++i) p[i] *= 2;
             say(ep, out, "SeisData doubled\n");
         }},
        // Sets picks, the event name and a user value.
        {"kebtest_header", [](Engine* ep, std::string& out) {
             mxArray* k = var(ep, "KEBdata");
             if (k == nullptr) return;
             setsub(k, 0, "times", "t9", scalar(12.5));
             setsub(k, 0, "times", "kt9", mxCreateString("Pn"));
             setsub(k, 0, "times", "kf", mxCreateString("Fend"));
             setsub(k, 0, "descrip", "ievtyp", scalar(40));  // IQUAL-free code
             if (mxGetM(k) > 1) {
                 setsub(k, 1, "event", "kevnm", mxCreateString("ABCDEFGHIJKLMNOP"));
                 mxArray* user = mxGetField(k, 1, "user");
                 if (user != nullptr) {
                     mxSetField(user, 0, "data", scalar(7.25));
                     mxSetField(user, 4, "label", mxCreateString("ignored"));
                 }
             }
             if (mxGetM(k) > 2) setsub(k, 2, "station", "kstnm", mxCreateDoubleMatrix(0, 0, 0));
             say(ep, out, "KEBdata changed\n");
         }},
        // Doubles the samples and claims more samples than file 1 holds.
        {"kebtest_longtrc", [](Engine* ep, std::string& out) {
             behaviours().at("kebtest_double")(ep, out);
             if (mxArray* k = var(ep, "KEBdata")) mxSetField(k, 0, "trcLen", scalar(1e9));
         }},
        {"kebtest_clearseis", [](Engine* ep, std::string&) { drop(ep, "SeisData"); }},
        {"kebtest_clearkeb", [](Engine* ep, std::string&) { drop(ep, "KEBdata"); }},
        {"kebtest_addcolumn", [](Engine* ep, std::string&) {
             if (mxArray* s = var(ep, "SeisData")) mxKebResize(s, mxGetM(s), mxGetN(s) + 1);
         }},
        {"kebtest_addrow", [](Engine* ep, std::string&) {
             if (mxArray* k = var(ep, "KEBdata")) mxKebResize(k, mxGetM(k) + 1, 1);
         }},
        {"kebtest_single", [](Engine* ep, std::string&) {
             mxArray* s = var(ep, "SeisData");
             if (s == nullptr) return;
             mxArray* t = mxKebCreateSingleMatrix(mxGetM(s), mxGetN(s), mxIsComplex(s));
             mxSetName(t, "SeisData");
             drop(ep, "SeisData");
             ep->vars["SeisData"] = t;
         }},
        {"kebtest_real", [](Engine* ep, std::string&) {
             mxArray* s = var(ep, "SeisData");
             if (s == nullptr) return;
             mxArray* t = mxCreateDoubleMatrix(mxGetM(s), mxGetN(s), 0);
             std::memcpy(mxGetPr(t), mxGetPr(s), sizeof(double) * mxGetM(s) * mxGetN(s));
             drop(ep, "SeisData");
             ep->vars["SeisData"] = t;
         }},
        {"kebtest_nostation", [](Engine* ep, std::string&) {
             mxArray* k = var(ep, "KEBdata");
             for (int f = 0; f < mxGetNumberOfFields(k); ++f)
                 if (std::strcmp(mxGetFieldNameByNumber(k, f), "station") == 0) mxRemoveField(k, f);
         }},
        // Sets 3.5 to 4.25 and 10 to 11; a text value "seven" to 7.9.
        {"kebtest_bb", [](Engine* ep, std::string& out) {
             mxArray* bb = var(ep, "BlackBoard");
             for (int e = 0; bb != nullptr && e < mxGetM(bb); ++e) {
                 mxArray* v = mxGetField(bb, e, "value");
                 if (mxIsNumeric(v) && mxGetScalar(v) == 3.5) mxSetField(bb, e, "value", scalar(4.25));
                 else if (mxIsNumeric(v) && mxGetScalar(v) == 10) mxSetField(bb, e, "value", scalar(11));
                 else if (mxIsNumeric(v) && mxGetScalar(v) == 5) mxSetField(bb, e, "value", scalar(7.9));
                 else if (mxIsNumeric(v) && mxGetScalar(v) == 6)
                     mxSetField(bb, e, "value", mxCreateString("six"));
                 else if (mxIsChar(v) && describe(v) == "'word'")
                     mxSetField(bb, e, "value", mxCreateString(std::string(150, 'w').c_str()));
             }
             say(ep, out, "BlackBoard changed\n");
         }},
        // Doubles the samples and changes the blackboard as kebtest_bb;
        // the engine then ends as SeisData is taken back.
        {"kebtest_endonget", [](Engine* ep, std::string& out) {
             behaviours().at("kebtest_double")(ep, out);
             behaviours().at("kebtest_bb")(ep, out);
             ep->endat = "SeisData";
         }},
        {"kebtest_bbgrow", [](Engine* ep, std::string&) {
             if (mxArray* bb = var(ep, "BlackBoard")) mxKebResize(bb, mxGetM(bb) + 1, 1);
         }},
        {"BAZ", baz},
        {"BAZauto", baz},
        // Prints what the workspace holds.
        {"kebtest_show", [](Engine* ep, std::string& out) {
             char line[512];
             mxArray* s = var(ep, "SeisData");
             if (s != nullptr) {
                 std::snprintf(line, sizeof line, "SeisData %dx%d %s\n", mxGetM(s), mxGetN(s),
                               mxIsComplex(s) ? "complex" : "real");
                 out += line;
             }
             mxArray* k = var(ep, "KEBdata");
             for (int e = 0; k != nullptr && e < mxGetM(k); ++e) {
                 auto sub = [&](const char* a, const char* b) { return describe(mxGetField(mxGetField(k, e, a), 0, b)); };
                 out += "KEBdata(" + std::to_string(e + 1) + "): kstnm " + sub("station", "kstnm") + ", t3 " +
                        sub("times", "t3") + ", kevnm " + sub("event", "kevnm") + ", filename " +
                        sub("descrip", "filename") + ", trcLen " + describe(mxGetField(k, e, "trcLen")) + "\n";
             }
             mxArray* bb = var(ep, "BlackBoard");
             for (int e = 0; bb != nullptr && e < mxGetM(bb); ++e) {
                 mxArray* v = mxGetField(bb, e, "value");
                 out += "BlackBoard " + describe(mxGetField(bb, e, "name")) + " = " + describe(v) +
                        (mxIsChar(v) ? " (text)\n" : " (number)\n");
             }
         }},
    };
    return table;
}

}  // namespace

extern "C" {

Engine* engOpen(const char* startcmd) {
    logline(std::string("engOpen ") + (startcmd != nullptr ? startcmd : ""));
#ifdef KEBENG_NULL_OPEN
    return nullptr;
#else
    return new Engine;
#endif
}

int engEvalString(Engine* ep, const char* text) {
    if (ep == nullptr || text == nullptr || ep->ended) return 1;
    logline(text);
    std::string out;
    const std::string t = text;
    if (t == "clear; clear global;") {
        for (auto& [name, a] : ep->vars) mxDestroyArray(a);
        ep->vars.clear();
    } else if (t.rfind(kGuard, 0) == 0 && t.find(';', sizeof kGuard - 1) != std::string::npos) {
        // The bridge's guarded call of an M-file: the behaviour of that
        // name runs; "kebtest_fail", and BAZ with KEB_TESTENG_BAZ=fail,
        // raise an error after their work, which the guard catches.
        const std::string name = t.substr(sizeof kGuard - 1, t.find(';', sizeof kGuard - 1) - (sizeof kGuard - 1));
        auto it = behaviours().find(name);
        if (it != behaviours().end()) it->second(ep, out);
        const char* v = std::getenv("KEB_TESTENG_BAZ");
        const bool fails = name == "kebtest_fail" ||
                           ((name == "BAZ" || name == "BAZauto") && v != nullptr && std::strcmp(v, "fail") == 0);
        if (fails) out += name + " failed on purpose\n";
        mxArray* ok = scalar(fails ? 0.0 : 1.0);
        mxSetName(ok, "kebmat_ok");
        drop(ep, "kebmat_ok");
        ep->vars["kebmat_ok"] = ok;
    } else {
        auto it = behaviours().find(t);
        if (it != behaviours().end()) it->second(ep, out);
    }
    if (ep->out != nullptr && ep->outsize > 0) {
        const size_t take = std::min(out.size(), static_cast<size_t>(ep->outsize - 1));
        std::memcpy(ep->out, out.data(), take);
        ep->out[take] = '\0';
    }
    return 0;
}

int engPutArray(Engine* ep, const mxArray* a) {
    if (ep == nullptr || a == nullptr || ep->ended) return 1;
    const std::string name = mxGetName(a);
    drop(ep, name.c_str());
    ep->vars[name] = mxDuplicateArray(a);
    return 0;
}

#ifndef KEBENG_NO_GETARRAY
mxArray* engGetArray(Engine* ep, const char* name) {
    if (ep == nullptr || name == nullptr || ep->ended) return nullptr;
    if (!ep->endat.empty() && ep->endat == name) {
        ep->ended = true;
        return nullptr;
    }
    mxArray* a = var(ep, name);
    return a != nullptr ? mxDuplicateArray(a) : nullptr;
}
#endif

int engOutputBuffer(Engine* ep, char* buf, int size) {
    if (ep == nullptr) return 1;
    ep->out = buf;
    ep->outsize = buf != nullptr ? size : 0;
    return 0;
}

int engClose(Engine* ep) {
    logline("engClose");
    if (ep == nullptr) return 1;
    for (auto& [name, a] : ep->vars) mxDestroyArray(a);
    delete ep;
    return 0;
}

}  // extern "C"
