/*
 * Keeps one process-wide handler for failed checks and passes each failure to it; the fatal
 * variant reports through the same handler first and then aborts.
 */
#include "core/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void DefaultHandler(const char* file, int line, const char* function, const char* condition,
                    const char* message)
{
    std::fprintf(stderr, "%s(%d): assert \"%s\" failed in %s(): %s\n", file, line, condition,
                 function, message);
}

std::atomic<AssertHandler> currentHandler{&DefaultHandler};

} // namespace

AssertHandler SetAssertHandler(AssertHandler handler)
{
    // Null is replaced before it is stored, so ReportAssertFailure can call the loaded handler
    // without a test. The exchange is atomic, so the handler returned is exactly the one replaced.
    return currentHandler.exchange(handler ? handler : &DefaultHandler);
}

void ReportAssertFailure(const char* file, int line, const char* function, const char* condition,
                         const char* message)
{
    currentHandler.load()(file, line, function, condition, message ? message : "");
}

void ReportFatalAssertFailure(const char* file, int line, const char* function,
                              const char* condition, const char* message)
{
    ReportAssertFailure(file, line, function, condition, message);
    std::abort();
}
