// Tick marks and labels on the joined contour lines: which points carry a
// tick, where each line is labelled, the gap opened for the text and the
// text's angle. Only the store's point and label records change.
#include <cmath>
#include <cstring>

#include "graphics/gdm.h"
#include "plot/contour.h"
#include "runtime/fixedtext.h"

namespace keb {

namespace {

// A working copy of one point record; changes reach the store only through putcontpoint. It starts
// zeroed, so a number the store rejects gives next 0, which ends a walk along the chain.
struct Pt {
    float xy[2];
    int next, type;
};
Pt at(int n) {
    Pt p{};
    getcontpoint(n, p.xy, &p.next, &p.type);
    return p;
}
// Needs the links set by calccontrlinks; 0 means the first point of a line or a number the store
// rejected.
int prevof(int n) {
    int prev = 0;
    getcontrlink(n, &prev);
    return prev;
}
double dist(const float a[2], const float b[2]) {
    const double dx = static_cast<double>(b[0]) - a[0], dy = static_cast<double>(b[1]) - a[1];
    return std::sqrt(dx * dx + dy * dy);
}
// Steps along a chain never exceed the number of points: a guard against a
// chain damaged into a loop.
bool guard(long* steps) { return ++*steps <= cmcontouring.npoints + 1L && contstorefault() == 0; }

}  // namespace

// Follows the next links, adding up distances, and turns the point where the sum reaches the
// threshold into a tick point. Ticks fall on existing points, so the spacing is a minimum. With
// tickspacing 1.0 and points 0.3 apart, the first tick lies at 0.6 (threshold 0.5) and the next
// 1.2 further on.
void calccontticks() {
    const CmContouring& c = cmcontouring;
    if (c.nticklist < 1) return;  // an empty tick list means no ticks
    int s = 0, k = 0, first = 0, last = 0;
    while (nextcontseg(&s, &k, &first, &last)) {
        // The tick list is reused cyclically: with 3 entries, level position 7 takes entry 1, and
        // position 6, remainder 0, takes entry 3.
        int m = k % c.nticklist;
        if (m == 0) m = c.nticklist;
        const int kind = Iticklist(m);
        if (kind == 0) continue;
        double length = 0.0, threshold = c.tickspacing * 0.5;
        int cur = first;
        Pt p = at(cur);
        long steps = 0;
        while (p.next > 0 && guard(&steps)) {
            const int n = p.next;
            Pt q = at(n);
            length += dist(p.xy, q.xy);
            if (length >= threshold) {
                q.type = kind;
                putcontpoint(n, q.xy, q.next, q.type);
                length = 0.0;
                threshold = c.tickspacing;
            }
            cur = n;
            p = q;
        }
    }
}

// Folds the direction from p to q into -pi/2 to pi/2 so that text along it is not upside down:
// from (0,0) to (-1,1) is 135 degrees and becomes -45. Equal points give 0.
void calcsegangle(const float p[2], const float q[2], double* angle) {
    *angle = 0.0;
    if (p[0] == q[0] && p[1] == q[1]) return;
    double a = std::atan2(static_cast<double>(q[1]) - p[1], static_cast<double>(q[0]) - p[0]);
    // The float constant lies slightly above pi, so a direction straight to the left folds to
    // about -9e-8; the 1e-6 tests below turn that into 0.
    const double pi = static_cast<double>(3.141592654f);
    if (a > pi * 0.5) {
        a -= pi;
        if (std::fabs(a) < 1.0e-6) a = 0.0;
    } else if (a < pi * -0.5) {
        a += pi;
        if (std::fabs(a) < 1.0e-6) a = 0.0;
    }
    *angle = a;
}

// Walks back from point over the previous links until at least length has been covered and gives
// the point reached. The result stays -1 when the line starts before that, which tells
// calccontlabel1 that the line is too short to label.
void calclastpoint(int point, double length, int* result) {
    *result = -1;
    double sum = 0.0;
    int cur = point;
    long steps = 0;
    while (guard(&steps)) {
        const int prev = prevof(cur);
        if (prev <= 0) return;
        sum += dist(at(cur).xy, at(prev).xy);
        cur = prev;
        if (sum >= length) {
            *result = cur;
            return;
        }
    }
}

// The previous links must be set before this. Positions are chosen for all lines first, while the
// points still have their traced places; calccontlabel4 then moves points and changes their types
// to open the gaps.
bool calccontlabels() {
    CmContouring& c = cmcontouring;
    if (!alloclabels(c.mxsegs, 4 * c.nsegs)) return false;
    c.nlabels = 0;
    calccontlabel1();
    calccontlabel4();
    return true;
}

// Takes the first point that is flat enough and far enough along, or, for a line without a label
// yet, one labforcedist along whatever its slope. Until labspacing has passed, that label may
// still move on to a flatter point. The walk ends at stop, which keeps labenddist free at the end.
void calccontlabel1() {
    const CmContouring& c = cmcontouring;
    int s = 0, k = 0, first = 0, last = 0;
    while (nextcontseg(&s, &k, &first, &last) && contstorefault() == 0) {
        int count = 0, firstlabel = 0, label = 0;
        bool adjusting = false;
        const bool off = k >= 1 && k <= MZLIST && fieldis(kmcontouring.klabeltext[k - 1], "OFF");
        const bool closed = at(last).next == -2;
        int stop = -1;
        if (!off) calclastpoint(last, c.labenddist, &stop);
        if (!off && stop != -1) {
            double needed = closed ? 0.0 : c.labenddist, length = 0.0, best = 0.0;
            int behind = first, cand = at(first).next;
            long steps = 0;
            while (behind != stop && cand > 0 && guard(&steps)) {
                const Pt pb = at(behind), pc = at(cand);
                length += dist(pb.xy, pc.xy);
                const int ahead = pc.next;
                double angle = 0.0;
                // The slope at a candidate is taken across it, from the point before to the point
                // after.
                calcsegangle(pb.xy, ahead > 0 ? at(ahead).xy : pc.xy, &angle);
                if (adjusting) {
                    // The label keeps its number and only changes point. If it was placed at angle
                    // 0.4 and a later point within labspacing has 0.2, it moves there. The length
                    // still counts from the first placement.
                    if (length < needed && std::fabs(angle) <= std::fabs(best)) {
                        putcontlabel(label, cand, 1, angle, k);
                        best = angle;
                    }
                    if (length >= needed) {
                        adjusting = false;
                        needed = c.labenddist;
                    }
                } else if ((std::fabs(angle) <= c.labmaxangle && length >= needed) ||
                           (count == 0 && length >= c.labforcedist)) {
                    ++count;
                    newcontlabel(cand, 1, angle, k, &label);
                    if (count == 1) {
                        firstlabel = label;
                        // On a closed line the end margin runs on across the start. With
                        // labenddist 1.0 and the first label 0.3 from the start, only 0.7 must
                        // stay free before the last point.
                        if (closed && length < c.labenddist) calclastpoint(last, c.labenddist - length, &stop);
                    }
                    length = 0.0;
                    needed = c.labspacing;
                    best = angle;
                    adjusting = true;
                }
                behind = cand;
                cand = ahead;
            }
        }
        // Flag 1 marks a line with labels, 2 one without. calccontlabel4 relies on the labels of a
        // line having consecutive numbers from firstlabel.
        putcontseglabel(s, count > 0 ? 1 : 2, count, firstlabel);
    }
}

// Opens the gap by stepping outwards from the label's point in both directions until the straight
// distance between the outer points reaches gap. Points passed on the way become moves, which also
// removes their ticks. It does not step across the join of a closed line.
void markcontlabel(int point, int label, double gap, double* angle) {
    int ib = point, ia = point, ob = point, oa = point;
    bool moved = false;
    double d = 0.0;
    long steps = 0;
    while (guard(&steps)) {
        const Pt pia = at(ia);
        oa = pia.next > 0 ? pia.next : ia;
        const int prev = prevof(ib);
        ob = prev > 0 ? prev : ib;
        moved = oa != ia || ob != ib;
        d = dist(at(ob).xy, at(oa).xy);
        if (!(moved && d < gap)) break;
        Pt q = at(ob);
        putcontpoint(ob, q.xy, q.next, 1);
        q = at(oa);
        putcontpoint(oa, q.xy, q.next, 1);
        ib = ob;
        ia = oa;
    }
    // Moves a toward b by the length, along the direction from a to b.
    auto toward = [](float a[2], const float b[2], double length) {
        const double dir = a[0] == b[0] && a[1] == b[1]
                               ? 0.0
                               : std::atan2(static_cast<double>(b[1]) - a[1], static_cast<double>(b[0]) - a[0]);
        a[0] = static_cast<float>(a[0] + length * std::cos(dir));
        a[1] = static_cast<float>(a[1] + length * std::sin(dir));
    };
    if (moved && d >= gap) {
        // Each outer point gives back half the excess toward its inner
        // point; an outer point that could not move on (the line's end)
        // stays where it is, and the other gives back all of it.
        const bool obfree = ob != ib, oafree = oa != ia;
        // With gap 1.0 and outer points 1.4 apart, each is drawn in by 0.2, or the one free to
        // move by 0.4.
        const double excess = (d - gap) * (obfree && oafree ? 0.5 : 1.0);
        Pt pob = at(ob);
        if (obfree) toward(pob.xy, at(ib).xy, excess);
        putcontpoint(ob, pob.xy, pob.next, pob.type);
        Pt poa = at(oa);
        if (oafree) toward(poa.xy, at(ia).xy, excess);
        // The far side becomes a move because the line resumes there, while the near side keeps
        // its type so that the line is still drawn up to it.
        putcontpoint(oa, poa.xy, poa.next, 1);
    }
    const Pt pob = at(ob), poa = at(oa);
    Pt p = at(point);
    p.xy[0] = pob.xy[0];
    p.xy[1] = pob.xy[1];
    // The label's point goes to the middle of the gap, where plotcontsegs centres the text.
    toward(p.xy, poa.xy, gap * 0.5);
    putcontpoint(point, p.xy, p.next, 10 + label);
    calcsegangle(pob.xy, poa.xy, angle);
}

void calccontlabel4() {
    const CmContouring& c = cmcontouring;
    int s = 0, k = 0, first = 0, last = 0;
    while (nextcontseg(&s, &k, &first, &last) && contstorefault() == 0) {
        int flag = 0, count = 0, firstlabel = 0;
        getcontseglabel(s, &flag, &count, &firstlabel);
        if (flag != 1) continue;
        for (int n = firstlabel; n < firstlabel + count; ++n) {
            int point = 0, lflag = 0, level = 0;
            float angle = 0.0f;
            getcontlabel(n, &point, &lflag, &angle, &level);
            if (lflag != 1 || level < 1 || level > MZLIST) continue;
            const char* text = kmcontouring.klabeltext[level - 1];
            const int nchar = indexb(text, 17);
            // The width is measured in the current text size, so plotcontdata must have set the
            // label size already. The added labwidth leaves room beside the text.
            float width = 0.0f;
            getstringsize(text, nchar, &width);
            double a = 0.0;
            markcontlabel(point, n, width + c.labwidth, &a);
            // The angle across the finished gap replaces the one from the choice of the point.
            putcontlabel(n, point, lflag, a, level);
        }
    }
}

}  // namespace keb
