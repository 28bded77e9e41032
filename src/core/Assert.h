#pragma once

// Checks of internal preconditions. A failed check is a programming error, never bad
// input: it is reported through the installed handler (the GUI routes it to the
// toolkit's assertion handler, tests capture it) and execution goes on.

using AssertHandler = void (*)(const char* file, int line, const char* function,
                               const char* condition, const char* message);

// Installs a handler and returns the previous one; nullptr restores the default, which
// writes the report to standard error.
AssertHandler SetAssertHandler(AssertHandler handler);

void ReportAssertFailure(const char* file, int line, const char* function,
                         const char* condition, const char* message);

#define CORVA_ASSERT_MSG(cond, msg)                                                   \
    do {                                                                              \
        if (!(cond)) ::ReportAssertFailure(__FILE__, __LINE__, __func__, #cond, msg); \
    } while (false)

#define CORVA_ASSERT(cond) CORVA_ASSERT_MSG(cond, "")

// Reports like ReportAssertFailure and then ends the process, also when the handler
// returns.
[[noreturn]] void ReportFatalAssertFailure(const char* file, int line, const char* function,
                                           const char* condition, const char* message);

// For broken invariants after which going on could only corrupt shared structures further
// (a node linked twice, a message queued twice): reported, then the process ends.
#define CORVA_VERIFY_MSG(cond, msg)                                                        \
    do {                                                                                   \
        if (!(cond)) ::ReportFatalAssertFailure(__FILE__, __LINE__, __func__, #cond, msg); \
    } while (false)
