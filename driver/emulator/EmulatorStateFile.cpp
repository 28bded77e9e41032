/*
 * Keeps a running digest of the records an emulated module executes and puts it, with a snapshot
 * of the module, into a text file. Note changes the pairs and the count under mutex_. Write copies
 * both under the same lock and formats them without it, so disk work does not hold up the thread
 * that calls Note.
 */
#include "driver/emulator/EmulatorStateFile.h"

#include <cstdio>
#include <fstream>

void EmulatorStateFile::Note(const DecodedCommand& record)
{
    if (record.code == LinkCmd::Nop) {
        const std::lock_guard lock(mutex_);
        ++nops_;
        return;
    }
    if (record.code != LinkCmd::ConfigPair) return;
    const std::lock_guard lock(mutex_);
    // A register sent again keeps its place and takes the new value, so the list grows only with
    // registers not seen before.
    for (auto& [reg, value] : pairs_) {
        if (reg != record.output) continue;
        value = record.state;
        return;
    }
    pairs_.emplace_back(record.output, record.state);
}

bool EmulatorStateFile::Write(const ModuleEmulator::Snapshot& snapshot)
{
    std::vector<std::pair<int, int>> pairs;
    long long nops = 0;
    {
        const std::lock_guard lock(mutex_);
        pairs = pairs_;
        nops = nops_;
    }
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [reg, value] : pairs) out << "pair " << reg << ' ' << value << '\n';
        char outputs[16];
        std::snprintf(outputs, sizeof outputs, "0x%06X", static_cast<unsigned>(snapshot.outputs));
        out << "outputs " << outputs << '\n' << "counters";
        for (const int32_t counter : snapshot.counters) out << ' ' << counter;
        out << '\n';
        // The display's last command: its selector word and its bytes in hexadecimal.
        out << "display " << snapshot.displaySelector;
        for (const unsigned char c : snapshot.displayText) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", c);
            out << hex;
        }
        out << '\n';
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(snapshot.firmwareCrc));
        out << "firmware " << (snapshot.firmwareAccepted ? 1 : 0) << ' ' << crc << '\n';
        out << "nops " << nops << '\n';
        if (!out) return false;
    }
    // The stream went out of scope above, so it is flushed and closed before the file takes its
    // final name.
    return std::rename(temporary.c_str(), path_.c_str()) == 0;
}
