#include "command/eval.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/exm.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "runtime/blackboard.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int MEVALTERMS = 10;
constexpr int MDEST = 1001;

enum Op {
    PLUS = 1, MINUS, TIMES, DIVIDE, POW, SQRT, EXP, ALOG, ALOG10, SIN, ASIN, COS, ACOS, TAN, ATAN,
    ADD, SUBTRACT, MULTIPLY, DIVIDEW, POWER
};
enum Logic { LT = 1, LE, GT, GE, EQ, NE };

// Shows a syntax error at token j and lets the user mend it.
void syntax(int j, const char* message) {
    cmcom.itok = j;
    cfmt(message, static_cast<int>(std::strlen(message)));
    cresp();
}

// True unless the current token is a plain word longer than n characters:
// the keyword rule alone would take ASIN for AS.
bool fits(int n) {
    int count = 0, span = 0;
    if (optquoted(cmcom.itok, "'\"#", &count, &span)) return true;
    return indexb(optcell(cmcom.itok), MCPTXT) <= n;
}

bool refuse(float v, int* nerr) {
    *nerr = 1117;
    setmsg("ERROR", *nerr);
    apfmsg(v);
    return false;
}

// One step of the running result r with operand v; false when refused.
bool step(int op, float v, float* r, int* nerr) {
    const double dv = v;
    switch (op) {
        case PLUS: case ADD: *r = *r + v; break;
        case MINUS: case SUBTRACT: *r = *r - v; break;
        case TIMES: case MULTIPLY: *r = *r * v; break;
        case DIVIDE: case DIVIDEW:
            if (v == 0.0f) return refuse(v, nerr);
            *r = *r / v;
            break;
        case POW: case POWER: *r = static_cast<float>(std::pow(static_cast<double>(*r), dv)); break;
        case SQRT:
            if (!(v >= 0.0f)) return refuse(v, nerr);
            *r = static_cast<float>(*r * std::sqrt(dv));
            break;
        case EXP: *r = static_cast<float>(*r * std::exp(dv)); break;
        case ALOG:
            if (!(v > 0.0f)) return refuse(v, nerr);
            *r = static_cast<float>(*r * std::log(dv));
            break;
        case ALOG10:
            if (!(v > 0.0f)) return refuse(v, nerr);
            *r = static_cast<float>(*r * std::log10(dv));
            break;
        case SIN: *r = static_cast<float>(*r * std::sin(dv)); break;
        case COS: *r = static_cast<float>(*r * std::cos(dv)); break;
        case TAN: *r = static_cast<float>(*r * std::tan(dv)); break;
        case ATAN: *r = static_cast<float>(*r * std::atan(dv)); break;
        case ASIN:
            if (!(v >= -1.0f && v <= 1.0f)) return refuse(v, nerr);
            *r = static_cast<float>(*r * std::asin(dv));
            break;
        case ACOS:
            if (!(v >= -1.0f && v <= 1.0f)) return refuse(v, nerr);
            *r = static_cast<float>(*r * std::acos(dv));
            break;
        default: break;
    }
    return true;
}

bool compare(int op, float x, float y) {
    switch (op) {
        case LT: return x < y;
        case LE: return x <= y;
        case GT: return x > y;
        case GE: return x >= y;
        case EQ: return x == y;
        case NE: return x != y;  // true when either is not a number
        default: return false;
    }
}

}  // namespace

std::string evalexpression(int n, int* nerr) {
    *nerr = 0;
    CmExm& c = cmexm;
    std::string text;
    if (!c.levalarith) {
        text = compare(c.ievallogic, c.fevalvalue[0], c.fevalvalue[1]) ? "TRUE" : "FALSE";
    } else {
        float r = c.fevalvalue[0];
        for (int k = 1; k <= n && k <= MEVALTERMS; ++k)
            if (!step(c.ifeval[k - 1], c.fevalvalue[k], &r, nerr)) return "";
        // A result that is no number, or one no integer holds when an
        // integer is asked for, is an arithmetic error.
        const double t = std::trunc(static_cast<double>(r) + 1.0e-30);
        if (!std::isfinite(r) || (!c.levalfloat && !(std::fabs(t) < 9.2e18))) {
            *nerr = 1022;
            setmsg("ERROR", *nerr);
            apcmsg(std::isnan(r) ? "result is not a number."
                   : std::isinf(r) ? "result beyond the range of single precision."
                                   : "result beyond the range of an integer.");
            return "";
        }
        char field[64];
        if (c.levalfloat) {
            std::snprintf(field, sizeof field, "%16.7e", static_cast<double>(r));
        } else {
            // Truncated toward zero.
            std::snprintf(field, sizeof field, "%16ld", static_cast<long>(t));
        }
        ljust(field, static_cast<int>(std::strlen(field)) + 1);
        text = fieldtext(field, static_cast<int>(std::strlen(field)) + 1);
    }
    if (cmicnv != 0) {
        text = "NaN";
        cmicnv = 0;
    }
    return text;
}

void xeval(int* nerr) {
    *nerr = 0;
    CmExm& c = cmexm;
    int n = 0;
    bool wantvalue = true;  // a value is expected next
    bool anyvalue = false;  // a value was given in this command
    bool dangling = false;  // an operator or comparison waits for its operand
    bool comparison = false;  // a comparison was given
    for (;;) {
    while (lcmore(nerr)) {
        int nchar = 0;
        if (fits(2) && lkchar("TO#$", 4, MDEST, kmexm.kevaldest, sizeof kmexm.kevaldest, &nchar)) continue;
        // AS only when typed as such: ASIN begins with it and is an
        // arithmetic word.
        if (fits(2) && lklog2("AS#$", 4, "FLOAT$", 6, "INTEGER$", 8, &c.levalfloat)) continue;
        const int j = cmcom.itok;
        int index = 0;
        if (lclist(kmexm.kevalops[0], sizeof kmexm.kevalops[0], c.nevalops, &index)) {
            if (comparison) {
                // An expression, or number comparison number: not both.
                syntax(j, "NO OPERATOR AFTER A COMPARISON$");
            } else if (!wantvalue) {
                if (n < MEVALTERMS) {
                    c.ifeval[n++] = index;
                    c.levalarith = 1;
                    wantvalue = true;
                    dangling = true;
                } else {
                    syntax(j, "TOO MANY VARIABLES$");
                }
            } else if (n == 0 && !anyvalue) {
                // A function first: it multiplies 1.0.
                c.fevalvalue[0] = 1.0f;
                c.ifeval[0] = index;
                n = 1;
                c.levalarith = 1;
                wantvalue = true;
                dangling = true;
            } else {
                syntax(j, "NEED A VARIABLE$");
            }
            continue;
        }
        if (lclist(kmexm.klogicops[0], sizeof kmexm.klogicops[0], c.nlogicops, &index)) {
            if (comparison || n > 0) {
                // One comparison, of two numbers: no arithmetic before it.
                syntax(j, comparison ? "ONE COMPARISON ONLY$" : "NO COMPARISON AFTER AN OPERATOR$");
            } else if (!wantvalue) {
                // The next value is the second operand.
                comparison = true;
                c.ievallogic = index;
                c.levalarith = 0;
                n = 1;
                wantvalue = true;
                dangling = true;
            } else {
                syntax(j, "NEED A VARIABLE$");
            }
            continue;
        }
        float v = 0.0f;
        if (lcreal(&v)) {
            if (wantvalue) {
                c.fevalvalue[n] = v;
                anyvalue = true;
                wantvalue = false;
                dangling = false;
            } else {
                syntax(j, "NEED AN OPERAND$");
            }
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0) return;
    // An operator or comparison at the end has no operand: the value left
    // from an earlier EVAL is not taken for it.
    if (!dangling) break;
    syntax(cmcom.ntok + 1, "NEED AN OPERAND$");
    if (cmcom.ntokerr != 0) {
        *nerr = cmcom.ntokerr;
        return;
    }
    }

    c.nevalterms = n;
    std::string result = evalexpression(n, nerr);
    if (*nerr != 0) return;

    char dest[5];
    modcase(1, kmexm.kevaldest, 4, dest);
    dest[4] = '\0';
    if (std::strncmp(dest, "TERM", 4) == 0) {
        setmsg("OUTPUT", 99);
        apcmsg(result);
        outmsg();
        clrmsg();
    } else {
        setbbv(kmexm.kevaldest, result.c_str(), nerr, MDEST, static_cast<int>(result.size()));
    }
}

}  // namespace keb
