// libFuzzer target over the service's answers. The input is a response body. These must
// hold:
// - reading it never throws: it gives a value or an error text;
// - an accepted value is never an object with an "error" member, and written compactly
//   and read again it is the same value;
// - the UTF-8 check gives the body unchanged or the empty text.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/remotesupport/json_fuzz -max_total_time=600 CORPUS_DIR tests/data/remotesupport/json-fuzz-seeds

#include "remotesupport/RemoteSupportClient.h"

#include "FuzzFolder.h"

namespace {

void Check(bool condition, const char* what) { FuzzCheck(condition, "json_fuzz", what); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string decoded = DecodeUtf8Body(body);
    Check(decoded.empty() || decoded == body, "body unchanged or empty");
    nlohmann::json value;
    std::string error;
    if (ParseJsonResponse(decoded, value, error)) {
        Check(!(value.is_object() && value.contains("error")), "no error member accepted");
        nlohmann::json again;
        std::string ignored;
        Check(ParseJsonResponse(DumpJson(value), again, ignored), "written value reads again");
        Check(again == value, "written value is the same");
    } else {
        Check(!error.empty(), "a failure has a text");
    }
    return 0;
}
