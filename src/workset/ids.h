// Ids of a table tree (in use, next free, renumbering), the merge of one
// tree into another, reordering and deletion of waveform rows, unique
// station and channel names, and the remark rows of a row's comment.
#pragma once

#include <cstdint>

#include "workset/css_rows.h"

namespace keb {

// The largest id the flat tables' 8-digit id columns hold. A waveform id
// is never made past it: a larger one would be written cut short, as
// another id.
constexpr int32_t kLargestTableId = 99999999;

// One more than top when that fits the tables, else the smallest positive
// id that used(id) does not hold.
template <class Used>
int32_t nextFittingId(int32_t top, Used used) {
    if (top >= 0 && top < kLargestTableId) return top + 1;
    int32_t id = 1;
    while (used(id)) ++id;
    return id;
}

int dblWfidInUse(DBlist tree, int wfid);
int dblNextAvailableWfid(DBlist tree);
void dblReplaceWfid(DBlist tree, int oldId, int newId);

DBelement dblOridInUse(DBlist tree, int orid);
int dblNextAvailableOrid(DBlist tree);
void dblReplaceOrid(DBlist tree, int oldId, int newId);

DBelement dblEvidInUse(DBlist tree, int evid);
int dblNextAvailableEvid(DBlist tree);
void dblReplaceEvid(DBlist tree, int oldId, int newId);

int dblAridInUse(DBlist tree, int arid);
int dblNextAvailableArid(DBlist tree);
void dblReplaceArid(DBlist tree, int oldId, int newId);

int dblChanidInUse(DBlist tree, int chanid);
int dblNextAvailableChanid(DBlist tree);
void dblReplaceChanid(DBlist tree, int oldId, int newId);

int dblInidInUse(DBlist tree, int inid);
int dblNextAvailableInid(DBlist tree);
void dblReplaceInid(DBlist tree, int oldId, int newId);

// Moves every row of tree2 into tree; returns the tree holding the result
// (tree, or tree2 when tree is null). tree2 is left empty for the caller.
DBlist dblMergeTrees(DBlist tree, DBlist tree2, int replace);
// Warning 1399: a row of the workset that differs from a read row of its
// id took a new one ("origin 1 now 2"; table "origin", "event", "waveform").
void dblWarnRenumbered(const char* table, int32_t old, int32_t now);

// Open around a run of merges into one tree that nothing but those merges
// changes meanwhile (a reader merging its files one by one into the
// workset): what each merge learns of the destination is kept for the
// next, so that a merge costs what the incoming tree brings.
class MergeRun {
public:
    MergeRun();
    ~MergeRun();
    MergeRun(const MergeRun&) = delete;
    MergeRun& operator=(const MergeRun&) = delete;
};

// Open around merges into a tree of the reader's own (the traces of one
// file joined before the file joins the workset): they stand outside the
// open run, neither taking nor leaving what it keeps of the workset.
class MergeAside {
public:
    MergeAside();
    ~MergeAside();
    MergeAside(const MergeAside&) = delete;
    MergeAside& operator=(const MergeAside&) = delete;

private:
    int runs_;
    void* kept_;
};

int dblSortWfdiscList(DBlist tree, const int* order, int n);
// Deletes the wfdisc rows at the 0-based positions of the list as it is at
// the call (one given twice once): 1, or 0 with nothing deleted when one is
// not there.
int dblDeleteWfdiscs(DBlist tree, const int* positions, int n);

const char* MakeUniqueSiteName(DBlist tree, const char* sta);
const char* MakeUniqueChanName(DBlist tree, const char* sta, const char* chan);

int dblAddComment(DBlist tree, int table, DBelement element, const char* text);
// The two things dblAddComment finds by walking the remark rows, for a
// caller that keeps them up to date itself: the line the next remark of
// comment `commid` takes (one more than the largest line number from -1 up
// among its remarks, -1 when none), and the largest commid of any remark
// (at least 0), one more than which a row without a comment takes.
int dblCommentNextLine(DBlist tree, int32_t commid);
int32_t dblLargestCommid(DBlist tree);
// dblAddComment with those two given (top matters only when next is -1):
// the remark made, or null.
remarkList* dblAddCommentAt(DBlist tree, int table, DBelement element, const char* text, int next, int32_t top);
// Tracked array of tracked texts (free each and the array with tvFree).
char** dblGetComments(DBlist tree, int table, DBelement element, int* count);

}  // namespace keb
