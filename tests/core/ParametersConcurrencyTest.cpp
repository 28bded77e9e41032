#include "core/Parameters.h"

#include "core/ParaFile.h"

#include "OperatorMessageRecorder.h"
#include "ParaFileFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class VariablesConcurrencyTest : public ParameterFolderTest {
protected:
    void SetUp() override { ParameterFilesLoaded = false; }
    void TearDown() override { CloseParameterFiles(); }
};

} // namespace

TEST_F(VariablesConcurrencyTest, AFailedSaveOnAWorkerThreadReachesTheMessageListNotABox)
{
    WriteParameterFile("VariableTable.txt", "#100=1.0\r\n");
    OpenParameterFiles();
    OperatorMessageRecorder recorder; // the box belongs to this (the GUI) thread
    Parameters view;
    view.SetVar(100, 2);
    fs::remove_all(ParameterPath("VariableTable.txt").parent_path());

    bool saved = true;
    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        saved = view.WriteChangedVars();
    });
    thread.join();

    EXPECT_FALSE(saved);
    const auto messages = recorder.Taken();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].box);
    EXPECT_EQ(messages[0].thread, worker);
    EXPECT_EQ(messages[0].text.rfind("Could not write Parameterfile.\n", 0), 0u) << messages[0].text;
}

// Worker threads set and read variables of a shared view and of their own views, load
// variables on first use and rename variables, while another thread keeps saving the
// changes. No change mark may get lost: after a last save the file holds the final value of
// every variable that was set.
TEST_F(VariablesConcurrencyTest, ChangesMadeWhileSavingAreNeverLost)
{
    std::string file;
    for (int n = 600; n < 700; ++n) file += MakeVarKey(n) + "=" + std::to_string(n) + ".0\r\n";
    WriteParameterFile("VariableTable.txt", file);
    OpenParameterFiles();

    Parameters shared;
    constexpr int writers = 4;
    constexpr int perWriter = 25;
    constexpr int rounds = 40;
    std::atomic<bool> stop{false};

    std::thread saver([&] {
        while (!stop.load()) EXPECT_TRUE(shared.WriteChangedVars());
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            Parameters own(shared);
            for (int round = 1; round <= rounds; ++round) {
                for (int k = 0; k < perWriter; ++k) {
                    const int n = 100 + w * perWriter + k;
                    shared.SetVar(n, round * 1000 + n);
                    own.SetVar(w, round);
                    EXPECT_EQ(shared.GetVar(600 + w * perWriter + k), 600.0 + w * perWriter + k);
                }
                SetVarName(100 + w, "writer " + std::to_string(round));
                EXPECT_FALSE(GetVarName(100 + w).empty());
            }
        });
    }
    std::thread reader([&] {
        while (!stop.load())
            for (int n = 100; n < 100 + writers * perWriter; ++n) (void)shared.GetVar(n);
    });
    for (auto& t : threads) t.join();
    stop = true;
    saver.join();
    reader.join();
    ASSERT_TRUE(shared.WriteChangedVars());

    ParaFile saved(ParaFile::KeyFile);
    ASSERT_TRUE(saved.Open("VariableTable.txt"));
    for (int n = 100; n < 100 + writers * perWriter; ++n) {
        double value = 0;
        ASSERT_TRUE(GetParaDouble(saved, MakeVarKey(n), value)) << n;
        EXPECT_EQ(value, rounds * 1000.0 + n) << n;
    }
}
