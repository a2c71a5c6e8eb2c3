// The blackboard: named text variables.
#pragma once

namespace keb {

void inibbs();
void createbbs(int* nerr);

}  // namespace keb
