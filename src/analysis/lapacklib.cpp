/*
 * Defines the one shared loader through which LAPACK's entries are reached.
 */
#include "analysis/lapacklib.h"

namespace keb {

SystemLibrary<LapackEntries> lapacklibrary{"liblapack.so.3"};

}  // namespace keb
