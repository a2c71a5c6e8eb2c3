// The settings a command may change, held while it runs: copied before the
// command reads its line and put back when it fails, so that a refused
// line (or a command that stops with an error) leaves every setting as it
// was and the next command without options runs as before it.
//
// Each settings block says which commands hold it where the block is
// defined (`HoldSettings` beside its definition), and what its module's
// initialiser resets that is not a setting (`NotSettings`: counts of files,
// block slots, handles, devices, what a command computed); a test walks
// every module's initialiser and fails on a byte it writes that is neither.
// The parts are plain bytes of the settings blocks (numbers and fixed
// texts, never a block slot, a handle or a pointer).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory_resource>
#include <span>
#include <vector>

namespace keb {

// One part of a settings block: where it lies and how many bytes it holds.
struct SettingsPart {
    void* at;
    std::size_t bytes;
};

// Bytes of a settings block from field `first` up to, not including,
// field `past` (both members of the same object).
template <class T, class A, class B>
SettingsPart settingsspan(T& block, A T::*first, B T::*past) {
    char* from = reinterpret_cast<char*>(&(block.*first));
    char* to = reinterpret_cast<char*>(&(block.*past));
    return {from, static_cast<std::size_t>(to - from)};
}

// Bytes of a settings block from field `first` to its end.
template <class T, class A>
SettingsPart settingsfrom(T& block, A T::*first) {
    char* from = reinterpret_cast<char*>(&(block.*first));
    char* end = reinterpret_cast<char*>(&block) + sizeof block;
    return {from, static_cast<std::size_t>(end - from)};
}

template <class T>
SettingsPart settingsof(T& object) {
    return {&object, sizeof object};
}

// A part held for the commands of a module: every command of it (index 0)
// or the one command `index`.
struct HeldPart {
    int module;
    int index;
    SettingsPart part;
};

// A command that holds parts: command `index` of `module`, or every
// command of the module (index 0).
struct HeldFor {
    int module;
    int index;
};

// Registers parts held for commands; an object of this kind stands beside
// the definition of the block it names.
struct HoldSettings {
    HoldSettings(int module, int index, std::initializer_list<SettingsPart> parts);
    HoldSettings(std::initializer_list<HeldFor> commands, std::initializer_list<SettingsPart> parts);
};

// Registers parts that a module's initialiser resets and that are no
// setting: they are never held.
struct NotSettings {
    NotSettings(std::initializer_list<SettingsPart> parts);
};

// Every part registered.
std::span<const HeldPart> heldparts();
std::span<const SettingsPart> notsettingparts();

// The settings command `index` of `module` may change, held for as long
// as the object lives (holds nest: the one made last goes first).
class HeldSettings {
public:
    HeldSettings(int module, int index);
    ~HeldSettings();
    HeldSettings(const HeldSettings&) = delete;
    HeldSettings& operator=(const HeldSettings&) = delete;
    // Puts every part held back as it was copied.
    void putback() const;

private:
    int module_;
    int index_;
    std::size_t at_;     // where its copy begins in the store of the holds
    std::size_t bytes_;  // how many bytes it copied (none for a command that holds nothing)
};

// The commands that may reconcile memory with the workset, rebuild memory
// from the workset's rows, roll back, recall or empty memory (every
// command that takes a reconciliation word, every reader with MORE, READDB,
// CUTIM, SORT, MERGE, WRITECSS, WRITEGSE, ...): the dispatch holds memory's
// files and the workset's rows for them while they run and gives both back
// when the command fails (workset/heldwork.h). An object of this kind names
// them, beside the module's commands; index 0 names every command of the
// module.
struct HoldWork {
    HoldWork(std::initializer_list<HeldFor> commands);
};
// Whether command `index` of `module` is one of them.
bool holdswork(int module, int index);

// How the command running stands to the rule: held (one of the commands
// above), its own (the whole-line COMMIT, RECALL and ROLLBACK, which are
// the reconciliations themselves, and the loaded libraries' commands, which
// keep their rows by their own rule), or outside it (any other command).
enum class WorkRule : unsigned char { none, held, own, outside };
// The rule of command `index` of `module` for as long as the object lives
// (the dispatch makes one around each command; they nest).
class CommandRule {
public:
    CommandRule(WorkRule rule, int module, int index);
    ~CommandRule();
    CommandRule(const CommandRule&) = delete;
    CommandRule& operator=(const CommandRule&) = delete;

private:
    WorkRule rule_;
    int module_, index_;
    bool stands_;
};
// Called first by every routine that reconciles memory with the workset,
// rebuilds memory from the workset's rows or empties memory: in the
// checking build (the sanitizer build) a command outside the rule that
// reaches one ends the program, naming the routine and the command, since
// its failure would leave what the routine changed. Other builds do
// nothing.
void reconciling(const char* routine);
// A failure whose change stands, because the user asked for it (READERR
// MEMORY DELETE): the hold lets memory and the workset stay as the command
// leaves them.
void failurestands();
bool failurestood();

// Room for what a hold of memory and the workset keeps while its command
// runs (workset/heldwork.h): mapped by itself, apart from the allocator's
// heap (whose small blocks a large block taken or given back there would
// make it gather), taken from front to back, and given back whole when the
// hold ends (`release`); the mapped pages are kept for the next hold.
class HoldRoom : public std::pmr::memory_resource {
public:
    // Gives back everything taken; the pages stay mapped.
    void release();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    struct Piece {
        unsigned char* bytes;
        std::size_t size;
    };
    std::vector<Piece> pieces_;  // mapped, in the order taken
    std::size_t piece_ = 0;      // the piece taken from now
    std::size_t used_ = 0;       // bytes of it taken
};
HoldRoom& holdroom();

}  // namespace keb
