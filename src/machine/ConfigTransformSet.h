#pragma once

#include "core/ConfigTransforms.h"
#include "machine/Transformation.h"

#include <array>
#include <atomic>
#include <memory>
#include <string_view>

class MachineConfig;

// The transformation nodes of a machine configuration: the machine frame G53 (tag 0,
// never offset, never mapped), the axis compensation matrix (tag -1) and the work
// offsets G54..G59 (tags 1..6), which the views' own nodes take as parents. It also keeps
// the surface-mapping switch of each work offset, which is not stored in the file.
class ConfigTransformSet final : public ConfigTransforms {
public:
    static constexpr int NumWork = 6;

    ConfigTransformSet();

    std::unique_ptr<ConfigTransforms> Clone() const override;
    void Assign(const ConfigTransforms& other) override;
    void LoadCompensation(ParaFile& file) override;
    void SaveCompensation(ParaFile& file) override;
    void LoadWork(ParaFile& file, const MachineConfig& config) override;
    void SaveWork(ParaFile& file) override;
    // Whether the key is one of the compensation matrix's, or of a work transformation's.
    static bool IsCompensationKey(std::string_view key);
    static bool IsWorkKey(std::string_view key);

    Transformation& MachineFrame() { return frame_; }
    Transformation& Compensation() { return compensation_; }
    // Work offset n: 1..6 for G54..G59. A number outside is reported and gives G54.
    Transformation& Work(int n);

    // The surface-mapping switch of work offset n (1..6); other numbers read false and
    // are not stored. Read by the views of any thread.
    bool GetSurfaceMapping(int n) const;
    void SetSurfaceMapping(int n, bool on);

private:
    Transformation frame_;
    Transformation compensation_;
    std::array<Transformation, NumWork> work_;
    std::array<std::atomic<bool>, NumWork> mapping_{};
};

// The node set of the configuration, installed into it on the first call (at start-up,
// before other threads run: the configuration's loads read the transformation keys only
// once it is there).
ConfigTransformSet& GetConfigTransforms(MachineConfig& config);
