/*
 * Puts the 20-byte link header into a caller's buffer and takes it out again, field by field at
 * fixed offsets, so neither struct padding nor the host's byte order reaches the wire. Reading
 * passes IsLinkFrame first; BuildControlFrame writes through WriteLinkHeader.
 */
#include "driver/src/LinkFrame.h"

#include <cstring>

void WriteLinkHeader(uint8_t* frame, const LinkHeader& header)
{
    header.dest.CopyTo(frame + LinkOffDest);
    header.source.CopyTo(frame + LinkOffSource);
    frame[LinkOffType] = LinkTypeHigh;
    frame[LinkOffType + 1] = LinkTypeLow;
    PutLe16(frame + LinkOffLen, header.len);
    PutLe16(frame + LinkOffSn, header.sn);
    frame[LinkOffAn] = header.an;
    frame[LinkOffAb] = header.ab;
}

bool IsLinkFrame(const uint8_t* frame, size_t size)
{
    // The null and size tests come first, since the type bytes at 12 and 13 may be read only when
    // they exist.
    return frame != nullptr && size >= LinkHeaderBytes && frame[LinkOffType] == LinkTypeHigh &&
           frame[LinkOffType + 1] == LinkTypeLow;
}

bool ReadLinkHeader(const uint8_t* frame, size_t size, LinkHeader& header)
{
    if (!IsLinkFrame(frame, size)) return false;
    header.dest = MacAddress::FromBytes(frame + LinkOffDest);
    header.source = MacAddress::FromBytes(frame + LinkOffSource);
    header.len = GetLe16(frame + LinkOffLen);
    header.sn = GetLe16(frame + LinkOffSn);
    header.an = frame[LinkOffAn];
    header.ab = frame[LinkOffAb];
    return true;
}

void BuildControlFrame(uint8_t* frame, const MacAddress& dest, const MacAddress& source, uint16_t len,
                       uint16_t sn, uint8_t an, uint8_t ab)
{
    LinkHeader header;
    header.dest = dest;
    header.source = source;
    header.len = len;
    header.sn = sn;
    header.an = an;
    header.ab = ab;
    WriteLinkHeader(frame, header);
}

ModuleId ModuleIdOfMac(const uint8_t* mac)
{
    // Bytes 11 22 33 44 (hex) from offset 2 give 0x44332211; the first two address bytes take no
    // part.
    return GetLe32(mac + 2);
}

ModuleId ModuleIdOfMac(const MacAddress& mac)
{
    return ModuleIdOfMac(mac.bytes.data());
}
