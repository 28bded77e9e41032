/*
 * Keeps failed checks in file-wide storage: constructing an AssertCapture empties the list and
 * installs Record as the handler, and destroying it restores the handler that was there before.
 */
#include "AssertCapture.h"

#include "core/Assert.h"

#include <mutex>

namespace {

std::mutex mutex;
std::vector<AssertCapture::Report> reports;
AssertHandler previous = nullptr;

void Record(const char*, int, const char* function, const char* condition, const char* message)
{
    std::lock_guard lock(mutex);
    reports.push_back({function, condition, message});
}

} // namespace

AssertCapture::AssertCapture()
{
    Clear();
    previous = SetAssertHandler(&Record);
}

AssertCapture::~AssertCapture() { SetAssertHandler(previous); }

std::vector<AssertCapture::Report> AssertCapture::Reports() const
{
    std::lock_guard lock(mutex);
    // The copy is made under the lock, so later reports do not change the caller's list.
    return reports;
}

size_t AssertCapture::Count() const
{
    std::lock_guard lock(mutex);
    return reports.size();
}

void AssertCapture::Clear()
{
    std::lock_guard lock(mutex);
    reports.clear();
}
