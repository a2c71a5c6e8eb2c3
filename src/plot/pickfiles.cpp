#include "plot/pickfiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "plot/picks.h"
#include "runtime/convert.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/strformat.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr char kterminator[] = "                 10";  // "%19s" of "10"

// A fixed field's text up to its NUL, at most `width` characters, padded
// with blanks to `width`.
std::string padded(const char* field, int width) {
    std::string s(field, strnlen(field, static_cast<size_t>(width)));
    s.resize(static_cast<size_t>(width), ' ');
    return s;
}

std::string trimmed(const char* field, int width) {
    std::string s = padded(field, width);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Sets a message naming a pick file after error `number`, with the
// system's reason err.
void fileerror(int number, const char* name, int err, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    apcmsg(filename_of(name, MEAMNAME + 1));
    apsysmsg(err != 0 ? err : EIO);
}

// Closes a pick file; 0 when everything written reached it, else the
// system's error. Lines still buffered are written first, so that a write
// that fails gives its reason here.
int closefile(FILE*& fp) {
    int err = 0;
    const bool failed = std::ferror(fp) != 0;
    std::clearerr(fp);
    errno = 0;
    if (std::fflush(fp) != 0) err = errno != 0 ? errno : EIO;
    errno = 0;
    int status = 0;
    zcloses(fp, &status);
    if (err == 0 && status != 0) err = errno != 0 ? errno : EIO;
    if (err == 0 && failed) err = EIO;
    fp = nullptr;
    return err;
}

// Opens (or creates) a pick file for update and moves to its end. When
// the file does not end in a newline one is added, so the first line
// written does not run on from the last one there. `who` names the
// command in the report of a failed move.
FILE* openatend(const char* name, const char* who, int* nerr) {
    FILE* fp = nullptr;
    znfiles(&fp, name, MEAMNAME + 1, "TEXT", 4, nerr);
    if (*nerr != 0 || fp == nullptr) return nullptr;
    if (std::fseek(fp, 0, SEEK_END) != 0) {
        std::fprintf(stderr, "fseek returned error-%s\n", who);
        return fp;
    }
    const long size = std::ftell(fp);
    if (size > 0 && std::fseek(fp, size - 1, SEEK_SET) == 0) {
        const int last = std::fgetc(fp);
        std::fseek(fp, 0, SEEK_END);
        if (last != '\n') std::fputc('\n', fp);
    }
    return fp;
}

// Leaves the HYPO file positioned at the start of its last line when that
// line is the terminator, so that the next line written replaces it; at
// its end otherwise (a card there is never overwritten).
void backoverterminator(FILE* fp) {
    const long end = std::ftell(fp);
    if (end <= 0) return;
    if (backspace(fp, 1) != 0) {
        std::fseek(fp, 0, SEEK_END);
        return;
    }
    const long start = std::ftell(fp);
    char line[sizeof kterminator + 2] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, fp);
    std::string_view text(line, got);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // The terminator line is 19 characters and its newline.
    const bool terminator = start >= 0 && end - start <= static_cast<long>(sizeof kterminator) && text == kterminator;
    if (terminator) std::fseek(fp, start, SEEK_SET);
    else std::fseek(fp, 0, SEEK_END);
}

}  // namespace

void xohpf(int* nerr) {
    *nerr = 0;
    int nchar = 0;
    const std::string previous(kmeam.khpfname);  // the name of a file open now
    while (lcmore(nerr)) {
        if (lcname(MEAMNAME, kmeam.khpfname, MEAMNAME + 1, &nchar)) continue;
        illegaloption();
    }
    // A name refused (too long: 916) leaves the name of the file open.
    if (*nerr != 0) {
        setfield(kmeam.khpfname, MEAMNAME + 1, previous);
        return;
    }
    if (cmeam.lhpfop) {
        std::fprintf(cmeam.nhpfun, "%19s\n", "10");
        cmeam.lhpfop = 0;
        if (const int err = closefile(cmeam.nhpfun)) {
            fileerror(1901, previous.c_str(), err, nerr);
            return;
        }
    }
    FILE* fp = openatend(kmeam.khpfname, "xohpf", nerr);
    if (*nerr != 0 || fp == nullptr) {
        fileerror(1901, kmeam.khpfname, errno, nerr);
        return;
    }
    backoverterminator(fp);
    cmeam.nhpfun = fp;
    cmeam.lhpfop = 1;
}

void chpf(int* nerr) {
    *nerr = 0;
    if (!cmeam.lhpfop || cmeam.nhpfun == nullptr) {
        cmeam.lhpfop = 0;
        return;
    }
    std::fprintf(cmeam.nhpfun, "%19s\n", "10");
    cmeam.lhpfop = 0;
    if (const int err = closefile(cmeam.nhpfun)) fileerror(1901, kmeam.khpfname, err, nerr);
}

void xwhpf(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int values[2] = {0, 0}, count = 0;
        if (lkia("IC$", 3, 1, 2, values, &count)) {
            Nhpfic(1) = values[0];
            if (count > 1) Nhpfic(2) = values[1];
            cmeam.lhpfic = 1;
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!cmeam.lhpfop) {
        *nerr = 1908;
        setmsg("ERROR", *nerr);
        return;
    }
    if (cmeam.lhpfic)
        std::fprintf(cmeam.nhpfun, "                 %1ld%1ld\n", static_cast<long>(Nhpfic(1)),
                     static_cast<long>(Nhpfic(2)));
}

void whpf1(char* card, int len) {
    if (len < 1) return;
    if (!cmeam.lhcp) {
        std::memset(card, ' ', static_cast<size_t>(len - 1));
        card[len - 1] = '\0';
        return;
    }
    // S seconds: "%5.2f", or "%5.1f" from 100 on; a value that needs more
    // than five columns leaves the S items blank.
    std::string ssec(5, ' ');
    bool haves = cmeam.lhcs != 0;
    if (haves) {
        std::string s = strprintf("%5.2f", static_cast<double>(cmeam.hcssec));
        if (s.size() > 5) s = strprintf("%5.1f", static_cast<double>(cmeam.hcssec));
        if (s.size() > 5) haves = false;
        else ssec = s;
    }
    if (!cmeam.lhcs) setfield(kmeam.khcs, 9, "");

    char amp[9] = "        ", per[9] = "        ", dur[9] = "        ";
    if (cmeam.lhcamp) {
        cnvfta(cmeam.hcamp, 4, 0, amp, 9);
        ljust(amp, 9);
        cnvfta(cmeam.hcper, 3, 2, per, 9);
        ljust(per, 9);
    }
    if (cmeam.lhcf) {
        cnvfta(cmeam.hcdur, 5, 1, dur, 9);
        ljust(dur, 9);
    }
    const std::string sta = padded(kmeam.khcsta, 8), p = padded(kmeam.khcp, 8);
    const std::string sdesc = haves ? padded(kmeam.khcs, 8) : std::string(8, ' ');
    std::snprintf(card, static_cast<size_t>(len),
                  "%.4s%.4s %2ld%2ld%2ld%2ld%2ld%5.2f       %.5s%.4s   %.4s%.3s                    %.5s",
                  sta.c_str(), p.c_str(), static_cast<long>(cmeam.nhcyear % 100), static_cast<long>(cmeam.nhcmon),
                  static_cast<long>(cmeam.nhcday), static_cast<long>(cmeam.nhchour),
                  static_cast<long>(cmeam.nhcmin), static_cast<double>(cmeam.hcpsec), ssec.c_str(), sdesc.c_str(),
                  amp, per, dur);
}

void setcardtime(double seconds) {
    int hour = 0, minute = 0, second = 0, msec = 0, ndays = 0;
    inctim(*nzhour, *nzmin, *nzsec, *nzmsec, seconds, &hour, &minute, &second, &msec, &ndays);
    cmeam.nhchour = hour;
    cmeam.nhcmin = minute;
    cmeam.hcpsec = tosecs(second, msec);
    incdat(*nzyear, *nzjday, ndays, &cmeam.nhcyear, &cmeam.nhcjday);
    int nerr = 0;
    kidate(cmeam.nhcyear, cmeam.nhcjday, &cmeam.nhcmon, &cmeam.nhcday, &nerr);
}

void writecard(const char* card) {
    if (cmeam.lhpfop && cmeam.nhpfun != nullptr) std::fprintf(cmeam.nhpfun, "%s\n", card);
}

void xoapf(int* nerr) {
    *nerr = 0;
    int nchar = 0;
    const std::string previous(kmeam.kapfname);  // the name of a file open now
    while (lcmore(nerr)) {
        if (lckey("STANDARD$", 9)) {
            cmeam.lapfstd = 1;
            continue;
        }
        if (lckey("NAME$", 5)) {
            cmeam.lapfstd = 0;
            continue;
        }
        if (lcname(MEAMNAME, kmeam.kapfname, MEAMNAME + 1, &nchar)) continue;
        illegaloption();
    }
    if (*nerr != 0) {
        setfield(kmeam.kapfname, MEAMNAME + 1, previous);
        return;
    }
    if (cmeam.lapfop) {
        cmeam.lapfop = 0;
        if (const int err = closefile(cmeam.napfun)) {
            fileerror(1903, previous.c_str(), err, nerr);
            return;
        }
    }
    FILE* fp = openatend(kmeam.kapfname, "xoapf", nerr);
    if (*nerr != 0 || fp == nullptr) {
        fileerror(1902, kmeam.kapfname, errno, nerr);
        return;
    }
    cmeam.napfun = fp;
    cmeam.lapfop = 1;
}

void capf(int* nerr) {
    *nerr = 0;
    if (!cmeam.lapfop || cmeam.napfun == nullptr) {
        cmeam.lapfop = 0;
        return;
    }
    cmeam.lapfop = 0;
    if (const int err = closefile(cmeam.napfun)) fileerror(1903, kmeam.kapfname, err, nerr);
}

namespace {

// A pick time in the line's time field: four significant digits where they
// keep the time within a tenth of the file's sampling interval, more where
// they do not (the field then widens past its ten columns), so that a pick
// far from the reference keeps its sample.
std::string picktimetext(double t) {
    const double step = static_cast<double>(*delta);
    std::string text = strprintf("%10.4g", t);
    // Beyond 2^53 samples from the reference no time tells samples apart.
    if (!(step > 0.0) || !std::isfinite(t) || !(std::fabs(t) / step < 9007199254740992.0)) return text;
    for (int digits = 5; digits <= 17 && std::fabs(std::strtod(text.c_str(), nullptr) - t) > 0.1 * step; ++digits)
        text = strprintf("%10.*g", digits, t);
    return text;
}

}  // namespace

void wapf() {
    if (!cmeam.lapfop || cmeam.napfun == nullptr) return;
    // The date columns need a defined reference date and time; without
    // one the line gives the time relative to the reference.
    const bool date = cmeam.lapfdate && ldttm(nzdttm) && offsetfits(cmeam.apftime);
    if (date) {
        int hour = 0, minute = 0, second = 0, msec = 0, ndays = 0;
        inctim(*nzhour, *nzmin, *nzsec, *nzmsec, cmeam.apftime, &hour, &minute, &second, &msec, &ndays);
        cmeam.napfhour = hour;
        cmeam.napfmin = minute;
        cmeam.apfsec = tosecs(second, msec);
        incdat(*nzyear, *nzjday, ndays, &cmeam.napfyear, &cmeam.napfjday);
    }
    const std::string id = padded(kmeam.kpkid, 8), src = padded(kmeam.kpksrc, 8), qual = padded(kmeam.kpkqual, 8);
    const std::string kind = trimmed(kmeam.kpkid, 8);
    const bool waveform = kind == "MWF" || kind == "WF" || kind == "WAWF";
    const bool ptp = kind == "PTP";
    const double amp = cmeam.pkamp, t = cmeam.apftime;
    std::string line;
    if (cmeam.lapfstd) {
        const std::string ev = getkevnm(&kmhdr.khdr[0][0]), st = padded(kstnm, 8);
        if (date) {
            line = strprintf("%16s%8s%7.2f%7.2f%4s%5ld%3ld%3ld%3ld%6.2f %10.4g %1s %3s", ev.c_str(), st.c_str(),
                                 static_cast<double>(*cmpaz), static_cast<double>(*cmpinc), id.c_str(),
                                 static_cast<long>(cmeam.napfyear), static_cast<long>(cmeam.napfjday),
                                 static_cast<long>(cmeam.napfhour), static_cast<long>(cmeam.napfmin),
                                 static_cast<double>(cmeam.apfsec), amp, src.c_str(), qual.c_str());
            // The plain B line has one blank before its letter.
            line += waveform || ptp ? "B" : " B";
        } else {
            line = strprintf("%16s%8s%7.2f%7.2f%4s          %s %10.4g %1s %3sD", ev.c_str(), st.c_str(),
                                 static_cast<double>(*cmpaz), static_cast<double>(*cmpinc), id.c_str(),
                                 picktimetext(t).c_str(), amp, src.c_str(), qual.c_str());
        }
    } else {
        const std::string name = dflname(cmdfm.idflc);
        if (date) {
            line = strprintf("%32s      %4s%5ld%3ld%3ld%3ld%6.2f %10.4g %1s %3sC", name.c_str(), id.c_str(),
                                 static_cast<long>(cmeam.napfyear), static_cast<long>(cmeam.napfjday),
                                 static_cast<long>(cmeam.napfhour), static_cast<long>(cmeam.napfmin),
                                 static_cast<double>(cmeam.apfsec), amp, src.c_str(), qual.c_str());
        } else {
            line = strprintf("%32s      %4s          %s %10.4g %1s %3sE", name.c_str(), id.c_str(),
                                 picktimetext(t).c_str(), amp, src.c_str(), qual.c_str());
        }
    }
    if (waveform) {
        line += strprintf("%6.3f%6.3f%6.3f%6.3f %10.4g %10.4g\n", static_cast<double>(Dtwf(2)),
                              static_cast<double>(Dtwf(3)), static_cast<double>(Dtwf(4)),
                              static_cast<double>(Dtwf(5)), static_cast<double>(Awf(2)),
                              static_cast<double>(Awf(4)));
    } else if (ptp) {
        line += strprintf("%6.3f%10.4g\n", static_cast<double>(Dtwf(4)), static_cast<double>(Awf(4)));
    } else {
        line += "\n";
    }
    std::fprintf(cmeam.napfun, "%s\n", line.c_str());
}

void ptppickline(float time, float amp, float dt, float amp2) {
    if (!cmeam.lapfop) return;
    setfield(kmeam.kpkid, 9, "PTP");
    setfield(kmeam.kpksrc, 9, "A");
    setfield(kmeam.kpkqual, 9, "PTP");
    cmeam.apftime = time;
    cmeam.pkamp = amp;
    Dtwf(4) = dt;
    Awf(4) = amp2;
    wapf();
}

std::string hpfname() { return trimmed(kmeam.khpfname, MEAMNAME); }
std::string apfname() { return trimmed(kmeam.kapfname, MEAMNAME); }

}  // namespace keb
