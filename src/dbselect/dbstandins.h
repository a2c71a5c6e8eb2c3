// The search-link executor, still to come, held here as a named stand-in:
// it reads no rows.
#pragma once

#include "workset/css_rows.h"

namespace keb {

int dbExecuteSearchlinkQuery(const char* selectText, int headersOnly, DBlist tree);

}  // namespace keb
