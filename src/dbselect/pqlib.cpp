/*
 * Defines the single shared PostgreSQL client library object, bound to libpq.so.5.
 */
#include "dbselect/pqlib.h"

namespace keb {

SystemLibrary<PqEntries> pqlibrary{"libpq.so.5"};

}  // namespace keb
