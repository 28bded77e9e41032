#pragma once

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/translation.h>

// Fixture for engine tests that use wxBase facilities needing the toolkit initialised
// (the log and its thread queue, translations) without an application object.
class WxBaseTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        init_ = new wxInitializer;
        // The toolkit creates its registry of per-thread data when a thread first needs
        // it (a translation lookup does). The application's GUI thread does that long
        // before any worker starts; do the same here, so worker threads of a test never
        // race to create it (a guarded static inside the uninstrumented toolkit, which
        // ThreadSanitizer cannot see).
        wxGetTranslation("");
    }
    static void TearDownTestSuite()
    {
        delete init_;
        init_ = nullptr;
    }

private:
    static inline wxInitializer* init_ = nullptr;
};
