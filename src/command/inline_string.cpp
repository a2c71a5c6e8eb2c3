/*
 * Turns the arguments of an inline function into the text that replaces it. The string functions
 * have getstringargs cut the text into 1-based position pairs, check the count and then work on
 * copies, partly through the fixed-length routines that are also open to other callers. The two
 * data functions instead load their arguments as a command, read them with the option readers, and
 * call getfil before they touch header values or samples. Errors go into nerr and the shared
 * message buffer, so a caller tests nerr before it uses the result, which can also be empty
 * without an error.
 */
#include "command/inline_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/cmdstack.h"
#include "cmdline/options.h"
#include "command/macrostate.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/convert.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/tokscan.h"

namespace keb {

namespace {

// The text of a fixed-length argument: up to its NUL, at most len - 1.
std::string text_of(const char* s, int len) {
    // A length counts the terminator, so anything below 2 has no room for a character and gives
    // empty text, as a null pointer does.
    if (s == nullptr || len < 2) return std::string();
    return std::string(s, strnlen(s, static_cast<size_t>(len - 1)));
}

// Writes text into out: outlen - 1 characters, blank-filled, NUL last.
void put_out(const std::string& text, char* out, int outlen) {
    // Text that does not fit is cut without an error. With outlen 5, "ab" becomes "ab", two blanks
    // and a NUL, while "abcdef" becomes "abcd" and a NUL.
    if (out == nullptr || outlen < 1) return;
    int n = static_cast<int>(text.size());
    if (n > outlen - 1) n = outlen - 1;
    std::memcpy(out, text.data(), static_cast<size_t>(n));
    std::memset(out + n, ' ', static_cast<size_t>(outlen - 1 - n));
    out[outlen - 1] = '\0';
}

// Loads the text after a function name as a command, for the option
// readers.
void load_as_command(const std::string& text, int pos, int* more, int* nerr) {
    *more = 0;
    // A position outside the text, such as the one just past its end when the function has no
    // arguments, gives an empty command, not an exception from substr.
    std::string rest = pos >= 1 && pos <= static_cast<int>(text.size())
                           ? text.substr(static_cast<size_t>(pos - 1))
                           : std::string();
    std::vector<char> line(rest.begin(), rest.end());
    line.push_back('\0');
    // The size passed leaves out the NUL added above.
    pcmsg(line.data(), static_cast<int>(rest.size()), nerr);
    if (*nerr != 0) return;
    gc(more, nerr);
}

// Reports error 1012 with the whole function text behind it. It only sets the message, so the
// caller must return at once.
void missing_option(const std::string& text, int* nerr) {
    *nerr = 1012;
    setmsg("ERROR", *nerr);
    apcmsg(text);
}

}  // namespace

// Counts without needing a NUL inside the field, since len bounds the scan before each character
// is read; a len of 1 or less gives 0.
int nstrlensp(const char* string, int len) {
    int n = 0;
    while (n < len - 1 && string[n] != ' ' && string[n] != '\0') ++n;
    return n;
}

int indexs(const char* string, int slen, const char* pattern, int plen, int forward, int match) {
    // The number of places where the pattern fits whole: 5 characters and a pattern of 2 leave 4
    // places, 1 to 4. A pattern longer than the string leaves none, and the answer is 0.
    int tries = slen - plen + 1;
    if (tries < 1 || plen < 0) return 0;
    for (int k = 0; k < tries; ++k) {
        // Going backward tries the same places from the last one down, yet the position returned
        // still counts from the front.
        int i = forward ? k : tries - 1 - k;
        // An empty pattern compares equal at the first place tried, so a forward search for it
        // answers 1 even in an empty string.
        bool found = std::memcmp(string + i, pattern, static_cast<size_t>(plen)) == 0;
        if (found == static_cast<bool>(match)) return i + 1;
    }
    return 0;
}

void changestring(const char* oldtext, int oldlen, const char* newtext, int newlen,
                  const char* string, int stringlen, char* out, int outlen) {
    std::string o = text_of(oldtext, oldlen), n = text_of(newtext, newlen),
                s = text_of(string, stringlen);
    int at = indexs(s.data(), static_cast<int>(s.size()), o.data(), static_cast<int>(o.size()), 1, 1);
    // With "abcabc", old "b" and new "XY", at is 2 and the pieces are "a", "XY" and "cabc". An
    // empty old text is found at 1, so the new text goes in front.
    if (at > 0) s = s.substr(0, static_cast<size_t>(at - 1)) + n + s.substr(static_cast<size_t>(at - 1) + o.size());
    put_out(s, out, outlen);
}

void deletestring(const char* what, int whatlen, const char* string, int stringlen, char* out,
                  int outlen) {
    std::string w = text_of(what, whatlen), s = text_of(string, stringlen);
    int at = indexs(s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()), 1, 1);
    // An empty what is found at 1 but erases no characters, which leaves the string as it was.
    if (at > 0) s.erase(static_cast<size_t>(at - 1), w.size());
    put_out(s, out, outlen);
}

void appendstring(const char* suffix, int suffixlen, const char* base, int baselen, char* out,
                  int outlen) {
    // Stopping at the first blank drops the fill of a fixed-length base, so "run   " and "_1" join
    // as "run_1". A base with a blank inside is cut there too.
    std::string b(base, static_cast<size_t>(nstrlensp(base, baselen)));
    std::string s(suffix, static_cast<size_t>(nstrlensp(suffix, suffixlen)));
    put_out(b + s, out, outlen);
}

void prependstring(const char* prefix, int prefixlen, const char* base, int baselen, char* out,
                   int outlen) {
    // Unlike appendstring, this takes the full lengths without looking for a blank or NUL, so both
    // buffers must hold that many characters, and blank fill in the prefix stays between the two
    // parts.
    std::string p(prefix, static_cast<size_t>(prefixlen > 1 ? prefixlen - 1 : 0));
    std::string b(base, static_cast<size_t>(baselen > 1 ? baselen - 1 : 0));
    put_out(p + b, out, outlen);
}

void getstringargs(const std::string& text, int* pos, int maxargs, int* first, int* last,
                   int* nargs, int* nerr) {
    *nerr = 0;
    *nargs = 0;
    int n = static_cast<int>(text.size());
    for (;;) {
        int f = 0, l = 0, kind = TOKNONE;
        // poptok moves pos past the token it returns, which is what brings the loop to its end at
        // TOKNONE.
        poptok(text.c_str(), n, pos, &f, &l, &kind);
        if (kind == TOKNONE) return;
        if (kind == TOKSINGLE) {
            *nerr = 1023;
            setmsg("ERROR", *nerr);
            aplmsg(text);
            return;
        }
        // Tested before the store, so the caller's arrays need only maxargs elements; one argument
        // more is an error, not a silent cut.
        if (*nargs >= maxargs) {
            *nerr = 1026;
            setmsg("ERROR", *nerr);
            apimsg(maxargs);
            aplmsg(text);
            return;
        }
        // A quoted token's first position is its opening quote, while its last already lies before
        // the closing one, so only the first moves.
        if (kind == TOKQUOTED) ++f;
        first[*nargs] = f;
        last[*nargs] = l;
        ++*nargs;
    }
}

void processstring(const std::string& text, int pos, int function, std::string* result,
                   int* nerr) {
    *nerr = 0;
    result->clear();
    int first[MSTRINGARGS], last[MSTRINGARGS], nargs = 0;
    getstringargs(text, &pos, MSTRINGARGS, first, last, &nargs, nerr);
    if (*nerr != 0) return;
    // An expected count of -1 accepts any number of arguments. The cases below read arg(0) to
    // arg(2) without looking at nargs and rely on this check.
    int expected = Nstringargs(function);
    if (expected != -1 && expected != nargs) {
        *nerr = 1021;
        setmsg("ERROR", *nerr);
        apimsg(expected);
        aplmsg(text);
        return;
    }
    auto arg = [&](int k) {
        // Positions are 1-based and inclusive: 3 to 5 is substr(2, 3). A last before the first, as
        // an empty quoted argument can give, is empty text.
        int f = first[k], l = last[k];
        return l >= f ? text.substr(static_cast<size_t>(f - 1), static_cast<size_t>(l - f + 1))
                      : std::string();
    };
    auto find = [](const std::string& what, const std::string& s) {
        return indexs(s.data(), static_cast<int>(s.size()), what.data(), static_cast<int>(what.size()), 1, 1);
    };
    switch (function) {
        case 1: {  // CHANGE old new string
            CField o(arg(0)), nw(arg(1)), s(arg(2));
            // Room for the whole string plus the whole new text and a NUL, so the replacement is
            // never cut. put_out blank-fills what is left over, and text_of keeps those blanks
            // because it stops only at the NUL.
            std::vector<char> out(arg(2).size() + arg(1).size() + 1);
            changestring(o.data(), o.size(), nw.data(), nw.size(), s.data(), s.size(), out.data(),
                         static_cast<int>(out.size()));
            *result = text_of(out.data(), static_cast<int>(out.size()));
            break;
        }
        case 2: {  // DELETE what string
            CField w(arg(0)), s(arg(1));
            std::vector<char> out(arg(1).size() + 1);
            deletestring(w.data(), w.size(), s.data(), s.size(), out.data(), static_cast<int>(out.size()));
            *result = text_of(out.data(), static_cast<int>(out.size()));
            break;
        }
        case 3: {  // BEFORE what string
            std::string s = arg(1);
            // When the text is not found, both BEFORE and AFTER give an empty result without an
            // error.
            int at = find(arg(0), s);
            *result = at > 0 ? s.substr(0, static_cast<size_t>(at - 1)) : std::string();
            break;
        }
        case 4: {  // AFTER what string
            std::string w = arg(0), s = arg(1);
            int at = find(w, s);
            *result = at > 0 ? s.substr(static_cast<size_t>(at - 1) + w.size()) : std::string();
            break;
        }
        case 5: {  // SUBSTRING start end string
            std::string s = arg(2);
            int bounds[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                std::string a = arg(k);
                // Only the second bound may be the word, and only its first three letters are
                // compared, all lower or all upper case; "End" goes on to the number conversion
                // and fails there.
                if (k == 1 && (a.compare(0, 3, "end") == 0 || a.compare(0, 3, "END") == 0)) {
                    bounds[1] = static_cast<int>(s.size());
                    continue;
                }
                CField f(a);
                int code = 0;
                cnvati(f.data(), f.size(), &bounds[k], 0, &code);
                if (code != 0) {
                    *nerr = 1025;
                    setmsg("ERROR", *nerr);
                    // The argument follows the text without a blank between.
                    if (cmmsg.nmsgchars > 0) --cmmsg.nmsgchars;
                    apcmsg(a);
                    aplmsg(text);
                    result->clear();
                    return;
                }
            }
            // Bounds outside the string are pulled in instead of refused: 0 to 99 on "abcdef"
            // gives all six characters, 3 to 4 gives "cd", and a start beyond the end gives empty
            // text.
            int from = bounds[0] < 1 ? 1 : bounds[0];
            int to = bounds[1] > static_cast<int>(s.size()) ? static_cast<int>(s.size()) : bounds[1];
            *result = to >= from ? s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1))
                                 : std::string();
            break;
        }
        case 6: {  // CONCATENATE
            std::string joined;
            for (int k = 0; k < nargs; ++k) joined += arg(k);
            // A longer result is cut to 1000 characters without an error.
            if (joined.size() > 1000) joined.resize(1000);
            *result = joined;
            break;
        }
        case 7: {  // REPLY prompt
            std::string prompt = arg(0);
            std::string p = prompt + "$";
            std::vector<char> reply(MFUNCRESULT + 1, ' ');
            // Off a terminal the reply is empty at once (the default below),
            // so that the next line of a piped script stays a command.
            std::string answer;
            if (replyfromterminal(p.c_str(), static_cast<int>(p.size()), false)) {
                // The count of input ends is compared before and after the prompt. If it changed,
                // no reply was typed, so the field is ignored and the default is used.
                int eofs = zgpmsg_eofs();
                zgpmsg(p.c_str(), static_cast<int>(p.size()), reply.data(), MFUNCRESULT + 1);
                if (zgpmsg_eofs() == eofs) answer = fieldtext(reply.data(), MFUNCRESULT + 1);
            }
            if (answer.empty()) {
                // The default is the text in the first brackets of the prompt: "Continue? [yes]"
                // gives "yes". Without a closed pair the answer stays empty.
                std::string::size_type open = prompt.find('[');
                std::string::size_type close =
                    open == std::string::npos ? std::string::npos : prompt.find(']', open + 1);
                if (close != std::string::npos) answer = prompt.substr(open + 1, close - open - 1);
            }
            *result = answer;
            break;
        }
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in PROCESSSTRING");
            break;
    }
}

void gettime(const std::string& textin, int pos, std::string* result, int* nerr) {
    *nerr = 0;
    result->clear();
    vflist(nerr);
    if (*nerr != 0) return;
    // Upper-cased so that max and min typed in lower case match the keys; error messages therefore
    // show the text in upper case too.
    std::string text = uppertext(textin);
    int more = 0;
    load_as_command(text, pos, &more, nerr);
    if (*nerr != 0) return;
    bool maxmode = false, minmode = false, given = false;
    float value = 0.0f;
    int e = 0;
    while (more && lcmore(&e)) {
        // A keyword that matches is consumed even when its mode is not set;
        // the next test then looks at the following token.
        if (lckey("MAX$", 4) && !minmode) {
            maxmode = true;
        } else if (lckey("MIN$", 4) && !maxmode) {
            minmode = true;
        } else {
            char word[33];
            int nc = 0;
            if (!lcchar(32, word, sizeof word, &nc)) {
                missing_option(text, nerr);
                return;
            }
            int code = 0;
            std::string w(word, static_cast<size_t>(nc));
            CField f(w);
            cnvatf(f.data(), f.size(), &value, 0, &code);
            if (code != 0) {
                // A value that is no number: reported as an option it cannot use.
                missing_option(text, nerr);
                return;
            }
            // The value ends the reading, so MAX or MIN must stand before it.
            given = true;
            break;
        }
    }
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(1, 1, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    // DEPMAX and DEPMIN are read only after getfil has succeeded. With neither keyword the
    // function acts as MIN.
    if (!given) value = maxmode ? *depmax : *depmin;
    const float* y = cmmem.kebmem[ndx1];
    int found = 0;
    for (int i = 1; i <= nlen && found == 0; ++i) {
        // MAX stops at the first sample not below the value, otherwise at the first not above it.
        // For samples 1, 3, 5 and value 3, MAX finds sample 2, while MIN or no keyword finds
        // sample 1.
        if (maxmode ? !(y[i - 1] < value) : !(y[i - 1] > value)) found = i;
    }
    if (found == 0) return;  // no sample reaches the value: no result
    double t;
    // An evenly spaced file has its time worked out: a begin of 10, a step of 0.5 and sample 3
    // give 11.0. Otherwise the time is read from the second data component.
    if (*leven) t = static_cast<double>(*b) + static_cast<double>(*delta) * (found - 1);
    else t = static_cast<double>(cmmem.kebmem[ndx2][found - 1]);
    char field[64];
    std::snprintf(field, sizeof field, "%16.5f", t);
    *result = field;
}

void getepoch(const std::string& textin, int pos, std::string* result, int* nerr) {
    *nerr = 0;
    result->clear();
    std::string text = uppertext(textin);
    int more = 0;
    load_as_command(text, pos, &more, nerr);
    if (*nerr != 0) return;
    float offset = 0.0f;
    int file = 0;
    // Both arguments are required, and the order of the tests is the order in which they are read:
    // offset first, then file.
    if (!more || !lcreal(&offset) || !lcint(&file)) {
        missing_option(text, nerr);
        return;
    }
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(file, 0, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    // A reference time with an undefined field has no epoch: its -12345
    // would be counted as hours, minutes or seconds and give a wrong time.
    const struct {
        const char* name;
        int value;
    } fields[] = {{"NZYEAR", *nzyear}, {"NZJDAY", *nzjday}, {"NZHOUR", *nzhour},
                  {"NZMIN", *nzmin},   {"NZSEC", *nzsec},   {"NZMSEC", *nzmsec}};
    for (const auto& f : fields) {
        if (f.value == cmhdr.nundef) {
            *nerr = 1336;
            setmsg("ERROR", *nerr);
            apcmsg(f.name);
            return;
        }
    }
    // Whole seconds and milliseconds are joined before the conversion: 30 and 250 give 30.25.
    float seconds = static_cast<float>(*nzsec) + static_cast<float>(*nzmsec) / 1000.0f;
    double epoch = hrToEpoch(*nzyear, 0, *nzjday, *nzhour, *nzmin, seconds, nerr);
    if (*nerr != 0) return;  // printed by hrToEpoch
    epoch += static_cast<double>(offset);
    char field[64];
    std::snprintf(field, sizeof field, "%17.5f", epoch);
    std::string s(field);
    // Strips the blanks the fixed width puts in front, so that the number follows "epoch:"
    // directly.
    std::string::size_type nb = s.find_first_not_of(' ');
    *result = "epoch:" + (nb == std::string::npos ? std::string() : s.substr(nb));
}

}  // namespace keb
