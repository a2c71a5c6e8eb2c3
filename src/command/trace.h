// Variable tracing: the report of changed traced variables.
#pragma once

namespace keb {

// Reports the traced variables whose values changed; always leaves 0.
void tracereport(int* nerr);

}  // namespace keb
