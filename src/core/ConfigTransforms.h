#pragma once

#include <memory>

class MachineConfig;
class ParaFile;

// The transformation nodes that belong to a machine configuration: the machine frame
// (G53), the axis compensation matrix and the six work transformations G54..G59. They are
// part of the coordinate transformation chain, which lives in the machine layer above this
// one; that layer hands an implementation to the configuration (MachineConfig::
// SetTransforms), and the configuration's loads, saves and copies call it at the places
// where the nodes' keys belong in "ParameterTable.txt". A configuration without one leaves
// the transformation keys of the file as they are.
class ConfigTransforms {
public:
    virtual ~ConfigTransforms() = default;

    // A set of new nodes equal to these, for a configuration that is copied.
    virtual std::unique_ptr<ConfigTransforms> Clone() const = 0;
    // Takes over the values of another set node by node, keeping these nodes (other
    // nodes may have them as parents).
    virtual void Assign(const ConfigTransforms& other) = 0;

    // The compensation matrix under the prefix "G53"; loading resets its offset to zero.
    virtual void LoadCompensation(ParaFile& file) = 0;
    virtual void SaveCompensation(ParaFile& file) = 0;
    // The work transformations under "G54".."G59"; after loading, each takes the matching
    // work offset of the configuration as its offset.
    virtual void LoadWork(ParaFile& file, const MachineConfig& config) = 0;
    virtual void SaveWork(ParaFile& file) = 0;
};
