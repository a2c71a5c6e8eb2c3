// Event analysis: picking settings and the pick files.
#pragma once

namespace keb {

void inieam();
void capf(int* nerr);  // closes the alphanumeric pick file
void chpf(int* nerr);  // writes the HYPO terminator and closes that file

}  // namespace keb
