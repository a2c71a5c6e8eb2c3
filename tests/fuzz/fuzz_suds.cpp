// Mutation driver of the PC-SUDS reader: two seed files (one struct of
// every kind the writer writes, with samples, comment and channel-set
// entries; and station components with multiplexed blocks) are mutated,
// byte by byte and in their tags and counts, and read, written back and
// loaded into a workset each time.
//   fuzz_suds WORKDIR N SEED
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/suds.h"
#include "fuzz/fuzz_common.h"
#include "workset/worksets.h"

using namespace keb;
using keb::fuzz::Bytes;

namespace {

template <class T>
T* add(SudsList* S, int id) {
    return static_cast<T*>(AddSudsListElement(S, static_cast<int16_t>(id)));
}

void set_station(SUDS_STATIDENT& id, const char* sta, char comp) {
    std::snprintf(id.network, sizeof id.network, "NT");
    std::snprintf(id.st_name, sizeof id.st_name, "%s", sta);
    id.component = comp;
}

// Every kind the writer writes, the traces in four sample kinds.
Bytes every_kind(const std::string& dir) {
    SudsList* S = NewSudsList();
    for (int id : {3, 4, 8, 9, 11, 12, 13, 15, 16, 17, 18, 19, 21, 22, 25, 26, 27, 28, 29, 31}) add<void>(S, id);
    auto* o = add<SUDS_ORIGIN>(S, 14);
    o->number = 7;
    o->orgtime = 1.5e9;
    o->or_lat = 10;
    o->or_long = 20;
    o->mag_type = 'l';
    o->magnitude = 3;
    add<SUDS_EVENT>(S, 12)->event_type = 'E';
    S->evTail->str->number = 7;
    const char types[] = {'s', 'l', 'f', 'd'};
    for (int k = 0; k < 4; ++k) {
        auto* c = add<SUDS_STATIONCOMP>(S, 5);
        set_station(c->sc_name, k < 2 ? "AB" : "CD", static_cast<char>('z' - k));
        c->st_lat = 11;
        c->st_long = 20 + k;
        c->elev = 100;
        c->channel = static_cast<int16_t>(k);
        c->effective = 1500000000 - 1500000000 % 86400;
        auto* t = add<SUDS_DESCRIPTRACE>(S, 7);
        set_station(t->dt_name, k < 2 ? "AB" : "CD", static_cast<char>('z' - k));
        t->datatype = types[k];
        t->length = 6;
        t->rate = 10;
        t->begintime = 1.5e9;
        AllocateArray(S->dtTail);
        auto* f = add<SUDS_FEATURE>(S, 10);
        set_station(f->fe_name, k < 2 ? "AB" : "CD", static_cast<char>('z' - k));
        f->obs_phase = static_cast<int16_t>(51 + k);
        f->time = 1.5e9 + k;
    }
    add<SUDS_COMMENT>(S, 20)->length = 4;
    S->coTail->text = static_cast<char*>(std::calloc(4, 1));
    add<SUDS_CHANSET>(S, 32)->entries = 2;
    S->csTail->entries = static_cast<SUDS_CHANSETENTRY*>(std::calloc(2, sizeof(SUDS_CHANSETENTRY)));
    auto* tc = add<SUDS_TIMECORRECTION>(S, 30);
    tc->sync_code = '5';
    tc->time_correct = 0.25;
    tc->rate_correct = 0;
    const std::string file = dir + "/every.sud";
    WriteSudsfile(S, file.c_str());
    FreeSuds(S);
    return fuzz::slurp(file);
}

void put16(Bytes& b, int16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(Bytes& b, int32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff));
}

// Three station components (written by the writer) and two multiplexed
// blocks of 16-bit samples, made by hand since the writer leaves them out.
Bytes multiplexed(const std::string& dir) {
    SudsList* S = NewSudsList();
    for (int k = 0; k < 3; ++k) set_station(add<SUDS_STATIONCOMP>(S, 5)->sc_name, "MX", static_cast<char>('a' + k));
    const std::string file = dir + "/mux.sud";
    WriteSudsfile(S, file.c_str());
    FreeSuds(S);
    Bytes b = fuzz::slurp(file);
    for (int block = 0; block < 2; ++block) {
        const int channels = 3, n = block == 0 ? 5 : 3;
        b += "S6";
        put16(b, 6);
        put32(b, 32);
        put32(b, channels * n * 2);
        b += "NET";
        b.push_back('\0');
        const double begin = 1.5e9 + block;
        char d[8];
        std::memcpy(d, &begin, 8);
        b.append(d, 8);
        put16(b, 0);
        put16(b, channels);
        const float rate = 10;
        char r[4];
        std::memcpy(r, &rate, 4);
        b.append(r, 4);
        b += "s_";
        put16(b, 0);
        put32(b, channels * n);
        put32(b, n);
        for (int k = 0; k < channels * n; ++k) put16(b, static_cast<int16_t>(k * 100 - 700));
    }
    return b;
}

// Positions of the tags of a seed.
std::vector<std::size_t> tags(const Bytes& b) {
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k + 12 <= b.size();) {
        at.push_back(k);
        int32_t slen = 0, dlen = 0;
        std::memcpy(&slen, b.data() + k + 4, 4);
        std::memcpy(&dlen, b.data() + k + 8, 4);
        k += 12 + static_cast<std::size_t>(slen) + static_cast<std::size_t>(dlen);
    }
    return at;
}

const int32_t kInteresting[] = {0, 1, -1, 2, 3, 4, 7, 8, 12, 20, 21, 40, 63, 64, 65, 100, 255, 32767, -32767,
                                -32768, 65535, 0x7fffffff, static_cast<int32_t>(0x80000000), 0x10000, 1 << 20};

// One structural change: a tag's id or lengths, or an int16/int32 inside
// the struct after a tag (counts, lengths, type codes).
void structural(fuzz::Mutator& m, Bytes& b, const std::vector<std::size_t>& at) {
    if (at.empty()) return;
    const std::size_t tag = at[m.below(at.size())];
    const int32_t v = kInteresting[m.below(sizeof kInteresting / sizeof kInteresting[0])];
    std::size_t pos;
    int width;
    switch (m.below(4)) {
        case 0: pos = tag + 2; width = 2; break;
        case 1: pos = tag + 4; width = 4; break;
        case 2: pos = tag + 8; width = 4; break;
        default: pos = tag + 12 + 2 * m.below(40); width = m.chance(50) ? 2 : 4; break;
    }
    if (m.chance(10) && pos < b.size()) {  // a sample type code
        static const char codes[] = "siql2fdrx_";
        b[pos] = codes[m.below(sizeof codes - 1)];
        return;
    }
    for (int k = 0; k < width && pos + k < b.size(); ++k) b[pos + k] = static_cast<char>((v >> (8 * k)) & 0xff);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_suds WORKDIR N SEED\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long n = std::atol(argv[2]);
    const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
    const std::vector<Bytes> seeds = {every_kind(dir + "/seed"), multiplexed(dir + "/seed")};
    std::vector<std::vector<std::size_t>> seedTags;
    for (const Bytes& s : seeds) seedTags.push_back(tags(s));
    const std::string in = dir + "/case/in.sud";
    const std::string out = dir + "/case/out.sud";
    fuzz::Mutator m(seed);
    for (long it = 0; it < n; ++it) {
        const std::size_t which = m.below(seeds.size());
        Bytes b = seeds[which];
        const int rounds = 1 + static_cast<int>(m.below(4));
        for (int r = 0; r < rounds; ++r) {
            if (m.chance(60)) structural(m, b, seedTags[which]);
            else m.binary(b);
        }
        fuzz::spill(in, b);
        const int verbose = static_cast<int>(it & 1);
        if (SudsList* S = ReadSUDSfile(in.c_str(), verbose)) {
            // A trace may announce far more samples than it holds; the
            // writer would write them all as zeros, so such containers
            // are not written back here.
            int64_t announced = 0;
            for (const DTnode* t = S->dtHead; t != nullptr; t = t->next)
                announced += t->str->length > 0 ? static_cast<int64_t>(t->str->length) * 8 : 0;
            if (announced < (16 << 20)) WriteSudsfile(S, out.c_str());
            FreeSuds(S);
        }
        FreeSuds(ReadSUDSHeaders(in.c_str(), verbose));
        if (it % 4 == 0) {
            sudsToCSSlist(in.c_str(), "fuzz", 1, 1000, verbose, 0.9);
            tvDeleteAllWorkSets();
        }
        if ((it + 1) % 10000 == 0) std::fprintf(stderr, "%ld inputs\n", it + 1);
    }
    std::fprintf(stderr, "done: %ld inputs, no crash\n", n);
    return 0;
}
