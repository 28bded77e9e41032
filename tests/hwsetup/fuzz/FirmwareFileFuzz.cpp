// libFuzzer target over the firmware file check. The input is a firmware file. It is
// checked as bytes and as a file on disk (under a name whose version passes the version
// rules), and these must hold:
// - the check passes exactly when the input is 32808 bytes and its first four bytes hold
//   the CRC-32 (computed here bit by bit) of the bytes from offset 8;
// - the file on disk gives the same verdict, with the reason "Not a valid firmware update
//   file" when it fails, and the image read is the input;
// - the version of a name made of the input's first bytes is -1 or not negative.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/hwsetup/firmware_fuzz -max_total_time=600 CORPUS_DIR tests/data/hwsetup/firmware-fuzz-seeds

#include "hwsetup/FirmwareFile.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

void Check(bool condition, const char* what) { FuzzCheck(condition, "firmware_fuzz", what); }

uint32_t BitwiseCrc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFU;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1U) ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    }
    return ~crc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool expected = size == FirmwareFileBytes;
    if (expected) {
        const uint32_t stored = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        expected = stored == BitwiseCrc32(data + FirmwareImageOffset, FirmwareImageBytes);
    }
    Check(CheckFirmwareBytes(data, size) == expected, "the byte check differs from the CRC-32 over the image");

    const std::string path = (MakeFuzzFolder() / "NetZemt3 Talvesk V140.rom").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto image = std::make_unique<FirmwareImage>();
    std::string error;
    const bool passed = CheckFirmwareFile(path, "Hw V1.20", *image, error);
    Check(passed == expected, "the file check differs from the byte check");
    if (passed) Check(std::memcmp(image->data(), data, FirmwareFileBytes) == 0, "the image is not the file");
    else Check(error == "Not a valid firmware update file", "a failed file names another reason");

    const std::string name(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    const int version = FirmwareFileVersion(name);
    Check(version >= -1, "a negative version");
    return 0;
}
