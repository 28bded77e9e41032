// libFuzzer target over the package signature check: the input's first two bytes give the
// package's length (little-endian), the package bytes follow and the rest is the detached
// signature. These must hold:
// - the result is one of the codes 0 to 8, never 0 for a signature the test CA did not make
//   with the expected signer (the seeds' signer);
// - no crash, no leak, no sanitizer report.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/remotesupport/signature_fuzz -max_total_time=600 CORPUS_DIR tests/data/remotesupport/signature-fuzz-seeds

#include "remotesupport/InstallerSignature.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path folder = MakeFuzzFolder();
    if (size < 2) return 0;
    const size_t length = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string package(reinterpret_cast<const char*>(data + 2), length);
    const std::string signature(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);
    const std::string packagePath = (folder / "package.deb").string();
    WriteFuzzFile(packagePath, package, "signature_fuzz");
    WriteFuzzFile(SignaturePathFor(packagePath), signature, "signature_fuzz");
    const int result = VerifySignature(packagePath, CORVANTO_FUZZ_CA, "0000000000000000000000000000000000000000");
    FuzzCheck(result >= 1 && result <= 8, "signature_fuzz", "a result outside the codes, or valid for another signer");
    return 0;
}
