// The one rule of the commands that may reconcile memory with the workset,
// rebuild memory from the workset's rows, roll back, recall or empty memory
// (those a HoldWork names, runtime/heldsettings.h): a command that fails
// gives memory's files and the workset's rows back as they were before it.
// The dispatch makes one HeldWork around every command; for a command not
// named it holds nothing.
//
// What is held, and what it costs: nothing is copied that the command does
// not write. The blocks of the files in memory stay where they are, held
// (runtime/blockmem.h, beginblockhold): one the command gives back or
// writes into is kept aside, not copied, until the command ends. Of the
// tables of memory the entries of its files, their header words, the name
// list, the current file and header are copied (a few hundred bytes a
// file). The workset's rows are kept as values, their sample arrays held,
// not copied (dblKeepRows), with the header mirror's entries of those rows
// and files (kviHoldMirror). When the command succeeds the blocks and
// arrays kept aside are let go of; when it fails memory, the rows and the
// mirror are put back, the workset current at the start current again.
#pragma once

#include "runtime/heldsettings.h"

namespace keb {

class HeldWork {
public:
    // Holds for command `index` of `module` when it is one named; the rule
    // of the command running is set for as long as the object lives (`own`
    // for a command that keeps its own rule, nothing held).
    HeldWork(int module, int index);
    HeldWork(int module, int index, WorkRule rule);
    ~HeldWork();
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;
    // Ends the hold: a command that `failed` gets memory, the workset's rows
    // and the header mirror back as they were (unless its failure stands,
    // failurestands), else what was kept aside is let go of. Once; the
    // destructor ends a hold not ended as a success.
    void end(bool failed);
    // What a hold keeps (workset/heldwork.cpp).
    struct State;

private:
    State* s_ = nullptr;  // null when nothing is held
    CommandRule rule_;
};

}  // namespace keb
