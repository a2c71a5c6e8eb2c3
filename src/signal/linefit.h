// LINEFIT and RTREND, module 10: the least-squares line through every data
// file in memory, reported and kept in blackboard variables (LINEFIT) or
// subtracted from the samples (RTREND). Files of fewer than three points
// and files whose x values do not vary are refused.
#pragma once

namespace keb {

void xlinefit(int* nerr);  // LINEFIT
void xrtr(int* nerr);      // RTREND

}  // namespace keb
