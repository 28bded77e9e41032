#include "platform/SecureEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The variables a caller could name its own code in, and one that is no such variable.
const std::vector<std::string> ModuleVariables = {
    "GTK_MODULES",       "GTK3_MODULES",          "GTK_PATH",           "GIO_EXTRA_MODULES",
    "GDK_PIXBUF_MODULE_FILE", "GTK_IM_MODULE_FILE", "LIBGL_DRIVERS_PATH", "__EGL_VENDOR_LIBRARY_FILENAMES",
    "GST_PLUGIN_PATH",   "VK_ICD_FILENAMES",
};

void SetAll()
{
    for (const std::string& name : ModuleVariables) setenv(name.c_str(), "/tmp/caller/own.so", 1);
    setenv("CORVANTO_TEST_KEPT", "kept", 1);
}

} // namespace

TEST(SecureEnvironment, SecureModeClearsTheModuleVariablesAndNothingElse)
{
    SetAll();
    EXPECT_TRUE(ClearModuleVariables(false).empty());
    for (const std::string& name : ModuleVariables) EXPECT_NE(std::getenv(name.c_str()), nullptr) << name;

    const std::vector<std::string> cleared = ClearModuleVariables(true);
    for (const std::string& name : ModuleVariables) {
        EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name;
        EXPECT_NE(std::find(cleared.begin(), cleared.end(), name), cleared.end()) << name;
    }
    ASSERT_NE(std::getenv("CORVANTO_TEST_KEPT"), nullptr);
    EXPECT_STREQ(std::getenv("CORVANTO_TEST_KEPT"), "kept");
    EXPECT_TRUE(ClearModuleVariables(true).empty()) << "nothing set, nothing told";
    unsetenv("CORVANTO_TEST_KEPT");
}

TEST(SecureEnvironment, ATestRunIsNoSecureExecution)
{
    EXPECT_FALSE(IsSecureExecution());
}
