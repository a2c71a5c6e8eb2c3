// The workset registry: named slots that each own a table tree, in
// creation order, one of them current whenever any exists.
#pragma once

#include <cstdio>
#include <vector>

#include "workset/css_rows.h"

namespace keb {

struct Workset {
    DBlist tree;
    char* name;
    int index;
    Workset* next;
};

int tvCreateEmptyWorkset(const char* name);
Workset* tvGetDefaultWorkset();
DBlist tvGetDefaultTree();
DBlist tvMakeDefaultTree();
void tvClearDefaultTree();
void tvDeleteDefaultTree();
void tvDeleteAllWorkSets();
int tvChangeDefaultWorksetByIndex(int index);
int tvChangeDefaultWorksetByName(const char* name);
void tvDeleteWorksetByIndex(int index);
void tvDeleteWorksetByName(const char* name);
// The current workset's name in a buffer that the next call overwrites; null
// when none is current.
const char* tvGetDefaultWorksetName();
int tvChangeWorksetName(const char* oldName, const char* newName);
void tvListAllWorksets(FILE* stream);
// The tree of the workset of that name; null when there is none.
DBlist tvGetTreeByName(const char* name);
// The trees of every workset, in creation order (none for a workset
// without one).
std::vector<DBlist> tvAllTrees();
// Deletes a tree; a workset that owns it is left without one (as after
// tvDeleteDefaultTree), never holding a deleted tree.
void tvDeleteTree(DBlist tree);
// Gives the rows of every workset private copies of the sample arrays they
// share with trace memory (dblPrivateSamples); false when memory ran out.
bool tvPrivateSamples();

}  // namespace keb
