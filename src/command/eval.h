// EVAL: a short arithmetic expression or a comparison of two numbers typed
// as command tokens, printed or stored in a blackboard variable. The
// expression, the output form and the destination persist in the executive
// state (fevalvalue, ifeval, nevalterms, ievallogic, levalarith,
// levalfloat, kevaldest).
#pragma once

#include <string>

namespace keb {

// EVAL [TO TERMINAL|name] [AS FLOAT|INTEGER] [expression]
void xeval(int* nerr);

// Evaluates the stored expression with n terms into its result text
// ("TRUE"/"FALSE" for a comparison). Error 1117 (the operand appended)
// for an operand a step refuses.
std::string evalexpression(int n, int* nerr);

}  // namespace keb
