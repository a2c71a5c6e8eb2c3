// The contour store (segments, points, labels) and the joining of traced
// pieces into lines.
//
// The arrays grow as needed. Joining keeps the rule that the lowest-numbered
// segment that can take a piece takes it, but finds its candidates through
// an index of segment ends by level and position instead of walking every
// segment: coincidence of two coordinates p, q is |2 (p*p - q*q)| <= 1e-6
// (see pointsequal), so the index buckets each coordinate by p*p in steps a
// little wider than that tolerance; coinciding points then lie in the same
// or a neighbouring bucket. Entries are never removed: every candidate is
// checked against the segment's present ends, so stale entries only cost a
// comparison. Ends that cannot be bucketed (not finite, or far outside the
// viewport) are kept in a list that every search examines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <unordered_map>
#include <vector>

#include "plot/contour.h"

namespace keb {

namespace {

// Stores contour lines as chains of numbered points and joins traced pieces into them. A segment
// names the first and last point of its chain, and the points link onward by number; record 0 of
// each array is a dummy, so 0 can mean none. linkcontsegs adds each piece to a line or starts a
// new one, mergecontsegs then joins whole lines, and calccontrlinks finally fills in the backward
// links. The allocation calls come first, with allocsegments clearing the shared fault flag that
// halts these steps once set. The public counters in cmcontouring must keep agreeing with the
// array sizes.
struct Seg {
    int level = 0, first = 0, last = 0;
    int labflag = 0, labcount = 0, labfirst = 0;
};
struct Label {
    int point = 0, flag = 0;
    float angle = 0.0f;
    int level = 0;
};

std::vector<Seg> segs(1);          // record 0 unused
std::vector<ContPoint> points(1);  // record 0 unused
std::vector<Label> labels(1);
// Stays set until the next allocsegments, so one failure stops all later joining and the caller
// can ask once at the end.
int fault = 0;  // 301 memory short, 901 a bad record number
// The outcome is the same either way, because both searches choose the lowest-numbered match; the
// difference is in speed.
bool walkall = false;  // find joining candidates by walking every segment

void bad(const char* format, int number) {
    std::fprintf(stderr, format, static_cast<long>(number));
    fault = 901;
}

// ---- The index of segment ends --------------------------------------

constexpr double kBucket = 6e-7;  // wider than the coincidence tolerance 5e-7 of p*p

struct Key {
    int level;
    int64_t bx, by;
    bool operator==(const Key&) const = default;
};
// Mixes level and both bucket numbers. Unequal keys may share a hash, since the map still compares
// them with operator==; unsigned arithmetic lets the products wrap.
struct KeyHash {
    size_t operator()(const Key& k) const {
        uint64_t h = static_cast<uint64_t>(k.level) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(k.bx) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(k.by) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

// Lists segment numbers under the level and bucket of one of their ends. A number can stand in
// several buckets, or twice in one, after its segment has changed.
struct EndIndex {
    std::unordered_map<Key, std::vector<int>, KeyHash> map;
    std::vector<int> wild;
    void clear() {
        map.clear();
        wild.clear();
    }
};
// starts is keyed by the first point of a segment, ends by the last.
EndIndex starts, ends;

bool bucket(double v, int64_t* b) {
    // For v = 0.5 this is 0.25 / 6e-7, bucket 416666. A coordinate whose square is 5e-7 larger
    // falls in 416667, the next bucket, so one step to either side covers the tolerance.
    const double s = v * v / kBucket;
    // The limit keeps the value well inside int64_t and small enough for a double to tell
    // neighbouring buckets apart.
    if (!std::isfinite(s) || s > 1e15) return false;
    *b = static_cast<int64_t>(std::floor(s));
    return true;
}

void addend(EndIndex* index, int level, const float xy[2], int seg) {
    try {
        int64_t bx = 0, by = 0;
        if (bucket(xy[0], &bx) && bucket(xy[1], &by))
            index->map[Key{level, bx, by}].push_back(seg);
        else
            index->wild.push_back(seg);
    } catch (const std::bad_alloc&) {
        // The index is then incomplete and a search could miss a segment, so running out of memory
        // here counts as a fault like any other.
        fault = 301;
    }
}

// Segments whose end (in this index) may coincide with xy; false when xy
// itself cannot be bucketed (the caller then walks every segment).
bool candidates(const EndIndex& index, int level, const float xy[2], std::vector<int>* out) {
    int64_t bx = 0, by = 0;
    if (!bucket(xy[0], &bx) || !bucket(xy[1], &by)) return false;
    // Nine buckets in all, because each coordinate may have fallen one step to either side.
    for (int64_t i = bx - 1; i <= bx + 1; ++i)
        for (int64_t j = by - 1; j <= by + 1; ++j) {
            auto it = index.map.find(Key{level, i, j});
            if (it != index.map.end()) out->insert(out->end(), it->second.begin(), it->second.end());
        }
    // These entries carry no level, so lowest must compare the level itself.
    out->insert(out->end(), index.wild.begin(), index.wild.end());
    return true;
}

void indexsegment(int number) {
    const Seg& s = segs[static_cast<size_t>(number)];
    // Retired segments have ends of -1 and are left out. The upper bound guards the array accesses
    // below, since putcontseg takes any point numbers.
    if (s.first <= 0 || s.last <= 0 || s.first >= static_cast<int>(points.size()) ||
        s.last >= static_cast<int>(points.size()))
        return;
    addend(&starts, s.level, points[static_cast<size_t>(s.first)].xy, number);
    addend(&ends, s.level, points[static_cast<size_t>(s.last)].xy, number);
}

// Relies on npoints being the number of the last record; record 0 is refused.
bool validpoint(int n) { return n >= 1 && n <= cmcontouring.npoints; }
bool validseg(int n) { return n >= 1 && n <= cmcontouring.nsegs; }

}  // namespace

void setcontjoinwalk(bool all) { walkall = all; }
int contstorefault() { return fault; }

// ---- Taking and giving back ----------------------------------------------

bool allocsegments(int n) {
    fault = 0;
    // Must precede the next assignment, because releasing sets mxsegs to 0.
    releasesegments();
    cmcontouring.mxsegs = n;
    try {
        // Reserves at most 65536 records besides the dummy, however large n is; beyond that the
        // array grows as segments are added. mxsegs is no limit on that growth.
        segs.reserve(static_cast<size_t>(std::min(n, 1 << 16)) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool allocpoints(int n) {
    releasepoints();
    cmcontouring.mxpoints = n;
    try {
        points.reserve(static_cast<size_t>(std::min(n, 1 << 17)) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool alloclabels(int, int nlab) {
    releaselabels();
    cmcontouring.mxlabels = nlab;
    try {
        labels.reserve(static_cast<size_t>(std::min(nlab, 1 << 16)) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Label numbers held by the segments would otherwise refer to records just released.
    for (Seg& s : segs) s.labflag = s.labcount = s.labfirst = 0;
    return true;
}

void releasesegments() {
    // Swapping with a fresh vector gives the memory back, which clear() would not, and leaves the
    // dummy record 0 in place.
    std::vector<Seg>(1).swap(segs);
    starts.clear();
    ends.clear();
    cmcontouring.nsegs = 0;
    cmcontouring.mxsegs = 0;
}
void releasepoints() {
    std::vector<ContPoint>(1).swap(points);
    cmcontouring.npoints = 0;
    cmcontouring.mxpoints = 0;
}
void releaselabels() {
    std::vector<Label>(1).swap(labels);
    cmcontouring.nlabels = 0;
    cmcontouring.mxlabels = 0;
}

// ---- Records ---------------------------------------------------------------

void newcontseg(int level, int first, int last, int* number) {
    *number = 0;
    try {
        // May move the array, so references into segs do not outlast this call.
        segs.push_back(Seg{level, first, last});
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "No more room for segment storage\n");
        fault = 301;
        return;
    }
    *number = cmcontouring.nsegs = static_cast<int>(segs.size()) - 1;
    // Reads the positions of both ends, so the points must be stored before their segment.
    indexsegment(*number);
}

void putcontseg(int number, int level, int first, int last) {
    if (!validseg(number)) return bad("Illegal segment number: %ld \n", number);
    Seg& s = segs[static_cast<size_t>(number)];
    s.level = level;
    s.first = first;
    s.last = last;
    // Files the segment under its new ends; the old entries stay behind. With ends of -1 nothing
    // is added.
    indexsegment(number);
}

void getcontseg(int number, int* level, int* first, int* last) {
    if (!validseg(number)) return bad("Illegal segment number:%ld \n", number);
    const Seg& s = segs[static_cast<size_t>(number)];
    *level = s.level;
    *first = s.first;
    *last = s.last;
}

void newcontpoint(const float xy[2], int next, int type, int* number) {
    *number = 0;
    try {
        // next is the number of the following point, -1 at an open end or -2 at the end of a
        // closed line. The joining gives type 1 to the first point of a line and 2 to the others.
        // The backward link stays 0 until calccontrlinks.
        points.push_back(ContPoint{{xy[0], xy[1]}, next, 0, type});
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "No more room for point storage.\n");
        fault = 301;
        return;
    }
    *number = cmcontouring.npoints = static_cast<int>(points.size()) - 1;
}

// Leaves the backward link alone and does not touch the index: if the end of a segment is moved
// here, searches use its old position until mergecontsegs rebuilds the index.
void putcontpoint(int number, const float xy[2], int next, int type) {
    if (!validpoint(number)) return bad("Illegal point number:%ld putcontpoint\n", number);
    ContPoint& p = points[static_cast<size_t>(number)];
    p.xy[0] = xy[0];
    p.xy[1] = xy[1];
    p.next = next;
    p.type = type;
}

void getcontpoint(int number, float xy[2], int* next, int* type) {
    if (!validpoint(number)) return bad("Illegal point number:%ld getcontpoint \n", number);
    const ContPoint& p = points[static_cast<size_t>(number)];
    xy[0] = p.xy[0];
    xy[1] = p.xy[1];
    *next = p.next;
    *type = p.type;
}

void putcontrlink(int number, int previous) {
    if (!validpoint(number)) return bad("Illegal point number:%ld putcontrlink\n", number);
    points[static_cast<size_t>(number)].prev = previous;
}

void getcontrlink(int number, int* previous) {
    if (!validpoint(number)) return bad("Illegal point number:%ld getcontrlink\n", number);
    *previous = points[static_cast<size_t>(number)].prev;
}

void newcontlabel(int point, int flag, double angle, int level, int* number) {
    *number = 0;
    try {
        labels.push_back(Label{point, flag, static_cast<float>(angle), level});
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "No more room for label storage.\n");
        fault = 301;
        return;
    }
    *number = cmcontouring.nlabels = static_cast<int>(labels.size()) - 1;
}

void putcontlabel(int number, int point, int flag, double angle, int level) {
    if (number < 1 || number > cmcontouring.nlabels) return bad("Illegal label number:%ld \n", number);
    labels[static_cast<size_t>(number)] = Label{point, flag, static_cast<float>(angle), level};
}

void getcontlabel(int number, int* point, int* flag, float* angle, int* level) {
    if (number < 1 || number > cmcontouring.nlabels) return bad("Illegal label number:%ld \n", number);
    const Label& l = labels[static_cast<size_t>(number)];
    *point = l.point;
    *flag = l.flag;
    *angle = l.angle;
    *level = l.level;
}

void putcontseglabel(int segment, int flag, int count, int first) {
    if (!validseg(segment)) return bad("Illegal labeled segment number: %ld \n", segment);
    Seg& s = segs[static_cast<size_t>(segment)];
    s.labflag = flag;
    s.labcount = count;
    s.labfirst = first;
}

void getcontseglabel(int segment, int* flag, int* count, int* first) {
    if (!validseg(segment)) return bad("Illegal labeled segment number: %ld \n", segment);
    const Seg& s = segs[static_cast<size_t>(segment)];
    *flag = s.labflag;
    *count = s.labcount;
    *first = s.labfirst;
}

// Start with a segment number below 1 and pass the same variable back each time. Retired segments
// are skipped. At the end level, first and last keep their former values.
bool nextcontseg(int* segment, int* level, int* first, int* last) {
    *segment = *segment < 1 ? 1 : *segment + 1;
    for (; *segment <= cmcontouring.nsegs; ++*segment) {
        const Seg& s = segs[static_cast<size_t>(*segment)];
        if (s.first > 0) {
            *level = s.level;
            *first = s.first;
            *last = s.last;
            return true;
        }
    }
    return false;
}

// ---- Joining ---------------------------------------------------------------

bool pointsequal(const float p[2], const float q[2]) {
    // Works out 2 (p*p - q*q) in double, so the tolerance depends on position: a gap of 1e-6
    // coincides near 0.1 (about 4e-7) but not near 0.5 (about 2e-6).
    const double dx = (static_cast<double>(p[0]) - q[0]) / 0.5 * (static_cast<double>(p[0]) + q[0]);
    const double dy = (static_cast<double>(p[1]) - q[1]) / 0.5 * (static_cast<double>(p[1]) + q[1]);
    // Written as "not greater", so a NaN difference counts as coinciding. This is why ends that
    // cannot be bucketed have to be examined in every search.
    return !(std::fabs(dx) > 1.0e-6) && !(std::fabs(dy) > 1.0e-6);
}

namespace {

// The lowest-numbered segment above after, of level k and in use, for
// which test holds; the candidates come from the index (or every segment).
template <class Test>
int lowest(int k, int after, const float* a, const EndIndex* ia, const float* b, const EndIndex* ib, Test test) {
    // Kept between calls to save allocations; test must therefore not call lowest itself.
    static std::vector<int> cand;
    cand.clear();
    bool all = walkall;
    // If either position cannot be bucketed the index cannot give all candidates, and the walk
    // replaces it.
    if (!all && a && !candidates(*ia, k, a, &cand)) all = true;
    if (!all && b && !candidates(*ib, k, b, &cand)) all = true;
    int best = 0;
    if (all) {
        for (int s = after + 1; s <= cmcontouring.nsegs; ++s) {
            const Seg& g = segs[static_cast<size_t>(s)];
            // Walking upward, the first match is the lowest. The first two conditions come before
            // test, which reads points through the segment's ends.
            if (g.first > 0 && g.level == k && test(g)) return s;
        }
        return 0;
    }
    for (int s : cand) {
        // Candidates are in no order and may repeat, so all are examined, but those that cannot
        // lower best are dropped before the costlier test.
        if (s <= after || (best != 0 && s >= best) || s > cmcontouring.nsegs) continue;
        const Seg& g = segs[static_cast<size_t>(s)];
        if (g.first > 0 && g.level == k && test(g)) best = s;
    }
    return best;
}

// The pointer goes stale when newcontpoint makes the array grow.
const float* xyof(int point) { return points[static_cast<size_t>(point)].xy; }

}  // namespace

void linkcontsegs(int k, const float p[2], const float q[2]) {
    if (fault) return;
    // A last point with next -2 closes its line, which takes no further pieces.
    auto open = [](const Seg& g) { return g.last > 0 && points[static_cast<size_t>(g.last)].next != -2; };
    auto appendable = [&](const Seg& g) { return open(g) && pointsequal(p, xyof(g.last)); };
    auto prependable = [&](const Seg& g) { return open(g) && pointsequal(q, xyof(g.first)); };
    // The piece p to q keeps its direction: it can follow a line ending at p or precede one
    // starting at q.
    const int s = lowest(k, 0, p, &ends, q, &starts, [&](const Seg& g) { return appendable(g) || prependable(g); });
    if (s != 0) {
        const Seg g = segs[static_cast<size_t>(s)];
        if (appendable(g)) {
            // If q also meets the start of the line, -2 closes it. Pieces A-B, B-C, C-A give
            // points B=1, A=2, C=3 and a second A=4, chained 2, 1, 3, 4, with next -2 on point 4.
            const int next = pointsequal(q, xyof(g.first)) ? -2 : -1;
            int n = 0;
            newcontpoint(q, next, 2, &n);
            // The line is still untouched here, so a failure leaves it whole.
            if (n == 0) return;
            points[static_cast<size_t>(g.last)].next = n;
            putcontseg(s, k, g.first, n);
        } else {
            // No test for closing is needed: had p met the end of this line, the branch above
            // would have taken the piece.
            int n = 0;
            newcontpoint(p, g.first, 1, &n);
            if (n == 0) return;
            // The former first point is now an inner one.
            points[static_cast<size_t>(g.first)].type = 2;
            putcontseg(s, k, n, g.last);
        }
        return;
    }
    int nq = 0, np = 0, ns = 0;
    // q goes first because p needs its number as next.
    newcontpoint(q, -1, 2, &nq);
    if (nq == 0) return;
    newcontpoint(p, nq, 1, &np);
    if (np == 0) return;
    newcontseg(k, np, nq, &ns);
}

void mergecontsegs() {
    if (fault) return;
    // Every segment in use is in the index, also those made outside the
    // tracing.
    starts.clear();
    ends.clear();
    for (int s = 1; s <= cmcontouring.nsegs; ++s) indexsegment(s);
    bool joined = true;
    // A join gives a line new ends, which may meet a line already passed over, so passes repeat
    // until one joins nothing.
    while (joined && !fault) {
        joined = false;
        int i = 0, lev = 0, f1 = 0, e1 = 0;
        while (nextcontseg(&i, &lev, &f1, &e1)) {
            // Lower-numbered segments have had their turn with this one, so the search looks
            // upward from i.
            int after = i;
            for (;;) {
                auto meets = [&](const Seg& g) {
                    return pointsequal(xyof(f1), xyof(g.last)) || pointsequal(xyof(g.first), xyof(e1));
                };
                // Candidates: segments ending at F1 or starting at E1.
                const int j = lowest(lev, after, xyof(f1), &ends, xyof(e1), &starts, meets);
                if (j == 0) break;
                Seg& g = segs[static_cast<size_t>(j)];
                const int f2 = g.first, e2 = g.last;
                ContPoint& pf1 = points[static_cast<size_t>(f1)];
                ContPoint& pe1 = points[static_cast<size_t>(e1)];
                ContPoint& pf2 = points[static_cast<size_t>(f2)];
                ContPoint& pe2 = points[static_cast<size_t>(e2)];
                // a: line j ends where line i starts. b: line j starts where line i ends.
                const bool a = pointsequal(pf1.xy, pe2.xy), b = pointsequal(pf2.xy, pe1.xy);
                if (a && b) {
                    // Linking to the point after f2 drops the duplicate of the shared position:
                    // chains 1, 2, 3 and 4, 5, 6 with 3 and 4 coinciding become 1, 2, 3, 5, 6. The
                    // same is done with f1 when j comes first.
                    pe1.next = pf2.next;
                    // Both ends meet, so the joined line is closed.
                    pe2.next = -2;
                    putcontseg(i, lev, f1, e2);
                } else if (a) {
                    pe2.next = pf1.next;
                    putcontseg(i, lev, f2, e1);
                } else {
                    pe1.next = pf2.next;
                    putcontseg(i, lev, f1, e2);
                }
                // Retires j: first is no longer positive, so walks and searches pass over it, and
                // its index entries go stale.
                putcontseg(j, lev, -1, -1);
                joined = true;
                // The ends of i have changed, and the next search must use the new ones.
                getcontseg(i, &lev, &f1, &e1);
                after = j;
            }
        }
    }
}

// Run this after the joining, which does not maintain the backward links. Each chain is followed
// forward, giving every point the number of the one before.
void calccontrlinks() {
    int s = 0, lev = 0, first = 0, last = 0;
    while (nextcontseg(&s, &lev, &first, &last) && !fault) {
        // The first point gets 0 even in a closed line, so a backward walk ends there.
        putcontrlink(first, 0);
        int cur = first, next = 0, type = 0;
        float xy[2];
        // Bounds the walk by the number of records, so a chain that runs in a circle still ends.
        for (size_t guard = 0; guard <= points.size(); ++guard) {
            getcontpoint(cur, xy, &next, &type);
            // Both end marks, -1 and -2, stop the walk.
            if (fault || next <= 0) break;
            putcontrlink(next, cur);
            cur = next;
        }
    }
}

}  // namespace keb
