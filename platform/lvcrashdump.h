#pragma once

// Process-wide handler for fatal signals (SEGV, BUS, ILL, FPE, ABRT). On a
// crash it writes `fileName` into the current directory with the signal, the
// faulting address and a backtrace, prints the file name on the warning
// channel and lets the signal end the process as it would have. Only
// async-signal-safe calls run inside the handler.
namespace lv {

// `fileName` must outlive the process (a literal); the handler runs on an
// alternate stack of the calling thread, so a stack overflow there is caught
// too. Returns false when a handler could not be installed.
bool installCrashDump(const char *fileName);

// Gives the calling thread an alternate stack of its own, so that a stack
// overflow on it is reported too (each thread needs one; the installing
// thread has it already). Call first thing in a thread's body.
bool prepareCrashStack();

} // namespace lv
