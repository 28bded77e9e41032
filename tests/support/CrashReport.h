#pragma once
// A test process that dies of a signal names the test it died in. GoogleTest prints a test's
// name only when it starts, and where the output is cut short (a CI summary shows its head
// and tail) the line naming the running test is lost. Under a sanitizer nothing is
// installed: its own report names the place already, and its handler must stay in charge.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace crash_report {

inline void Write(const char* text)
{
    if (text) (void)!write(STDERR_FILENO, text, std::strlen(text));
}

inline void OnFatalSignal(int signal)
{
    // Best effort from a dying process: the test's record is read, not changed.
    Write("\n*** test process killed by signal ");
    Write(strsignal(signal));
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info()) {
        Write(" in ");
        Write(test->test_suite_name());
        Write(".");
        Write(test->name());
    }
    Write(" ***\n");
    // SA_RESETHAND put the default action back: the process ends as it would have.
    raise(signal);
}

} // namespace crash_report

inline void InstallCrashReport()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    struct sigaction action {};
    action.sa_handler = crash_report::OnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
#endif
}
