#pragma once
// Include from exactly one source of a test program that runs the dev server in-process.
//
// The dev server's HTTP library comes from the system, built without the race detector, so the
// hand-offs inside its thread pool look like races. Only reports through that library are muted.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif
