// READCSS and WRITECSS: CSS 3.0 flat files into the current workset and
// trace memory, and the current workset out to flat files; the option
// parsing and the read frame that READGSE and READSUDS share with READCSS.
#pragma once

#include <string>
#include <vector>

#include "formats/cssbinary.h"
#include "workset/css_rows.h"
#include "workset/kvi.h"

namespace keb {

void xrcss(int* nerr);
void xwcss(int* nerr);

// A workset reading command's own settings, kept between its uses.
struct ReadCommand {
    int verbose = 0;
    std::string list;   // the file list of this use
    std::string saved;  // the last list parsed without error
};

// A reading command's list and settings as they were before it, put back
// when it fails.
class HeldRead {
public:
    explicit HeldRead(const ReadCommand& cmd);
    void restore(ReadCommand& cmd) const;

private:
    ReadCommand cmd_;
    double maxmem_;
};

// Parses a reading command's words into the data-file settings and cmd
// (cssOptions adds READCSS's own: ARRAY, the filters, TRUST, BINARY/ASCII).
// A command without a file list reads its last list again, or "*".
// Returns 1 when MORE was given with files in memory.
int readoptions(ReadCommand& cmd, bool cssOptions, int* nerr);

// readoptions, then with MORE the check that every file in memory has
// samples: the start every reading command shares. Returns the MORE flag.
// (With MORE, ReadTarget reconciles memory and the workset.)
int readbegin(ReadCommand& cmd, bool cssOptions, int* nerr);

// The memory fraction (MAXMEM) shared by the reading commands.
double readMaxMem();

// The most waveforms a read may give.
constexpr int kMaxTraces = 1000;

// 1 when the current workset holds the most waveforms a read may give, or
// the library's memory exceeds the fraction: no further file is read.
bool readlimit_reached(double maxMem);

// Where a reading command puts its rows: the current workset with MORE,
// else a scratch workset that takes over the current one's rows only when
// traces arrive. With MORE memory is first reconciled with the workset
// (alignFiles). A read that gives nothing, or a reconciliation that fails,
// is the command's failure, which gives memory, the workset's rows and the
// header mirror back as they were before it (workset/heldwork.h).
class ReadTarget {
public:
    explicit ReadTarget(int lmore);
    // The reconciliation's error (0 without MORE or when it succeeded);
    // after a failure no read may follow.
    int error() const { return error_; }
    ~ReadTarget();
    ReadTarget(const ReadTarget&) = delete;
    ReadTarget& operator=(const ReadTarget&) = delete;
    // The workset name handed to the format readers.
    const char* name() const;
    // No trace: "PROBLEM: No traces returned from Trevak!" and error 76.
    // Else the rows are taken over and memory is rebuilt from the workset
    // (readflag, when 0 or more, set first; cutflag as TrevakToKeb takes it).
    // When no trace of the read becomes a data file (1402 and its reason),
    // the files in memory and the current file are as they were.
    void finish(int total, int verbose, int readflag, int cutflag, int* nerr);

private:
    bool more_;
    std::string workset_;
    int error_ = 0;
};

// The directory option of the writing commands (DIR ON, OFF, CURRENT or a
// directory into the shared write directory); flag is the command's own
// switch. Returns true when the word was DIR.
bool writedir_option(int* flag);

// READCSS's executor: reads the .wfdisc names of the list (and only the
// rows whose sample files the other names give) into the current workset
// and rebuilds memory from it. Without lmore the workset is replaced only
// when traces were read. The result is the number of traces read.
int readcfl(int lmore, const std::string& dir, const std::string& list, int verbose, int ascii, double maxMem,
            int* nerr);

// Splits READCSS's list into its .wfdisc names (returned) and the other
// names (left in *rest). Error 120 (with the syntax lines) when no .wfdisc
// name is given, 126 when the only candidates were wildcard names.
std::vector<std::string> getwfdiscs(const std::string& list, std::string* rest, int* nerr);

// The readable files that the blank-separated patterns name after the
// directory, each pattern's matches in ascending byte order.
std::vector<std::string> MakeFileList(const std::string& dir, const std::string& patterns);


}  // namespace keb
