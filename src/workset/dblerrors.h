// The workset library's error list: every library error appends its text
// to one process-wide list with a count. A fatal error returns control to
// the operation in progress only while that operation has armed the
// recovery point (DblRecoveryPoint); otherwise it is recorded and the
// raising routine returns its failure result.
#pragma once

#include <exception>

namespace keb {

void dblClearErrorList();
// Appends the text (when not null) and "\n", counts the error. With the
// fatal flag and the recovery point armed it throws DblFatalError.
void dblSetError(int fatal, const char* message);
// The list text (valid until the next change), or null before the first
// clearing or error.
const char* dblGetErrorMessage();
int dblGetNumErrors();

// What a fatal error throws while the recovery point is armed.
struct DblFatalError : std::exception {
    const char* what() const noexcept override { return "fatal workset library error"; }
};

// Arms the recovery point for the lifetime of the object: clears the error
// list, arms, and disarms on every way out. One at a time.
class DblRecoveryPoint {
public:
    DblRecoveryPoint();
    ~DblRecoveryPoint();
    DblRecoveryPoint(const DblRecoveryPoint&) = delete;
    DblRecoveryPoint& operator=(const DblRecoveryPoint&) = delete;

private:
    bool was_armed_;
};

bool dblRecoveryArmed();

}  // namespace keb
