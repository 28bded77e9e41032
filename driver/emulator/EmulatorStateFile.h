#pragma once

// The emulator program's state file (corva-emulator --state-file): what a test outside
// the program reads of the module. It keeps the configuration registers the module was
// sent and writes, each time Write is called, "pair REG VALUE" for each register in the
// order it was first sent, with the value last sent (at most 256 lines, however often the
// module is set up), then "outputs 0xHEX" (the output word), "counters C0 .. C5" (the
// step counters), "display SELECTOR HH HH .." (the display command's selector word and
// bytes), "firmware ACCEPTED 0xCRC" (whether a whole image came, and the CRC-32 of the
// image as written) and "nops N" (the NOP records run since the start: a blinking module
// takes one every 100 ms). The file is written beside its place and renamed over it, so a reader
// never sees half of it.
//
// Threads: Note is called by the emulator's record observer (under the emulator's lock,
// on any of its threads); Write on the program's main thread. One lock guards the pairs and the count.

#include "driver/emulator/ModuleEmulator.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class EmulatorStateFile {
public:
    explicit EmulatorStateFile(std::string path) : path_(std::move(path)) {}

    // One record the module ran; configuration pairs are kept.
    void Note(const DecodedCommand& record);
    // Writes the file; false when it cannot be written.
    bool Write(const ModuleEmulator::Snapshot& snapshot);

    const std::string& Path() const { return path_; }

private:
    const std::string path_;
    std::mutex mutex_; // guards pairs_ and nops_
    std::vector<std::pair<int, int>> pairs_; // (register, value), one per register
    long long nops_ = 0;
};
