// Table trees: one doubly linked row list per CSS table plus an optional
// user-data block. Rows are made from the null rows, carry a process-wide
// element index, and are reached by field code.
#pragma once

#include <cstdio>
#include <memory_resource>
#include <type_traits>
#include <utility>

#include "workset/css_rows.h"

namespace keb {

DBlist dblNewTree();
DBelement dblCreateTableInstance(DBlist tree, int table);
DBelement dblNextTableInstance(DBelement previous, DBlist tree, int table);
void dblDeleteTableInstance(int table, DBlist tree, DBelement element);
int dblGetTableIndex(int table, DBelement element);
DBelement dblGetTableInstance(DBlist tree, int table, int index);
void* dblGetTableObject(DBelement element, int field);
void dblCopyTable(int table, DBelement source, DBelement target);
void dblCopyTableElement(int table, const void* sourceRow, DBelement target);
// A copy of the tree, samples included; with holdShared the copy's rows hold
// the arrays the tree's rows share with trace memory as one more holder
// instead of copying them (a backup that is never written into).
DBlist dblCopyTree(DBlist tree, bool holdShared = false);
// A copy of the tree whose rows hold the sample arrays of the tree's rows
// as one more holder (runtime/blockmem.h), none copied: a backup that is
// never written into, while which a row that writes its samples first
// takes a copy of its own (rowsamples).
DBlist dblHoldTree(DBlist tree);
void dblDeleteTree(DBlist tree);

// The rows of a tree kept aside while a command that may still fail changes
// them: each row's values and element index, table by table in list order,
// and each waveform's sample arrays, none copied: an array is held as one
// more holder unless `elsewhere` (the array, the waveform's position from
// 0) says that another holder keeps it for as long as the rows are kept
// (trace memory's blocks held for the command), and only an array no
// holder counts is copied. `dblPutBackRows` makes the rows of `tree` those
// kept again, with their element indexes and the element counter as they
// were (the rows it held then let go of, the watcher of wfdisc rows not
// told); `dblLetGoRows` lets the kept rows go, put back or not.
// They are kept in `room` (the hold's, runtime/heldsettings.h), valid until
// it is released.
struct KeptRows;
using KeptElsewhere = bool (*)(const float* array, int row);
KeptRows* dblKeepRows(DBlist tree, KeptElsewhere elsewhere, std::pmr::memory_resource* room);
void dblPutBackRows(KeptRows* kept, DBlist tree);
void dblLetGoRows(KeptRows* kept);

// What happens to a wfdisc row that the watcher is told of.
enum class WfdiscChange { added, deleted };
// Told of every wfdisc row made (after) or deleted (before) through the
// row routines; the bridge to trace memory keeps its header mirror in step
// with it. Deleting a whole tree tells nothing.
using WfdiscWatcher = void (*)(DBlist tree, WfdiscChange change, DBelement row);
void dblWatchWfdiscs(WfdiscWatcher watcher);
// Tells the watcher of a wfdisc row that enters a tree (after) or leaves it
// (before) otherwise, as when a command library merges trees.
void dblTellWfdiscWatcher(DBlist tree, WfdiscChange change, DBelement row);
// Gives every sample array of the tree's wfdisc rows that is shared with
// trace memory a private copy, so that writing into the rows cannot reach
// memory. False when memory for a copy ran out (the rows copied so far
// keep their copies, the others stay shared).
bool dblPrivateSamples(DBlist tree);
// The row's array to write its samples into: one it shares with trace
// memory is first replaced by a copy of its own. Null for no array, or when
// the copy finds no room (the row keeps the shared one).
float* rowsamples(RowArray& array);
// Trace memory takes the row's array into a free slot as one more holder
// of it (adoptamb: slot 0 and error 301 on failure).
void adoptrowsamples(const RowArray& array, std::size_t nwords, int* slot, int* nerr);
int dblGetNumWaveformsInMemory(DBlist tree);
void dblTableOfContents(DBlist tree, FILE* stream);
void dblSetTraceData(DBelement element, int part, const float* data, int n);
trace* dblCopyTraceData(const trace* source, int n);
void dblDeleteTrace(trace* samples);
int dblNextIndex();
// No caller selects samples this way; it answers null.
trace* dblGetTrace(int which);

// ---- Typed access for the library and its callers ------------------------

template <int Table> struct TableList;
template <> struct TableList<1> { using type = affiliationList; };
template <> struct TableList<2> { using type = arrivalList; };
template <> struct TableList<3> { using type = assocList; };
template <> struct TableList<4> { using type = eventList; };
template <> struct TableList<5> { using type = gregionList; };
template <> struct TableList<6> { using type = instrumentList; };
template <> struct TableList<7> { using type = origerrList; };
template <> struct TableList<8> { using type = originList; };
template <> struct TableList<9> { using type = remarkList; };
template <> struct TableList<10> { using type = sensorList; };
template <> struct TableList<11> { using type = siteList; };
template <> struct TableList<12> { using type = sitechanList; };
template <> struct TableList<13> { using type = stassocList; };
template <> struct TableList<15> { using type = wfdiscList; };
template <> struct TableList<16> { using type = wftagList; };
template <> struct TableList<17> { using type = kebdataList; };
template <int Table> using ListOf = typename TableList<Table>::type;

template <int Table>
ListOf<Table>* dblFirst(DBlist tree) {
    return tree == nullptr ? nullptr : static_cast<ListOf<Table>*>(static_cast<DBtree*>(tree)->first[Table]);
}

// Deletes every row of table Table for which match(row) holds.
template <int Table, class Match>
void dblDeleteWhere(DBlist tree, Match match) {
    for (auto* e = dblFirst<Table>(tree); e != nullptr;) {
        auto* next = e->next;
        if (match(*e->element)) dblDeleteTableInstance(Table, tree, e);
        e = next;
    }
}

// Calls f(std::integral_constant<int, T>{}) for the row table code T;
// nothing for codes that name no row list.
template <class F>
void visitTable(int table, F&& f) {
    switch (table) {
        case 1: f(std::integral_constant<int, 1>{}); break;
        case 2: f(std::integral_constant<int, 2>{}); break;
        case 3: f(std::integral_constant<int, 3>{}); break;
        case 4: f(std::integral_constant<int, 4>{}); break;
        case 5: f(std::integral_constant<int, 5>{}); break;
        case 6: f(std::integral_constant<int, 6>{}); break;
        case 7: f(std::integral_constant<int, 7>{}); break;
        case 8: f(std::integral_constant<int, 8>{}); break;
        case 9: f(std::integral_constant<int, 9>{}); break;
        case 10: f(std::integral_constant<int, 10>{}); break;
        case 11: f(std::integral_constant<int, 11>{}); break;
        case 12: f(std::integral_constant<int, 12>{}); break;
        case 13: f(std::integral_constant<int, 13>{}); break;
        case 15: f(std::integral_constant<int, 15>{}); break;
        case 16: f(std::integral_constant<int, 16>{}); break;
        case 17: f(std::integral_constant<int, 17>{}); break;
        default: break;
    }
}

// The row tables in the order in which trees are walked and deleted.
inline constexpr int kRowTables[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17};

}  // namespace keb
