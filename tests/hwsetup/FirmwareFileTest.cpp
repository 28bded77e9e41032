// The firmware update: the file checks (size, checksum, the version rules of the module's
// hardware), the file proposed for a module, the key block's generator, and the transfer
// to an emulated module on an in-memory wire with its verdict.

#include "hwsetup/FirmwareFile.h"

#include "driver/src/CorvaDriver.h"
#include "driver/src/NetworkBuffer.h"

#include "DriverTestSupport.h"
#include "ModuleOnWire.h"
#include "ModuleRecords.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A file of `size` bytes: a patterned image with its CRC in front and a key word.
std::vector<uint8_t> MakeFile(size_t size = FirmwareFileBytes)
{
    // The image starts at byte 8, after four CRC bytes and the four-byte key word. The default
    // size is the one the check accepts, 32808 bytes, so the image is 32800 bytes long.
    std::vector<uint8_t> bytes(size);
    // The term `i >> 8` keeps the pages apart: `i * 7` alone repeats every 256 bytes (7 * 256 is 0
    // in a byte), and a block landing a page off would go unnoticed.
    for (size_t i = FirmwareImageOffset; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    // Four different values, so that a swapped or shifted key word shows. They are written
    // whatever the size, so a caller has to ask for at least 8 bytes.
    bytes[4] = 0xA1;
    bytes[5] = 0xB2;
    bytes[6] = 0xC3;
    bytes[7] = 0xD4;
    if (size >= FirmwareImageOffset) {
        // Taken over the image alone. The key word before it stays out, so changing that word
        // leaves the file valid.
        const uint32_t crc = UpdateCrc32(0, bytes.data() + FirmwareImageOffset, size - FirmwareImageOffset);
        // Low byte first: a CRC of 0x11223344 would stand in the file as 44 33 22 11.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return bytes;
}

class FirmwareFileTest : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = dir_.Path() / name;
        // Binary mode, because a text stream may widen 0x0A on some platforms and so change both
        // size and CRC. The stream is closed when the function returns, so the caller finds the
        // whole file on disk.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    TempDir dir_;
};

TEST(FirmwareCrc, IsTheIeeeCrc32)
{
    // The nine digits are the customary check input for a CRC-32, with 0xCBF43926 as the known
    // result.
    const std::string text = "123456789";
    EXPECT_EQ(UpdateCrc32(0, reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0xCBF43926U);
    // Continued in two parts it gives the same.
    const uint32_t part = UpdateCrc32(0, reinterpret_cast<const uint8_t*>(text.data()), 4);
    // The result of one call is the start value of the next, and 0 starts a new sum. Here it is 4
    // bytes and then the other 5.
    EXPECT_EQ(UpdateCrc32(part, reinterpret_cast<const uint8_t*>(text.data()) + 4, 5), 0xCBF43926U);
}

// One file and the verdict expected for it on one hardware version. The file name matters as much
// as the content, since the firmware version is read from the name.
struct FileCase {
    const char* name;
    const char* fileName;
    const char* hardware;
    int size;        // bytes of the file; 0 for no file at all
    int flipAt;      // a byte changed after the CRC was taken, -1 for none
    const char* error; // "" when the file passes
};

class FileCheckTest : public FirmwareFileTest, public testing::WithParamInterface<FileCase> {};

TEST_P(FileCheckTest, ChecksTheFile)
{
    const FileCase& c = GetParam();
    // With size 0 nothing is written, so this path names a file that does not exist in the test's
    // own folder.
    std::string path = (dir_.Path() / c.fileName).string();
    if (c.size > 0) {
        std::vector<uint8_t> bytes = MakeFile(static_cast<size_t>(c.size));
        // One bit is changed and the CRC in front is left alone, so a flip in the image or in the
        // CRC itself has to be noticed.
        if (c.flipAt >= 0) bytes[static_cast<size_t>(c.flipAt)] ^= 0x01;
        path = Write(c.fileName, bytes);
    }
    auto image = std::make_unique<FirmwareImage>();
    std::string error;
    // An empty expected text means the file must pass. The message is compared only for a refusal,
    // so its content after a pass is left open.
    EXPECT_EQ(CheckFirmwareFile(path, c.hardware, *image, error), *c.error == 0);
    if (*c.error) {
        EXPECT_EQ(error, c.error);
    }
}

// The messages are compared character by character, line breaks included, so a change of wording
// in the check has to be made here too.
constexpr const char* Invalid = "Not a valid firmware update file";
constexpr const char* NeedsNew = "Hardware version V1.10 and higher needs at\nleast firmware version V1.40 to work properly.";
constexpr const char* OldHw = "Firmware version V1.40 is incompatible with\nhardware version V1.00. Please use V1.35 instead.";

INSTANTIATE_TEST_SUITE_P(
    Files, FileCheckTest,
    testing::Values(FileCase{"Valid", "Lonvek2 Talv V142.rom", "Hw V1.10", 32808, -1, ""},
                    FileCase{"OneByteShort", "Lonvek2 Talv V142.rom", "Hw V1.10", 32807, -1, Invalid},
                    FileCase{"OneByteLong", "Lonvek2 Talv V142.rom", "Hw V1.10", 32809, -1, Invalid},
                    FileCase{"FlippedFirstImageByte", "Lonvek2 Talv V142.rom", "Hw V1.10", 32808, 8, Invalid},
                    FileCase{"FlippedLastByte", "Lonvek2 Talv V142.rom", "Hw V1.10", 32808, 32807, Invalid},
                    FileCase{"FlippedCrc", "Lonvek2 Talv V142.rom", "Hw V1.10", 32808, 2, Invalid},
                    FileCase{"KeyWordNotInTheCrc", "Lonvek2 Talv V142.rom", "Hw V1.10", 32808, 5, ""},
                    FileCase{"Missing", "Lonvek2 Talv V142.rom", "Hw V1.10", 0, -1, "File not found"},
                    // A number, not a text: 99 is below 140.
                    FileCase{"V99BelowV140", "Lonvek2 Talv V99.rom", "Hw V1.10", 32808, -1, NeedsNew},
                    FileCase{"V140OnNewHardware", "Lonvek2 Talv V140.rom", "Hw V1.20", 32808, -1, ""},
                    FileCase{"PointedVersion", "Lonvek2 Talv V1.41.rom", "Hw V1.10", 32808, -1, ""},
                    FileCase{"NoVersion", "Lonvek2.rom", "Hw V1.10", 32808, -1, NeedsNew},
                    FileCase{"V140OnOldTarvik", "Tarvik Talvesk V140.rom", "Hw V1.00", 32808, -1, OldHw},
                    FileCase{"V135OnOldTarvik", "Tarvik Talvesk V135.rom", "Hw V1.00", 32808, -1, ""},
                    FileCase{"V140OnOldHamdrel", "Hamdrel Talvesk V140.rom", "Hw V1.00", 32808, -1, ""}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(FirmwareFiles, ProposesTheGreatestMatchingNameByCharacters)
{
    const ModuleInfoRecord module = MakeRecord("Lonvek2", 1, "Sw V1.42", NetworkBuffer::StatFree, "Hw V1.10");
    EXPECT_EQ(FirmwareFilePrefix(module), "Lonvek2 Talv");
    // The lower-case name would win if case were ignored in matching, because 'l' sorts after 'L'.
    // "Lonvek Talv" lacks the 2 of the prefix and is another module's file.
    const std::vector<std::string> names = {"Lonvek2 Talv V140.rom", "Lonvek2 Talv V141.rom", "Lonvek2 Talv V99.rom",
                                            "Lonvek2 Talv V150.txt", "Lonvek Talv V160.rom", "lonvek2 Talv V170.rom"};
    // Character order, as the name comparison has always been: "V99" comes after "V141".
    EXPECT_EQ(PickFirmwareFile(names, FirmwareFilePrefix(module)), "Lonvek2 Talv V99.rom");
    // Without a matching name the proposal is an empty string, not the nearest other file.
    EXPECT_EQ(PickFirmwareFile({"Other V1.rom"}, "Lonvek2 Talv"), "");
}

TEST(FirmwareKey, FollowsTheRuntimeGeneratorOfTheModules)
{
    FirmwareImage image{};
    // The key word sits at bytes 4 to 7 of the loaded image as in the file, so the array holds the
    // 8 leading bytes too.
    image[4] = 0x11;
    image[5] = 0x22;
    image[6] = 0x33;
    image[7] = 0x44;
    // The block is the seed (4 bytes), the file's word (4 bytes), then generator output cut to
    // bytes. For example 19169 is 74 * 256 + 225, so byte 8 is 0xE1.
    const FirmwareKeyBlock key = MakeFirmwareKeyBlock(1, image);
    // The seed, little-endian, then the file's word.
    EXPECT_EQ((std::vector<uint8_t>(key.begin(), key.begin() + 8)),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}));
    // Seeded with 1 that generator gives 41, 18467, 6334, 26500, then 19169, 15724, 11478,
    // 29358, 26962: bytes 8 on are the low bytes from the fifth value.
    EXPECT_EQ((std::vector<uint8_t>(key.begin() + 8, key.begin() + 13)),
              (std::vector<uint8_t>{19169 & 0xFF, 15724 & 0xFF, 11478 & 0xFF, 29358 & 0xFF, 26962 & 0xFF}));
    // Four different seed bytes show the place of each one, which the seed 1 with its three zeros
    // can't.
    const FirmwareKeyBlock other = MakeFirmwareKeyBlock(0x12345678, image);
    EXPECT_EQ((std::vector<uint8_t>(other.begin(), other.begin() + 4)),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    // The generated part has to change with the seed too, not just the four bytes that spell it
    // out.
    EXPECT_NE(std::vector<uint8_t>(other.begin() + 8, other.end()), std::vector<uint8_t>(key.begin() + 8, key.end()));
}

// The transfer to an emulated module on an in-memory wire.
class FirmwareTransferTest : public FirmwareFileTest {
protected:
    void Start(bool reject)
    {
        // The emulated module is set up before it goes on the wire, so its verdict on the firmware
        // is settled before the first scan finds it.
        EmulatorConfig config;
        config.kind = EmulatedKind::Lonvek2;
        config.mac = ModuleMacA;
        config.rejectFirmware = reject;
        module_ = std::make_unique<ModuleOnWire>(computer_.Wire0(), config);
        CorvaDriver& driver = computer_.Driver();
        // A scan may come back with nothing, so up to five are made. Id 0 means no module yet, and
        // the loop stops at the first other id.
        for (int attempt = 0; attempt < 5 && id_ == 0; ++attempt) id_ = driver.ScanFirstModule();
        ASSERT_NE(id_, 0U);
        // The driver's own record is kept because UpdateFirmware takes its target module from it.
        ASSERT_TRUE(driver.GetModuleInfo(id_, &record_, sizeof record_));
    }
    // Records the module ran (the scans' broadcasts carry none).
    uint64_t RecordsAtModule() { return module_->Emulator().GetCounters().recordsRun; }

    // Declared before the module that is built on its wire. Members are destroyed in reverse
    // order, so the module goes first.
    TwoCardComputer computer_;
    std::unique_ptr<ModuleOnWire> module_;
    ModuleId id_ = 0;
    ModuleInfoRecord record_;
};

TEST_F(FirmwareTransferTest, ImageArrivesIn147BlocksAndTheModuleAccepts)
{
    Start(false);
    const std::vector<uint8_t> bytes = MakeFile();
    const std::string path = Write("Lonvek2 Talv V142.rom", bytes);
    std::vector<int> progress;
    std::string error;
    ASSERT_TRUE(UpdateFirmware(computer_.Driver(), record_, path, 0xCAFE, [&](int a) { progress.push_back(a); }, error))
        << error;
    // The numbers fit blocks of 224 bytes reported by their start: 146 * 224 = 32704 is where the
    // 147th begins, and it carries the remaining 96 of the 32800 bytes.
    ASSERT_EQ(progress.size(), 147U);
    EXPECT_EQ(progress.back(), 32704);
    // The module gets the image without the 8 leading bytes. The key word travels in the key block
    // instead, as the checks below show.
    EXPECT_EQ(module_->Emulator().FirmwareImage(), std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
    const std::vector<uint8_t> key = module_->Emulator().FirmwareKey();
    ASSERT_EQ(key.size(), FirmwareKeyBlockBytes);
    // The seed 0xCAFE, low byte first.
    EXPECT_EQ(key[0], 0xFE);
    EXPECT_EQ(key[1], 0xCA);
    EXPECT_EQ(std::vector<uint8_t>(key.begin() + 4, key.begin() + 8), std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8));
    // Closed from the update state: down, to be found again by the next scan.
    ModuleInfoRecord after;
    ASSERT_TRUE(computer_.Driver().GetModuleInfo(id_, &after, sizeof after));
    EXPECT_EQ(after.linkState, NetworkBuffer::StatDown);
}

TEST_F(FirmwareTransferTest, ARejectingModuleIsReported)
{
    Start(true);
    std::string error;
    // The progress callback is empty here. Calling an empty std::function throws, so the transfer
    // has to run without one.
    EXPECT_FALSE(UpdateFirmware(computer_.Driver(), record_, Write("Lonvek2 Talv V142.rom", MakeFile()), 7, {}, error));
    EXPECT_EQ(error, "Hardware module has rejected firmware file");
}

TEST_F(FirmwareTransferTest, ABadFileSendsNoFrame)
{
    Start(false);
    // Taken after Start, so that records run while the module was being found don't count.
    const uint64_t before = RecordsAtModule();
    std::string error;
    EXPECT_FALSE(UpdateFirmware(computer_.Driver(), record_, Write("Lonvek2 Talv V142.rom", MakeFile(32807)), 7, {}, error));
    EXPECT_EQ(error, "Not a valid firmware update file");
    // Size and CRC are right this time; the version 99 in the name is what stops it.
    EXPECT_FALSE(UpdateFirmware(computer_.Driver(), record_, Write("Lonvek2 Talv V99.rom", MakeFile()), 7, {}, error));
    // Not one record more has reached the module. The next two lines ask the module itself: it
    // never entered the update state and holds no key.
    EXPECT_EQ(RecordsAtModule(), before);
    EXPECT_FALSE(module_->Emulator().GetSnapshot().updateMode);
    EXPECT_TRUE(module_->Emulator().FirmwareKey().empty());
}

} // namespace
