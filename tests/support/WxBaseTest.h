#pragma once

#include <gtest/gtest.h>

#include <wx/init.h>

// Fixture for engine tests that use wxBase facilities needing the toolkit initialised
// (the log and its thread queue, translations) without an application object.
class WxBaseTest : public testing::Test {
protected:
    static void SetUpTestSuite() { init_ = new wxInitializer; }
    static void TearDownTestSuite()
    {
        delete init_;
        init_ = nullptr;
    }

private:
    static inline wxInitializer* init_ = nullptr;
};
