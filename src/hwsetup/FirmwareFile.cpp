/*
 * Checks a firmware file, sends it to a module in blocks and asks the module for its verdict.
 * UpdateFirmware joins the two halves: CheckFirmwareFile judges the name, length and checksum
 * before TransferFirmware opens the module, so a refused file causes no traffic. Both fill the
 * error text in advance, so it means something only when they return false. The prefix and picking
 * functions work on names alone and open no file.
 */
#include "hwsetup/FirmwareFile.h"

#include "driver/src/CorvaDriver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

namespace {

constexpr uint32_t AcceptedLevel = 0xFFF;
constexpr int32_t HighestRefusedReference = 0x7F3F;
// Versions are compared as the integers FirmwareFileVersion returns: V1.40 is 140.
constexpr int NewHardwareMinimumVersion = 140;
constexpr int OldHardwareBadVersion = 140;

// Built on the first call and kept. Each entry is the CRC-32 remainder of one byte value, with the
// polynomial in its reflected form, to match the right shift in UpdateCrc32.
const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters: 78
// 56 34 12 reads as 0x12345678.
uint32_t ReadLittle32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Inverting on entry and on exit lets calls be chained: start with 0 and pass the previous result
// to continue over the next piece.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t length)
{
    const auto& table = CrcTable();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

// Joins the digits after the last V, so "Tarvik V1.40.rom" gives 140; the second point ends the
// number because no digit follows it. Nothing is scaled: V1.4 gives 14. Without a V, or without a
// digit after it, the result is -1.
int FirmwareFileVersion(const std::string& fileName)
{
    const auto v = fileName.find_last_of('V');
    if (v == std::string::npos) return -1;
    int value = -1;
    for (size_t i = v + 1; i < fileName.size(); ++i) {
        const char c = fileName[i];
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Stops long before a long run of digits could overflow the int.
            if (value > 1'000'000) return value;
        } else if (c == '.' && value >= 0 && i + 1 < fileName.size() && fileName[i + 1] >= '0' &&
                   fileName[i + 1] <= '9') {
            continue; // "V1.40": the point between digits
        } else {
            break;
        }
    }
    return value;
}

// The length is tested first, so the reads below stay inside the buffer. The first four bytes hold
// the expected checksum of the image part.
bool CheckFirmwareBytes(const uint8_t* data, size_t size)
{
    if (size != FirmwareFileBytes) return false;
    return UpdateCrc32(0, data + FirmwareImageOffset, FirmwareImageBytes) == ReadLittle32(data);
}

bool CheckFirmwareFile(const std::string& path, const std::string& hardwareText, FirmwareImage& image,
                       std::string& error)
{
    const std::string name = BaseName(path);
    const int version = FirmwareFileVersion(name);
    // A text comparison, which works while the version digits have the same width. A file name
    // without a version counts as -1 and is refused here too.
    if (hardwareText >= "Hw V1.10" && version < NewHardwareMinimumVersion) {
        error = "Hardware version V1.10 and higher needs at\nleast firmware version V1.40 to work properly.";
        return false;
    }
    if (hardwareText.compare(0, 8, "Hw V1.00") == 0) {
        std::string stem = name;
        if (const auto dot = stem.find_last_of('.'); dot != std::string::npos) stem.resize(dot);
        // The first word of the name without its extension, or the whole stem when it has no
        // space: "Tarvik V1.40.rom" gives "Tarvik".
        const std::string word = stem.substr(0, stem.find(' '));
        if ((word == "Tarvik" || word == "Lonvek") && version == OldHardwareBadVersion) {
            error = "Firmware version V1.40 is incompatible with\nhardware version V1.00. Please use V1.35 instead.";
            return false;
        }
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "File not found";
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    // Set once for the exits below. The image may already be overwritten when the checksum fails,
    // so use it only after a true result.
    error = "Not a valid firmware update file";
    if (length != static_cast<std::streamoff>(FirmwareFileBytes)) return false;
    if (!file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) return false;
    return CheckFirmwareBytes(image.data(), image.size());
}

// strnlen bounds the read, since a name filling the whole array has no terminating zero.
std::string FirmwareFilePrefix(const ModuleInfoRecord& record)
{
    const std::string name(record.name, strnlen(record.name, sizeof record.name));
    return name.substr(0, 12);
}

std::string PickFirmwareFile(const std::vector<std::string>& names, const std::string& prefix)
{
    std::string best;
    for (const std::string& name : names) {
        // The extra 4 keeps prefix and extension from overlapping and the subtraction below from
        // wrapping.
        if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - 4, 4, ".rom") != 0) continue;
        // The greatest name in text order wins, so V1.40 beats V1.35. With no match the result is
        // empty.
        if (name > best) best = name;
    }
    return best;
}

// The same seed and image give the same block: the seed's four bytes, lowest first, then one byte
// per generator step, taken from bits 16 to 23 of the state.
FirmwareKeyBlock MakeFirmwareKeyBlock(uint32_t seed, const FirmwareImage& image)
{
    FirmwareKeyBlock block{};
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(seed >> (8 * i));
    uint32_t state = seed;
    for (size_t i = 4; i < FirmwareKeyBlockBytes; ++i) {
        state = state * 214013U + 2531011U;
        block[i] = static_cast<uint8_t>((state >> 16) & 0x7FFFU);
    }
    // Must follow the loop, which also writes these four bytes. Its steps for them still count, as
    // the later bytes depend on the state they leave.
    std::memcpy(block.data() + 4, image.data() + 4, 4);
    return block;
}

// Once the module is open, success and failure both run on to CloseModule; only a failed open
// returns early.
bool TransferFirmware(CorvaDriver& driver, ModuleId id, const FirmwareImage& image, uint32_t seed,
                      const std::function<void(int)>& progress, std::string& error)
{
    error = "Communication problem or power lost";
    if (!driver.OpenModule(id, true)) return false;
    bool ok = false;
    const FirmwareKeyBlock key = MakeFirmwareKeyBlock(seed, image);
    if (!driver.StartFirmwareUpdate(id, key.data())) {
        error = "Error setting encryption key";
    } else {
        ok = true;
        for (size_t address = 0; address < FirmwareImageBytes; address += FirmwareBlockBytes) {
            // The last block may be shorter. The address sent counts from the start of the image,
            // so the offset is added to the source pointer only.
            const int length = static_cast<int>(std::min<size_t>(FirmwareBlockBytes, FirmwareImageBytes - address));
            if (!driver.SendFirmwareData(id, static_cast<uint32_t>(address), length,
                                         image.data() + FirmwareImageOffset + address)) {
                ok = false;
                break;
            }
            // Reports the start address of the block just sent, so the last value stays below the
            // image size.
            if (progress) progress(static_cast<int>(address));
        }
        if (ok) {
            // Flushed first, so the readings below are taken after the last block.
            driver.Flush(id, true);
            int32_t level = 0;
            int32_t reference = 0;
            const bool read = driver.ReadStatus(id, &level, nullptr) && driver.GetPositions(id, nullptr, 0, &reference);
            // An unreadable status counts as a rejection. A level equal to AcceptedLevel passes,
            // while a reference equal to HighestRefusedReference does not.
            if (!read || level < static_cast<int32_t>(AcceptedLevel) || reference <= HighestRefusedReference) {
                ok = false;
                error = "Hardware module has rejected firmware file";
            }
        }
    }
    driver.CloseModule(id);
    return ok;
}

bool UpdateFirmware(CorvaDriver& driver, const ModuleInfoRecord& module, const std::string& path, uint32_t seed,
                    const std::function<void(int)>& progress, std::string& error)
{
    const std::string hardware(module.hardware, strnlen(module.hardware, sizeof module.hardware));
    auto image = std::make_unique<FirmwareImage>();
    if (!CheckFirmwareFile(path, hardware, *image, error)) return false;
    return TransferFirmware(driver, module.moduleId, *image, seed, progress, error);
}

uint32_t NewFirmwareSeed()
{
    std::random_device device;
    return device();
}
