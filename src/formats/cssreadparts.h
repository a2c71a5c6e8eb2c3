// What the CSS 3.0 and CSS 2.8 flat-file readers share: the selection
// lists and their tests, line reading, and the loading of one waveform row
// with its samples (the three-place sample-file search, the checks of the
// row against its file, the sample read) within the per-trace limits.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "runtime/textfile.h"
#include "workset/css_rows.h"

namespace keb::cssflat {

// Raised when the library cannot make a row (its error is already on the
// error list); the reader then gives up and deletes its new tree.
struct ReadFailed {};

// The selection lists of a read, each with its count (null or 0 selects all).
struct Lists {
    char** stations; int nStations;
    char** channels; int nChannels;
    char** bands; int nBands;
    char** instCodes; int nInstCodes;
    char** orients; int nOrients;
    char** authors; int nAuthors;
    char** files; int nFiles;
    char** phases; int nPhases;
};

// Wildcard list test.
bool InList(char** list, int n, const char* text);
// Station, channel, band, instrument-code and orientation selection.
bool InSpecList(const Lists& l, const char* sta, const char* chan);
// Exact list test (authors, phases).
bool InExactList(char** list, int n, const char* text);

// The next line of the file: its first `limit` characters (the rest of a
// longer line is read and dropped), without the newline. False at the end.
bool next_line(FILE* f, std::size_t limit, std::string& line);

// Lines of wfdisc, origin and arrival files are read up to this length.
inline constexpr std::size_t kShortLimit = 299;

// Each non-empty line (up to limit characters) of the file handed to f;
// false when the file cannot be opened. The file is closed on every way
// out, also when f throws.
template <class F>
bool eachfileline(const std::string& path, std::size_t limit, F f) {
    FILE* in = fopenwithoutwaiting(path.c_str(), "r");
    if (in == nullptr) return false;
    std::string line;
    try {
        while (next_line(in, limit, line))
            if (!line.empty()) f(line);
    } catch (...) {
        std::fclose(in);
        throw;
    }
    std::fclose(in);
    return true;
}

// Adds the parsed waveform row w with its samples to the tree: the sample
// file found (dir rewritten to where), the data-file list applied, the
// wfid made unique (a null one always; a repeated one too with
// renumberRepeats), the samples checked against the file and read.
// A row whose rate gives no sampling interval, or that holds no samples
// or more than its sample file holds, is refused naming the wfdisc file
// `wfdiscFile` and the cause, kept in RateRefusal when it holds none yet.
// 1 when the row was added, else 0 (with the reader's message).
int AddWaveform(wfdisc& w, DBlist tree, const std::string& wfdiscFile, const std::string& wfdiscDir,
                const Lists& lists, int verbose, bool renumberRepeats);
// The cause of the first row of the current read refused by those checks.
extern std::string RateRefusal;

// Reads the wfdisc file line by line, handing each non-empty line to add
// (which returns the traces it added), and stops at the per-trace limits
// counted from tracesBefore. *opened tells whether the file could be
// opened (when not, its message is printed). Returns the traces added.
int ReadWfdiscLines(const std::string& path, int tracesBefore, int maxTraces, double maxPhysMemToUse, bool* opened,
                    const std::function<int(const std::string&)>& add);

// The reading of a set into a new tree that is merged into the workset's
// tree: the wfdisc lines through addLine, then (when traces were read) the
// other tables through readOthers; a wfdisc file that cannot be opened
// (with replace, the named workset is then deleted) or gives no trace adds
// nothing. Verbose reports the count and the workset's table of contents.
// Returns the number of traces added.
int LoadSet(const std::string& wfdiscPath, DBlist worksetTree, const char* worksetName, int replace, int mergeFlag,
            int verbose, int tracesBefore, int maxTraces, double maxPhysMemToUse,
            const std::function<int(DBlist, const std::string&)>& addLine, const std::function<void(DBlist)>& readOthers);

}  // namespace keb::cssflat
