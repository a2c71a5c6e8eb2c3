// Variable tracing: TRACE chooses blackboard variables and header fields to
// watch, and the executor reports those whose value changed after every
// command. The traced list lives in the executive state (cmexm: ntraced,
// ktraced, lblackboard, ktracedvalue).
#pragma once

namespace keb {

// TRACE [ON|OFF] name ...: each name is added (ON, the start setting) or
// removed (OFF); the last ON or OFF given persists for later commands. A
// name holding a comma is a header field ("1,DEPMAX", ",KSTNM").
void xtrace(int* nerr);

// Adds (lon 1) or removes (lon 0) one traced variable of up to 16
// characters; error 1119 (with 20) when 20 are traced already.
void tracevariable(int lon, int lbb, const char* name, int* nerr);

// Reports the traced variables whose values changed; always leaves 0.
void tracereport(int* nerr);

}  // namespace keb
