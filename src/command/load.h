// LOAD: binds external commands and names them in the command tables.
#pragma once

namespace keb {

// LOAD name [ABBREV word] [name ...]: each name is bound to an entry point
// of the user libraries and entered, upper-cased after its last "/" and cut
// to 8 characters, as a command word run by module 100; ABBREV enters a
// further word for the entry point the same command bound last. Error
// 1027 with "100" when the 100 loaded words are taken or ABBREV has no
// name before it; the binding's error (1027, 1028, 1029) ends the command.
void xload(int* nerr);

}  // namespace keb
