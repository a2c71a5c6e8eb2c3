// Looking a command word up in the command tables, and telling from a
// line's first word, before substitution, whether the line is the
// program's or the shell's. Below dispatch (execute) and substitution,
// which both ask it.
#pragma once

namespace keb {

// Looks up a command word (8 characters, blank-padded, upper case): loaded
// external commands, then site commands, then the active command list.
void findcommand(const char* word, int* found, int* module, int* index);

// Where a line is bound, read from its first word before substitution:
// `program` when the word names a command of the program (SYSTEMCOMMAND
// aside) or a whole-line workset command, `shell` when it names none or
// names SYSTEMCOMMAND, `unknown` when the word holds a character that
// substitution reads (what it names is known only after it).
enum class LineBound { program, shell, unknown };
LineBound boundbeforesubstitution(const char* line, int len);

}  // namespace keb
