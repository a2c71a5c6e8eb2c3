/*
 * Reads options made of a keyword and a value from the current command. The keyword is matched
 * first through lckey or lckeyExact, which moves cmcom.itok past it; the value then comes from a
 * positional reader or straight from the number at cmcom.itok. In the looping readers a bad value
 * is shown, passed to cresp and read again at cmcom.itok while retry allows it. When retry fails
 * they return 0 although the keyword is already consumed, so 0 alone does not prove that the
 * command is untouched.
 */
#include "cmdline/option_keywords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

void show(const char* message) { cfmt(message, static_cast<int>(std::strlen(message))); }
void show(const std::string& message) { cfmt(message.c_str(), static_cast<int>(message.size())); }

// After the display and the correction step: read the value again?
bool retry() {
    int e = 0;
    // False when no token stands at cmcom.itok or an error is pending, which is what ends the
    // callers' loops. Nothing is consumed by the look.
    return lcmore(&e) != 0;
}

const char kNeedInteger[] = "NEED A INTEGER VARIABLE:$";
const char kNeedReal[] = "NEED A REAL VARIABLE:$";
const char kOutside[] = "OUTSIDE ALLOWED RANGE:$";

// A keyword's text up to its "$".
std::string wordof(const char* word, int len) {
    // Only "$", a NUL or len ends the text, so a "#" mark stays in it: "ALL#$" gives "ALL#".
    int n = 0;
    while (n < len && word[n] != '$' && word[n] != '\0') ++n;
    return std::string(word, static_cast<size_t>(n));
}

// A keyword matched (by `key`) and the text after it read by `read`; a
// text that cannot be read leaves the field empty. 0 when the keyword is
// not there.
int keyedtext(int (*key)(const char*, int), int (*read)(int, char*, int, int*), const char* keyword, int len,
              int mchar, char* text, int fieldlen, int* nchar) {
    if (!key(keyword, len)) return 0;
    // No correction loop here: the value may be missing at the end of the command. A name that
    // lcname refuses for its length still counts as read, with an empty text and error 916
    // pending.
    if (!read(mchar, text, fieldlen, nchar)) {
        setfield(text, fieldlen, "");
        *nchar = 0;
    }
    return 1;
}
}  // namespace

int lkchar(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar) {
    return keyedtext(lckey, lcchar, keyword, len, mchar, text, fieldlen, nchar);
}

int lkcharExact(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar) {
    return keyedtext(lckeyExact, lcchar, keyword, len, mchar, text, fieldlen, nchar);
}

int lkname(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar) {
    return keyedtext(lckey, lcname, keyword, len, mchar, text, fieldlen, nchar);
}

int lknameExact(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar) {
    return keyedtext(lckeyExact, lcname, keyword, len, mchar, text, fieldlen, nchar);
}

int lkquot(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        // An unquoted token fails without moving cmcom.itok, so the mended token is read at the
        // same place.
        if (lcquot(mchar, text, fieldlen, nchar)) return 1;
        show("NEED AN QUOTED STRING:$");
        cresp();
        if (!retry()) return 0;
    }
}

int lkint(const char* keyword, int len, int* value) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        if (lcint(value)) return 1;
        show(kNeedInteger);
        cresp();
        if (!retry()) return 0;
    }
}

int lkreal(const char* keyword, int len, float* value) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        if (lcreal(value)) return 1;
        show(kNeedReal);
        cresp();
        if (!retry()) return 0;
    }
}

int lkirc(const char* keyword, int len, int minimum, int maximum, int* value) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        if (optisnum(cmcom.itok)) {
            int n = optint(Flnum(cmcom.itok));
            // optint adds 0.1 away from zero and truncates, so 2.95 becomes 3 but 2.5 becomes 2.
            // It also clamps: 3e9 comes back as INT_MAX and would pass a maximum of INT_MAX, hence
            // the separate optintfits test on the unclamped number.
            if (optintfits(Flnum(cmcom.itok)) && n >= minimum && n <= maximum) {
                *value = n;
                ++cmcom.itok;
                return 1;
            }
            show(kOutside);
            showrange(static_cast<long>(minimum), static_cast<long>(maximum));
        } else {
            show(kNeedInteger);
        }
        cresp();
        if (!retry()) return 0;
    }
}

int lkrrc(const char* keyword, int len, double minimum, double maximum, float* value) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        if (optisnum(cmcom.itok)) {
            float v = Flnum(cmcom.itok);
            if (v >= minimum && v <= maximum) {
                *value = v;
                ++cmcom.itok;
                return 1;
            }
            show(kOutside);
            showrange(minimum, maximum, 12);
        } else {
            show(kNeedReal);
        }
        cresp();
        if (!retry()) return 0;
    }
}

int lkrrcp(const char* keyword, int len, double minimum, double maximum, float* first, float* second) {
    if (!lckey(keyword, len)) return 0;
    // Kept across corrections: once the first value is accepted it is not read again, and only the
    // second is asked for.
    bool onfirst = true;
    float a = 0.0f;
    for (;;) {
        if (onfirst) {
            if (!optisnum(cmcom.itok)) {
                show(kNeedReal);
            } else {
                a = Flnum(cmcom.itok);
                if (a >= minimum && a <= maximum) {
                    ++cmcom.itok;
                    onfirst = false;
                } else {
                    show(kOutside);
                    showrange(minimum, maximum, 16);
                }
            }
        }
        // Not an else: a first value accepted above leads on to the second in the same pass.
        if (!onfirst) {
            if (!optisnum(cmcom.itok)) {
                show(kNeedReal);
            } else {
                float b = Flnum(cmcom.itok);
                // The first value is the lower bound here. With a range of 0 to 10 and tokens 3 2,
                // the 3 is kept, the 2 is refused with 3 to 10 shown, and a mended 5 gives 3 and
                // 5. Neither output is written before both are good.
                if (b >= a && b <= maximum) {
                    ++cmcom.itok;
                    *first = a;
                    *second = b;
                    return 1;
                }
                show(kOutside);
                showrange(static_cast<double>(a), maximum, 16);
            }
        }
        cresp();
        if (!retry()) return 0;
    }
}

int lkia(const char* keyword, int len, int minimum, int maximum, int* values, int* count) {
    if (!lckey(keyword, len)) return 0;
    *count = 0;
    for (;;) {
        // Numbers taken before a correction stay and the count goes on from them: with a minimum
        // of 3, "1 2 X" stores two, and X mended to 7 fills the third. Numbers beyond maximum are
        // left for the next reader.
        while (*count < maximum && optisnum(cmcom.itok)) {
            values[(*count)++] = optint(Flnum(cmcom.itok));
            ++cmcom.itok;
        }
        if (*count >= minimum) return 1;
        show(kNeedInteger);
        cresp();
        if (!retry()) return 0;
    }
}

int lkra(const char* keyword, int len, int minimum, int maximum, float* values, int* count) {
    if (!lckey(keyword, len)) return 0;
    // The last argument makes optreals return 0 when it gives up with an error pending. If the
    // tokens merely run out after the correction step it returns 1 with fewer than minimum, so the
    // count still matters.
    return optreals(minimum, maximum, values, count, true);
}

int lklog(const char* keyword, int len, int* flag) {
    if (!lckey(keyword, len)) return 0;
    // lclog decides by the first two letters, ON or OF, and leaves the token in place otherwise,
    // so the next keyword is not swallowed.
    if (!lclog(flag)) *flag = 1;
    return 1;
}

int lklog2(const char* keyword, int len, const char* word1, int len1, const char* word2, int len2, int* flag) {
    if (!lckey(keyword, len)) return 0;
    // The first word is tried first, so an abbreviation that fits both sets the flag to 1. There
    // is no second reading after the correction step.
    if (lclog2(word1, len1, word2, len2, flag)) return 1;
    show("NEED EITHER \"" + wordof(word1, len1) + "\" or \"" + wordof(word2, len2) + "\":$");
    cresp();
    return 0;
}

int lklogc(const char* keyword, int len, int* flag, char* text, int fieldlen) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        if (lclog(flag)) return 1;
        int n = 0;
        // Reached only after ON and OFF have been ruled out, so a text starting with ON or OF
        // never gets here. lcchar takes whatever token is there, numbers included; the message
        // below therefore appears only when the command ends after the keyword.
        if (lcchar(fieldlen - 1, text, fieldlen, &n)) {
            *flag = 1;
            return 1;
        }
        show("Need an \"on\", an \"off\", or an alpha:$");
        cresp();
        if (!retry()) return 0;
    }
}

int lklogi(const char* keyword, int len, int* flag, int* value) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        if (lclog(flag)) return 1;
        // Any integer sets the flag, 0 included; ON and OFF leave the value as it was.
        if (lcint(value)) {
            *flag = 1;
            return 1;
        }
        show("NEED AN \"ON\", AN \"OFF\", OR AN INTEGER:$");
        cresp();
        if (!retry()) return 0;
    }
}

int lklogr(const char* keyword, int len, int* flag, float* value) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        if (lclog(flag)) return 1;
        if (lcreal(value)) {
            *flag = 1;
            return 1;
        }
        show("NEED AN \"ON\", AN \"OFF\", OR A REAL:$");
        cresp();
        if (!retry()) return 0;
    }
}

int lklogra(const char* keyword, int len, int minimum, int maximum, int* mode, float* values, int* count,
            int* nerr) {
    *nerr = 0;
    if (!lckey(keyword, len)) return 0;
    int flag = 0;
    if (lclog(&flag)) {
        *mode = flag;
        return 1;
    }
    int n = 0;
    while (n < maximum && optisnum(cmcom.itok)) {
        values[n++] = Flnum(cmcom.itok);
        ++cmcom.itok;
    }
    *count = n;
    // Count and values are written even when too few reals follow; only the mode is held back.
    // With a minimum of 0 the keyword alone gives mode 2 and a count of 0.
    if (n >= minimum) {
        *mode = 2;
        return 1;
    }
    char message[64];
    std::snprintf(message, sizeof message, "NEED AT LEAST %d REALS OR 'ON' OR 'OFF':$", minimum);
    show(message);
    cresp();
    // A syntax error, shown already.
    *nerr = 1001;
    return 1;
}

int lklist(const char* keyword, int len, const char* list, int width, int count, int* index) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        // A give-up on an ambiguous word also returns 1, and then the index is still what the
        // caller put there.
        if (optlistword(list, width, count, index) != ListMatch::none) return 1;
        show("ILLEGAL OPTION$");
        std::printf(" Available options are:\n");
        wrlist(list, width, count);
        cresp();
        if (!retry()) return 0;
    }
}

int lkentries(const char* keyword, int len, const char* list, int width, int count, int* flags) {
    if (!lckey(keyword, len)) return 0;
    for (int k = 0; k < count; ++k) flags[k] = 0;
    int taken = 0;
    for (;;) {
        int e = 0;
        if (lcmore(&e)) {
            int index = 0;
            // List words go before ALL and NONE, so a token that picks out one entry is never read
            // as either.
            ListMatch m = optlistword(list, width, count, &index);
            if (m == ListMatch::found) {
                flags[index - 1] = 1;
                ++taken;
                continue;
            }
            if (m == ListMatch::gaveup) return 0;
            // The "#" after the last letter requires the whole word: AL does not match. ALL or
            // NONE replaces the flags set by earlier words and ends the option.
            if (lckey("ALL#$", 5)) {
                for (int k = 0; k < count; ++k) flags[k] = 1;
                return 1;
            }
            if (lckey("NONE#$", 6)) {
                for (int k = 0; k < count; ++k) flags[k] = 0;
                return 1;
            }
        } else if (cmcom.ntokerr != 0) {
            return 0;
        }
        // With entries RED, GREEN and BLUE, "RED BLUE 5" sets flags 1, 0, 1 and leaves the 5.
        if (taken > 0) return 1;  // the token is left for the command
        show("NEED \"ALL\", \"NONE\", or one or more of the following:");
        wrlist(list, width, count);
        cresp();
        if (!retry()) return 0;
    }
}

int lkrest(const char* keyword, int len, int mchar, char* text, int fieldlen, int* nchar) {
    if (!lckey(keyword, len)) return 0;
    const int room = std::max(std::min(mchar, fieldlen - 1), 0);
    std::string out;
    // Cells are copied raw, so a quoted form brings its marker and count cells along. The last
    // cell may overshoot the room and is cut below.
    for (int j = std::max(cmcom.itok, 1); j <= cmcom.ntok && static_cast<int>(out.size()) < room; ++j)
        out.append(Ktok(j), MCPW);
    if (static_cast<int>(out.size()) > room) out.resize(static_cast<size_t>(room));
    setfield(text, fieldlen, out);
    *nchar = static_cast<int>(out.size());
    // Tokens that found no room are consumed too.
    cmcom.itok = cmcom.ntok + 1;
    return 1;
}

int lkrtw(const char* keyword, int len, int* flag, char* refs, int refwidth, double* offsets) {
    if (!lckey(keyword, len)) return 0;
    for (;;) {
        // ON or OFF sets the flag alone; refs (two fields of refwidth bytes) and offsets (two
        // values) are written only for a window.
        if (lcrtw(flag, refs, refwidth, offsets)) return 1;
        if (cmcom.ntokerr != 0) return 0;  // refused already
        show("ILLEGAL OPTION:$");
        cresp();
        if (!retry()) return 0;
    }
}


}  // namespace keb
