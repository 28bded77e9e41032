#pragma once

// The program's HID transport: hidapi on the hidraw back end. The device list comes from
// hid_enumerate, one entry per top-level collection (read from the report descriptor in
// sysfs); an open device holds two handles on its node, a file the reader thread reads
// (and waits on in poll) and a hidapi handle for feature and input-report requests, so
// that the two threads never share a handle (hidapi keeps its error text per handle). Enumeration and opening
// are serialised (hidapi keeps their error text process-wide).

#include "pendant/HidTransport.h"

class HidapiTransport : public HidTransport {
public:
    bool Init() override;
    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path) override;
};
