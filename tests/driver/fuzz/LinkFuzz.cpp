// libFuzzer target over the module link's decoders on both ends (see LinkFuzzInput.h).
// Built with clang when it is available and run by CTest for a bounded time; run it by
// hand for longer:
//   build/release/tests/driver/link_fuzz -max_total_time=600 CORPUS_DIR tests/data/driver/fuzz-seeds

#include "../LinkFuzzInput.h"

namespace {

LinkFuzzTarget* target = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    target = new LinkFuzzTarget;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    target->Run(data, size);
    return 0;
}
