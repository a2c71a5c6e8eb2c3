// Mutation driver of the CSS 3.0 flat-file reader: a set written by the
// writer (every table, two traces) is mutated table by table and sample
// file by sample file, and read into a fresh workset each time.
//   fuzz_cssflat WORKDIR N SEED
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "formats/css_layout.h"
#include "formats/cssflat.h"
#include "fuzz/fuzz_common.h"
#include "workset/dbltree.h"
#include "workset/worksets.h"

using namespace keb;
using keb::fuzz::Bytes;

namespace {

// The one number T picks both the table to create and the row type to cast to, so the two cannot
// disagree.
template <int T>
ListOf<T>* add(DBlist tree) {
    return static_cast<ListOf<T>*>(dblCreateTableInstance(tree, T));
}

// N is deduced from the array itself, so a longer text is cut to N - 1 characters and the field
// still ends in a zero byte. A plain pointer does not compile here.
template <std::size_t N>
void put(char (&f)[N], const char* t) {
    std::snprintf(f, N, "%s", t);
}

// The seed set: rows of every table joined as the reader expects.
void write_seed(const std::string& dir) {
    // Rows are tied by equal numbers, so changing one means changing its partners: commid 3, evid
    // 7, orid 8, arid 9, stassid 4, inid 6 and grn 5 each occur in at least two tables.
    tvCreateEmptyWorkset("seed");
    DBlist tree = tvMakeDefaultTree();
    float samples[8] = {1, -2, 3, -4, 5, -6, 7, -8};
    for (int k = 0; k < 2; ++k) {
        auto* w = add<15>(tree);
        put(w->element->sta, "ABC");
        put(w->element->chan, k == 0 ? "BHZ" : "BHN");
        w->element->time = 1000.0;
        // The last of 8 samples at 10 per second lies 7 / 10 of a second after the first, hence
        // 1000.0 + 0.7.
        w->element->endtime = 1000.7;
        w->element->jdate = 1970001;
        w->element->wfid = k + 1;
        w->element->nsamp = 8;
        w->element->samprate = 10.0f;
        w->element->commid = 3;
        dblSetTraceData(w, IMAGDATA, samples, 8);
        // Only the second trace gets both components, so the seed covers a waveform with one data
        // array and one with two.
        if (k == 1) dblSetTraceData(w, REALDATA, samples, 8);
        // Both traces are tagged with evid 7, which leads to the event row below and, through its
        // prefor 8, to the origin with orid 8.
        auto* t = add<16>(tree);
        put(t->element->tagname, "evid");
        t->element->tagid = 7;
        t->element->wfid = k + 1;
        auto* kd = add<17>(tree);
        kd->element->wfid = k + 1;
    }
    auto* ev = add<4>(tree);
    ev->element->evid = 7;
    ev->element->prefor = 8;
    ev->element->commid = 3;
    auto* o = add<8>(tree);
    o->element->orid = 8;
    o->element->evid = 7;
    o->element->grn = 5;
    o->element->time = 900.0;
    auto* a = add<2>(tree);
    put(a->element->sta, "ABC");
    put(a->element->chan, "BHZ");
    // The time lies between the trace's 1000.0 and 1000.7, and station and channel are those of
    // the first trace, which the arid tag below names by wfid 1.
    a->element->time = 1000.2;
    a->element->arid = 9;
    a->element->stassid = 4;
    auto* t = add<16>(tree);
    put(t->element->tagname, "arid");
    t->element->tagid = 9;
    t->element->wfid = 1;
    auto* as = add<3>(tree);
    as->element->arid = 9;
    as->element->orid = 8;
    auto* sc = add<12>(tree);
    put(sc->element->sta, "ABC");
    put(sc->element->chan, "BHZ");
    // The same day as the jdate of the traces, so the station and channel rows are already in
    // force when the data begin.
    sc->element->ondate = 1970001;
    auto* si = add<11>(tree);
    put(si->element->sta, "ABC");
    si->element->ondate = 1970001;
    auto* af = add<1>(tree);
    put(af->element->net, "NT");
    put(af->element->sta, "ABC");
    add<7>(tree)->element->orid = 8;
    auto* se = add<10>(tree);
    put(se->element->sta, "ABC");
    put(se->element->chan, "BHZ");
    se->element->time = 0.0;
    se->element->inid = 6;
    add<6>(tree)->element->inid = 6;
    add<5>(tree)->element->grn = 5;
    add<13>(tree)->element->stassid = 4;
    auto* re = add<9>(tree);
    re->element->commid = 3;
    put(re->element->remark, "remark");
    const std::string base = dir + "/s";
    // The writer finds the workset by the name given at its creation, so the write has to come
    // before the deletion, which leaves nothing of the seed for the first round to meet.
    WriteCSSflatFiles("seed", base.c_str());
    tvDeleteAllWorkSets();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_cssflat WORKDIR N SEED\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long n = std::atol(argv[2]);
    const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
    // The reader's messages go nowhere; progress goes to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
    const std::string seedDir = dir + "/seed";
    const std::string caseDir = dir + "/case";
    // The seed must be written before the slurps below, since slurp returns empty bytes for a file
    // it cannot open and reports nothing.
    write_seed(seedDir);

    std::map<std::string, Bytes> files;  // name in the set -> seed content
    std::vector<std::size_t> lengths;
    // One pass fills both the file set and the list of line lengths, so each table written is also
    // one whose length the mutator can cut or pad to.
    for (int table : kCssWriteOrder) {
        const CssLayout* l = cssLayout(table);
        files[std::string("s.") + l->suffix] = fuzz::slurp(seedDir + "/s." + l->suffix);
        lengths.push_back(static_cast<std::size_t>(l->length));
    }
    // The short keys keep the ending ".w", by which mutateset chooses binary mutation over text.
    // The real names carry the station and the wfid, as 00000001 and 00000002, so they change if
    // the seed's do.
    files["s1.w"] = fuzz::slurp(seedDir + "/sABC00000001.w");
    files["s2.w"] = fuzz::slurp(seedDir + "/sABC00000002.w");
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);

    // Translates a key back to the name on disk; table names pass through unchanged. Both the
    // first full write and mutateset use it, so a restored file replaces the mutated one.
    auto target = [&](const std::string& name) {
        return caseDir + "/" + (name == "s1.w" ? "sABC00000001.w" : name == "s2.w" ? "sABC00000002.w" : name);
    };
    for (const auto& f : files) fuzz::spill(target(f.first), f.second);
    // Only the files that differ from the seed are written again: the
    // ones mutated now and the ones mutated last time.
    std::map<std::string, Bytes> dirty;
    fuzz::Mutator m(seed);
    for (long it = 0; it < n; ++it) {
        fuzz::mutateset(m, files, names, lengths, dirty, target);
        std::string wf = caseDir + "/s.wfdisc";
        // Alternates 0 and 1 while the flag further on is set in every third round, so the four
        // combinations of the two come round every six inputs.
        int merge = static_cast<int>(it & 1);
        cssReadFlatFiles(wf.data(), "fuzz", 1, 1000, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                         nullptr, 0, nullptr, 0, nullptr, 0, static_cast<int>(it % 3 == 0), 0.9, &merge);
        // Without this the rows of earlier inputs would pile up, and a crash could depend on more
        // than the files left in the case directory.
        tvDeleteAllWorkSets();
        if ((it + 1) % 10000 == 0) std::fprintf(stderr, "%ld inputs\n", it + 1);
    }
    std::fprintf(stderr, "done: %ld inputs, no crash\n", n);
    return 0;
}
