/*
 * Checks how StartExternalEditor hands a file to the configured editor: as one argument, with an
 * absolute path and without a shell, and with an errno value as its result when it cannot start.
 */
#include "core/ExternalEditor.h"

#include "core/GuiParameters.h"

#include "ArgvRecorder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

// Characters a shell would act on reach the editor as they are, and start nothing else.
TEST(ExternalEditor, StartsTheConfiguredProgramWithoutAShell)
{
    TempDir dir;
    // A shell would split this program name at the semicolon and create shell-ran.
    const ArgvRecorder editor(dir, "my editor; touch shell-ran");
    GuiParameters params;
    params.ExternEditorPath = editor.Program().string();
    const std::string program = (dir.Path() / "part $(touch x) `id` 'a\"b; rm -rf ~.nc").string();

    ASSERT_EQ(StartExternalEditor(params, program), 0);
    ASSERT_TRUE(editor.WaitForRun());
    // One argument in all: the quotes, blanks and $() stay part of the path.
    EXPECT_EQ(editor.Arguments(), std::vector<std::string>{program});
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "shell-ran"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "x"));
}

TEST(ExternalEditor, RelativeFileIsPassedAsAbsolutePathAndFailuresAreReported)
{
    TempDir dir;
    const ArgvRecorder editor(dir, "editor");
    GuiParameters params;
    params.ExternEditorPath = editor.Program().string();
    // Made absolute, the name starts with a slash, so the editor cannot take it for an option.
    ASSERT_EQ(StartExternalEditor(params, "--help"), 0);
    ASSERT_TRUE(editor.WaitForRun());
    EXPECT_EQ(editor.Arguments(), std::vector<std::string>{(std::filesystem::current_path() / "--help").string()});

    EXPECT_EQ(StartExternalEditor(params, ""), EINVAL);
    params.ExternEditorPath.clear();
    EXPECT_EQ(StartExternalEditor(params, "/tmp/a.nc"), EINVAL);
    params.ExternEditorPath = (dir.Path() / "no such editor").string();
    EXPECT_EQ(StartExternalEditor(params, "/tmp/a.nc"), ENOENT);
}
