// Driver of bench/workset_tree.sh: builds workset trees of n traces (20 rows
// and 10,000 samples each), copies one, merges the copy into the original
// (every id clashes), deletes every other waveform and collects the
// orphans, and deletes the tree; then does the same block work with plain
// new and delete as the anchor. The two sides run RUNS times in alternating
// order (library, anchor, anchor, library, ...), each phase timed by the
// process's user + system CPU seconds (getrusage). Prints the median
// per-trace times in microseconds, then the median user and system seconds
// of a whole library run and of an anchor run per tree size.
//
//   workset_tree_bench RUNS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "workset/dbltree.h"
#include "workset/gc.h"
#include "workset/ids.h"
#include "workset/tvmemory.h"
#include "usage_clock.h"

using namespace keb;

namespace {

constexpr int kSamples = 10000;

// CPU seconds, user and system, used so far.
double now() {
    const usage u = usage_now();
    return u.user + u.sys;
}

template <int T>
ListOf<T>* add(DBlist t) {
    return static_cast<ListOf<T>*>(dblCreateTableInstance(t, T));
}

template <std::size_t N>
void put(char (&f)[N], const char* s, int k) {
    std::snprintf(f, N, "%s%d", s, k % 1000);
}

DBlist build(int n, const std::vector<float>& samples) {
    DBlist t = dblNewTree();
    for (int k = 1; k <= n; ++k) {
        auto* w = add<15>(t);
        w->element->wfid = k;
        w->element->chanid = k;
        put(w->element->sta, "S", k);
        put(w->element->chan, "BHZ", 0);
        w->element->time = 917827200.0 + k;
        w->element->endtime = w->element->time + 100.0;
        dblSetTraceData(w, IMAGDATA, samples.data(), kSamples);
        add<17>(t)->element->wfid = k;
        auto* s = add<11>(t);
        put(s->element->sta, "S", k);
        s->element->ondate = 1999001;
        s->element->wfid = k;
        auto* c = add<12>(t);
        put(c->element->sta, "S", k);
        put(c->element->chan, "BHZ", 0);
        c->element->ondate = 1999001;
        auto* se = add<10>(t);
        put(se->element->sta, "S", k);
        put(se->element->chan, "BHZ", 0);
        se->element->time = 0;
        se->element->endtime = 2e9;
        se->element->inid = k;
        add<6>(t)->element->inid = k;
        put(add<1>(t)->element->sta, "S", k);
        auto* e = add<4>(t);
        e->element->evid = k;
        e->element->prefor = k;
        put(e->element->evname, "EV", k);
        auto* o = add<8>(t);
        o->element->orid = k;
        o->element->evid = k;
        add<7>(t)->element->orid = k;
        auto* g = add<16>(t);
        std::strcpy(g->element->tagname, "evid");
        g->element->tagid = k;
        g->element->wfid = k;
        for (int p = 0; p < 2; ++p) {
            int arid = 2 * k + p;
            auto* a = add<2>(t);
            a->element->arid = arid;
            a->element->wfid = k;
            put(a->element->sta, "S", k);
            a->element->time = 917827210.0 + k + p;
            auto* as = add<3>(t);
            as->element->arid = arid;
            as->element->orid = k;
            auto* tg = add<16>(t);
            std::strcpy(tg->element->tagname, "arid");
            tg->element->tagid = arid;
            tg->element->wfid = k;
        }
        add<5>(t)->element->grn = k;
        add<13>(t)->element->stassid = k;
    }
    return t;
}

struct Times {
    double build, copy, merge, collect, remove;
    usage whole;
    double total() const { return build + copy + merge + collect + remove; }
};

Times library_run(int n, const std::vector<float>& samples) {
    Times r{};
    const usage start = usage_now();
    double t0 = now();
    DBlist tree = build(n, samples);
    double t1 = now();
    DBlist copy = dblCopyTree(tree);
    double t2 = now();
    dblMergeTrees(tree, copy, 0);
    dblDeleteTree(copy);
    double t3 = now();
    std::vector<int> every_other;
    for (int k = 0; k < n; ++k) every_other.push_back(k);  // position k after k deletions: the odd rows
    dblDeleteWfdiscs(tree, every_other.data(), n);
    gcCollect(tree);
    double t4 = now();
    dblDeleteTree(tree);
    double t5 = now();
    r = Times{t1 - t0, t2 - t1, t3 - t2, t4 - t3, t5 - t4, usage_since(start)};
    if (tvAllocatedBytes() != 0) {
        std::fprintf(stderr, "tracked memory left: %llu bytes\n", static_cast<unsigned long long>(tvAllocatedBytes()));
        std::exit(1);
    }
    return r;
}

// The same blocks as a build and a copy make (an element, a row and for a
// waveform a sample record and its array), with new and delete.
usage anchor_run(int n, const std::vector<float>& samples) {
    static const std::size_t row_sizes[20] = {sizeof(wfdisc),   sizeof(kebdata),  sizeof(site),    sizeof(sitechan),
                                              sizeof(sensor),   sizeof(instrument), sizeof(affiliation), sizeof(event),
                                              sizeof(origin),   sizeof(origerr),  sizeof(wftag),   sizeof(arrival),
                                              sizeof(assoc),    sizeof(wftag),    sizeof(arrival), sizeof(assoc),
                                              sizeof(wftag),    sizeof(gregion),  sizeof(stassoc), sizeof(wfdisc)};
    const usage t0 = usage_now();
    std::vector<char*> blocks;
    std::vector<float*> arrays;
    blocks.reserve(static_cast<std::size_t>(n) * 84);
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < n; ++k) {
            for (int r = 0; r < 20; ++r) {
                char* row = new char[row_sizes[r]];
                std::memset(row, 0, row_sizes[r]);
                blocks.push_back(row);
                blocks.push_back(new char[48]());  // the element
            }
            blocks.push_back(new char[sizeof(trace)]());
            float* a = new float[kSamples];
            std::memcpy(a, samples.data(), kSamples * sizeof(float));
            arrays.push_back(a);
        }
    }
    for (char* b : blocks) delete[] b;
    for (float* a : arrays) delete[] a;
    return usage_since(t0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    std::vector<float> samples(kSamples);
    for (int k = 0; k < kSamples; ++k) samples[static_cast<std::size_t>(k)] = static_cast<float>(k % 97) * 0.25f;
    std::printf("%-6s %10s %10s %10s %10s %10s %10s %10s\n", "traces", "build", "copy", "merge", "collect", "delete",
                "total", "anchor");
    std::vector<std::pair<usage, usage>> whole;  // per size: the median library run and anchor run
    for (int n : {250, 1000}) {
        std::vector<Times> lib;
        std::vector<usage> anchor;
        for (int r = 0; r < runs; ++r) {
            if (r % 2 == 1) anchor.push_back(anchor_run(n, samples));
            lib.push_back(library_run(n, samples));
            if (r % 2 == 0) anchor.push_back(anchor_run(n, samples));
        }
        auto col = [&](double Times::*f) {
            std::vector<double> v;
            for (const Times& t : lib) v.push_back(t.*f);
            return median(v);
        };
        std::vector<double> totals, anchors;
        std::vector<usage> lib_whole;
        for (const Times& t : lib) lib_whole.push_back(t.whole);
        for (const usage& a : anchor) anchors.push_back(a.user + a.sys);
        for (const Times& t : lib) totals.push_back(t.total());
        qsort(lib_whole.data(), lib_whole.size(), sizeof(usage), usage_cmp);
        qsort(anchor.data(), anchor.size(), sizeof(usage), usage_cmp);
        whole.emplace_back(lib_whole[(lib_whole.size() - 1) / 2], anchor[(anchor.size() - 1) / 2]);
        double us = 1e6 / n;
        std::printf("%-6d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", n, col(&Times::build) * us,
                    col(&Times::copy) * us, col(&Times::merge) * us, col(&Times::collect) * us,
                    col(&Times::remove) * us, median(totals) * us, median(anchors) * us);
    }
    std::printf("user and system CPU s of one run (medians of %d), minor page faults:\n", runs);
    int k = 0;
    for (int n : {250, 1000}) {
        const auto& [l, a] = whole[static_cast<std::size_t>(k++)];
        std::printf("  library %4d traces  user %8.4f  sys %8.4f  faults %7ld\n", n, l.user, l.sys, l.minflt);
        std::printf("  anchor  %4d traces  user %8.4f  sys %8.4f  faults %7ld\n", n, a.user, a.sys, a.minflt);
    }
    return 0;
}
