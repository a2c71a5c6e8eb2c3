/*
 * Keeps one process-wide error record, shared by the functions below: a text, a count and an armed
 * flag. Errors accumulate until the record is cleared, which arming a recovery point also does.
 * The flag at the moment of a fatal error decides whether it throws.
 */
#include "workset/dblerrors.h"
#include "runtime/heldsettings.h"

#include <new>
#include <string>

namespace keb {

namespace {

struct ErrorList {
    std::string text;
    bool started = false;  // false until the first clearing or error
    int count = 0;
    bool armed = false;
};

ErrorList& errors() {
    static ErrorList list;
    static const NotSettings state{{settingsof(list)}};  // the errors of the last database step
    return list;
}

}  // namespace

void dblClearErrorList() {
    ErrorList& e = errors();
    e.text.clear();
    e.text.shrink_to_fit();
    // Setting the heading can itself run out of memory; the text then stays empty but the list
    // still counts as started.
    try {
        e.text = "Summary of current errors:\n";
    } catch (const std::bad_alloc&) {
    }
    e.started = true;
    e.count = 0;
}

void dblSetError(int fatal, const char* message) {
    ErrorList& e = errors();
    if (message != nullptr) {
        try {
            e.text.append(message).append("\n");
            e.started = true;
        } catch (const std::bad_alloc&) {
            // The message is dropped; the count still grows.
        }
    }
    ++e.count;
    // The throw comes last, so the catcher finds the error already counted.
    if (fatal != 0 && e.armed) throw DblFatalError();
}

const char* dblGetErrorMessage() {
    const ErrorList& e = errors();
    return e.started ? e.text.c_str() : nullptr;
}

int dblGetNumErrors() { return errors().count; }

DblRecoveryPoint::DblRecoveryPoint() : was_armed_(errors().armed) {
    dblClearErrorList();
    errors().armed = true;
}

DblRecoveryPoint::~DblRecoveryPoint() { errors().armed = was_armed_; }

bool dblRecoveryArmed() { return errors().armed; }

}  // namespace keb
