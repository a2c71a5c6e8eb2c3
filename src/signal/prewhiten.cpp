#include "signal/prewhiten.h"

#include <cmath>
#include <cstring>

#include "runtime/messages.h"
#include "signal/correlation.h"
#include "signal/filterdesign.h"
#include "signal/levinson.h"
#include "signal/liberr.h"
#include "runtime/heldsettings.h"

namespace keb {

PrewhitenHooks prewhitenhooks;
namespace {
const NotSettings prewhitenhooksset{{settingsof(prewhitenhooks)}};  // set at start-up, by no command
}  // namespace

namespace {

constexpr int kMaxOrder = 12;

}  // namespace

void zero(float* a, int n) {
    for (int i = 0; i < n; ++i) a[i] = 0.0f;
}

void append(char* text, int len, const char* token, int toklen) {
    if (len < 2 || toklen < 2) return;
    int end = 0;  // just past the last non-blank character
    for (int k = 0; k < len - 1 && text[k] != '\0'; ++k)
        if (text[k] != ' ') end = k + 1;
    if (end == 0) return;
    const char delim = token[0];
    if (token[1] == delim) return;
    int close = 2;
    while (close < toklen && token[close] != delim) ++close;
    if (close >= toklen) return;
    int k = end;
    for (int j = 1; j < close && k < len - 1; ++j) text[k++] = token[j];
    for (; k < len - 1; ++k) text[k] = ' ';
    text[len - 1] = '\0';
}

void prewit(float* x, int n, int order, float* a, const char* name, char* errtext, int errlen) {
    seterrtext(errtext, errlen, " ");
    if (order < 1 || order > kMaxOrder) {
        seterrtext(errtext, errlen, "*** PREWIT  -  Predictor order out of bounds (1-12) ***");
        return;
    }
    double r[kMaxOrder + 1] = {};
    dircor(x, x, n, 0, order + 1, r);
    // An all-zero series has no design: the filter stays a unit pulse.
    zero(a, order + 1);
    a[0] = 1.0f;
    float rc[kMaxOrder] = {};
    char levinerr[81];
    levinD(r, a, rc, order + 1, levinerr, sizeof levinerr);
    float c[kMaxOrder];
    for (int k = 0; k < order; ++k) c[k] = -a[k + 1];
    pef(x, n, c, order, 0, 0.0, x, errtext, errlen);
    if (liberror(errtext, errlen)) {
        const char token[] = "$ from (PREWIT)$";
        append(errtext, errlen, token, static_cast<int>(sizeof token - 1));
    }
    const bool filterdesign = prewhitenhooks.filterdesign && prewhitenhooks.filterdesign();
    if (!filterdesign || name == nullptr || name[0] == '\0') return;
    double sum = 0.0;
    for (int i = 0; i <= order; ++i) sum += a[i] * r[i];
    const float gain = static_cast<float>(std::sqrt(sum));
    if (std::isnan(gain)) {
        setmsg("WARNING", 1620);
        apcmsg(name, static_cast<int>(std::strlen(name)) + 1);
        outmsg();
        clrmsg();
        return;
    }
    // A response file that cannot be written leaves its error as the
    // current message (naming the file and the reason), for the command
    // to fail with.
    int nerr = 0;
    getResponse(a, order, gain, name, &nerr);
}

}  // namespace keb
