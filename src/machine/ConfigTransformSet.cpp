/*
 * Holds a configuration's transformation nodes and moves them between the parameter file, the
 * configuration and copies of the set. The file keys with the prefix G53 belong to the
 * compensation matrix; the machine frame is neither loaded nor saved here. Offsets do not come
 * from the file's node data: each load sets them after reading the node.
 */
#include "machine/ConfigTransformSet.h"

#include "core/Assert.h"
#include "core/MachineConfig.h"

#include <string>

namespace {

// The compensation matrix's keys begin with it.
constexpr const char* CompensationPrefix = "G53";

// "G54".."G59" for work offsets 1..6.
std::string WorkPrefix(int n)
{
    return "G" + std::to_string(53 + n);
}

// Guards the array index n - 1 for the nodes and the mapping switches alike.
bool IsWorkNumber(int n)
{
    return n >= 1 && n <= ConfigTransformSet::NumWork;
}

} // namespace

ConfigTransformSet::ConfigTransformSet()
{
    frame_.SetTag(Transformation::MachineFrameTag);
    compensation_.SetTag(Transformation::CompensationTag);
    for (int n = 1; n <= NumWork; ++n) Work(n).SetTag(n);
}

std::unique_ptr<ConfigTransforms> ConfigTransformSet::Clone() const
{
    auto copy = std::make_unique<ConfigTransformSet>();
    copy->Assign(*this);
    return copy;
}

void ConfigTransformSet::Assign(const ConfigTransforms& other)
{
    // A set of another kind is reported and leaves this one unchanged.
    const auto* set = dynamic_cast<const ConfigTransformSet*>(&other);
    CORVA_ASSERT_MSG(set, "configuration transformations of another kind");
    if (!set || set == this) return;
    frame_ = set->frame_;
    compensation_ = set->compensation_;
    for (size_t i = 0; i < work_.size(); ++i) {
        work_[i] = set->work_[i];
        // Atomics cannot be copy-assigned, so each switch is loaded and stored singly; the copy as
        // a whole is not one atomic step.
        mapping_[i].store(set->mapping_[i].load());
    }
}

void ConfigTransformSet::LoadCompensation(ParaFile& file)
{
    compensation_.ReadFromParaFile(CompensationPrefix, file);
    // Has to follow the read, so that an offset the read may have set does not stay in force.
    compensation_.SetOffset(AxisVector());
}

void ConfigTransformSet::SaveCompensation(ParaFile& file)
{
    compensation_.WriteToParaFile(CompensationPrefix, file);
}

bool ConfigTransformSet::IsCompensationKey(std::string_view key)
{
    return Transformation::IsParaFileKey(CompensationPrefix, key);
}

bool ConfigTransformSet::IsWorkKey(std::string_view key)
{
    for (int n = 1; n <= NumWork; ++n)
        if (Transformation::IsParaFileKey(WorkPrefix(n), key)) return true;
    return false;
}

void ConfigTransformSet::LoadWork(ParaFile& file, const MachineConfig& config)
{
    for (int n = 1; n <= NumWork; ++n) {
        Transformation& node = Work(n);
        node.ReadFromParaFile(WorkPrefix(n), file);
        // The configuration's WorkOffsets must hold their values before this call, since they
        // replace the node's offset: n = 3, G56, takes WorkOffsets[2].
        node.SetOffset(config.WorkOffsets[static_cast<size_t>(n - 1)]);
    }
}

void ConfigTransformSet::SaveWork(ParaFile& file)
{
    for (int n = 1; n <= NumWork; ++n) Work(n).WriteToParaFile(WorkPrefix(n), file);
}

Transformation& ConfigTransformSet::Work(int n)
{
    CORVA_ASSERT_MSG(IsWorkNumber(n), "index >= 1 && index <= 6");
    // The fallback to index 0 keeps the access inside the array where the assertion lets execution
    // go on.
    return work_[static_cast<size_t>(IsWorkNumber(n) ? n - 1 : 0)];
}

bool ConfigTransformSet::GetSurfaceMapping(int n) const
{
    return IsWorkNumber(n) && mapping_[static_cast<size_t>(n - 1)].load();
}

void ConfigTransformSet::SetSurfaceMapping(int n, bool on)
{
    if (IsWorkNumber(n)) mapping_[static_cast<size_t>(n - 1)].store(on);
}

// The configuration owns the set, so the reference is good only until other transformations are
// installed. A set of another kind is reported and replaced by a new one, whose nodes have their
// tags but no loaded values.
ConfigTransformSet& GetConfigTransforms(MachineConfig& config)
{
    if (!config.GetTransforms()) config.SetTransforms(std::make_unique<ConfigTransformSet>());
    auto* set = dynamic_cast<ConfigTransformSet*>(config.GetTransforms());
    CORVA_ASSERT_MSG(set, "configuration transformations of another kind");
    if (!set) {
        config.SetTransforms(std::make_unique<ConfigTransformSet>());
        set = static_cast<ConfigTransformSet*>(config.GetTransforms());
    }
    return *set;
}
