#pragma once

// A camera set on the fake frame source, with a key file of its own to load and save.

#include "camera/CameraSet.h"
#include "camera/FakeCaptureLayer.h"
#include "core/ParaFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>

class CameraSetTest : public ::testing::Test {
protected:
    // Builds the set with `devices` webcams ("Cam 0", "Cam 1", ...); not started.
    void Build(int devices)
    {
        auto layer = std::make_unique<FakeCaptureLayer>();
        for (int i = 0; i < devices; ++i) layer->AddDevice(FakeCaptureLayer::Webcam("Cam " + std::to_string(i)));
        fake = layer.get();
        set = std::make_unique<CameraSet>(std::move(layer));
        set->SetClock([this] { return now; });
    }
    // A key file (empty, or holding the lines given) to start with.
    ParaFile& File(const std::vector<std::pair<std::string, std::string>>& keys = {})
    {
        file = std::make_unique<ParaFile>(ParaFile::KeyFile);
        dir_ = std::make_unique<TempDir>();
        EXPECT_TRUE(file->Create((dir_->Path() / "GuiSettings.txt").string()));
        for (const auto& [k, v] : keys) file->SetValue(k, v);
        return *file;
    }
    std::string Value(const std::string& key)
    {
        std::string v;
        return file->GetValue(key, v) ? v : "<absent>";
    }
    // A picture of one colour.
    static CamImage Plain(int w, int h, CamRgb c)
    {
        CamImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.Set(x, y, c);
        return image;
    }

    // The folder outlives the file, which saves itself when it goes.
    std::unique_ptr<TempDir> dir_;
    FakeCaptureLayer* fake = nullptr;
    std::unique_ptr<CameraSet> set;
    std::unique_ptr<ParaFile> file;
    std::uint32_t now = 1000;
};
