// libFuzzer target over the ISEL NCP pre-filter: any bytes as a program, checked line by
// line. Two properties:
// - Detect recognises exactly the files whose bytes hold the signature;
// - behind a start marker on the first line, the check file is "%" and a line end, then
//   "Error" once for each line at most that broke a rule, and nothing else.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/import/ncpcheck_fuzz -max_total_time=600 CORPUS_DIR tests/data/import/ncpcheck-fuzz-seeds

#include "import/NCP_Filter.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <string>

namespace {

constexpr const char* Target = "ncpcheck_fuzz";

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

// Lines as the program's text store counts them: ends at CR, LF or CR LF, text after the
// last end a last line.
size_t LineCount(const std::string& text)
{
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') ++lines;
    }
    const bool tail = !text.empty() && text.back() != '\n' && text.back() != '\r';
    return lines + (tail ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargetName() = Target;
    const auto& folder = MakeFuzzFolder();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string plain = (folder / "plain.ncp").string();
    WriteFuzzFile(plain, bytes, Target);
    NCP_Filter filter(plain);
    const bool holds = bytes.find("IMF_PBL_V1.0") != std::string::npos;
    Check((filter.Detect() != 0) == holds, "Detect disagrees with the signature in the bytes");

    const std::string program = "IMF_PBL_V1.0\n" + bytes;
    const std::string marked = (folder / "marked.ncp").string();
    WriteFuzzFile(marked, program, Target);
    NCP_Filter checker(marked);
    Check(checker.Detect() == 100, "a first line with the signature is not recognised");
    Check(checker.GetOutputFile() == (folder / "marked.converted").string(), "the check file is not beside the program");
    Check(checker.Convert(nullptr), "the check file was not written");
    const std::string check = ReadFuzzFile(checker.GetOutputFile());
    Check(check.rfind("%\n", 0) == 0, "the check file does not start with the start marker's line");
    const std::string errors = check.substr(2);
    Check(errors.size() % 5 == 0, "the check file holds more than marks");
    for (size_t i = 0; i < errors.size(); i += 5) Check(errors.compare(i, 5, "Error") == 0, "a mark is no \"Error\"");
    Check(errors.size() / 5 <= LineCount(program), "more marks than lines");
    return 0;
}
