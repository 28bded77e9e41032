#pragma once

#include "io/IoModule.h"

#include <vector>

// Records the modules closed on the link while it lives.
class RecordingCloser : public ModuleCloser {
public:
    RecordingCloser() : previous_(SetModuleCloser(this)) {}
    ~RecordingCloser() { SetModuleCloser(previous_); }
    void CloseModule(ModuleId id) override { closed.push_back(id); }
    std::vector<ModuleId> closed;

private:
    ModuleCloser* previous_;
};
