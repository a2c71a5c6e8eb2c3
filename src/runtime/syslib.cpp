#include "runtime/syslib.h"

#include <dlfcn.h>

namespace keb {

void* opensyslib(const char* soname, std::string* why) {
    // Every reference of the library is bound now: a library whose code
    // needs a symbol that nothing provides (a stray copy first on the
    // library path, say) fails to open here, and the command that needed it
    // reports that, rather than the program ending at the library's first
    // call with a symbol lookup error. Its symbols stay its own (the program
    // reaches them only through the entry table).
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* e = dlerror();
        *why = e != nullptr ? e : std::string(soname) + ": cannot be loaded";
    }
    return handle;
}

void* syslibentry(void* handle, const char* name, std::string* why) {
    dlerror();
    void* p = dlsym(handle, name);
    if (p == nullptr) {
        const char* e = dlerror();
        *why = e != nullptr ? e : std::string(name) + ": no such entry";
    }
    return p;
}

}  // namespace keb
