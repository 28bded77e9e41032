/*
 * Builds and takes apart the frames exchanged with modules: a link header, a data length byte, a
 * code byte and then the data. The builders write their data first and leave the header and the
 * two leading bytes to FinishFrame, which returns the frame's size. On the way in,
 * ParseModuleFrame checks the lengths and yields a view into the caller's buffer, and the data
 * parsers then decode what such a view points at.
 */
#include "driver/src/ModuleFrames.h"

#include <algorithm>
#include <cstring>

namespace {

// The header's length also covers the length and code bytes: 10 data bytes give a header length of
// 12 and a length byte of 10. The header is taken by value, so the caller's copy keeps its own
// length.
size_t FinishFrame(uint8_t* frame, LinkHeader header, uint8_t code, size_t dataLength)
{
    header.len = static_cast<uint16_t>(dataLength + 2);
    WriteLinkHeader(frame, header);
    frame[LinkOffPayload] = static_cast<uint8_t>(dataLength);
    frame[LinkOffPayload + 1] = code;
    return ModulePayloadOffset + dataLength;
}

} // namespace

size_t BuildIdentificationFrame(uint8_t* frame, const LinkHeader& header, const std::string& name,
                                const std::string& hardware, const std::string& software)
{
    std::string text = name + '\n' + hardware + '\n' + software;
    // The cut falls on the joined text, so an overlong name or hardware text can push out the
    // parts behind it.
    if (text.size() > ModuleMaxData) text.resize(ModuleMaxData);
    std::memcpy(frame + ModulePayloadOffset, text.data(), text.size());
    return FinishFrame(frame, header, ModuleCodeIdentification, text.size());
}

size_t BuildStatusFrame(uint8_t* frame, const LinkHeader& header, uint8_t code, const ModuleStatusData& status)
{
    uint8_t* d = frame + ModulePayloadOffset;
    PutLe16(d, status.bufGauge);
    PutLe16(d + 2, static_cast<uint16_t>(status.refNum));
    d[4] = status.flags;
    PutLe24(d + 5, status.inputs);
    // The clamp keeps the loop within six words and turns a negative count into none.
    const int count = std::clamp(status.count, 0, 6);
    for (int i = 0; i < count; ++i) PutLe32(d + ModuleStatusBytes + 4 * i, static_cast<uint32_t>(status.words[i]));
    return FinishFrame(frame, header, code, ModuleStatusBytes + 4 * static_cast<size_t>(count));
}

size_t BuildModbusReplyFrame(uint8_t* frame, const LinkHeader& header, const uint8_t* reply, size_t length)
{
    length = std::min(length, ModbusReplyMax);
    std::memcpy(frame + ModulePayloadOffset, reply, length);
    return FinishFrame(frame, header, ModuleCodeModbusReply, length);
}

bool ParseModuleFrame(const uint8_t* frame, size_t size, ModuleFrameView& view)
{
    view = ModuleFrameView{};
    if (!ReadLinkHeader(frame, size, view.header)) return false;
    // Read as signed, a length of 0xFFFF becomes -1 and counts as having no payload.
    view.llpLen = static_cast<int16_t>(view.header.len);
    // The payload's first two bytes must lie inside both the claimed payload and the frame.
    if (view.llpLen < 2 || size < ModulePayloadOffset) return true;
    view.hasPayload = true;
    view.hlpLen = frame[LinkOffPayload];
    view.code = frame[LinkOffPayload + 1];
    const size_t claimed = static_cast<size_t>(view.llpLen) - 2;
    const size_t received = size - ModulePayloadOffset;
    // Surplus received bytes, such as Ethernet padding, are accepted. With a header length of 12,
    // claimed is 10: a length byte of 10 passes if 10 bytes arrived, while 11 leaves dataInFrame
    // false although the function still returns true.
    if (claimed <= received && view.hlpLen <= claimed) {
        view.dataInFrame = true;
        view.data = frame + ModulePayloadOffset;
    }
    return true;
}

bool ParseStatusData(const uint8_t* data, size_t length, ModuleStatusData& status)
{
    if (data == nullptr || length < ModuleStatusBytes) return false;
    status.bufGauge = GetLe16(data);
    status.refNum = GetLeS16(data + 2);
    status.flags = data[4];
    status.inputs = GetLe24(data + 5);
    // Only whole words count, six at most: 11 bytes after the fixed part give two words, and the
    // last three bytes are ignored.
    status.count = static_cast<int>(std::min<size_t>((length - ModuleStatusBytes) / 4, 6));
    for (int i = 0; i < status.count; ++i) status.words[i] = GetLeS32(data + ModuleStatusBytes + 4 * i);
    return true;
}

ModuleIdentText ParseIdentification(const uint8_t* text, size_t length)
{
    ModuleIdentText ident;
    const char* p = reinterpret_cast<const char*>(text);
    const std::string all(p, p + std::min(length, ModuleMaxData));
    const size_t first = all.find('\n');
    if (first == std::string::npos) {
        ident.name = all.substr(0, ModuleNameMax);
        return ident;
    }
    ident.name = all.substr(0, std::min(first, ModuleNameMax));
    const size_t second = all.find('\n', first + 1);
    if (second == std::string::npos) return ident;
    // For "M\n1.0\n2.1" the line feeds are at 1 and 5, so the hardware text is the 3 characters
    // from 2. With a single line feed the function has already returned with the name alone.
    ident.hardware = all.substr(first + 1, std::min(second - first - 1, ModuleVersionTextMax));
    ident.software = all.substr(second + 1, ModuleVersionTextMax);
    return ident;
}
