// libFuzzer target over the update server's name listing and the choice of the newest
// package. These must hold:
// - every name taken from a listing ends in ".deb", holds no slash and no trailing blank;
// - a found update is newer than the installed number and is one of the listed names;
// - no crash, no sanitizer report.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/remotesupport/listing_fuzz -max_total_time=600 CORPUS_DIR tests/data/remotesupport/listing-fuzz-seeds

#include "remotesupport/ProgramUpdateVersion.h"

#include "FuzzFolder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view listing(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = ParseFileListing(listing, ".deb");
    for (const std::string& name : names) {
        FuzzCheck(name.size() >= 4 && name.compare(name.size() - 4, 4, ".deb") == 0, "listing_fuzz", "a name without .deb");
        FuzzCheck(name.find_first_of("/\\") == std::string::npos, "listing_fuzz", "a name with a folder");
        FuzzCheck(name.back() != ' ' && name.back() != '\r', "listing_fuzz", "a name with trailing blanks");
    }
    for (int installed : {0, 356}) {
        const NewestPackage newest = FindNewestVersion(names, "Corvanto2", installed);
        if (!newest.available) {
            FuzzCheck(newest.name.empty() && newest.number == 0, "listing_fuzz", "no update but a name");
            continue;
        }
        FuzzCheck(newest.number > installed, "listing_fuzz", "an update that is not newer");
        FuzzCheck(std::find(names.begin(), names.end(), newest.name) != names.end(), "listing_fuzz", "an unlisted name");
        FuzzCheck(!UpdateText(newest.number).empty(), "listing_fuzz", "no update text");
    }
    return 0;
}
