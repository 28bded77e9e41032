/*
 * Runs the GoogleTest tests with the crash report installed beforehand.
 */
#include "CrashReport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    InstallCrashReport();
    return RUN_ALL_TESTS();
}
