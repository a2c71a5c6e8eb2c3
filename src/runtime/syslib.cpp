#include "runtime/syslib.h"

#include <dlfcn.h>

namespace keb {

void* opensyslib(const char* soname, std::string* why) {
    // Bound lazily, as a linked library is; its symbols stay its own (the
    // program reaches them only through the entry table).
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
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
