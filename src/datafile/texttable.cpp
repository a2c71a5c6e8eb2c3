/*
 * Turns a content description into a map of column roles and splits text lines into floats by that
 * map. The map is made first, by decont; cnvfre then looks up the role of each word by its column,
 * so icol must hold an entry for every column up to the maxcols it is given. The count of values
 * in a format is worked out separately by detnum. Nothing is kept between calls: results and error
 * codes travel through the arguments.
 */
#include "datafile/texttable.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/tokscan.h"

namespace keb {

void decont(const char* kcont, int len, int maxcols, int* ncols, int* nxcols, int* nychan, int* icol,
            int* lrest, int* nerr) {
    *nerr = 0;
    *ncols = 0;
    *nxcols = 0;
    *nychan = 0;
    *lrest = 0;
    for (int j = 0; j < maxcols; ++j) icol[j] = COLIGNORE;

    const int n = len > 0 ? indexb(kcont, len) : 0;
    int p = 0;
    while (p < n) {
        const char letter = kcont[p++];
        int nrep = 1;
        bool counted = false;
        bool dot = false;
        // Just one digit is taken: a 0 or a second digit is read as the next letter and ends in
        // error 1360, as does a blank inside the description.
        if (p < n && kcont[p] >= '1' && kcont[p] <= '9') {
            nrep = kcont[p++] - '0';
            counted = true;
        } else if (p < n && kcont[p] == '.') {
            dot = true;
            ++p;
        }

        // Roles of the columns one repeat places, in order.
        int width = 1;
        switch (letter) {
            case 'X':
            case 'D':
            case 'Y':
            case 'T':
            case 'I':
                break;
            case 'N':
                if (dot) {
                    *nerr = 1360;
                    setmsg("ERROR", *nerr);
                    apcmsg(std::string_view(&letter, 1));
                    return;
                }
                break;
            case 'L':
                if (dot || (counted && nrep > 1)) {
                    *nerr = 1359;
                    setmsg("ERROR", *nerr);
                    apimsg(maxcols);
                    return;
                }
                break;
            case 'P':
            case 'R':
                width = 2;
                break;
            default:
                *nerr = 1360;
                setmsg("ERROR", *nerr);
                apcmsg(std::string_view(&letter, 1));
                return;
        }
        if (dot) {
            // Single columns fill up to the maximum; pairs up to the last
            // full pair before the last column.
            nrep = width == 1 ? maxcols - *ncols : (maxcols - 1 - *ncols) / 2;
            if (nrep < 0) nrep = 0;
        }
        // Tested before the first store, so icol is never written past maxcols. With maxcols 5,
        // "Y3P2" fails at P: 3 + 2 * 2 = 7.
        if (*ncols + nrep * width > maxcols) {
            *nerr = 1359;
            setmsg("ERROR", *nerr);
            apimsg(maxcols);
            return;
        }
        for (int r = 0; r < nrep; ++r) {
            switch (letter) {
                case 'X':
                case 'D':
                    icol[(*ncols)++] = COLX;
                    ++*nxcols;
                    break;
                case 'Y':
                case 'T':
                case 'N':
                    // Incremented before the store, so channels start at 1 and cannot be mistaken
                    // for COLX, which is 0. "XY2" gives the roles 0, 1, 2.
                    icol[(*ncols)++] = ++*nychan;
                    break;
                case 'L':
                    icol[(*ncols)++] = COLLABEL;
                    break;
                case 'I':
                    icol[(*ncols)++] = COLIGNORE;
                    break;
                case 'P':
                    icol[(*ncols)++] = COLX;
                    icol[(*ncols)++] = ++*nychan;
                    ++*nxcols;
                    break;
                case 'R':
                    icol[(*ncols)++] = ++*nychan;
                    icol[(*ncols)++] = COLX;
                    ++*nxcols;
                    break;
            }
        }
        if (dot) {
            *lrest = 1;
            return;
        }
    }
}

void detnum(const char* kfmt, int len, int* nvals) {
    *nvals = 0;
    const int n = len > 0 ? indexb(kfmt, len) : 0;
    // From the second character to the one before the last non-blank: the
    // parentheses are not looked at.
    for (int i = 1; i < n - 1; ++i) {
        const char c = kfmt[i];
        if (c != 'F' && c != 'E' && c != 'G') continue;
        // The repeat count is read backwards from the letter, lowest digit first: for "12F" count
        // goes 2, then 2 + 1 * 10 = 12. The break after six digits also keeps scale within an int.
        int count = 0, scale = 1, k = i - 1;
        bool digits = false;
        while (k >= 0 && kfmt[k] >= '0' && kfmt[k] <= '9') {
            count += (kfmt[k] - '0') * scale;
            scale *= 10;
            digits = true;
            --k;
            if (scale > 100000) break;  // a repeat count is never that long
        }
        *nvals += digits ? count : 1;
    }
}

void cnvfre(const char* line, int len, int maxcols, int* ncolsread, float* values, const int* icol,
            char* label, int labellen, int lwarn, int* nerr) {
    *nerr = 0;
    *ncolsread = 0;
    const int n = len > 0 ? indexb(line, len) : 0;
    int pos = 0, first = 0, last = 0, kind = TOKNONE;
    char word[MCMSG + 1];
    for (;;) {
        poptok(line, n, &pos, &first, &last, &kind);
        // The word is fetched before the limit is tested, and the test after the loop also catches
        // a line of exactly maxcols words, so a line without error has at most maxcols - 1.
        if (kind == TOKNONE || *ncolsread >= maxcols) break;
        const int j = ++*ncolsread;
        const int role = icol[j - 1];
        // The token bounds are 1-based and inclusive, hence the + 1 here and the - 1 on the line
        // pointer below.
        int wlen = last - first + 1;
        if (wlen < 0) wlen = 0;
        // X columns (0) and channels (1 and up) pass; the ignored and label roles are negative.
        // Entries of values for columns not converted keep what the caller left there.
        if (role >= COLX) {
            if (wlen > MCMSG) wlen = MCMSG;
            std::memcpy(word, line + first - 1, static_cast<size_t>(wlen));
            word[wlen] = '\0';
            int code = 0;
            cnvatf(word, wlen + 1, &values[j - 1], lwarn, &code);
            // The failing word is already counted in ncolsread, and the values converted before it
            // stay stored.
            if (code != 0) {
                *nerr = code;
                return;
            }
        } else if (role == COLLABEL && labellen > 0) {
            if (wlen > labellen - 1) wlen = labellen - 1;
            setfield(label, labellen, std::string_view(line + first - 1, static_cast<size_t>(wlen)));
        }
    }
    if (*ncolsread >= maxcols) {
        *nerr = 1358;
        setmsg("ERROR", *nerr);
        apimsg(maxcols);
    }
}

void cnvfmt(const char*, int, const char*, int, int, float*, int* nerr) {
    std::fputs("formatted reads are not supported in KEB2000 yet\n", stdout);
    *nerr = 0;
}

}  // namespace keb
