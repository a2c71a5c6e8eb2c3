/*
 * Defines the one shared loader of the RPC library's XDR entries.
 */
#include "datafile/xdrlib.h"

namespace keb {

SystemLibrary<XdrEntries> xdrlibrary{"libtirpc.so.3"};

}  // namespace keb
