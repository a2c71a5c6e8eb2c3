// Workset choice, trace and memory limits, and string lists of the file
// readers.
#include "formats/loadframe.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datafile/read_engine.h"
#include "runtime/messages.h"
#include "workset/dbltree.h"
#include "workset/tvmemory.h"
#include "workset/worksets.h"

namespace keb {

namespace {

// The files noted as giving no trace: as many as the lines of one message
// can name after its first, and the count of the others.
constexpr std::size_t kRefusalLines = MAXMSGLINES - 1;
// Pairs of file and reason in the order noted, each file once. g_refusedMore rises above 0 only
// when this list is full, and both are cleared together.
std::vector<std::pair<std::string, std::string>> g_refused;
int g_refusedMore = 0;

}  // namespace

void frameRefuseFile(const std::string& file, const std::string& reason) {
    // The search stays short because the list never grows past kRefusalLines.
    for (const auto& r : g_refused)
        if (r.first == file) return;
    if (g_refused.size() < kRefusalLines) g_refused.emplace_back(file, reason);
    else ++g_refusedMore;
}

// The order of the tests matters: a NaN would fail every comparison below, and a value beyond
// FLT_MAX must be turned away before the cast to float, whose result would be undefined.
std::string frameBadRate(double rate) {
    // The trace keeps its rate in single precision.
    if (!std::isfinite(rate)) return "a sample rate that is not a finite number";
    if (std::fabs(rate) > FLT_MAX) return "a sample rate too large for single precision";
    if (rate == 0.0) return "a sample rate of 0";
    if (rate < 0.0) return "a negative sample rate";
    // The interval is the rate's reciprocal in single precision.
    const float dt = 1.0f / static_cast<float>(rate);
    // Catches rates that pass as doubles but vanish or nearly vanish as floats: 1e-50 becomes 0
    // and 1e-39 has a reciprocal near 1e39, above FLT_MAX, so both give an infinite interval.
    if (!std::isfinite(dt)) return "a sample rate too small for a sampling interval";
    if (!deltafits(dt)) return "a sample rate too large for a sampling interval";
    return std::string();
}

bool frameRateOk(const std::string& file, double rate, std::string* first, bool notGiven) {
    // A missing rate is settled before the number is looked at, so a null value that would pass as
    // a rate is still refused.
    const std::string cause = notGiven ? std::string("no sample rate, the null value") : frameBadRate(rate);
    if (cause.empty()) return true;
    std::printf("ERROR: %s: %s (%g). Ignoring trace.\n", file.c_str(), cause.c_str(), rate);
    if (first != nullptr && first->empty()) *first = cause;
    return false;
}

void frameAppendRefusals() {
    // The last line names the files that did not fit, when there are any.
    const std::size_t shown = g_refusedMore > 0 ? kRefusalLines - 1 : g_refused.size();
    for (std::size_t k = 0; k < g_refused.size() && k < shown; ++k) {
        aplmsg(g_refused[k].first + ": " + g_refused[k].second);
    }
    if (g_refusedMore > 0) {
        const int more = g_refusedMore + static_cast<int>(g_refused.size() - shown);
        aplmsg("and " + std::to_string(more) + " more files");
    }
    frameForgetRefusals();
}

void frameForgetRefusals() {
    g_refused.clear();
    g_refusedMore = 0;
}

char** TokenLineToStrgList(const char* line, int* count, const char* delimiters) {
    *count = 0;
    if (line == nullptr || *line == '\0') return nullptr;
    std::string delims = delimiters == nullptr || *delimiters == '\0' ? std::string(" \t\n")
                                                                        : std::string(delimiters).substr(0, 9);
    const std::string text(line);
    int tokens = 0;
    // A first pass only counts, so that the array can be allocated at its exact size. After the
    // last token find_first_of gives npos, and searching on from npos gives npos again, which ends
    // the loop.
    for (std::size_t p = text.find_first_not_of(delims); p != std::string::npos;
         p = text.find_first_not_of(delims, text.find_first_of(delims, p)))
        ++tokens;
    if (tokens == 0) return nullptr;
    auto** list = static_cast<char**>(tvMalloc(sizeof(char*) * static_cast<std::size_t>(tokens)));
    if (list == nullptr) return nullptr;
    int k = 0;
    // The second pass must split exactly as the first did, or k would run past the array. For " ab
    // c" with the default delimiters it copies 2 characters from position 1, then 1 character from
    // position 5, where the text's end closes the token.
    for (std::size_t p = text.find_first_not_of(delims); p != std::string::npos;) {
        std::size_t e = text.find_first_of(delims, p);
        std::size_t len = (e == std::string::npos ? text.size() : e) - p;
        list[k] = static_cast<char*>(tvMalloc(len + 1));
        if (list[k] == nullptr) {
            FreeStringArray(list, k);
            return nullptr;
        }
        std::memcpy(list[k], text.data() + p, len);
        list[k][len] = '\0';
        ++k;
        p = e == std::string::npos ? e : text.find_first_not_of(delims, e);
    }
    *count = tokens;
    return list;
}

void FreeStringArray(char** list, int count) {
    if (list == nullptr || count == 0) return;
    for (int k = 0; k < count; ++k) tvFree(list[k]);
    tvFree(list);
}

namespace {

// The waveform rows of one tree, kept while a count is open.
struct TraceCount {
    // A depth, not a flag: counts may be nested, and the kept rows are used only while it is above
    // 0.
    int open = 0;
    // Only compared by address, never followed, so it must be cleared whenever another tree could
    // come to stand at the same address.
    void* tree = nullptr;  // the tree counted, none before the first count
    int rows = 0;
} g_count;

// Clearing the tree is enough, since rows is read only after a match with a tree that is not null.
void forgetTraceCount() { g_count.tree = nullptr; }

}  // namespace

void* frameChooseWorkset(const char* worksetName, int replace) {
    if (replace != 0) {
        // A tree made anew may take the place of the one counted.
        forgetTraceCount();
        tvDeleteWorksetByName(worksetName);
        tvCreateEmptyWorkset(worksetName);
    } else if (!tvChangeDefaultWorksetByName(worksetName)) {
        tvCreateEmptyWorkset(worksetName);
    }
    DBlist tree = tvGetDefaultTree();
    if (tree == nullptr) {
        forgetTraceCount();
        tree = tvMakeDefaultTree();
    }
    return tree;
}

int frameMayRead(int tracesInTree, int maxTraces, double maxPhysMemToUse, int verbose, const char* file) {
    // Reaching the limit already refuses: with maxTraces 100, a tree of 100 traces reads nothing
    // more. The file is noted whether or not verbose is set.
    if (maxTraces <= tracesInTree) {
        if (verbose) std::printf("%d traces already in memory! No traces will be read.\n", tracesInTree);
        if (file != nullptr) frameRefuseFile(file, "the workset holds " + std::to_string(tracesInTree) + " traces already");
        return 0;
    }
    // The limit is a fraction, so 0.5 is printed as 50.00%.
    if (tvFracPhysMemUsed() > maxPhysMemToUse) {
        if (file != nullptr) frameRefuseFile(file, "the memory limit (MAXMEM) is reached");
        if (verbose) {
            std::printf("Waveforms already in Trevak memory are using more than %5.2f%% of physical memory.\n",
                        maxPhysMemToUse * 100.0);
            std::printf("No waveforms will be read from this file.\n");
            std::printf("To utilize a higher percentage of physical memory use the MAXMEM option.\n");
        }
        return 0;
    }
    return 1;
}


FrameTraceCount::FrameTraceCount() { ++g_count.open; }

FrameTraceCount::~FrameTraceCount() {
    // Only the outermost count forgets the tree; the next one opened starts with a fresh walk of
    // the rows.
    if (--g_count.open == 0) g_count.tree = nullptr;
}

int frameTracesIn(void* tree) {
    if (g_count.open > 0 && tree != nullptr && tree == g_count.tree) return g_count.rows;
    const int rows = dblGetNumWaveformsInMemory(tree);
    // Asking about another tree while a count is open makes that tree the counted one, replacing
    // the former. A null tree is never kept.
    if (g_count.open > 0 && tree != nullptr) {
        g_count.tree = tree;
        g_count.rows = rows;
    }
    return rows;
}

void frameTracesAdded(void* tree, int added) {
    // Rows for a tree that is not the counted one can be dropped, because the next frameTracesIn
    // of it walks the rows anyway. For the counted tree this call is what keeps the number true:
    // 40 rows kept and 3 merged give 43 without a walk.
    if (g_count.open == 0 || tree != g_count.tree) return;
    g_count.rows += added;
}

int frameMustStop(int totalTraces, int maxTraces, double maxPhysMemToUse) {
    // Uses the same bound as frameMayRead, so a load that stops here at the limit is also refused
    // at the next file. Unlike there, the message is always printed and no file is noted, as
    // traces have been read.
    if (totalTraces >= maxTraces) {
        std::printf("There are now %d waveforms in memory. Remainder will be skipped.\n", totalTraces);
        return 1;
    }
    if (tvFracPhysMemUsed() > maxPhysMemToUse) {
        std::printf("Waveforms in Trevak memory are using more than %5.2f%% of physical memory.\n",
                    maxPhysMemToUse * 100.0);
        std::printf("No more waveforms will be read.\n");
        std::printf("To utilize a higher percentage of physical memory use the MAXMEM option.\n");
        return 1;
    }
    return 0;
}

}  // namespace keb
