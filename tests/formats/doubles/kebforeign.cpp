// A build of the program whose GSE 2.0 reader and writer are test doubles,
// so that READGSE and WRITEGSE can be driven end to end before that format
// exists. The doubles speak a small text form, one trace per line after a
// first line naming the format:
//
//   DOUBLE GSE
//   STA CHAN RATE START y1 y2 ...
//
// Each reader prints one line with the arguments the command gave it, so
// that the sessions can check them; the writer writes the same text form
// (with "SOURCE text" and "CM6 n" lines after the first), which READGSE
// reads back.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command/mainloop.h"
#include "formats/gse.h"
#include "formats/loadframe.h"
#include "workset/css_rows.h"
#include "workset/dbltree.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

int next_wfid = 1;

std::string base_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

int read_double(const char* format, const char* fileName, const char* worksetName, int replace, int maxTraces,
                int verbose, double maxMem) {
    std::printf("%s double: %s replace %d limit %d verbose %d maxmem %.2f\n", format, base_of(fileName).c_str(),
                replace, maxTraces, verbose, maxMem);
    std::ifstream in(fileName);
    std::string line;
    if (!std::getline(in, line) || line != std::string("DOUBLE ") + format) return 0;
    DBlist tree = frameChooseWorkset(worksetName, replace);
    if (!frameMayRead(dblGetNumWaveformsInMemory(tree), maxTraces, maxMem, verbose)) return 0;
    int count = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string sta, chan;
        float rate = 0;
        double start = 0;
        if (!(words >> sta >> chan >> rate >> start)) continue;
        std::vector<float> y;
        float v = 0;
        while (words >> v) y.push_back(v);
        if (y.empty() || rate <= 0) continue;
        auto* w = static_cast<wfdiscList*>(dblCreateTableInstance(tree, dbl_LIST_WFDISC));
        std::snprintf(w->element->sta, sizeof w->element->sta, "%s", sta.c_str());
        std::snprintf(w->element->chan, sizeof w->element->chan, "%s", chan.c_str());
        w->element->wfid = next_wfid++;
        w->element->time = start;
        w->element->nsamp = static_cast<int>(y.size());
        w->element->samprate = rate;
        w->element->endtime = start + (static_cast<double>(y.size()) - 1) / rate;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        float second = 0;
        tmDecodeEpochTime(start, &year, &month, &day, &hour, &minute, &second);
        w->element->jdate = year * 1000 + yrday(month, day, isleap(year));
        dblSetTraceData(w, IMAGDATA, y.data(), static_cast<int>(y.size()));
        w->seis->Cmplx = 0;
        ++count;
        if (frameMustStop(dblGetNumWaveformsInMemory(tree), maxTraces, maxMem)) break;
    }
    return count;
}

}  // namespace

int gseRead20(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
              double maxPhysMemToUse) {
    return read_double("GSE", fileName, worksetName, replace, maxTraces, verbose, maxPhysMemToUse);
}

int WriteGSEFile(const char* fileName, void* tree, const char* source, int cm6) {
    std::vector<std::string> lines;
    for (auto* w = static_cast<wfdiscList*>(dblNextTableInstance(nullptr, tree, dbl_LIST_WFDISC)); w != nullptr;
         w = static_cast<wfdiscList*>(dblNextTableInstance(w, tree, dbl_LIST_WFDISC))) {
        const float* y = w->seis != nullptr ? w->seis->i : nullptr;
        if (y == nullptr) continue;
        std::ostringstream line;
        line.precision(9);
        line << w->element->sta << ' ' << w->element->chan << ' ' << w->element->samprate << ' ';
        line.precision(17);
        line << w->element->time;
        line.precision(9);
        for (int k = 0; k < w->element->nsamp; ++k) line << ' ' << y[k];
        lines.push_back(line.str());
    }
    if (lines.empty()) return 0;
    FILE* out = std::fopen(fileName, "w");
    if (out == nullptr) return -1;
    std::fprintf(out, "DOUBLE GSE\nSOURCE %s\nCM6 %d\n", source, cm6);
    for (const std::string& l : lines) std::fprintf(out, "%s\n", l.c_str());
    std::fclose(out);
    return static_cast<int>(lines.size());
}

}  // namespace keb

int main(int argc, char** argv) { return keb::mainloop(argc, argv); }
