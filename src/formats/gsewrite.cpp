// The GSE 2.0 writer: one message from a table tree, with a waveform block
// per wfdisc row and the STATION, CHANNEL, ARRIVAL and ORIGIN tables. Every
// field keeps its columns: a value too wide for them is written with fewer
// decimals, or as blanks with a warning; a text too long is cut with a
// warning. Each warning names the file, the field and the value.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "formats/geodesy.h"
#include "formats/gse.h"
#include "formats/gsecode.h"
#include "runtime/beside.h"
#include "runtime/messages.h"
#include "runtime/binfile.h"
#include "workset/css_null.h"
#include "workset/css_rows.h"
#include "workset/dbltree.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

constexpr int wfError = -2;
constexpr int32_t kCm6Largest = 134217727;  // the largest magnitude CM6 carries here
constexpr int kZeroCounts = 1345;  // non-zero samples written as zero counts (a warning)

std::string trimmedtext(const std::string& t) {
    const size_t end = t.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : t.substr(0, end + 1);
}

template <class L>
L* firstrow(DBlist tree, int table) {
    return static_cast<L*>(dblNextTableInstance(nullptr, tree, table));
}
template <class L>
L* nextrow(L* row, DBlist tree, int table) {
    return static_cast<L*>(dblNextTableInstance(row, tree, table));
}

std::string blanks(size_t n) { return std::string(n, ' '); }

// The message file being written, named by the warnings.
std::string outname;

// While a section prints its progress dots, its warnings wait and follow
// the dots' line. A warning is a text, or a message number (above 0) with
// the words that follow its text.
bool inprogress = false;
struct Warning {
    int number;
    std::string text;
};
std::vector<Warning> pendingwarnings;

void printwarning(const Warning& w) {
    if (w.number > 0) {
        std::fflush(stdout);
        setmsg("WARNING", w.number);
        apcmsg(w.text);
        outmsg();
        clrmsg();
    } else {
        std::printf("WARNING: %s\n", w.text.c_str());
    }
    std::fflush(stdout);
}

void warning(const std::string& text, int number = 0) {
    if (inprogress) {
        pendingwarnings.push_back({number, text});
        return;
    }
    printwarning({number, text});
}

// A value in its columns: printf's form with the given decimals, fewer
// when it is too wide, blanks and a warning when it never fits.
std::string fitfixed(double value, int width, int decimals, const char* field) {
    char buf[512];
    for (int d = decimals; d >= 0; --d) {
        std::snprintf(buf, sizeof buf, "%*.*f", width, d, value);
        if (static_cast<int>(std::strlen(buf)) <= width) return buf;
    }
    std::snprintf(buf, sizeof buf, "%g does not fit in %d columns; written as blanks.", value, width);
    warning(outname + ": " + field + " " + buf);
    return blanks(static_cast<size_t>(width));
}

std::string fitint(long long value, int width, const char* field) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%*lld", width, value);
    if (static_cast<int>(std::strlen(buf)) <= width) return buf;
    std::snprintf(buf, sizeof buf, "%lld does not fit in %d columns; written as blanks.", value, width);
    warning(outname + ": " + field + " " + buf);
    return blanks(static_cast<size_t>(width));
}

// A text padded to its width, or cut to it with a warning; the null text
// "-" is written as blanks.
std::string fittext(std::string t, size_t width, const char* field) {
    const size_t end = t.find_last_not_of(' ');
    if (end == std::string::npos || t.substr(0, end + 1) == "-") return blanks(width);
    t.resize(end + 1);
    if (t.size() > width) {
        warning(outname + ": " + field + " " + t + " cut to " + t.substr(0, width) + " to fit " +
                std::to_string(width) + " columns.");
        t.resize(width);
    }
    t.resize(width, ' ');
    return t;
}

// A row's text field, read no further than its array.
template <size_t N>
std::string fittext(const char (&text)[N], size_t width, const char* field) {
    return fittext(std::string(text, strnlen(text, N)), width, field);
}

// "yyyy/mm/dd" of a jdate; blanks for a null or undecodable one.
std::string datetext(int32_t jdate) {
    if (jdate <= 0) return blanks(10);
    const int year = jdate / 1000;
    int month = 0, day = 0;
    mnday(jdate % 1000, isleap(year), &month, &day);
    if (month < 1) return blanks(10);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", year, month, day);
    return buf;
}

// The time layout "yyyy/mm/dd hh:mm:ss.sss" cut to width.
std::string timetext(double epoch, size_t width) {
    std::string t = tmListEpochTime(epoch, 14);
    if (t.size() > 10) t[10] = ' ';
    t.resize(width, ' ');
    return t;
}

bool stringMatch(const char* a, const char* b, size_t n) {
    const std::string x(a, strnlen(a, n)), y(b, strnlen(b, n));
    const size_t common = std::min(x.size(), y.size());
    if (x.compare(0, common, y, 0, common) != 0) return false;
    const std::string& longer = x.size() > y.size() ? x : y;
    return longer.find_first_not_of(' ', common) == std::string::npos;
}

// Progress of a section: a dot per row, a line end every 80 dots.
struct Progress {
    int dots = 0;
    explicit Progress(const char* title) {
        std::printf("%s", title);
        std::fflush(stdout);
        inprogress = true;
    }
    void dot() {
        std::printf(".");
        if (++dots % 80 == 0) std::printf("\n");
        std::fflush(stdout);
    }
    ~Progress() {
        std::printf("\n");
        inprogress = false;
        for (const Warning& w : pendingwarnings) printwarning(w);
        pendingwarnings.clear();
        std::fflush(stdout);
    }
};

// The day counter of the message ids: a small state file of the user's,
// read without following a link and replaced through a rename. Its folder
// comes only from an absolute XDG_STATE_HOME or HOME: a relative one would
// put it inside whatever folder KEB runs in (the user's data), so there is
// no state file then.
std::string counterpath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string dir;
    if (state != nullptr && *state == '/') {
        dir = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home != '/') return std::string();
        dir = std::string(home) + "/.local/state";
    }
    return dir + "/keb/togse_date_number";
}

void makeparents(const std::string& path) {
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
        mkdir(path.substr(0, at).c_str(), 0700);
}

int daynumber(const std::string& today) {
    const std::string path = counterpath();
    if (path.empty()) return 1;
    int number = 1;
    struct stat look {};
    const int fd = openwithoutwaiting(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, &look);
    if (fd >= 0) {
        char buf[128] = {};
        const ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n > 0) {
            const std::string text(buf, static_cast<size_t>(n));
            if (text.compare(0, 10, today) == 0) {
                const size_t nl = text.find('\n');
                if (nl != std::string::npos) number = std::atoi(text.c_str() + nl + 1);
                if (number < 1) number = 1;
            }
        }
    }
    makeparents(path);
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (out >= 0) {
        const std::string text = today + "\n" + std::to_string(number + 1);
        const bool written = write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // A counter whose close failed may not be whole: the older one stays.
        const bool closed = close(out) == 0;
        if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
    }
    return number;
}

// The orientation of a waveform's channel: the sitechan row of its chanid,
// else the first of its station and channel names as the tables hold them
// (whole: two channels of one station may share their first characters).
void GetChannelInfo(DBlist tree, const wfdisc& w, double* hang, double* vang) {
    *hang = nullSitechan.hang;
    *vang = nullSitechan.vang;
    const sitechan* named = nullptr;
    for (auto* s = firstrow<sitechanList>(tree, dbl_LIST_SITECHAN); s != nullptr;
         s = nextrow(s, tree, dbl_LIST_SITECHAN)) {
        const sitechan& c = *s->element;
        if (w.chanid > 0 && c.chanid == w.chanid) {
            named = &c;
            break;
        }
        if (named == nullptr && std::strcmp(c.sta, w.sta) == 0 && std::strcmp(c.chan, w.chan) == 0) named = &c;
    }
    if (named != nullptr) {
        *hang = named->hang;
        *vang = named->vang;
    }
}

bool GetSiteInfo(DBlist tree, const char* sta, int32_t ondate, int32_t offdate, double* lat, double* lon,
                 double* elev) {
    *lat = *lon = *elev = -999.0;
    for (auto* s = firstrow<siteList>(tree, dbl_LIST_SITE); s != nullptr; s = nextrow(s, tree, dbl_LIST_SITE)) {
        if (stringMatch(s->element->sta, sta, 5) && s->element->ondate == ondate && s->element->offdate == offdate) {
            *lat = s->element->lat;
            *lon = s->element->lon;
            *elev = s->element->elev;
            return true;
        }
    }
    return false;
}

// The instrument type of the first waveform of the channel recorded while
// the channel was on (an off date of -1 means it still is).
std::string GetWfdiscInfo(DBlist tree, const char* sta, const char* chan, int32_t ondate, int32_t offdate) {
    for (auto* w = firstrow<wfdiscList>(tree, dbl_LIST_WFDISC); w != nullptr; w = nextrow(w, tree, dbl_LIST_WFDISC)) {
        const wfdisc& r = *w->element;
        if (stringMatch(r.sta, sta, 5) && stringMatch(r.chan, chan, 3) && r.jdate >= ondate &&
            (offdate == -1 || r.jdate <= offdate))
            return r.instype;
    }
    return "-";
}

int32_t roundsample(float v) {
    if (!(v == v)) return 0;
    const double r = std::round(static_cast<double>(v));  // halves away from zero
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// The unit of the counts a waveform is written in: 1 when every sample is
// a whole number that the integer columns hold, so that the counts are the
// samples; else the power of ten that puts the largest magnitude at no
// more than 2^24 counts (the precision of single-precision numbers, and
// second differences CM6 carries), so that samples with fractions, below
// one or beyond the integers keep their precision rather than being
// rounded to whole numbers.
double countunit(const float* y, int n) {
    constexpr double kCountsTop = 16777216.0;
    double big = 0;
    bool whole = true;
    for (int k = 0; k < n; ++k) {
        const double v = y[k];
        if (!std::isfinite(v)) continue;
        big = std::max(big, std::fabs(v));
        if (whole && (v != std::rint(v) || std::fabs(v) > 2147483647.0)) whole = false;
    }
    if (whole || big == 0) return 1.0;
    int e = static_cast<int>(std::ceil(std::log10(big / kCountsTop)));
    while (big / std::pow(10.0, e) > kCountsTop) ++e;
    return std::pow(10.0, e);
}

int32_t roundcount(double v) {
    if (!(v == v)) return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

}  // namespace

void PutIntro(FILE* f, const char* source) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char today[48];
    std::snprintf(today, sizeof today, "%04d/%02d/%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    std::fprintf(f, "BEGIN GSE2.0\n");
    std::fprintf(f, "MSG_TYPE DATA\n");
    std::fprintf(f, "MSG_ID %s_%04d %s\n", today, daynumber(today), source != nullptr ? source : "");
}

int PutWaveformData(FILE* f, DBlist tree, int cm6) {
    Progress progress("Converting waveforms ");
    int count = 0;
    for (auto* w = firstrow<wfdiscList>(tree, dbl_LIST_WFDISC); w != nullptr; w = nextrow(w, tree, dbl_LIST_WFDISC)) {
        const wfdisc& r = *w->element;
        ++count;
        progress.dot();
        std::fprintf(f, "DATA_TYPE WAVEFORM\n");
        if (r.nsamp == wfdisc_null.nsamp) {
            std::printf("Warning:  file %d had no value for samps\n", count);
            continue;
        }
        const std::string sta = fittext(r.sta, 5, "WID2 station");
        const std::string chan = fittext(r.chan, 3, "WID2 channel");
        const float* y = w->seis != nullptr ? static_cast<const float*>(w->seis->i) : nullptr;
        std::vector<int32_t> values, diffs;
        bool usecm6 = cm6 != 0;
        double unit = 1.0;  // what a count is worth
        if (y != nullptr && r.nsamp >= 0) {
            try {
                values.resize(static_cast<size_t>(r.nsamp));
            } catch (const std::bad_alloc&) {
                std::printf("Error:  insufficient memory, PutWavefomrData\n");
                return 0;
            }
            unit = countunit(y, r.nsamp);
            if (unit == 1.0) {
                for (int k = 0; k < r.nsamp; ++k) values[static_cast<size_t>(k)] = roundsample(y[k]);
            } else {
                for (int k = 0; k < r.nsamp; ++k)
                    values[static_cast<size_t>(k)] = roundcount(static_cast<double>(y[k]) / unit);
            }
            // The count unit follows the largest sample: one far smaller
            // than it may come to less than half a count.
            long long zeroed = 0;
            for (int k = 0; k < r.nsamp; ++k)
                if (values[static_cast<size_t>(k)] == 0 && y[k] != 0.0f && !std::isnan(y[k])) ++zeroed;
            if (zeroed > 0)
                warning(outname + " " + trimmedtext(sta) + " " + trimmedtext(chan) + " " + std::to_string(zeroed),
                        kZeroCounts);
            if (usecm6) {
                diffs = values;
                takeDiff(diffs.data(), r.nsamp);
                // CM6 carries second differences up to 2^27 - 1; a larger one
                // would be cut and the waveform not read back: such a
                // waveform is written in INT form instead.
                for (int32_t d : diffs)
                    if (d > kCm6Largest || d < -kCm6Largest) usecm6 = false;
                if (!usecm6)
                    warning(trimmedtext(sta) + " " + trimmedtext(chan) +
                            ": samples change too fast for CM6; written as INT.");
            }
        }
        double hang = 0, vang = 0;
        GetChannelInfo(tree, r, &hang, &vang);
        const std::string wid2 =
            "WID2 " + (r.time == wfdisc_null.time ? blanks(23) : timetext(r.time, 23)) + " " + sta + " " + chan +
            " " + blanks(4) + " " + (usecm6 ? "CM6" : "INT") + " " + fitint(r.nsamp, 8, "WID2 nsamp") + " " +
            (r.samprate == wfdisc_null.samprate ? blanks(11) : fitfixed(r.samprate, 11, 6, "WID2 samprate")) + " " +
            (r.calib == wfdisc_null.calib && unit == 1.0 ? blanks(10) : [&] {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%10.2e", static_cast<double>(r.calib) * unit);
                return std::string(buf);
            }()) +
            " " + (r.calper == wfdisc_null.calper ? blanks(7) : fitfixed(r.calper, 7, 3, "WID2 calper")) + " " +
            fittext(r.instype, 6, "WID2 instype") + " " +
            (hang == nullSitechan.hang ? blanks(5) : fitfixed(hang, 5, 1, "WID2 hang")) + " " +
            (vang == nullSitechan.vang ? blanks(4) : fitfixed(vang, 4, 1, "WID2 vang"));
        // Counts of a unit other than one are told on a comment line before
        // the WID2 line: the calibration the WID2 line carries is the
        // waveform's times the unit (in the format's own sense, what a
        // count is worth), and the unit lets KEB give back the samples
        // and the calibration apart.
        if (unit != 1.0) std::fprintf(f, "(KEB count unit %.0e)\n", unit);
        std::fprintf(f, "%s\n", wid2.c_str());
        std::fprintf(f, "DAT2\n");
        if (y == nullptr || r.nsamp < 0) {
            std::printf("ERROR: Data not found!\n ");
            return -1;
        }
        if (usecm6) {
            char* text = nullptr;
            if (cmprs6(r.nsamp, diffs.data(), &text) != 0) {
                std::free(text);
                std::printf("Error:  insufficient memory, PutWavefomrData\n");
                return 0;
            }
            std::fprintf(f, "%s\n", text);
            std::free(text);
        } else {
            for (int k = 0; k < r.nsamp; ++k) {
                std::fprintf(f, "%d ", values[static_cast<size_t>(k)]);
                if ((k + 1) % 15 == 0 || k + 1 == r.nsamp) std::fprintf(f, "\n");
            }
        }
        std::fprintf(f, "CHK2  %d\n\n", CheckSumFromIntArray(values.data(), r.nsamp));
    }
    return count;
}

int PutStationData(FILE* f, DBlist tree) {
    if (firstrow<siteList>(tree, dbl_LIST_SITE) == nullptr) return -1;
    Progress progress("Writing station data ");
    std::fprintf(f, "DATA_TYPE STATION\n");
    std::fprintf(f, "Sta   Type  Latitude  Longitude    Elev    On Date   Off Date\n");
    for (auto* s = firstrow<siteList>(tree, dbl_LIST_SITE); s != nullptr; s = nextrow(s, tree, dbl_LIST_SITE)) {
        const site& r = *s->element;
        progress.dot();
        std::fprintf(f, "%s %s %s %s %s %s %s\n", fittext(r.sta, 5, "STATION Sta").c_str(),
                     fittext(r.statype, 4, "STATION Type").c_str(),
                     (r.lat == nullSite.lat ? blanks(9) : fitfixed(r.lat, 9, 5, "STATION Latitude")).c_str(),
                     (r.lon == nullSite.lon ? blanks(10) : fitfixed(r.lon, 10, 5, "STATION Longitude")).c_str(),
                     (r.elev == nullSite.elev ? blanks(7) : fitfixed(r.elev, 7, 3, "STATION Elev")).c_str(),
                     datetext(r.ondate).c_str(), datetext(r.offdate).c_str());
    }
    std::fprintf(f, "\n");
    return 0;
}

int PutChannelData(FILE* f, DBlist tree) {
    if (firstrow<sitechanList>(tree, dbl_LIST_SITECHAN) == nullptr) return -1;
    Progress progress("Writing channel data ");
    std::fprintf(f, "DATA_TYPE CHANNEL\n");
    std::fprintf(f,
                 "Sta  Chan Aux   Latitude  Longitude    Elev  Depth   Hang  Vang Sample_Rate Inst       On Date   "
                 "Off Date\n");
    for (auto* s = firstrow<sitechanList>(tree, dbl_LIST_SITECHAN); s != nullptr;
         s = nextrow(s, tree, dbl_LIST_SITECHAN)) {
        const sitechan& r = *s->element;
        progress.dot();
        double lat = 0, lon = 0, elev = 0;
        const bool site = GetSiteInfo(tree, r.sta, r.ondate, r.offdate, &lat, &lon, &elev);
        const std::string inst =
            fittext(GetWfdiscInfo(tree, r.sta, r.chan, r.ondate, r.offdate), 7, "CHANNEL Inst");
        std::fprintf(f, "%s %s %s %s %s %s %s %s %s %s %s %s %s\n", fittext(r.sta, 5, "CHANNEL Sta").c_str(),
                     fittext(r.chan, 3, "CHANNEL Chan").c_str(), blanks(4).c_str(),
                     (site && lat != nullSite.lat ? fitfixed(lat, 9, 5, "CHANNEL Latitude") : blanks(9)).c_str(),
                     (site && lon != nullSite.lon ? fitfixed(lon, 10, 5, "CHANNEL Longitude") : blanks(10)).c_str(),
                     (site && elev != nullSite.elev ? fitfixed(elev, 7, 3, "CHANNEL Elev") : blanks(7)).c_str(),
                     (r.edepth == nullSitechan.edepth ? blanks(6) : fitfixed(r.edepth, 6, 3, "CHANNEL Depth")).c_str(),
                     (r.hang == nullSitechan.hang ? blanks(6) : fitfixed(r.hang, 6, 1, "CHANNEL Hang")).c_str(),
                     (r.vang == nullSitechan.vang ? blanks(5) : fitfixed(r.vang, 5, 1, "CHANNEL Vang")).c_str(),
                     blanks(11).c_str(), inst.c_str(), datetext(r.ondate).c_str(), datetext(r.offdate).c_str());
    }
    std::fprintf(f, "\n");
    return 0;
}

namespace {

std::string magnitude(const char* type, double value, double null, const char* field) {
    if (value == null) return blanks(6);
    return std::string(type) + fitfixed(value, 4, 1, field);
}

char firstmotion(const char* fm) {
    const char a = fm[0], b = fm[0] != '\0' ? fm[1] : '\0';
    auto has = [&](char c) { return a == c || b == c; };
    if (has('c')) return 'c';
    if (has('d')) return 'd';
    if (has('u')) return 'c';
    if (has('r')) return 'd';
    return ' ';
}

}  // namespace

int PutArrivalData(FILE* f, DBlist tree) {
    if (firstrow<arrivalList>(tree, dbl_LIST_ARRIVAL) == nullptr) return -1;
    Progress progress("Writing arrival data ");
    std::fprintf(f, "DATA_TYPE ARRIVAL GSE2.0\n");
    std::fprintf(f,
                 "Sta     Dist  EvAz     Phase      Date       Time     TRes  Azim  AzRes  Slow  SRes Def   SNR       "
                 "Amp   Per   Mag1   Mag2       ID\n");
    for (auto* a = firstrow<arrivalList>(tree, dbl_LIST_ARRIVAL); a != nullptr;
         a = nextrow(a, tree, dbl_LIST_ARRIVAL)) {
        const arrival& r = *a->element;
        progress.dot();
        const assoc* as = nullptr;
        for (auto* x = firstrow<assocList>(tree, dbl_LIST_ASSOC); x != nullptr; x = nextrow(x, tree, dbl_LIST_ASSOC))
            if (x->element->arid == r.arid) {
                as = x->element;
                break;
            }
        const struct origin* o = nullptr;
        for (auto* x = firstrow<originList>(tree, dbl_LIST_ORIGIN); x != nullptr;
             x = nextrow(x, tree, dbl_LIST_ORIGIN))
            if (as == nullptr || x->element->orid == as->orid) {
                o = x->element;
                break;
            }
        const site* st = nullptr;
        for (auto* x = firstrow<siteList>(tree, dbl_LIST_SITE); x != nullptr; x = nextrow(x, tree, dbl_LIST_SITE)) {
            const site& s = *x->element;
            if (std::strcmp(s.sta, r.sta) == 0 && s.ondate <= r.jdate && (s.offdate >= r.jdate || s.offdate == -1)) {
                st = &s;
                break;
            }
        }
        std::string dist = blanks(6), evaz = blanks(5);
        if (o != nullptr && st != nullptr && o->lat != nullOrigin.lat && o->lon != nullOrigin.lon &&
            st->lat != nullSite.lat && st->lon != nullSite.lon) {
            const float slat = static_cast<float>(st->lat), slon = static_cast<float>(st->lon);
            const float elat = static_cast<float>(o->lat), elon = static_cast<float>(o->lon);
            float delta = 0, km = 0, az = 0, baz = 0;
            dbDelaz(&slat, &slon, &elat, &elon, &delta, &km, &az, &baz);
            dist = fitfixed(km, 6, km < 1000.0f ? 2 : 1, "ARRIVAL Dist");
            evaz = fitfixed(az, 5, 1, "ARRIVAL EvAz");
        }
        char qual = ' ';
        if (r.qual[0] == 'i' || r.qual[0] == 'e') qual = r.qual[0];
        else if (r.qual[0] == 'q' || r.qual[0] == 'w') qual = 'q';
        auto def = [&](const char* flag, char mark) { return as != nullptr && flag[0] == 'd' ? mark : ' '; };
        std::string mag1 = blanks(6), mag2 = blanks(6);
        if (o != nullptr) {
            const bool mb = o->mb != nullOrigin.mb, ms = o->ms != nullOrigin.ms, ml = o->ml != nullOrigin.ml;
            if (mb && ms) {
                mag1 = magnitude("mb", o->mb, nullOrigin.mb, "ARRIVAL Mag1");
                mag2 = magnitude("ms", o->ms, nullOrigin.ms, "ARRIVAL Mag2");
            } else if (mb && ml) {
                mag1 = magnitude("mb", o->mb, nullOrigin.mb, "ARRIVAL Mag1");
                mag2 = magnitude("ml", o->ml, nullOrigin.ml, "ARRIVAL Mag2");
            } else if (ms && ml) {
                mag1 = magnitude("ms", o->ms, nullOrigin.ms, "ARRIVAL Mag1");
                mag2 = magnitude("ml", o->ml, nullOrigin.ml, "ARRIVAL Mag2");
            } else if (mb) {
                mag1 = magnitude("mb", o->mb, nullOrigin.mb, "ARRIVAL Mag1");
            } else if (ms) {
                mag1 = magnitude("ms", o->ms, nullOrigin.ms, "ARRIVAL Mag1");
            } else if (ml) {
                mag1 = magnitude("ml", o->ml, nullOrigin.ml, "ARRIVAL Mag1");
            }
        }
        std::fprintf(
            f, "%s %s %s %c%c%c %s %s %s %s %s %s %s %c%c%c %s %s %s %s %s %s\n", fittext(r.sta, 5, "ARRIVAL Sta").c_str(),
            dist.c_str(), evaz.c_str(), ' ', firstmotion(r.fm), qual, fittext(r.iphase, 7, "ARRIVAL Phase").c_str(),
            (r.time == nullArrival.time ? blanks(21) : timetext(r.time, 21)).c_str(), blanks(5).c_str(),
            (r.azimuth == nullArrival.azimuth ? blanks(5) : fitfixed(r.azimuth, 5, 1, "ARRIVAL Azim")).c_str(),
            (r.delaz == nullArrival.delaz ? blanks(6) : fitfixed(r.delaz, 6, 1, "ARRIVAL AzRes")).c_str(),
            (r.slow == nullArrival.slow ? blanks(5) : fitfixed(r.slow, 5, 1, "ARRIVAL Slow")).c_str(),
            (r.delslo == nullArrival.delslo ? blanks(5) : fitfixed(r.delslo, 5, 1, "ARRIVAL SRes")).c_str(),
            as != nullptr ? def(as->timedef, 'T') : ' ', as != nullptr ? def(as->azdef, 'A') : ' ',
            as != nullptr ? def(as->slodef, 'S') : ' ',
            (r.snr == nullArrival.snr ? blanks(5) : fitfixed(r.snr, 5, 1, "ARRIVAL SNR")).c_str(),
            (r.amp == nullArrival.amp ? blanks(9) : fitfixed(r.amp, 9, 1, "ARRIVAL Amp")).c_str(),
            (r.per == nullArrival.per ? blanks(5) : fitfixed(r.per, 5, 2, "ARRIVAL Per")).c_str(), mag1.c_str(),
            mag2.c_str(), (r.arid == nullArrival.arid ? blanks(8) : fitint(r.arid, 8, "ARRIVAL ID")).c_str());
    }
    std::fprintf(f, "\n");
    return 0;
}

int PutOriginData(FILE* f, DBlist tree) {
    if (firstrow<originList>(tree, dbl_LIST_ORIGIN) == nullptr) return -1;
    Progress progress("Writing origin data ");
    std::fprintf(f, "DATA_TYPE ORIGIN GSE2.0\n");
    std::fprintf(f,
                 "   Date       Time       Latitude Longitude    Depth    Ndef Nsta Gap    Mag1  N    Mag2  N    "
                 "Mag3  N  Author          ID\n");
    std::fprintf(f,
                 "       rms   OT_Error      Smajor Sminor Az        Err   mdist  Mdist     Err        Err        "
                 "Err     Quality\n\n");
    for (auto* x = firstrow<originList>(tree, dbl_LIST_ORIGIN); x != nullptr; x = nextrow(x, tree, dbl_LIST_ORIGIN)) {
        const struct origin& r = *x->element;
        progress.dot();
        std::string auth = fittext(r.auth, 8, "ORIGIN Author");
        std::fprintf(f, "%s %c  %s %s %c  %s %c  %s %s %s  %s%s %s  %s%s %s  %s%s %s  %s  %s%s",
                     (r.time == nullOrigin.time ? blanks(21) : timetext(r.time, 21)).c_str(), ' ',
                     (r.lat == nullOrigin.lat ? blanks(8) : fitfixed(r.lat, 8, 4, "ORIGIN Latitude")).c_str(),
                     (r.lon == nullOrigin.lon ? blanks(9) : fitfixed(r.lon, 9, 4, "ORIGIN Longitude")).c_str(), ' ',
                     (r.depth == nullOrigin.depth ? blanks(5) : fitfixed(r.depth, 5, 1, "ORIGIN Depth")).c_str(), ' ',
                     (r.ndef == nullOrigin.ndef ? blanks(4) : fitint(r.ndef, 4, "ORIGIN Ndef")).c_str(),
                     blanks(4).c_str(), blanks(3).c_str(), r.mb == nullOrigin.mb ? "  " : "mb",
                     (r.mb == nullOrigin.mb ? blanks(4) : fitfixed(r.mb, 4, 1, "ORIGIN Mag1")).c_str(),
                     blanks(2).c_str(), r.ms == nullOrigin.ms ? "  " : "ms",
                     (r.ms == nullOrigin.ms ? blanks(4) : fitfixed(r.ms, 4, 1, "ORIGIN Mag2")).c_str(),
                     blanks(2).c_str(), r.ml == nullOrigin.ml ? "  " : "ml",
                     (r.ml == nullOrigin.ml ? blanks(4) : fitfixed(r.ml, 4, 1, "ORIGIN Mag3")).c_str(),
                     blanks(2).c_str(), auth.c_str(),
                     (r.orid == nullOrigin.orid ? blanks(8) : fitint(r.orid, 8, "ORIGIN ID")).c_str(),
                     "\n             +-                                +-                       +-         +-         "
                     "+-              \n\n");
    }
    return 0;
}

int WriteGSEFile(const char* fileName, void* tree, const char* source, int cm6) {
    // The message is written beside an older file of the name and replaces
    // it only when whole; a failure leaves error 101 or 115 as the current
    // message, naming the file and the system's reason.
    BesideFile file;
    int nerr = 0;
    if (!file.open(fileName, &nerr)) return -1;
    FILE* f = file.stream();
    outname = fileName;
    PutIntro(f, source);
    const int count = PutWaveformData(f, tree, cm6);
    if (count < 1) {
        // A write the system refused is what stopped it, when one was.
        file.finish(&nerr);
        return nerr != 0 ? -1 : wfError;
    }
    PutStationData(f, tree);
    PutChannelData(f, tree);
    PutArrivalData(f, tree);
    PutOriginData(f, tree);
    if (!file.commit(&nerr)) return -1;
    return count;
}

}  // namespace keb
