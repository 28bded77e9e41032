#pragma once

// The fixture of the pre-filter tests: a folder of programs the filters may write beside
// ("work"), one they may not ("locked"), and a temporary folder of its own ("tmp", shared
// and sticky as the system's is) that the filters fall back on. The filters run as an
// ordinary user (RunAsOrdinaryUser): root writes into any folder, an operator does not.
// The options dialog of the ConstruCAM filter and the operator's message box are scripted.

#include "core/GeneralConfig.h"
#include "core/OperatorMessage.h"
#include "import/ImportDinIso.h"

#include "RunAsOrdinaryUser.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class PreFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        chmod(dir_.Path().c_str(), 0755);
        fs::create_directory(Work());
        fs::create_directory(Locked());
        fs::create_directory(Tmp());
        chmod(Work().c_str(), 0777);
        chmod(Locked().c_str(), 0555);
        chmod(Tmp().c_str(), 01777);
        tmpdir_.emplace("TMPDIR", Tmp().string());
        defaultFeed_ = TheGeneralConfig.DefaultFeed;
        defaultRpm_ = TheGeneralConfig.DefaultRPM;
        Messages().clear();
        previousBox_ = SetOperatorMessageBox(&RecordMessage);
        previousDialog_ = SetConstruCamOptionsDialog([this](wxWindow*, ConstruCamChoice& choice) {
            ++dialogShown_;
            choice = choice_;
            return answer_;
        });
    }
    void TearDown() override
    {
        SetConstruCamOptionsDialog(previousDialog_);
        SetOperatorMessageBox(previousBox_);
        TheGeneralConfig.DefaultFeed = defaultFeed_;
        TheGeneralConfig.DefaultRPM = defaultRpm_;
        chmod(Locked().c_str(), 0755);
    }

    std::filesystem::path Work() const { return dir_.Path() / "work"; }
    std::filesystem::path Locked() const { return dir_.Path() / "locked"; }
    std::filesystem::path Tmp() const { return dir_.Path() / "tmp"; }

    // Writes a file below the fixture's folder, readable by everyone; its path.
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        const auto path = dir_.Write(relative, bytes);
        chmod(path.c_str(), 0644);
        return path.string();
    }
    std::string Read(const std::string& relative) const { return dir_.Read(relative); }

    // The files of a folder, by name.
    static std::vector<std::string> Files(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<OperatorMessage>& Messages()
    {
        static std::vector<OperatorMessage> messages;
        return messages;
    }
    static void RecordMessage(const OperatorMessage& message) { Messages().push_back(message); }

    TempDir dir_;
    // What the scripted options dialog answers.
    ConstruCamChoice choice_;
    bool answer_ = true;
    int dialogShown_ = 0;

private:
    std::optional<ScopedEnv> tmpdir_;
    double defaultFeed_ = 0;
    double defaultRpm_ = 0;
    OperatorMessageBox previousBox_ = nullptr;
    ConstruCamOptionsDialog previousDialog_;
};

// A program as ConstruCAM-3D exports it for the other controller: feeds in mm/s.
inline std::string ConstruCamProgram(const std::string& body)
{
    return "(ConstruCAM-3D V4.2 Postprozessor)\n(Werkstueck: Platte)\n(Export \"WinPC-NC / PC-NC\")\n" + body;
}
