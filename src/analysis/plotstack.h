// PLOTSTACK (module 12): the files of the stack drawn one above the other
// with their delays, weights and polarities, page by page, the summed
// stack heading each page.
#pragma once

namespace keb {

void xplotstack(int* nerr);

}  // namespace keb
