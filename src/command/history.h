// The command history.
#pragma once

namespace keb {

// Takes a typed line and puts in its place the line to execute.
void AddToHistory(char* line, int size);

}  // namespace keb
