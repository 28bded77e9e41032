// libFuzzer target over what the relay receives. The input is a byte stream read as the
// receive loop reads it: frame headers (a refused header is skipped), each payload taken
// as an input record, a file record and a window image record. These must hold:
// - an accepted header states at most 64 MiB;
// - a decoded file has a plain name (no folder part, not "." or "..") and at most 50 MiB;
// - an input record survives encoding and decoding unchanged;
// - a decoded window image's pixel block lies inside the payload.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/remotesupport/relay_fuzz -max_total_time=600 CORPUS_DIR tests/data/remotesupport/relay-fuzz-seeds

#include "remotesupport/RelayProtocol.h"

#include "FuzzFolder.h"

#include <cstring>

namespace {

void Check(bool condition, const char* what) { FuzzCheck(condition, "relay_fuzz", what); }

void Payload(const uint8_t* data, size_t size)
{
    InputRecord input;
    if (DecodeInputRecord(data, size, input)) {
        const ByteBuffer again = EncodeInputRecord(input);
        InputRecord back;
        Check(DecodeInputRecord(again.data(), again.size(), back), "re-encoded input decodes");
        Check(std::memcmp(&back.X, &input.X, sizeof input.X) == 0 && back.Action == input.Action &&
                  back.Character == input.Character && back.KeyCode == input.KeyCode,
              "input record round trip");
    }
    FileRecord file;
    if (DecodeFileRecord(data, size, file)) {
        Check(file.Name.find_first_of("/\\") == std::string::npos, "file name has no folder");
        Check(file.Name != "." && file.Name != ".." && !file.Name.empty(), "file name is a name");
        Check(file.Data.size() <= MaxTransferFileSize, "file within 50 MiB");
    }
    WindowImage image;
    if (DecodeWindowImage(data, size, image))
        Check(image.Pixels.size() + 22 <= size, "pixel block inside the payload");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Payload(data, size);
    size_t pos = 0;
    while (size - pos >= RelayHeaderSize) {
        RelayFrameHeader header;
        const bool accepted = DecodeHeader(data + pos, header);
        pos += RelayHeaderSize;
        if (!accepted) continue;
        Check(header.Length <= RelayMaxPayload, "accepted length within 64 MiB");
        if (size - pos < header.Length) break;
        Payload(data + pos, header.Length);
        pos += header.Length;
    }
    return 0;
}
