// libFuzzer target over the ConstruCAM pre-filter's rewrite of one line: the first byte
// chooses the rewrite (F times 60 or a constant feed, a constant spindle speed), the rest is
// the line. Only the first F and the first S outside comments change: the result is the
// line with the number behind each such letter replaced by a number that reads back as the
// value it should carry, and every other byte as it was.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/import/dinrewrite_fuzz -max_total_time=600 CORPUS_DIR tests/data/import/dinrewrite-fuzz-seeds

#include "core/NumberFormat.h"
#include "import/ImportDinIso.h"

#include "FuzzFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr const char* Target = "dinrewrite_fuzz";

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the first `letter` outside comments stands, or npos.
size_t FirstOutsideComments(const std::string& line, char letter)
{
    bool inComment = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (inComment) {
            inComment = line[i] != ')';
        } else if (line[i] == '(') {
            inComment = true;
        } else if (line[i] == letter) {
            return i;
        }
    }
    return std::string::npos;
}

size_t RunEnd(const std::string& line, size_t from)
{
    while (from < line.size() && IsNumberChar(line[from])) ++from;
    return from;
}

// Checks one letter's rewrite: `out` must be `in` with the run behind the letter's first
// place outside comments replaced by a number of the old value times 60 (`times60`) or of
// `constant`; without such a place, `out` is `in`.
void ExpectRewritten(const std::string& in, const std::string& out, char letter, bool times60, double constant)
{
    const size_t at = FirstOutsideComments(in, letter);
    if (at == std::string::npos) {
        Check(out == in, "a line without the word changed");
        return;
    }
    const size_t runEnd = RunEnd(in, at + 1);
    double old = 0.0;
    if (!ParseDouble(std::string_view(in).substr(at + 1, runEnd - at - 1), old)) old = 0.0;
    const double expected = times60 ? old * 60.0 : constant;
    Check(out.compare(0, at + 1, in, 0, at + 1) == 0, "bytes before the word changed");
    const size_t tail = in.size() - runEnd;
    Check(out.size() >= at + 1 + tail, "the line lost bytes");
    Check(out.compare(out.size() - tail, tail, in, runEnd, tail) == 0, "bytes behind the word changed");
    const std::string number = out.substr(at + 1, out.size() - tail - at - 1);
    double written = 0.0;
    Check(ParseDouble(number, written) || (std::isinf(expected) && (number == "inf" || number == "-inf")),
          "the new value is no number");
    if (std::isfinite(expected))
        Check(std::fabs(written - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)), "the new value is wrong");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargetName() = Target;
    if (size == 0) return 0;
    DinIsoRewrite rewrite;
    rewrite.convertFeed = (data[0] & 1) != 0;
    rewrite.fixedFeed = rewrite.convertFeed && (data[0] & 2) != 0;
    rewrite.fixedSpeed = (data[0] & 4) != 0;
    rewrite.feedValue = 3000.0;
    rewrite.speedValue = 18000.0;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

    // F alone, then S on its result, each checked on its own.
    std::string scratch;
    std::string afterF = line;
    if (rewrite.convertFeed) {
        DinIsoRewrite feedOnly = rewrite;
        feedOnly.fixedSpeed = false;
        RewriteDinIsoLine(afterF, feedOnly, scratch);
        ExpectRewritten(line, afterF, 'F', !rewrite.fixedFeed, rewrite.feedValue);
    }
    std::string both = line;
    RewriteDinIsoLine(both, rewrite, scratch);
    if (rewrite.fixedSpeed) {
        ExpectRewritten(afterF, both, 'S', false, rewrite.speedValue);
    } else {
        Check(both == afterF, "S changed without a constant speed");
    }
    if (!rewrite.convertFeed && !rewrite.fixedSpeed) Check(both == line, "a line changed without a rewrite");
    return 0;
}
