/*
 * Reports 0 waveform rows for any selection, using none of its arguments.
 */
#include "dbselect/dbstandins.h"

namespace keb {

int dbExecuteSearchlinkQuery(const char*, int, DBlist) { return 0; }

}  // namespace keb
