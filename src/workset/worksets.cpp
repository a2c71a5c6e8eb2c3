/*
 * Keeps one program-wide singly linked list of named slots, each with at most one tree, and tracks
 * its head, tail and current entry. Creation appends at the tail and makes the new slot current;
 * deletion by index, by name or of everything goes through remove, which repairs those pointers
 * before releasing the slot. Lookups walk from the head, so the first match wins. Tree pointers
 * handed out stay owned by their slot and go stale once that tree is deleted.
 */
#include "workset/worksets.h"

#include <cstring>
#include <string>

#include "workset/dbltree.h"

namespace keb {

namespace {

Workset* WShead = nullptr;
// Null exactly when the list is empty, which is how creation decides between linking after the
// tail and setting the head.
Workset* WStail = nullptr;
Workset* WScurrent = nullptr;

char* copy_name(const std::string& s) {
    // The extra byte holds the terminating zero; the array form matches the delete[] used on
    // names.
    char* c = new char[s.size() + 1];
    std::memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

// Unlinks and releases w (whose predecessor is prev, or null).
void remove(Workset* w, Workset* prev) {
    if (prev == nullptr) {
        // With no predecessor the current mark moves forward to the next slot; otherwise it falls
        // back to the previous one. Deleting current B from A, B, C makes A current, while
        // deleting current A makes B current.
        if (WScurrent == w) WScurrent = w->next;
        WShead = w->next;
        // A head that is also the tail is the only slot, so the list becomes empty.
        if (WStail == w) WStail = nullptr;
    } else {
        if (WScurrent == w) WScurrent = prev;
        if (WStail == w) WStail = prev;
        prev->next = w->next;
    }
    dblDeleteTree(w->tree);
    delete[] w->name;
    delete w;
}

}  // namespace

int tvCreateEmptyWorkset(const char* name) {
    auto* w = new Workset{};
    WScurrent = w;
    w->tree = dblNewTree();
    // Indexes rise along the list, so they stay unique, but a deleted tail's number is reused:
    // from 0, 1, 2, deleting 2 gives the next slot 2, while deleting 1 gives it 3.
    w->index = WStail != nullptr ? WStail->index + 1 : 0;
    w->name = copy_name(name != nullptr ? std::string(name) : "Workset" + std::to_string(w->index));
    w->next = nullptr;
    if (WStail != nullptr) WStail->next = w;
    else WShead = w;
    WStail = w;
    return w->index;
}

Workset* tvGetDefaultWorkset() { return WScurrent; }

DBlist tvGetDefaultTree() { return WScurrent != nullptr ? WScurrent->tree : nullptr; }

DBlist tvMakeDefaultTree() {
    if (WScurrent == nullptr) tvCreateEmptyWorkset(nullptr);
    // A current slot can lack a tree after tvDeleteDefaultTree or tvDeleteTree.
    if (WScurrent->tree == nullptr) WScurrent->tree = dblNewTree();
    return WScurrent->tree;
}

void tvClearDefaultTree() {
    if (WScurrent == nullptr) {
        tvCreateEmptyWorkset(nullptr);
        // The slot just created already has a fresh tree, so there is nothing to clear.
        return;
    }
    dblDeleteTree(WScurrent->tree);
    WScurrent->tree = dblNewTree();
}

void tvDeleteDefaultTree() {
    if (WScurrent == nullptr || WScurrent->tree == nullptr) return;
    dblDeleteTree(WScurrent->tree);
    WScurrent->tree = nullptr;
}

void tvDeleteAllWorkSets() {
    while (WShead != nullptr) remove(WShead, nullptr);
    WScurrent = WStail = nullptr;
}

int tvChangeDefaultWorksetByIndex(int index) {
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (w->index == index) {
            WScurrent = w;
            return 1;
        }
    return 0;
}

int tvChangeDefaultWorksetByName(const char* name) {
    if (name == nullptr) return 0;
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (std::strcmp(w->name, name) == 0) {
            WScurrent = w;
            return 1;
        }
    return 0;
}

void tvDeleteWorksetByIndex(int index) {
    Workset* prev = nullptr;
    // Returning straight after remove matters: w is freed by then, and the loop step would read
    // it.
    for (Workset* w = WShead; w != nullptr; prev = w, w = w->next)
        if (w->index == index) return remove(w, prev);
}

void tvDeleteWorksetByName(const char* name) {
    if (name == nullptr) return;
    Workset* prev = nullptr;
    for (Workset* w = WShead; w != nullptr; prev = w, w = w->next)
        if (std::strcmp(w->name, name) == 0) return remove(w, prev);
}

const char* tvGetDefaultWorksetName() {
    static std::string buffer;
    if (WScurrent == nullptr) return nullptr;
    // Copying the name keeps the returned pointer usable after the workset is renamed or deleted.
    buffer = WScurrent->name;
    return buffer.c_str();
}

int tvChangeWorksetName(const char* oldName, const char* newName) {
    if (oldName == nullptr || newName == nullptr || *oldName == '\0' || *newName == '\0' || WShead == nullptr)
        return 0;
    // Checks the whole list before changing anything. The slot being renamed is included, so
    // giving a workset its present name also returns 0.
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (std::strcmp(w->name, newName) == 0) {
            std::printf("Can't change name: %s already in use!\n", newName);
            return 0;
        }
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (std::strcmp(w->name, oldName) == 0) {
            delete[] w->name;
            w->name = copy_name(newName);
            return 1;
        }
    return 0;
}

void tvListAllWorksets(FILE* stream) {
    for (Workset* w = WShead; w != nullptr; w = w->next) {
        const char* tree = w->tree != nullptr ? "(Tree Allocated)" : "(No Tree)";
        if (w == WScurrent) std::fprintf(stream, "index = %d, name = %s, %s <-- current\n", w->index, w->name, tree);
        else std::fprintf(stream, "index = %d, name = %s, %s\n", w->index, w->name, tree);
    }
    std::fprintf(stream, "\n");
}

DBlist tvGetTreeByName(const char* name) {
    if (name == nullptr) return nullptr;
    // A null result can also mean that the workset exists but has no tree.
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (w->name != nullptr && std::strcmp(w->name, name) == 0) return w->tree;
    return nullptr;
}

std::vector<DBlist> tvAllTrees() {
    std::vector<DBlist> trees;
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (w->tree != nullptr) trees.push_back(w->tree);
    return trees;
}

void tvDeleteTree(DBlist tree) {
    if (tree == nullptr) return;
    // Owners are cleared before the tree is deleted; a tree that no slot holds is deleted all the
    // same.
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (w->tree == tree) w->tree = nullptr;
    dblDeleteTree(tree);
}

bool tvPrivateSamples() {
    for (Workset* w = WShead; w != nullptr; w = w->next)
        if (w->tree != nullptr && !dblPrivateSamples(w->tree)) return false;
    return true;
}

}  // namespace keb
