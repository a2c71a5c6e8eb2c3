/*
 * Turns header fields and time markers into display text. formhv and lgahdr take a copy of the
 * current header with savehdr, while gethv decodes the block of a chosen file into a record of its
 * own, so the formatting below works on an HdrRecord and not on the live header. fieldvalue sorts
 * a name into its category through hdrfld, which needs the tables filled by inilhf, and hands
 * computed fields to auxvalue. Results leave through setfield as fixed-length text. The one state
 * kept between calls is lastgethvfile.
 */
#include "datafile/hdrformat.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "datafile/dfm.h"
#include "datafile/hdrnames.h"
#include "runtime/blockmem.h"
#include "runtime/convert.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// The file named by the previous successful gethv (file 1 before the first).
int lastgethvfile = 1;

// The name as the caller gave it: up to a NUL within nlen characters,
// trailing blanks cut.
std::string given(const char* name, int nlen) {
    // The length is bounded by strnlen, so the name needs no NUL as long as nlen characters are
    // readable.
    if (name == nullptr || nlen < 1) return std::string();
    std::string s(name, strnlen(name, static_cast<size_t>(nlen)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Removes the padding that the "%16.5g" format puts before a short number; a text of blanks
// becomes empty.
std::string leftjustified(const char* text) {
    std::string s(text);
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::string trimmed(const std::string& s) {
    size_t last = s.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

// The float widens to double without loss, so the exact test for -12345.0 in formmarker still
// recognises an undefined time. The blanks that setfield adds are cut again here.
std::string markertext(float time, const std::string& label, bool* defined) {
    char out[41];
    int def = 0;
    formmarker(time, label.c_str(), static_cast<int>(label.size()), out, sizeof out, &def);
    *defined = def != 0;
    return trimmed(fieldtext(out, sizeof out));
}

// An auxiliary field of a header record; `file` names the file whose name
// FILENAME shows.
std::string auxvalue(const HdrRecord& h, int file, const std::string& key, bool* defined) {
    // Only the first 8 characters count, in either case, and the tests below compare beginnings:
    // "AMARKER" is recognised by "AM". A return before *defined is set leaves it false, so the
    // text is then a placeholder such as "BAD FIELD".
    const std::string k = uppertext(key.substr(0, 8));
    const auto starts = [&k](const char* prefix) { return k.rfind(prefix, 0) == 0; };
    const int nundef = -12345;
    const float fundef = -12345.0f;
    const char* text = reinterpret_cast<const char*>(h.khdr);
    *defined = false;

    if (starts("KZDATE")) {
        // Elements 0 and 1 are NZYEAR and NZJDAY, the day counted within the year; without both
        // there is no date.
        if (h.nhdr[0] == nundef || h.nhdr[1] == nundef) return "UNDEFINED";
        // A day the date routine would refuse is caught here, so that its
        // error message does not replace a message the caller is building.
        if (h.nhdr[1] > (isLeapYear(h.nhdr[0]) ? 366 : 365)) return "BAD FIELD";
        // The date shows four characters of the year: a year they cannot
        // hold would be shown cut to other digits.
        if (h.nhdr[0] < -999 || h.nhdr[0] > 9999) return "BAD FIELD";
        char date[19];
        int nerr = 0;
        kadate(h.nhdr[0], h.nhdr[1], 18, date, sizeof date, &nerr);
        if (nerr != 0) return "BAD FIELD";
        *defined = true;
        return std::string(date, 18);
    }
    if (starts("KZTIME")) {
        // Elements 2 to 5 run from NZHOUR to NZMSEC, and a single undefined one makes the whole
        // time undefined.
        for (int i = 2; i < 6; ++i)
            if (h.nhdr[i] == nundef) return "UNDEFINED";
        const int hour = h.nhdr[2], minute = h.nhdr[3], second = h.nhdr[4], msec = h.nhdr[5];
        // Hour 24 passes as well as 0 to 23. As with the date, values out of range stop here,
        // before katime can report an error.
        if (hour < 0 || hour > 24 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
            msec < 0 || msec > 999)
            return "BAD FIELD";
        char time[13];
        int nerr = 0;
        katime(hour, minute, second, msec, 12, time, sizeof time, &nerr);
        if (nerr != 0) return "BAD FIELD";
        *defined = true;
        return std::string(time, 12);
    }
    if (starts("KSTCMP")) {
        // Text slot 1 is KSTNM and slot 21 is KCMPNM. The station is required; the component is
        // optional, and the angles CMPAZ and CMPINC stand in for it when it is undefined.
        std::string station = hdrtext(text, 1);
        if (undeftext(station)) return "UNDEFINED";
        std::string s = trimmed(station);
        std::string component = hdrtext(text, 21);
        const float cmpaz = h.fhdr[57], cmpinc = h.fhdr[58];
        if (!undeftext(component)) {
            component.resize(8, ' ');
            s += "  " + component;
        } else if (cmpaz != fundef && cmpinc != fundef) {
            // The words need exact angles: azimuth 0 with inclination 0 is VERT, 0 with 90 is
            // NORTH, 90 with 90 is EAST.
            if (cmpaz == 0.0f && cmpinc == 0.0f) {
                s += "  VERT";
            } else if (cmpaz == 0.0f && cmpinc == 90.0f) {
                s += "  NORTH";
            } else if (cmpaz == 90.0f && cmpinc == 90.0f) {
                s += "  EAST";
            } else {
                // Adding 0.5 before the cut to an integer rounds positive angles: azimuth 44.6
                // gives 45. An inclination of 90 is left out, so 44.6 and 30 add "  45  30" while
                // 44.6 and 90 add just "  45".
                s += "  " + std::to_string(static_cast<long long>(cmpaz + 0.5f)).substr(0, 3);
                if (cmpinc != 90.0f)
                    s += "  " + std::to_string(static_cast<long long>(cmpinc + 0.5f)).substr(0, 2);
            }
        }
        *defined = true;
        return s;
    }
    if (starts("FILENAME") || starts("NAME")) {
        *defined = true;
        // A file without a name shows one blank and still counts as defined.
        std::string name = dflname(file);
        return name.empty() ? std::string(" ") : name;
    }
    // Markers: float field and label slot.
    int field = 0, slot = 0;
    // Field and slot are 1-based numbers from the name tables: A is float 9 with label KA in text
    // slot 6. For "T3M" the digit gives float 14 (T3) and slot 10 (KT3).
    if (starts("AM")) {
        field = 9;
        slot = 6;
    } else if (starts("OM")) {
        field = 8;
        slot = 5;
    } else if (starts("FM")) {
        field = 21;
        slot = 17;
    } else if (k.size() >= 3 && k[0] == 'T' && k[1] >= '0' && k[1] <= '9' && k[2] == 'M') {
        field = 11 + (k[1] - '0');
        slot = 7 + (k[1] - '0');
    }
    // The field number is 1-based, the array 0-based; 0 means that no marker matched.
    if (field > 0) return markertext(h.fhdr[field - 1], hdrtext(text, slot), defined);
    return "INVALID FIELD";
}

// Formats one field of a header record as a value text; error as formhv.
std::string fieldvalue(const HdrRecord& h, int file, const std::string& name, int* nerr) {
    *nerr = 0;
    // With both flags set, undefined fields are shown with their stored or placeholder value
    // instead of giving error -1. An unknown name still fails.
    const bool showall = cmhdr.linc && cmhdr.llh;
    int icat = 0, item = 0, found = 0;
    hdrfld(name.c_str(), static_cast<int>(name.size()), &icat, &item, &found);
    if (!found) {
        *nerr = -1;
        return "Undefined";
    }
    char buf[64];
    bool defined = true;
    std::string value;
    if (icat == cmlhf.icatf) {
        float v = h.fhdr[item - 1];
        defined = v != cmhdr.fundef;
        // "%#16.6e" without its leading blanks ("#" changes nothing with
        // decimals).
        int n = numbertext(buf, sizeof buf, static_cast<double>(v), 'e', 0, 6);
        // The length is capped at 63 so that the copy stays inside buf.
        value.assign(buf, static_cast<size_t>(n < 63 ? n : 63));
    } else if (icat == cmlhf.icatn) {
        int v = h.nhdr[item - 1];
        defined = v != cmhdr.nundef;
        // to_chars writes no NUL, so the length comes from the end pointer it returns.
        value.assign(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    } else if (icat == cmlhf.icati) {
        int v = h.ihdr[item - 1];
        defined = v != cmhdr.iundef;
        // The last code, MIV, has a blank description, so the test stops below it and that code is
        // shown as a number.
        if (!defined) {
            value = "UNDEFINED";
        } else if (v >= 1 && v < MIV) {
            value = ivdesc(v);
        } else {
            // A code beyond the value table is shown as the number it is.
            std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(v));
            value = buf;
        }
    } else if (icat == cmlhf.icatl) {
        value = h.lhdr[item - 1] ? "TRUE" : "FALSE";
    } else if (icat == cmlhf.icatk) {
        const char* text = reinterpret_cast<const char*>(h.khdr);
        std::string t = hdrtext(text, item);
        defined = !undeftext(t);
        // KEVNM spans two slots and is padded to its longer length; the other texts take 8
        // characters.
        t.resize(Nkhdr[item] == 2 ? KEVNMLEN : 8, ' ');
        value = t + " ";
    } else {
        value = auxvalue(h, file, name, &defined);
        if (!defined && showall) defined = true;
    }
    if (!defined && !showall) {
        *nerr = -1;
        return "Undefined";
    }
    // Longer values are cut to 40 characters, whatever the category.
    if (value.size() > 40) value.resize(40);
    return value;
}

void compose(const std::string& name, int iform, const std::string& value, char* out, int size) {
    std::string text;
    if (iform == 1)
        text = name + " = " + value;
    else if (iform == 2)
        text = name + ": " + value;
    else
        text = value;
    setfield(out, size, text);
}

}  // namespace

// The form is tested before anything is written, which keeps the output unchanged on -2. On -1 the
// text is still composed, for example "XYZ = Undefined".
void formhv(const char* name, int nlen, int iform, char* out, int size, int* nerr) {
    *nerr = 0;
    if (iform < 1 || iform > 3) {
        *nerr = -2;
        return;
    }
    std::string shown = given(name, nlen);
    HdrRecord h;
    savehdr(&h);
    std::string value = fieldvalue(h, cmdfm.idflc, shown, nerr);
    compose(shown, iform, value, out, size);
}

// The name goes straight to auxvalue without hdrfld, so the prefix rules apply: "NAME" works here
// although the tables hold only FILENAME. An unknown name writes "INVALID FIELD" and returns 0.
int lgahdr(const char* name, int nlen, char* out, int size) {
    HdrRecord h;
    savehdr(&h);
    bool defined = false;
    std::string value = auxvalue(h, cmdfm.idflc, given(name, nlen), &defined);
    setfield(out, size, value);
    return defined ? 1 : 0;
}

void gethv(const char* ref, int rlen, char* out, int size, int* nerr) {
    *nerr = 0;
    // The reference read in place: up to a NUL, the file part and the
    // field name each without their outer blanks.
    const std::string_view r =
        ref == nullptr || rlen < 1 ? std::string_view() : std::string_view(ref, strnlen(ref, static_cast<size_t>(rlen)));
    // The first comma divides the reference; a later one becomes part of the field name.
    size_t comma = r.find(',');
    if (comma == std::string_view::npos) {
        *nerr = 1364;
        setmsg("ERROR", *nerr);
        setfield(out, size, "ERROR");
        return;
    }
    auto inner = [](std::string_view t) {
        const size_t b = t.find_first_not_of(' ');
        if (b == std::string_view::npos) return std::string_view();
        return t.substr(b, t.find_last_not_of(' ') - b + 1);
    };
    const std::string_view filepart = inner(r.substr(0, comma));
    const std::string field(inner(r.substr(comma + 1)));

    int file = 0;
    if (filepart.empty()) {
        // The remembered file may no longer exist; the range test below then reports it like any
        // other bad number.
        file = lastgethvfile;
    } else if (filepart.find_first_not_of("0123456789") == std::string_view::npos ||
               ((filepart[0] == '+' || filepart[0] == '-') && filepart.size() > 1 &&
                filepart.find_first_not_of("0123456789", 1) == std::string_view::npos)) {
        long long v = 0;
        for (size_t i = (filepart[0] == '+' || filepart[0] == '-') ? 1 : 0; i < filepart.size(); ++i)
            if (v < 1000000000) v = v * 10 + (filepart[i] - '0');
        if (filepart[0] == '-') v = -v;
        file = static_cast<int>(v);
    } else {
        // Names match when the shorter of the two begins the longer, case included: "abc" finds
        // "abc.z", and so does "abc.z.old". The lowest file number wins, and empty names are
        // passed over.
        for (int n = 1; n <= cmdfm.ndfl && file == 0; ++n) {
            std::string name = dflname(n);
            size_t k = name.size() < filepart.size() ? name.size() : filepart.size();
            if (k > 0 && std::string_view(name).compare(0, k, filepart.substr(0, k)) == 0) file = n;
        }
        if (file == 0) {
            *nerr = 1363;
            setmsg("ERROR", *nerr);
            apcmsg(filepart);
            setfield(out, size, "ERROR");
            return;
        }
    }

    // A number out of range becomes slot 0, so it is refused together with a file whose header
    // block is absent.
    int slot = (file >= 1 && file <= cmdfm.ndfl) ? Ndxhdr[file] : 0;
    if (slot < 1 || slot >= cmmem.nallocated || cmmem.kebmem == nullptr ||
        cmmem.kebmem[slot] == nullptr) {
        *nerr = 1310;
        setmsg("ERROR", *nerr);
        apimsg(file);
        setfield(out, size, "ERROR");
        return;
    }
    HdrRecord h;
    blocktorecord(cmmem.kebmem[slot], &h);
    int ferr = 0;
    std::string value = fieldvalue(h, file, field, &ferr);
    // An undefined field or unknown name is not an error here: *nerr stays 0, and the file is
    // still remembered for the next empty file part.
    setfield(out, size, ferr == -1 ? std::string("UNDEFINED") : value);
    lastgethvfile = file;
}

void formmarker(double time, const char* label, int llen, char* out, int size, int* defined) {
    if (time == -12345.0) {
        setfield(out, size, "UNDEFINED");
        *defined = 0;
        return;
    }
    *defined = 1;
    char buf[64];
    // Five significant digits are kept: 12.3456 with label "P" reads "12.346 (P)".
    std::snprintf(buf, sizeof buf, "%16.5g", time);
    std::string s = leftjustified(buf);
    std::string l = (label != nullptr && llen > 0)
                        ? std::string(label, strnlen(label, static_cast<size_t>(llen)))
                        : std::string();
    if (undeftext(l))
        s += " ";
    else
        s += " (" + trimmed(l) + ")";
    setfield(out, size, s);
}

}  // namespace keb
