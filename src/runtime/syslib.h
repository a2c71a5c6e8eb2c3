// System shared libraries that only some commands need (the X11 client
// library, the database client, LAPACK, the XDR routines) are not linked
// into the program: each is opened by its fixed SONAME the first time a
// command needs it, and its entries are resolved into a table of typed
// function pointers. A run that never plots, connects or reads XDR files
// pays nothing for them at start-up.
//
// A table is a struct whose members are declared from a list macro of the
// library's names, with the types taken from the library's own header:
//
//   #define KEB_FOO_ENTRIES(E) E(foo_open) E(foo_close)
//   struct FooEntries {
//       KEB_FOO_ENTRIES(KEB_SYSLIB_MEMBER)
//       bool bind(void* handle, std::string* why) {
//           return true KEB_FOO_ENTRIES(KEB_SYSLIB_BIND);
//       }
//   };
//   SystemLibrary<FooEntries> foolib{"libfoo.so.1"};
//   const FooEntries* f = foolib.get();  // null when it cannot be loaded
#pragma once

#include <string>

namespace keb {

// Opens the system library of the fixed name `soname` (never a name or path
// from user input) for the life of the program, with every reference bound
// at once; null, with the loader's reason in `why`, when it cannot be opened
// (a library that needs a symbol nothing provides included).
void* opensyslib(const char* soname, std::string* why);

// The address of the entry `name` of an opened library; null, with the
// reason in `why`, when the library has none.
void* syslibentry(void* handle, const char* name, std::string* why);

// Stores the entry `name` of the library into `slot`; false when missing.
template <class F>
bool bindentry(void* handle, F*& slot, const char* name, std::string* why) {
    slot = reinterpret_cast<F*>(syslibentry(handle, name, why));
    return slot != nullptr;
}

// One member of an entry table: a pointer of the type of the function the
// library's header declares under that name.
#define KEB_SYSLIB_MEMBER(name) decltype(&::name) name = nullptr;
// One step of an entry table's `bind(handle, why)`.
#define KEB_SYSLIB_BIND(name) &&::keb::bindentry(handle, name, #name, why)

// A library loaded on first use into its entry table. The first call of
// get() opens it and binds every entry; that outcome is kept for the run.
template <class Entries>
class SystemLibrary {
public:
    explicit constexpr SystemLibrary(const char* soname) : soname_(soname) {}

    // The entries, or null when the library or one of its entries is
    // missing (then why() says which).
    const Entries* get() {
        if (state_ == State::untried) {
            void* handle = opensyslib(soname_, &why_);
            state_ = handle != nullptr && entries_.bind(handle, &why_) ? State::loaded : State::failed;
        }
        return state_ == State::loaded ? &entries_ : nullptr;
    }
    const std::string& why() const { return why_; }
    const char* soname() const { return soname_; }

private:
    enum class State { untried, loaded, failed };
    const char* soname_;
    State state_ = State::untried;
    Entries entries_{};
    std::string why_;
};

}  // namespace keb
