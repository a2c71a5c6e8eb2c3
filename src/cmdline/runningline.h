// The processed line whose commands are running, and the number of the
// running command in it (1 for the first). The command executor marks each
// line for as long as its commands run; when a macro called from it ends,
// the calling line is marked again. SYSTEMCOMMAND takes the text of its
// command from it, and external commands receive its words.
#pragma once

namespace keb {

struct RunningLine {
    const char* text = nullptr;  // not owned; null when no line runs
    int len = 0;
    int command = 0;  // 0 until the first command of the line is taken
};
extern RunningLine runningline;

// Marks a line as running for the scope's lifetime, with no command taken
// yet; the line marked before comes back at its end.
class RunningLineScope {
public:
    RunningLineScope(const char* text, int len) : saved_(runningline) { runningline = {text, len, 0}; }
    ~RunningLineScope() { runningline = saved_; }
    RunningLineScope(const RunningLineScope&) = delete;
    RunningLineScope& operator=(const RunningLineScope&) = delete;

private:
    RunningLine saved_;
};

}  // namespace keb
