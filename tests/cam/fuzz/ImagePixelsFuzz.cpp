// libFuzzer target over the bitmap import's reading of the pixels an image file declares:
// any bytes taken as each format the toolkit's readers know. These must hold:
// - the reading ends, reads nothing outside its stream and overflows nothing (the
//   sanitizers watch);
// - what it tells is no negative size, the largest picture fits in the count of all, and
//   no count exceeds its cap.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/cam/imagepixels_fuzz -max_total_time=600 CORPUS_DIR tests/data/cam/imagepixels-fuzz-seeds

#include "cam/ImagePixels.h"

#include "FuzzFolder.h"

#include <sstream>
#include <string>

namespace {

void Check(bool condition, const char* what) { FuzzCheck(condition, "imagepixels_fuzz", what); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int format = 0; format <= static_cast<int>(ImageFormat::Other); ++format) {
        std::istringstream in(bytes);
        const std::optional<DeclaredPixels> got = ReadDeclaredPixels(in, static_cast<ImageFormat>(format));
        if (!got) continue;
        Check(got->width >= 0 && got->height >= 0, "a negative size");
        Check(got->width <= (1LL << 31) && got->height <= (1LL << 31), "a side beyond its cap");
        Check(got->total >= got->width * got->height, "the largest picture exceeds the count of all");
        Check(got->total <= (1LL << 62), "a count beyond its cap");
    }
    return 0;
}
