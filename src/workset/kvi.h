// The bridge between trace memory and the current workset: mirroring the
// data files into the workset's rows (COMMIT), rebuilding them from it
// (ROLLBACK, RECALL), replacing memory by a workset's waveforms, and the
// whole-line workset commands.
#pragma once

#include <memory_resource>
#include <string>
#include <vector>

#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "workset/css_rows.h"
#include "workset/kebtypes.h"

namespace keb {

// The trace conversion lives with the file formats, which register it at
// start-up: a trace into rows, and a header from a wfdisc row and its rows.
using LoadTraceFn = int (*)(KEBheader* header, const kebKEBdata* data, const char* worksetName, int replace,
                            int index, int sampleFlag, int trust);
using HeaderFromRowsFn = void (*)(DBlist tree, KEBheader* header, DBelement wfdisc, int refType, double* refTime,
                                  int magType);
void kviSetTraceConversion(LoadTraceFn load, HeaderFromRowsFn headerFromRows);
// Brackets around one mirroring pass, in which only the loader changes the
// tree (the loader may keep indexes of the rows between the two).
void kviSetLoadPass(void (*begin)(), void (*end)());
// Called by the loader's brackets: between them the wfdisc rows added to a
// tree, each at the end of its list, are counted instead of walked to find
// their positions in the header mirror.
void kviBeginPassRows();
void kviEndPassRows();

// The database selection lives with the database queries, which register
// it at start-up: (merge flag, selection text, option code and value pairs
// ended by 0) gives the number of rows read into the chosen workset, or -1
// when it could not reach the database (it has said why).
// Until one is registered READDB and RDB are not workset commands.
using DatabaseLoadFn = int (*)(int mergeFlag, const char* selection, ...);
void kviSetDatabaseLoader(DatabaseLoadFn load);
// Option codes and load modes of the database selection.
inline constexpr int CreateMode = 1;
inline constexpr int OverWrite = 5;
inline constexpr int Add = 6;

// READDB: options, then the selection text as typed.
void xreaddb(const char* text, int* nerr);
// The word after a keyword: 1 for ON, 0 for OF..., 2 for anything else or
// none (letters in either case).
int OnOrOff(const char* rest);

// Start-up of the workset side: clears the library error list and deletes
// the current workset.
void inikvi();

// Offers a processed line to the whole-line workset commands (READDB and
// RDB once a database loader is registered, COMMIT, RECALL, RECALLTRACE,
// ROLLBACK, RB); 1 when it took and ran the line, with
// the command's error in nerr (the caller reports it), else 0.
int TrevakCode(const char* line, int len, int* nerr);
// The whole-line command a line is (WHOLE_READDB ... WHOLE_ROLLBACK of
// cmdline/commandlists.h), 0 for any other line; TrevakRun runs it on the
// line (TrevakCode is the two together).
int TrevakCommand(const char* line, int len);
void TrevakRun(int command, const char* line, int len, int* nerr);
// Whether TrevakCode would take the line, without running it.
bool TrevakLine(const char* line, int len);

void xcommit(int* nerr);
void xrecall(int* nerr);
void xrollback(int* nerr);

// Mirrors the data files in memory into the current workset ("workset01"
// when none exists); see the reconciliation modes.
void kviKebToTrevak(int ldelete, int lrecall, int lcommit, int* nerr);
// Commits files first .. ndfl as new wfdisc rows after those of the current
// workset, taking files 1 .. first - 1 as mirrored already (rows in file
// order, ids in their headers). When that holds, the rows end as after a
// rebuild of the whole workset from memory, without copying the earlier
// files again. Without a current workset: the rebuild.
void kviKebToTrevakAppend(int first, int* nerr);
// Rebuilds memory from the current workset and the header mirror, each row
// from its own entry, with the samples the row holds (its nsamp, no more
// than its arrays hold, whatever NPTS the entry was committed with). A file
// whose row a command library deleted goes. A header-only file comes back
// as the header committed. A file whose row gives none (a row without the
// samples its file had) is named with its reason (1402) and stays in memory
// as it was; the others are rebuilt, and nerr is then 1401.
void rollback(int selector, int* nerr);
// Replaces memory by the tree's waveforms. A row that gives no data file
// is deleted from the tree with its 1402 message, printed as a warning
// when a file of this rebuild came (with newNames 0: one beyond the files
// in memory before), else left current with nerr 1402. With newNames 0,
// `origins` (when given) holds where each file in memory before was read
// from, in order: a file rebuilt under its own name keeps it, so that WRITE
// OVER still writes the file its data came from.
void TrevakToKeb(DBlist tree, int newNames, int* nerr, int progress, int cut,
                 const std::vector<ReadOrigin>* origins = nullptr);
// Applies the reconciliation mode icomORroll before a data command.
void kviAlignFiles(int* nerr);
// Makes 1407 the current message: the workset did not take file n, with the
// reason (the library's last error recorded after `errors` of them, as
// dblGetNumErrors counted, else a general one). A message 1407 current
// already is printed first, so that every refusal of a pass is told and the
// last one stays for the command's error.
void kviRefused(int n, int errors, const char* reason = nullptr);

// The header mirror follows the rows of the workset it was last paired with
// (by COMMIT, the readers' rebuild of memory, ROLLBACK, RECALLTRACE),
// whoever changes them: the row routines tell the bridge of every wfdisc row
// made or deleted there (dblWatchWfdiscs), so that a command and a command
// library keep it in step alike. A deleted row takes its entry with it and
// those after it move up; the trace loader gives the entry of the row it
// wrote the header it was handed (kviMirrorLoaded); a row made otherwise
// gets an entry built from its rows when the command library returns
// (kviSettleMirror). A renumbered row keeps its entry: ROLLBACK gives the
// header committed, its NWFID too. Each entry keeps the name of its file as
// well, which ROLLBACK and RECALLTRACE give the file rebuilt from the row;
// kviNameMirror, before a command library runs, names the entries still
// without one after memory's files at their positions, and a row the
// library made or loaded gets a name made from its header.
// `samples` tells whether the row took the samples handed with the header.
void kviMirrorLoaded(DBlist tree, DBelement wfdisc, int position, const KEBheader& header, bool samples);
// True unless the row at position `at` (from 0) of the mirrored workset
// last took its samples from a file in memory: a row read from a file or the
// database holds its samples before the read's SCALE, which applies again
// whenever a file is made from it.
bool kviRawSamples(int at);
// File n made from the workset row at position `row` (CSStoKEB), the read's
// SCALE applied only when that row holds its samples as they were read.
// With headerOnly a row without samples gives a file of its header alone;
// nameEnd as CSStoKEB takes it.
void kviMakeFile(int n, int row, const KEBheader* rec, const trace* samples, int newName, int cut, int* nerr,
                 bool headerOnly = false, int* nameEnd = nullptr);
void kviNameMirror();
void kviSettleMirror();

// The names the header mirror's entries keep, with where their rows'
// samples came from, copied and put back whole: a read that gives no file
// puts back the mirror as it was, SORT puts them back in the rows' order.
struct MirrorNames {
    std::vector<char> state;
    std::vector<std::string> names;
    std::vector<char> raw;  // kviRawSamples of each entry
    std::vector<int> files;  // the file of memory each entry's row pairs with
};
MirrorNames kviMirrorNames();
void kviRestoreMirrorNames(const MirrorNames& saved);

// The whole header mirror (its headers, the names and the rows still to be
// given a header from their rows), copied and put back whole: a command
// library whose command fails leaves the mirror as it found it.
struct MirrorState {
    std::vector<KEBheader> headers;
    std::vector<char> pending;
    MirrorNames names;
};
MirrorState kviSaveMirror();
void kviRestoreMirror(const MirrorState& saved);

// The part of the header mirror a command may write, held while a command
// that may still fail runs (workset/heldwork.h) and put back when it does:
// the entries of as many rows as the current and the mirrored workset hold
// and as many files as memory holds (an entry past them is written only
// with the row it belongs to), and the workset the mirror pairs with.
struct MirrorHold {
    explicit MirrorHold(std::pmr::memory_resource* room)
        : workset(room), headers(room), pending(room), raw(room), state(room), names(room), files(room) {}
    std::pmr::string workset;
    std::pmr::vector<KEBheader> headers;
    std::pmr::vector<char> pending, raw, state;
    std::pmr::vector<std::pmr::string> names;
    std::pmr::vector<int> files;
};
void kviHoldMirror(MirrorHold& held);
void kviPutBackMirror(const MirrorHold& held);
// The file of memory (from 1) whose row is at position `row` (from 0) of
// the current workset, as the mirror pairs them; 0 when none is known.
int kviMirrorFile(int row);

// Writes the preferred picks of the wfdisc row into T0 .. T9 and KT0 .. KT9
// of mirror entry n-1, as times after refTime (epoch seconds): for each
// marker the first arrival tagged to the waveform whose phase is the
// wanted one and whose author is the wanted one (or, for "-", the first
// preferred author that has one); "F" arrivals never count.
void prefPicksToHeader(int n, DBelement wfdisc, DBlist tree, double refTime, int* nerr);

}  // namespace keb
