// KEB's evaluator of SEED RESP files: the text form of the response
// blockettes of a channel epoch (50 station, 52 channel, 53 poles and
// zeros, 54 coefficients, 57 decimation, 58 gain, 61 FIR). The stages are
// multiplied in stage order:
//   53 type A: A0 prod(s - z) / prod(s - p), s = i 2 pi f (rad/s)
//   53 type B: the same with s = i f (zeros and poles in Hz)
//   54 type D: sum b_k z^-k / sum a_k z^-k, z^-1 = exp(-i 2 pi f / rate)
//   61:        the FIR of its coefficients (symmetry codes expanded)
// each at the input rate of its 57, times its 58 gain and, for a 57
// correction tau, exp(+i 2 pi f tau). Stage 0 (the overall sensitivity)
// is not used. The input units of the first stage (M, CM, MM or NM, with
// /S or /S**2) are turned into displacement in metres. An epoch holding
// anything else (other blockettes or transfer function types, other
// units, coefficients without their rate, a decimation without its
// coefficients) gives no response, and evrespfault says which stage and
// what.
#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <map>
#include <string>
#include <vector>
#include "response/evresp.h"
#include "response/responses.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

using cplx = std::complex<double>;

struct Stage {
    char kind = 0;  // 'A', 'B' (53), 'D' (54), 'F' (61); 0: a stage of a gain only
    std::string units;
    double a0 = 1.0;
    std::vector<cplx> zeros, poles;
    std::vector<double> num, den;
    char symmetry = 'A';
    bool decimated = false;
    double rate = 0.0, correction = 0.0;
    double gain = 1.0;
};

// The first part of an epoch that cannot be evaluated: what it is, the
// blockette it came from and its stage when known.
struct Unsupported {
    std::string what;
    int block = 0;
    int stage = 0;
    bool set() const { return !what.empty(); }
    std::string text() const { return (stage >= 1 ? "stage " + std::to_string(stage) + ": " : "") + what; }
};

struct Channel {
    std::string sta, net, loc, cha, starttext;
    double start = -1e300, end = 1e300;
    std::map<int, Stage> stages;
    Unsupported unsupported;
    std::string fault;  // the first line of the epoch that falls short
};

// What a blockette the evaluator does not take holds.
std::string blocketteName(int block) {
    switch (block) {
        case 55: return "a response list (blockette 55)";
        case 56: return "a generic response (blockette 56)";
        case 60: return "a response reference (blockette 60)";
        case 62: return "a polynomial response (blockette 62)";
        default: return "a blockette " + std::to_string(block);
    }
}

// The fault that made the last evresp call give no response.
std::string lastfault;

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

long daysBefore(int year) {
    const long y = year - 1;
    return 365L * y + y / 4 - y / 100 + y / 400;
}

// "year,day[,h[:m[:s]]]" as seconds on one scale; false when no year and day.
bool seconds(const std::string& text, double* out) {
    int y = 0, d = 0, h = 0, m = 0;
    double s = 0.0;
    const int got = std::sscanf(text.c_str(), "%d,%d,%d:%d:%lf", &y, &d, &h, &m, &s);
    if (got < 2) return false;
    *out = ((static_cast<double>(daysBefore(y)) + d - 1) * 24.0 + h) * 3600.0 + m * 60.0 + s;
    return true;
}

bool glob(const char* p, const char* s) {
    if (*p == '\0') return *s == '\0';
    if (*p == '*') return glob(p + 1, s) || (*s != '\0' && glob(p, s + 1));
    if (*s == '\0') return false;
    return (*p == '?' || *p == *s) && glob(p + 1, s + 1);
}

double number(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// A number that is the whole text and finite.
bool finitenumber(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(*v);
}

// The rows a blockette declares and those it holds: zeros and poles (53),
// numerators and denominators (54), coefficients (61).
struct Counts {
    int block = 0;
    int declared[2] = {-1, -1};
    int line[2] = {0, 0};
    int got[2] = {0, 0};
};

// The channel epochs of a RESP file, in file order.
std::vector<Channel> parse(const std::string& path) {
    std::vector<Channel> out;
    // Opened without waiting: a FIFO holds no channel to find.
    std::string text;
    if (FILE* f = fopenwithoutwaiting(path.c_str())) readwhole(f, &text);
    std::istringstream in(text);
    std::string line;
    char pendingType = 0;
    int stage = -1;
    int lineno = 0;
    Counts counts;
    // A line of the epoch being read falls short: the first one is kept.
    auto fault = [&](int at, const std::string& what) {
        if (!out.empty() && out.back().fault.empty())
            out.back().fault = path + ", line " + std::to_string(at) + ": " + what;
    };
    // The first part of the epoch that cannot be evaluated is kept; a stage
    // number read later in the same blockette is given to it.
    auto unsupported = [&](int block, int stageno, const std::string& what) {
        if (!out.empty() && !out.back().unsupported.set()) out.back().unsupported = {what, block, stageno};
    };
    auto stageof = [&](int block, int stageno) {
        Unsupported& u = out.back().unsupported;
        if (u.set() && u.block == block && u.stage == 0) u.stage = stageno;
    };
    // The end of a blockette: each list it declared holds that many rows.
    auto close = [&]() {
        static const char* const names[3][2] = {{"zeros", "poles"}, {"numerators", "denominators"}, {"coefficients", ""}};
        const int kind = counts.block == 53 ? 0 : counts.block == 54 ? 1 : counts.block == 61 ? 2 : -1;
        for (int k = 0; kind >= 0 && k < 2; ++k)
            if (counts.declared[k] >= 0 && counts.declared[k] != counts.got[k])
                fault(counts.line[k], std::to_string(counts.declared[k]) + " " + names[kind][k] + " declared, " +
                                          std::to_string(counts.got[k]) + " read");
        counts = Counts{};
    };
    // The number of a value or of a row's word k; false after the fault.
    auto valueof = [&](const std::string& text, double* v) {
        const std::string t = words(text).empty() ? "" : words(text)[0];
        if (finitenumber(t, v)) return true;
        fault(lineno, "not a finite number: " + (t.empty() ? std::string("(none)") : t));
        return false;
    };
    while (std::getline(in, line)) {
        ++lineno;
        if (line.size() < 7 || line[0] != 'B' || line[4] != 'F') continue;
        const int block = std::atoi(line.substr(1, 3).c_str());
        const int field = std::atoi(line.substr(5, 2).c_str());
        const size_t colon = line.find(':');
        const std::string value = colon == std::string::npos ? "" : trim(line.substr(colon + 1));
        const std::vector<std::string> w = words(line);
        // Coefficient lines: the field, an index, then the numbers.
        const bool row = w.size() >= 2 && !w[1].empty() && w[1].find_first_not_of("0123456789") == std::string::npos;
        if (block != counts.block || field == 3) close();
        if (block == 50 && field == 3) {
            out.emplace_back();
            out.back().sta = value;
            stage = -1;
            continue;
        }
        if (out.empty()) continue;
        Channel& c = out.back();
        if (block == 53 || block == 54 || block == 61) {
            counts.block = block;
            // The declared counts: 53 F09 zeros, F14 poles; 54 F07
            // numerators, F10 denominators; 61 F08 coefficients.
            const int list = (block == 53 && field == 9) || (block == 54 && field == 7) || (block == 61 && field == 8) ? 0
                             : (block == 53 && field == 14) || (block == 54 && field == 10)                            ? 1
                                                                                                                        : -1;
            if (list >= 0) {
                double n = 0.0;
                if (!valueof(value, &n)) continue;
                // A count is a whole number an int holds; the number is
                // checked before it is converted.
                if (!(n >= 0.0 && n <= INT_MAX && n == std::trunc(n))) {
                    fault(lineno, "the declared number " + std::string(value) + " is not a count from 0 to " +
                                      std::to_string(INT_MAX));
                    continue;
                }
                counts.declared[list] = static_cast<int>(n);
                counts.line[list] = lineno;
            }
            const int rows = (block == 53 && field == 10) || (block == 54 && field == 8) || (block == 61 && field == 9) ? 0
                             : (block == 53 && field == 15) || (block == 54 && field == 11)                            ? 1
                                                                                                                        : -1;
            if (rows >= 0 && row) {
                ++counts.got[rows];
                // A pole or zero is a real and an imaginary part; a
                // coefficient one number.
                const size_t need = block == 53 ? 4 : 3;
                if (w.size() < need) {
                    fault(lineno, block == 53 ? std::string(rows == 0 ? "a zero" : "a pole") +
                                                    " needs a real and an imaginary part"
                                              : "a coefficient line holds no number");
                    continue;
                }
                double v = 0.0;
                bool ok = true;
                for (size_t k = 2; k < need && ok; ++k) ok = valueof(w[k], &v);
                if (!ok) continue;
            }
        }
        auto at = [&](int n) -> Stage* { return n >= 1 ? &c.stages[n] : nullptr; };
        Stage* st = at(stage);
        switch (block) {
            case 50:
                if (field == 16) c.net = value;
                break;
            case 52:
                if (field == 3) c.loc = value;
                else if (field == 4) c.cha = value;
                else if (field == 22) {
                    seconds(value, &c.start);
                    c.starttext = value;
                }
                else if (field == 23 && !seconds(value, &c.end)) c.end = 1e300;
                break;
            case 53:
            case 54:
                if (field == 3) {
                    pendingType = value.empty() ? 0 : value[0];
                    const std::string type = value.empty() ? "(none)" : value.substr(0, 1);
                    if (block == 53 && pendingType != 'A' && pendingType != 'B')
                        unsupported(block, 0, "poles and zeros (blockette 53) of transfer function type " + type +
                                                  "; types A (rad/s) and B (Hz) are evaluated");
                    else if (block == 54 && pendingType != 'D')
                        unsupported(block, 0, "coefficients (blockette 54) of transfer function type " + type +
                                                  "; type D (digital) is evaluated");
                } else if (field == 4) {
                    stage = std::atoi(value.c_str());
                    st = at(stage);
                    if (st == nullptr) unsupported(block, 0, "a blockette " + std::to_string(block) +
                                                                 " of stage number " + value + "; stages count from 1");
                    else st->kind = pendingType;
                    stageof(block, stage);
                } else if (st == nullptr) {
                    break;
                } else if (field == 5) {
                    st->units = words(value).empty() ? "" : words(value)[0];
                } else if (block == 53 && field == 7) {
                    valueof(value, &st->a0);
                } else if (block == 53 && (field == 10 || field == 15) && row && w.size() >= 4) {
                    (field == 10 ? st->zeros : st->poles).emplace_back(number(w[2]), number(w[3]));
                } else if (block == 54 && (field == 8 || field == 11) && row) {
                    (field == 8 ? st->num : st->den).push_back(number(w[2]));
                }
                break;
            case 61:
                if (field == 3) {
                    stage = std::atoi(value.c_str());
                    st = at(stage);
                    if (st == nullptr) unsupported(block, 0, "a blockette 61 of stage number " + value +
                                                                 "; stages count from 1");
                    else st->kind = 'F';
                } else if (st == nullptr) {
                    break;
                } else if (field == 5) {
                    st->symmetry = value.empty() ? 'A' : value[0];
                } else if (field == 6) {
                    st->units = words(value).empty() ? "" : words(value)[0];
                } else if (field == 9 && row) {
                    st->num.push_back(number(w[2]));
                }
                break;
            case 57:
                if (field == 3) {
                    stage = std::atoi(value.c_str());
                    st = at(stage);
                } else if (st != nullptr && field == 4) {
                    valueof(value, &st->rate);
                    st->decimated = true;
                } else if (st != nullptr && field == 8) {
                    valueof(value, &st->correction);
                }
                break;
            case 58:
                if (field == 3) {
                    stage = std::atoi(value.c_str());
                    st = at(stage);
                } else if (st != nullptr && field == 4) {
                    valueof(value, &st->gain);
                }
                break;
            default:
                // 55, 56, 60, 62 and anything else: a response this
                // evaluator cannot give.
                if (field == 3 || !c.unsupported.set()) unsupported(block, 0, blocketteName(block) + ", which is not evaluated");
                if ((block == 62 && field == 4) || ((block == 55 || block == 56) && field == 3))
                    stageof(block, std::atoi(value.c_str()));
                break;
        }
    }
    close();
    for (auto& c : out)
        for (auto& [n, st] : c.stages) {
            if (st.kind == 'F') {
                std::vector<double> full = st.num;
                if (st.symmetry == 'B' && !st.num.empty())
                    full.insert(full.end(), st.num.rbegin() + 1, st.num.rend());
                else if (st.symmetry == 'C')
                    full.insert(full.end(), st.num.rbegin(), st.num.rend());
                else if (st.symmetry != 'A' && !c.unsupported.set())
                    c.unsupported = {std::string("FIR symmetry code ") + st.symmetry +
                                         "; codes A (none), B (odd) and C (even) are evaluated",
                                     61, n};
                st.num = full;
            }
        }
    return out;
}

// Metres per unit and the power of i 2 pi f that turns the unit into
// displacement; false for a unit that is no ground motion.
bool groundUnits(std::string u, double* scale, int* power) {
    for (auto& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const size_t slash = u.find('/');
    const std::string len = u.substr(0, slash);
    const std::string per = slash == std::string::npos ? "" : u.substr(slash);
    if (len == "M") *scale = 1.0;
    else if (len == "CM") *scale = 1e-2;
    else if (len == "MM") *scale = 1e-3;
    else if (len == "NM") *scale = 1e-9;
    else return false;
    if (per.empty()) *power = 0;
    else if (per == "/S") *power = 1;
    else if (per == "/S**2" || per == "/S2" || per == "/SEC**2") *power = 2;
    else return false;
    return true;
}

// The response of the epoch at the frequencies; false with what cannot
// be evaluated in *why.
bool evaluate(const Channel& c, const double* freqs, int n, evresp_complex* out, std::string* why) {
    if (c.unsupported.set()) {
        *why = c.unsupported.text();
        return false;
    }
    if (c.stages.empty()) {
        *why = "no stage of poles and zeros, coefficients or gain";
        return false;
    }
    std::string units;
    int first = 0;
    for (const auto& [k, st] : c.stages)
        if (k >= 1 && !st.units.empty()) {
            units = st.units;
            first = k;
            break;
        }
    double scale = 1.0;
    int power = 0;
    if (!groundUnits(units, &scale, &power)) {
        *why = (first >= 1 ? "stage " + std::to_string(first) + ": input units " + units + " are no ground motion"
                           : std::string("no stage gives input units")) +
               "; M, CM, MM or NM, alone, per /S or per /S**2 (/S2, /SEC**2) are evaluated";
        return false;
    }
    for (const auto& [k, st] : c.stages) {
        // A decimation without the filter it belongs to: its delay
        // correction would be applied to no filter.
        if (st.kind == 0 && st.decimated) {
            *why = "stage " + std::to_string(k) +
                   ": a decimation (blockette 57) without the coefficients it decimates (blockette 54 or 61)";
            return false;
        }
        const bool digital = st.kind == 'D' || st.kind == 'F';
        if (digital && (!st.num.empty() || !st.den.empty()) && !(st.decimated && st.rate > 0.0)) {
            *why = "stage " + std::to_string(k) + ": coefficients (blockette " + (st.kind == 'F' ? "61" : "54") +
                   ") without an input sample rate above 0 (blockette 57)";
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        const double f = freqs[i];
        cplx h(1.0, 0.0);
        for (const auto& [k, st] : c.stages) {
            (void)k;
            cplx g(st.gain, 0.0);
            if (st.kind == 'A' || st.kind == 'B') {
                const cplx s(0.0, st.kind == 'A' ? kTwoPi * f : f);
                cplx num(st.a0, 0.0), den(1.0, 0.0);
                for (const auto& z : st.zeros) num *= s - z;
                for (const auto& p : st.poles) den *= s - p;
                g *= num / den;
            } else {
                const cplx zinv = st.rate > 0.0 ? std::polar(1.0, -kTwoPi * f / st.rate) : cplx(1.0, 0.0);
                auto poly = [&](const std::vector<double>& c2) {
                    if (c2.empty()) return cplx(1.0, 0.0);
                    cplx sum(0.0, 0.0), zk(1.0, 0.0);
                    for (double v : c2) {
                        sum += v * zk;
                        zk *= zinv;
                    }
                    return sum;
                };
                g *= poly(st.num) / poly(st.den);
            }
            if (st.correction != 0.0) g *= std::polar(1.0, kTwoPi * f * st.correction);
            h *= g;
        }
        h /= scale;
        for (int p = 0; p < power; ++p) h *= cplx(0.0, kTwoPi * f);
        out[i].real = h.real();
        out[i].imag = h.imag();
    }
    return true;
}

void copyName(char* dst, const std::string& s) {
    std::snprintf(dst, 64, "%s", s.c_str());
}

}  // namespace

const std::string& evrespfault() { return lastfault; }

double* alloc_double(int n) {
    return static_cast<double*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(double)));
}

void free_response(response* list) {
    while (list != nullptr) {
        response* next = list->next;
        std::free(list->rvec);
        std::free(list->freqs);
        std::free(list);
        list = next;
    }
}

response* evresp(const char* station, const char* channel, const char* network, const char* locid,
                 const char* date_time, const char* units, const char* file, double* freqs, int nfreqs,
                 const char* rtype, const char*, int, int, int) {
    lastfault.clear();
    if (units == nullptr || std::strcmp(units, "DIS") != 0 || rtype == nullptr || std::strcmp(rtype, "CS") != 0 ||
        nfreqs < 1)
        return nullptr;
    double when = 0.0;
    if (date_time == nullptr || !seconds(date_time, &when)) return nullptr;
    std::vector<std::string> files;
    if (file != nullptr) {
        files.emplace_back(file);
    } else {
        const std::string pattern =
            std::string("RESP.") + network + "." + station + "." + locid + "." + channel;
        if (DIR* dir = opendir(".")) {
            while (dirent* e = readdir(dir))
                if (glob(pattern.c_str(), e->d_name)) files.emplace_back(e->d_name);
            closedir(dir);
        }
        std::sort(files.begin(), files.end());
    }
    for (const auto& path : files) {
        for (const Channel& c : parse(path)) {
            if (!glob(station, c.sta.c_str()) || !glob(channel, c.cha.c_str()) ||
                !glob(network, c.net.c_str()) || !glob(locid, c.loc.c_str()))
                continue;
            if (!(c.start <= when && when < c.end)) continue;
            if (!c.fault.empty()) {
                lastfault = c.fault;
                return nullptr;
            }
            auto* r = static_cast<response*>(std::calloc(1, sizeof(response)));
            r->rvec = static_cast<evresp_complex*>(std::calloc(static_cast<size_t>(nfreqs), sizeof(evresp_complex)));
            r->freqs = alloc_double(nfreqs);
            r->nfreqs = nfreqs;
            std::memcpy(r->freqs, freqs, sizeof(double) * static_cast<size_t>(nfreqs));
            copyName(r->station, c.sta);
            copyName(r->network, c.net);
            copyName(r->locid, c.loc);
            copyName(r->channel, c.cha);
            std::string why;
            if (!evaluate(c, freqs, nfreqs, r->rvec, &why)) {
                lastfault = path + ", the epoch of " + c.net + "." + c.sta + "." + c.loc + "." + c.cha +
                            (c.starttext.empty() ? std::string() : " from " + c.starttext) +
                            " cannot be evaluated: " + why;
                free_response(r);
                return nullptr;
            }
            return r;
        }
    }
    return nullptr;
}

}  // namespace keb
