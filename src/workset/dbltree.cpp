/*
 * Builds, walks, copies, keeps and destroys table trees, each a set of doubly linked row lists
 * plus an optional user-data block. Rows enter a list through create and leave it through
 * unlink_and_free, which keep its first and last pointers in step. A wfdisc row also carries a
 * trace whose arrays may have several holders, so they are let go through setrowsamples and handed
 * out for writing through rowsamples. Kept rows go from dblKeepRows to an optional dblPutBackRows
 * and end with dblLetGoRows. Failures are reported to dblSetError, which can throw.
 */
#include "workset/dbltree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/blockmem.h"
#include "workset/css_null.h"
#include "workset/dblerrors.h"
#include "workset/tvmemory.h"
#include "workset/userdata.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// Shared by all trees and tables, so an index is not a position in a list. dblPutBackRows sets it
// back to an earlier value.
int32_t g_index = 0;  // the process-wide element counter

DBtree* as_tree(DBlist tree) { return static_cast<DBtree*>(tree); }

// Returns a reference to the tree's untyped slot itself, viewed as a typed pointer, so that
// assigning to the result changes the tree.
template <int T>
ListOf<T>*& first_of(DBtree* t) {
    return reinterpret_cast<ListOf<T>*&>(t->first[T]);
}
template <int T>
ListOf<T>*& last_of(DBtree* t) {
    return reinterpret_cast<ListOf<T>*&>(t->last[T]);
}

// The zeroed block matters: RowArray has no initialiser, and setrowsamples passes whatever pointer
// it finds to tvFree. Zero bytes give two empty arrays and a clear Cmplx flag.
trace* new_trace() { return static_cast<trace*>(tvCalloc(1, sizeof(trace))); }

// Allocates a list element and its row, fills the row with the table's null values and appends the
// element at the tail. Nothing is linked and no index is taken until every allocation has
// succeeded, so a failure leaves the tree and the counter as they were.
template <int T>
DBelement create(DBtree* t) {
    using L = ListOf<T>;
    const std::string name = tableName(T);
    L* e = static_cast<L*>(tvCalloc(1, sizeof(L)));
    if (e == nullptr) {
        dblSetError(1, ("ERROR: Could not allocate " + name + " struct in dblCreateTableInstance.\n").c_str());
        return nullptr;
    }
    using Row = std::remove_pointer_t<decltype(e->element)>;
    e->element = static_cast<Row*>(tvMalloc(sizeof(Row)));
    if (e->element == nullptr) {
        // Freed before the error is reported, because dblSetError throws when a recovery point is
        // armed and the lines after it would not run.
        tvFree(e);
        dblSetError(1, ("ERROR: Could not allocate " + name + " element in dblCreateTableInstance.\n").c_str());
        return nullptr;
    }
    std::memcpy(e->element, nullRowOf(T), sizeof(Row));
    if constexpr (T == 15) {
        // Set apart from the null row's value: a new waveform has no arrays yet, and the copying
        // routines take their sample count from nsamp.
        e->element->nsamp = 0;
        e->seis = new_trace();
        if (e->seis == nullptr) {
            tvFree(e->element);
            tvFree(e);
            dblSetError(1, "ERROR: Could not allocate wfdisc element in dblCreateTableInstance.\n");
            return nullptr;
        }
    }
    e->index = dblNextIndex();
    e->next = nullptr;
    L*& head = first_of<T>(t);
    L*& tail = last_of<T>(t);
    if (head == nullptr) {
        e->prev = nullptr;
        head = tail = e;
    } else {
        e->prev = tail;
        tail->next = e;
        tail = e;
    }
    return e;
}

// Takes the element out of its list and frees it with all it owns. The four cases are the only
// element, the first, the last and one in the middle. The element must belong to this tree's list
// for T, since its neighbours and the tree's end pointers are rewritten without a search.
template <int T>
void unlink_and_free(DBtree* t, ListOf<T>* e) {
    ListOf<T>*& head = first_of<T>(t);
    ListOf<T>*& tail = last_of<T>(t);
    if (e == head && e == tail) {
        head = tail = nullptr;
    } else if (e == head) {
        head = e->next;
        head->prev = nullptr;
    } else if (e == tail) {
        tail = e->prev;
        tail->next = nullptr;
    } else {
        e->prev->next = e->next;
        e->next->prev = e->prev;
    }
    // The trace goes while the element that points to it still exists. dblDeleteTrace accepts a
    // null trace.
    if constexpr (T == 15) dblDeleteTrace(e->seis);
    tvFree(e->element);
    tvFree(e);
}

}  // namespace

int dblNextIndex() { return ++g_index; }

// The zeroed block is already a valid empty tree: every list has null first and last pointers, and
// there is no user data.
DBlist dblNewTree() {
    DBtree* t = static_cast<DBtree*>(tvCalloc(1, sizeof(DBtree)));
    if (t == nullptr) {
        dblSetError(1, "ERROR: Could not allocate new tree in dblNewTree.\n");
        return nullptr;
    }
    return t;
}

namespace {
WfdiscWatcher g_wfdisc_watcher = nullptr;
const NotSettings watcher{{settingsof(g_wfdisc_watcher)}};  // a hook set at start-up

// A null row is not reported, so a creation that failed never reaches the watcher.
void tell_watcher(DBlist tree, WfdiscChange change, DBelement row) {
    if (g_wfdisc_watcher != nullptr && tree != nullptr && row != nullptr) g_wfdisc_watcher(tree, change, row);
}

}  // namespace

// There is one watcher for the whole process; a new one replaces the old, and null turns the
// reports off.
void dblWatchWfdiscs(WfdiscWatcher watcher) { g_wfdisc_watcher = watcher; }

void dblTellWfdiscWatcher(DBlist tree, WfdiscChange change, DBelement row) { tell_watcher(tree, change, row); }

// Creates a row through the table's own create. A code that visitTable does not pass on leaves the
// result null. The watcher hears of a new wfdisc row when it is already linked but still holds
// null values and no samples.
DBelement dblCreateTableInstance(DBlist tree, int table) {
    if (tree == nullptr) {
        dblSetError(1, "ERROR: Null input tree in dblCreateTableInstance.\n");
        return nullptr;
    }
    DBelement made = nullptr;
    visitTable(table, [&](auto code) { made = create<decltype(code)::value>(as_tree(tree)); });
    if (table == dbl_LIST_WFDISC) tell_watcher(tree, WfdiscChange::added, made);
    return made;
}

// With a null previous element it gives the first of the list, otherwise the follower, and null
// after the last. The follower is read from the previous element itself, so a loop that deletes
// rows must fetch the next one before deleting.
DBelement dblNextTableInstance(DBelement previous, DBlist tree, int table) {
    if (tree == nullptr) {
        dblSetError(1, "ERROR: Attempt to access element of null tree in dblNextTableInstance.\n");
        return nullptr;
    }
    DBelement next = nullptr;
    visitTable(table, [&](auto code) {
        constexpr int T = decltype(code)::value;
        next = previous == nullptr ? static_cast<DBelement>(first_of<T>(as_tree(tree)))
                                   : static_cast<DBelement>(static_cast<ListOf<T>*>(previous)->next);
    });
    return next;
}

void dblDeleteTableInstance(int table, DBlist tree, DBelement element) {
    if (tree == nullptr || element == nullptr) return;
    // Told before the row is freed, so the watcher can still read it.
    if (table == dbl_LIST_WFDISC) tell_watcher(tree, WfdiscChange::deleted, element);
    visitTable(table, [&](auto code) {
        constexpr int T = decltype(code)::value;
        unlink_and_free<T>(as_tree(tree), static_cast<ListOf<T>*>(element));
    });
}

// A result of 0 means no element: dblNextIndex increments before it returns, so the first index
// handed out is 1.
int dblGetTableIndex(int table, DBelement element) {
    if (element == nullptr) return 0;
    int index = 0;
    visitTable(table, [&](auto code) { index = static_cast<ListOf<decltype(code)::value>*>(element)->index; });
    return index;
}

// Walks the list comparing the stored indexes, so the cost grows with the table's length. A code
// without a row list gives null quietly, while an index that is not found is reported as a fatal
// error.
DBelement dblGetTableInstance(DBlist tree, int table, int index) {
    if (tree == nullptr) {
        dblSetError(1, "ERROR: Empty tree pointer passed to  dblGetTableInstance.\n");
        return nullptr;
    }
    if (!isRowTable(table)) return nullptr;
    DBelement found = nullptr;
    visitTable(table, [&](auto code) {
        for (auto* e = first_of<decltype(code)::value>(as_tree(tree)); e != nullptr; e = e->next)
            if (e->index == index) {
                found = e;
                return;
            }
    });
    if (found == nullptr) dblSetError(1, "ERROR: Invalid table index in dblGetTableInstance.\n");
    return found;
}

// Turns a field code into an address inside the element's row or trace. An element does not record
// its table, so the caller must pass a field of the element's own table; otherwise the offset is
// applied to the wrong row type. A code that addresses no field gives null without an error.
void* dblGetTableObject(DBelement element, int field) {
    if (element == nullptr) {
        dblSetError(1, "ERROR: Empty struct pointer passed  to dblGetTableObject.\n");
        return nullptr;
    }
    const FieldInfo* f = fieldInfo(field);
    if (f == nullptr) return nullptr;
    switch (f->kind) {
        // The arrays are handed out to be written: the row's own.
        case FieldKind::FirstArray: return rowsamples(static_cast<wfdiscList*>(element)->seis->r);
        case FieldKind::SecondArray: return rowsamples(static_cast<wfdiscList*>(element)->seis->i);
        // The flag lies in the trace, not in the row, so the row offset below does not apply to
        // it.
        case FieldKind::CmplxFlag: return &static_cast<wfdiscList*>(element)->seis->Cmplx;
        default: break;
    }
    // Every list element begins with the pointer to its row.
    void* row = *static_cast<void**>(element);
    return static_cast<char*>(row) + f->offset;
}

namespace {

// Whether the routine was given both a source and a target; reports the
// first that is missing.
bool both_given(const void* source, const void* target, const char* routine) {
    const char* missing = source == nullptr ? "source" : target == nullptr ? "target" : nullptr;
    if (missing == nullptr) return true;
    dblSetError(1, (std::string("ERROR: Empty ") + missing + " pointer passed to " + routine + ".\n").c_str());
    return false;
}

}  // namespace

// Overwrites the row's values only. The target keeps its index, its links and, for a wfdisc, its
// trace, so a caller that copies a waveform row this way must bring the samples over itself, as
// copy_tree does.
void dblCopyTableElement(int table, const void* sourceRow, DBelement target) {
    if (!both_given(sourceRow, target, "dblCopyTableElement")) return;
    std::size_t size = rowSize(table);
    if (size == 0) return;
    std::memcpy(*static_cast<void**>(target), sourceRow, size);
}

// Copies the row's values and, for a wfdisc with at least one sample, gives the target its own
// copy of the arrays.
void dblCopyTable(int table, DBelement source, DBelement target) {
    if (!both_given(source, target, "dblCopyTable")) return;
    std::size_t size = rowSize(table);
    if (size == 0) return;
    std::memcpy(*static_cast<void**>(target), *static_cast<void**>(source), size);
    if (table == dbl_LIST_WFDISC) {
        auto* s = static_cast<wfdiscList*>(source);
        auto* t = static_cast<wfdiscList*>(target);
        if (s->element->nsamp >= 1) {
            // The copy is made before the target's old trace is deleted, so a failed allocation
            // does not cost the target its samples.
            trace* copy = dblCopyTraceData(s->seis, s->element->nsamp);
            if (copy != nullptr) {
                dblDeleteTrace(t->seis);
                t->seis = copy;
            }
        }
    }
}

// Makes a separate trace with n samples in each array the source has. A part that is null stays
// null, and a negative n counts as 0. Each present array must hold at least n floats.
trace* dblCopyTraceData(const trace* source, int n) {
    if (source == nullptr) {
        dblSetError(1, "ERROR: Null input trace struct in dblCopyTraceData");
        return nullptr;
    }
    trace* copy = new_trace();
    if (copy == nullptr) {
        dblSetError(1, "ERROR: Could not allocate memory in dblCopyTraceData.\n");
        return nullptr;
    }
    copy->Cmplx = source->Cmplx;
    std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    const float* parts[2] = {source->r, source->i};
    RowArray* into[2] = {&copy->r, &copy->i};
    for (int k = 0; k < 2; ++k) {
        if (parts[k] == nullptr) continue;
        float* array = tvNewSamples(count);
        if (array == nullptr) {
            // The first part may already be filled when the second fails; deleting the whole trace
            // frees both, and does so before dblSetError can throw.
            dblDeleteTrace(copy);
            dblSetError(1, "ERROR: Could not allocate memory in dblCopyTraceData.\n");
            return nullptr;
        }
        if (count > 0) std::memcpy(array, parts[k], count * sizeof(float));
        setrowsamples(*into[k], array);
    }
    return copy;
}

// Each array is let go through setrowsamples, so one that has other holders loses only this row.
void dblDeleteTrace(trace* samples) {
    if (samples == nullptr) return;
    setrowsamples(samples->r, nullptr);
    setrowsamples(samples->i, nullptr);
    tvFree(samples);
}

// Replaces samples of a waveform row with a copy of the caller's data. Missing data or a count
// below 1 returns quietly, before the element is even checked. For COMPLEXDATA, n counts pairs, so
// data must hold 2 * n floats.
void dblSetTraceData(DBelement element, int part, const float* data, int n) {
    if (data == nullptr || n < 1) return;
    if (element == nullptr) {
        dblSetError(1, "ERROR: Empty struc pointer passed to dblSetTraceData.\n");
        return;
    }
    auto* e = static_cast<wfdiscList*>(element);
    std::size_t count = static_cast<std::size_t>(n);
    const char* no_memory = "ERROR: Could not allocate memory in dblSetTraceData.\n";
    switch (part) {
        case REALDATA:
        case IMAGDATA: {
            float* a = tvNewSamples(count);
            if (a == nullptr) {
                dblSetError(1, no_memory);
                return;
            }
            // Copied before the old array is let go, so data may point into the very array that is
            // being replaced.
            std::memcpy(a, data, count * sizeof(float));
            // Only the chosen part changes, but nsamp below applies to both, so the two parts of
            // one row have to be set with the same n.
            RowArray& slot = part == REALDATA ? e->seis->r : e->seis->i;
            setrowsamples(slot, a);
            if (part == IMAGDATA) e->seis->Cmplx = 1;
            break;
        }
        case COMPLEXDATA: {
            float* re = tvNewSamples(count);
            float* im = tvNewSamples(count);
            if (re == nullptr || im == nullptr) {
                // Either allocation may have succeeded alone, so both pointers are given back.
                tvFree(re);
                tvFree(im);
                dblSetError(1, no_memory);
                return;
            }
            // Splits interleaved pairs: with n = 2 and data 1, 2, 3, 4, re becomes 1, 3 and im
            // becomes 2, 4.
            for (std::size_t k = 0; k < count; ++k) {
                re[k] = data[2 * k];
                im[k] = data[2 * k + 1];
            }
            setrowsamples(e->seis->r, re);
            setrowsamples(e->seis->i, im);
            e->seis->Cmplx = 1;
            break;
        }
        default: return;
    }
    // Reached only after the arrays are in place; an unknown part or a failed allocation returns
    // earlier and leaves the old count.
    e->element->nsamp = n;
}

// Empties each list from its tail, then drops the user data and the tree block. The wfdisc watcher
// is not told of these deletions, because unlink_and_free is called directly.
void dblDeleteTree(DBlist tree) {
    if (tree == nullptr) return;
    DBtree* t = as_tree(tree);
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            while (last_of<T>(t) != nullptr) unlink_and_free<T>(t, last_of<T>(t));
        });
    }
    // Needs the tree, through which the user data is reached, so it comes before the tree is
    // freed.
    dblDestroyUserDataStruc(tree);
    tvFree(t);
}

namespace {

// Copies the user-data block of one tree into another.
void copy_user_data(DBlist from, DBlist to) {
    UserDataStruct* ud = as_tree(from)->userData;
    // A source without user data leaves the target without a block too, rather than with an empty
    // one.
    if (ud == nullptr) return;
    dblCreateUserDataStruc(to);
    if (ud->comment != nullptr) dblSetUserDataComment(to, ud->comment);
    if (ud->matrix != nullptr) {
        if (ud->matrix->comment != nullptr) dblSetUserDataMatrixComment(to, ud->matrix->comment);
        if (ud->matrix->data != nullptr)
            dblSetUserDataMatrixData(to, ud->matrix->rows, ud->matrix->columns, ud->matrix->data);
    }
    for (DataComment* dc = ud->head; dc != nullptr; dc = dc->next) {
        DBdataComm c = dblCreateDataComment(to);
        // Gives the copy the source's index, so that the data comments can be found under the same
        // numbers in both trees.
        dblSetDCIndex(c, dc->index);
        if (dc->comment != nullptr) dblSetUserDataComComment(c, dc->comment);
        if (dc->data != nullptr) dblSetUserDataComData(c, dc->data, dc->count);
    }
}

}  // namespace

namespace {

// A wfdisc row's samples for a backup of its tree: an array held with trace
// memory gains the backup as one more holder, any other is copied (with
// `all`, an array that is a block of its own is held as well).
bool hold_or_copy(const trace* source, int n, trace* target, bool all) {
    const RowArray* parts[2] = {&source->r, &source->i};
    RowArray* into[2] = {&target->r, &target->i};
    for (int k = 0; k < 2; ++k) {
        const float* from = *parts[k];
        if (from == nullptr) continue;
        const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
        std::size_t held = sharedwords(from);
        std::size_t bytes = 0;
        // The block's real size is checked against nsamp before it is held: 1000 samples need at
        // least 4000 bytes. A block that is too small, or one that tvTracked does not know, is
        // copied instead.
        if (held == 0 && all && count > 0 && tvTracked(from, &bytes) && bytes >= count * sizeof(float))
            held = count;
        if (held > 0) {
            // The target now points to the same array, and each tree will later pass that pointer
            // to tvFree when its row lets go. The extra holder therefore has to be counted here,
            // or the first release would take the array from the other tree.
            holdshared(from, held);
            into[k]->hold(*parts[k]);
            tvHold(from, held * sizeof(float));
            continue;
        }
        float* array = tvNewSamples(count);
        // A part placed earlier stays in the target trace and goes when that trace is deleted.
        if (array == nullptr) return false;
        if (count > 0) std::memcpy(array, from, count * sizeof(float));
        setrowsamples(*into[k], array);
    }
    target->Cmplx = source->Cmplx;
    return true;
}

}  // namespace

namespace {

// Copies a tree row by row, in list order. Without holdShared every sample array is duplicated;
// with it, arrays shared with trace memory gain a holder instead; holdAll extends this to arrays
// that are blocks of their own. The new elements take fresh indexes, so an index from the source
// tree does not find its row in the copy.
DBlist copy_tree(DBlist tree, bool holdShared, bool holdAll) {
    if (tree == nullptr) return nullptr;
    DBlist copy = dblNewTree();
    if (copy == nullptr) {
        dblSetError(1, "ERROR: Empty newTree pointer in dblCopyTree.\n");
        return nullptr;
    }
    try {
        for (int table : kRowTables) {
            for (DBelement e = dblNextTableInstance(nullptr, tree, table); e != nullptr;
                 e = dblNextTableInstance(e, tree, table)) {
                DBelement made = dblCreateTableInstance(copy, table);
                // Reached when no recovery point is armed: the failed row is left out and the copy
                // goes on.
                if (made == nullptr) continue;
                if (!holdShared || table != dbl_LIST_WFDISC) {
                    dblCopyTable(table, e, made);
                    continue;
                }
                // Only the values are copied here, since dblCopyTable would duplicate the samples
                // that hold_or_copy is about to hold.
                dblCopyTableElement(table, *static_cast<void**>(e), made);
                auto* from = static_cast<wfdiscList*>(e);
                auto* to = static_cast<wfdiscList*>(made);
                if (from->seis != nullptr && !hold_or_copy(from->seis, from->element->nsamp, to->seis, holdAll))
                    dblSetError(1, "ERROR: Could not allocate memory in dblCopyTree.\n");
            }
        }
        copy_user_data(tree, copy);
    } catch (const DblFatalError&) {
        dblDeleteTree(copy);  // nothing half-built stays behind
        throw;
    }
    return copy;
}

}  // namespace

DBlist dblCopyTree(DBlist tree, bool holdShared) { return copy_tree(tree, holdShared, false); }

// One sample array of a kept waveform: `ours` when the kept rows hold it
// (as one more holder, or as the only one of a copy), else the words
// another holder keeps for them.
struct KeptArray {
    float* array = nullptr;
    // Stays 0 for an array kept elsewhere; put_array then finds the length itself.
    std::size_t words = 0;
    // Decides who lets go: dblLetGoRows frees only arrays marked so, and put_array adds a holder
    // for the others.
    bool ours = false;
};
struct KeptTrace {
    KeptArray part[2];  // r, i
    int32_t cmplx = 0;
};
// The values, indexes and traces carry no markers of their own. They are read back by walking
// kRowTables in the same order as when they were stored, with counts telling where one table ends
// and the next begins.
struct KeptRows {
    explicit KeptRows(std::pmr::memory_resource* room) : room(room), indexes(room), traces(room) {}
    std::pmr::memory_resource* room;
    unsigned char* values = nullptr;     // the rows' values back to back
    std::pmr::vector<int32_t> indexes;   // their element indexes
    int counts[18] = {};                 // rows of each table
    std::pmr::vector<KeptTrace> traces;  // the waveforms' arrays
    int32_t counter = 0;                 // the element counter
    DBlist userdata = nullptr;           // a tree holding a copy of the user data, if any
    // Once set, the holders belong to the tree's rows, so dblLetGoRows must not free the arrays
    // and a second put-back does nothing.
    bool putback = false;                // the arrays went back to the rows
};

namespace {

// The bytes of a row of table T.
template <int T>
constexpr std::size_t rowbytes = sizeof(*std::declval<ListOf<T>&>().element);

// Tries three ways to keep an array: leave it to another keeper, become one more holder, or copy
// it. The first needs that keeper to hold the array until the rows are put back, as nothing is
// counted here.
KeptArray keep_array(float* array, int nsamp, int row, KeptElsewhere elsewhere) {
    KeptArray kept;
    if (array == nullptr) return kept;
    kept.array = array;
    if (elsewhere != nullptr && elsewhere(array, row)) return kept;
    kept.ours = true;
    std::size_t words = sharedwords(array), bytes = 0;
    // The length is that of the whole block, not nsamp: 4096 bytes are held as 1024 words.
    if (words == 0 && tvTracked(array, &bytes)) words = bytes / sizeof(float);
    if (words > 0) {
        holdshared(array, words);
        tvHold(array, words * sizeof(float));
        kept.words = words;
        return kept;
    }
    // An array no holder counts (a command library's own) is copied.
    const std::size_t count = nsamp > 0 ? static_cast<std::size_t>(nsamp) : 0;
    float* copy = tvNewSamples(count);
    if (copy != nullptr && count > 0) std::memcpy(copy, array, count * sizeof(float));
    // If the copy failed this is null and ours is false, so the row comes back without this array.
    kept.array = copy;
    kept.words = copy != nullptr ? count : 0;
    kept.ours = copy != nullptr;
    return kept;
}

// The row's array from a kept one: the kept rows' holder passes to the
// row, or the row becomes one more holder of an array kept elsewhere (a
// block of memory, its length the block's).
void put_array(RowArray& part, const KeptArray& kept) {
    if (kept.array == nullptr) return;
    if (!kept.ours) {
        std::size_t words = sharedwords(kept.array);
        // A block without shared words gives its length in bytes, which is turned into a count of
        // floats.
        if (words == 0) words = roomsize(kept.array) / sizeof(float);
        holdshared(kept.array, words);
        tvHold(kept.array, words * sizeof(float));
    }
    // For an array marked ours no holder is added: the one counted in keep_array now stands for
    // the row.
    setrowsamples(part, kept.array);
}

}  // namespace

// Works in two passes: the first counts rows and bytes, the second fills storage of exactly that
// size taken from room. The tree itself is not changed, though its arrays may gain holders. A null
// tree yields a result that carries only the element counter.
KeptRows* dblKeepRows(DBlist tree, KeptElsewhere elsewhere, std::pmr::memory_resource* room) {
    auto* kept = new (room->allocate(sizeof(KeptRows), alignof(KeptRows))) KeptRows(room);
    kept->counter = g_index;
    if (tree == nullptr) return kept;
    DBtree* t = as_tree(tree);
    std::size_t bytes = 0, rows = 0;
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            int n = 0;
            for (auto* e = first_of<T>(t); e != nullptr; e = e->next) ++n;
            kept->counts[T] = n;
            rows += static_cast<std::size_t>(n);
            bytes += static_cast<std::size_t>(n) * rowbytes<T>;
        });
    }
    // An empty tree still asks for one byte, so the request is never for zero.
    kept->values = static_cast<unsigned char*>(room->allocate(std::max<std::size_t>(bytes, 1)));
    // With the exact totals reserved, the push_back calls below never have to move the vectors.
    kept->indexes.reserve(rows);
    kept->traces.reserve(static_cast<std::size_t>(kept->counts[dbl_LIST_WFDISC]));
    unsigned char* at = kept->values;
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            int row = 0;
            for (auto* e = first_of<T>(t); e != nullptr; e = e->next, ++row) {
                // Rows are packed without padding between tables, so a row may start at an address
                // that does not suit its type. One gregion row takes 68 bytes, for example, which
                // can leave a following row with doubles off an 8-byte boundary. Copy the bytes
                // out; do not cast the address to a row pointer.
                std::memcpy(at, e->element, rowbytes<T>);
                at += rowbytes<T>;
                kept->indexes.push_back(e->index);
                if constexpr (T == dbl_LIST_WFDISC) {
                    KeptTrace k;
                    if (e->seis != nullptr) {
                        // The cast only satisfies the pointer type the holders use; the samples
                        // are not written.
                        k.part[0] = keep_array(const_cast<float*>(static_cast<const float*>(e->seis->r)),
                                               e->element->nsamp, row, elsewhere);
                        k.part[1] = keep_array(const_cast<float*>(static_cast<const float*>(e->seis->i)),
                                               e->element->nsamp, row, elsewhere);
                        k.cmplx = e->seis->Cmplx;
                    }
                    // Pushed even for a row without a trace, because dblPutBackRows pairs traces
                    // with wfdisc rows by order alone.
                    kept->traces.push_back(k);
                }
            }
        });
    }
    if (t->userData != nullptr) {
        // A tree of its own serves as the container, so that copy_user_data and dblDeleteTree can
        // handle the block unchanged.
        kept->userdata = dblNewTree();
        if (kept->userdata != nullptr) copy_user_data(tree, kept->userdata);
    }
    return kept;
}

// Empties the tree's row lists and rebuilds them from the kept values. The elements are new, so
// pointers to old ones are no longer valid, but the indexes are the old ones. Arrays the kept rows
// hold survive the emptying because keep_array counted or copied them. The watcher is not told of
// either step.
void dblPutBackRows(KeptRows* kept, DBlist tree) {
    if (kept == nullptr || tree == nullptr || kept->putback) return;
    DBtree* t = as_tree(tree);
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            while (last_of<T>(t) != nullptr) unlink_and_free<T>(t, last_of<T>(t));
        });
    }
    const unsigned char* at = kept->values;
    std::size_t index = 0, waveform = 0;
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            for (int k = 0; k < kept->counts[T]; ++k, ++index) {
                auto* e = static_cast<ListOf<T>*>(create<T>(t));
                const unsigned char* values = at;
                // Advanced before the null check, so that a row that could not be created does not
                // shift the values of those after it. The waveform count below is moved on for the
                // same reason.
                at += rowbytes<T>;
                if (e == nullptr) {
                    if constexpr (T == dbl_LIST_WFDISC) ++waveform;
                    continue;
                }
                std::memcpy(e->element, values, rowbytes<T>);
                // Replaces the fresh index that create has just taken from the counter.
                e->index = kept->indexes[index];
                if constexpr (T == dbl_LIST_WFDISC) {
                    const KeptTrace& k = kept->traces[waveform++];
                    put_array(e->seis->r, k.part[0]);
                    put_array(e->seis->i, k.part[1]);
                    e->seis->Cmplx = k.cmplx;
                }
            }
        });
    }
    kept->putback = true;
    // Done after the loop because every create moves the counter on. If it stood at 40 when the
    // rows were kept, it is 40 again and the next new element gets 41.
    g_index = kept->counter;
    dblDestroyUserDataStruc(tree);
    if (kept->userdata != nullptr) {
        t->userData = as_tree(kept->userdata)->userData;
        // The block has moved to the tree by pointer; clearing the old owner keeps dblLetGoRows
        // from destroying it along with the temporary tree.
        as_tree(kept->userdata)->userData = nullptr;
    }
}

// Ends the life of kept rows, whether or not they were put back. Without a put-back it releases
// the holders and copies taken by keep_array, and arrays kept elsewhere are left to their keeper.
// The pointer must not be used afterwards.
void dblLetGoRows(KeptRows* kept) {
    if (kept == nullptr) return;
    if (!kept->putback)
        for (const KeptTrace& k : kept->traces)
            for (const KeptArray& a : k.part)
                if (a.ours) tvFree(a.array);
    dblDeleteTree(kept->userdata);
    kept->~KeptRows();  // its room goes with the hold's
}

// The lightest backup: arrays that can be held are not duplicated, whether they are shared with
// trace memory or blocks of their own.
DBlist dblHoldTree(DBlist tree) { return copy_tree(tree, true, true); }

// Gives every row that shares an array with trace memory a copy of its own. It stops at the first
// failure; rows handled before that keep their new arrays.
bool dblPrivateSamples(DBlist tree) {
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) {
        if (e->seis == nullptr) continue;
        for (RowArray* part : {&e->seis->r, &e->seis->i})
            if (sharedwords(*part) > 0 && rowsamples(*part) == nullptr) return false;
    }
    return true;
}

void setrowsamples(RowArray& array, float* fresh) {
    float* old = array.p_;
    array.p_ = fresh;
    // Putting back the same pointer must not free it, or the row would be left with a released
    // array.
    if (old != fresh) tvFree(old);
}

// Returns a pointer the caller may write through, replacing a shared array by a copy first. Null
// means either that the row has no array or that the copy failed; dblPrivateSamples tells these
// apart by testing sharedwords beforehand. Pointers read from the row earlier may no longer be its
// array.
float* rowsamples(RowArray& array) {
    const std::size_t n = sharedwords(array);
    if (n == 0) return array.p_;
    float* copy = tvNewSamples(n);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, array.p_, n * sizeof(float));
    setrowsamples(array, copy);  // memory keeps the array
    return copy;
}

void adoptrowsamples(const RowArray& array, std::size_t nwords, int* slot, int* nerr) {
    adoptamb(&cmmem, array.p_, nwords, slot, nerr);
}

// Counts wfdisc rows, including those that have no samples.
int dblGetNumWaveformsInMemory(DBlist tree) {
    if (tree == nullptr) {
        dblNextTableInstance(nullptr, tree, dbl_LIST_WFDISC);  // records the error
        return 0;
    }
    int n = 0;
    for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) ++n;
    return n;
}

void dblTableOfContents(DBlist tree, FILE* stream) {
    if (tree == nullptr || stream == nullptr) return;
    struct Line {
        int table;
        const char* format;
    };
    // The order is the print order: wfdisc stands last so that its X and Y lines close the table
    // part.
    static const Line lines[] = {
        {1, "%3d \taffiliation structs. \n"}, {2, "%3d \tarrival     structs. \n"},
        {3, "%3d \tassoc       structs. \n"}, {4, "%3d \tevent       structs. \n"},
        {5, "%3d \tgregion     structs. \n"}, {6, "%3d \tinstrument  structs. \n"},
        {7, "%3d \torigerr     structs. \n"}, {8, "%3d \torigin      structs. \n"},
        {9, "%3d \tremark      structs. \n"}, {10, "%3d \tsensor      structs. \n"},
        {11, "%3d \tsite        structs. \n"}, {12, "%3d \tsitechan    structs. \n"},
        {13, "%3d \tstassoc     structs. \n"}, {16, "%3d \twftag       structs. \n"},
        {17, "%3d \tkebdata     structs. \n"}, {15, "%3d \twfdisc      structs. \n"},
    };
    auto fail = [] { dblSetError(1, "ERROR: Error writing file instance in dblTableOfContents.\n"); };
    for (const Line& l : lines) {
        int n = 0;
        for (DBelement e = dblNextTableInstance(nullptr, tree, l.table); e != nullptr;
             e = dblNextTableInstance(e, tree, l.table))
            ++n;
        // Empty tables get no line.
        if (n == 0) continue;
        if (std::fprintf(stream, l.format, n) < 0) return fail();
        if (l.table == 15) {
            int x = 0, y = 0;
            for (wfdiscList* e = dblFirst<15>(tree); e != nullptr; e = e->next) {
                // X counts rows with an r array and Y rows with an i array. Twelve one-component
                // waveforms held in i alone print a Y line with 12 and no X line.
                if (e->seis->r != nullptr) ++x;
                if (e->seis->i != nullptr) ++y;
            }
            if (x != 0 && std::fprintf(stream, "\t-----%3d have X data. \n", x) < 0) return fail();
            if (y != 0 && std::fprintf(stream, "\t-----%3d have Y data. \n", y) < 0) return fail();
        }
    }
    UserDataStruct* ud = as_tree(tree)->userData;
    if (ud == nullptr) {
        if (std::fprintf(stream, "No UserData struct. \n") < 0) return fail();
        return;
    }
    // Each part is listed only if it exists, so a block with none of them prints nothing here.
    if (ud->comment != nullptr && std::fprintf(stream, "  1 UserData Comment struct. \n") < 0) return fail();
    if (ud->matrix != nullptr && std::fprintf(stream, "  1 UserData Matrix struct. \n") < 0) return fail();
    int n = 0;
    for (DataComment* dc = ud->head; dc != nullptr; dc = dc->next) ++n;
    if (n > 0 && std::fprintf(stream, "%3d UserData DataComment structs. \n", n) < 0) return fail();
}

trace* dblGetTrace(int /*which*/) { return nullptr; }

}  // namespace keb
