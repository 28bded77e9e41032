#pragma once

// A module firmware update: the ".rom" file (32808 bytes: the CRC-32 of the image, a word
// for the key block, the 32800 bytes of the image), the checks a file passes before any
// frame goes to the module, the choice of the file proposed for a module, the 128-byte key
// block that precedes the image, and the transfer itself through the driver with the
// module's verdict.
//
// Any thread for the file functions; the transfer on the thread that owns the dialog (it
// blocks while the driver waits for the module).

#include "driver/src/DriverRecords.h"
#include "driver/src/LinkFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CorvaDriver;

constexpr size_t FirmwareFileBytes = 32808;
constexpr size_t FirmwareImageOffset = 8;
constexpr size_t FirmwareImageBytes = FirmwareFileBytes - FirmwareImageOffset;
constexpr int FirmwareBlockBytes = 224;
constexpr size_t FirmwareKeyBlockBytes = 128;

using FirmwareImage = std::array<uint8_t, FirmwareFileBytes>;
using FirmwareKeyBlock = std::array<uint8_t, FirmwareKeyBlockBytes>;

// The CRC-32 of IEEE 802.3 (zlib's crc32) continued from `crc`.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t length);

// The version number of a firmware file's name: the digits after its last upper-case
// 'V' (points among them skipped, "V1.40" reads 140); -1 when there are none.
int FirmwareFileVersion(const std::string& fileName);

// The version rules of the module's hardware, then the file's size and checksum. On
// success the file stands in `image`; otherwise `error` holds the reason (an untranslated
// key) and nothing may be sent.
bool CheckFirmwareFile(const std::string& path, const std::string& hardwareText, FirmwareImage& image,
                       std::string& error);
// The size and checksum rules on bytes already read (the fuzz target's entry).
bool CheckFirmwareBytes(const uint8_t* data, size_t size);

// The name the update proposes among a folder's plain file names: those that begin with
// `prefix` and end in ".rom", the greatest by character comparison; empty when none.
std::string PickFirmwareFile(const std::vector<std::string>& names, const std::string& prefix);
// The prefix of a module's files: the first 12 characters of its identification name.
std::string FirmwareFilePrefix(const ModuleInfoRecord& record);

// The key block: the seed (little-endian), bytes 4..7 of the file, then the low bytes of
// the 5th to 124th values of the C runtime generator the modules were built against
// (the Microsoft runtime's linear congruential rand), seeded with the seed.
FirmwareKeyBlock MakeFirmwareKeyBlock(uint32_t seed, const FirmwareImage& image);

// Open (for an update), key block, 147 blocks, forced flush and the module's verdict,
// close. `progress` gets the address of each block sent. On failure `error` holds the
// reason (an untranslated key).
bool TransferFirmware(CorvaDriver& driver, ModuleId id, const FirmwareImage& image, uint32_t seed,
                      const std::function<void(int)>& progress, std::string& error);
// One attempt of the "Update" button: the file check, then the transfer to the module of
// the record (nothing reaches the module when the check fails).
bool UpdateFirmware(CorvaDriver& driver, const ModuleInfoRecord& module, const std::string& path, uint32_t seed,
                    const std::function<void(int)>& progress, std::string& error);
// A seed for the key block, different from one transfer to the next.
uint32_t NewFirmwareSeed();
