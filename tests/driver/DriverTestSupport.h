#pragma once

// The whole driver (CorvaDriver) on in-memory wires: a computer with two cards, "eth0" on
// one wire and "eth1" on another, and emulated modules on the wires, each run by its own
// station in real time. A listener card on a wire keeps what the computer puts there
// (RESCOM and ENDCOM frames included), and can put frames of its own on the wire with any
// source address. Scans run with short passes; the clock is the system's unless a test
// hands in its own.

#include "LinkTestSupport.h"
#include "ModuleOnWire.h"

#include "driver/emulator/EmulatorStation.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/CaptureRecords.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/MemoryWire.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline const MacAddress PcMac0{{0x02, 0x00, 0x00, 0x00, 0x00, 0x10}};
inline const MacAddress PcMac1{{0x02, 0x00, 0x00, 0x00, 0x00, 0x11}};
inline const MacAddress ModuleMacA{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x31}};
inline const MacAddress ModuleMacB{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x32}};
// Scan passes in the tests, shorter than the program's. The module answers the RESCOM of
// each pass and starts its conversation anew; the driver takes identifications only while
// it scans. An answer to the last pass that comes after the scan has ended leaves the
// module waiting for a frame number the driver has already used: no frame is acknowledged
// again and the link breaks about 11 s later. A pass of 60 ms was too short for that on a
// computer kept busy at twice its processors (the open failed, or the first flush after it).
inline constexpr int64_t TestScanPassUs = 150'000;

// A card on a wire that keeps every frame it receives and sends what the test gives it.
class WireListener {
public:
    WireListener(std::shared_ptr<MemoryWire> wire, const MacAddress& mac)
    {
        port_.AddAdapter({"listener", "", mac, true}, std::move(wire));
        std::string error;
        adapter_ = port_.OpenAdapter("listener", error);
        adapter_->SetReadTimeout(1);
    }

    // Every link frame received so far (each call takes what is waiting).
    std::vector<LinkHeader> Take()
    {
        std::vector<LinkHeader> headers;
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        for (int bytes; (bytes = adapter_->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;) {
            uint32_t position = 0;
            CaptureRecord record;
            while (ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
                position = record.next;
                LinkHeader header;
                if (ReadLinkHeader(record.frame, record.capturedLength, header)) headers.push_back(header);
            }
        }
        return headers;
    }

    bool Send(const uint8_t* frame, size_t length) { return adapter_->Send(frame, static_cast<uint32_t>(length)); }

private:
    MemoryPort port_;
    std::unique_ptr<PacketAdapter> adapter_;
};

// A computer with two cards on two wires, and its driver.
class TwoCardComputer {
public:
    explicit TwoCardComputer(DriverClock* clock = nullptr)
    {
        port_.AddAdapter({"eth0", "first card", PcMac0, true}, wire0_);
        port_.AddAdapter({"eth1", "second card", PcMac1, true}, wire1_);
        DriverSetup setup;
        setup.port = &port_;
        setup.clock = clock;
        setup.scanPassUs = TestScanPassUs;
        setup.logSection = "Corvanto_driverTestNoViewer";
        driver_ = std::make_unique<CorvaDriver>(setup);
    }

    CorvaDriver& Driver() { return *driver_; }
    std::shared_ptr<MemoryWire> Wire0() { return wire0_; }
    std::shared_ptr<MemoryWire> Wire1() { return wire1_; }

private:
    std::shared_ptr<MemoryWire> wire0_ = std::make_shared<MemoryWire>();
    std::shared_ptr<MemoryWire> wire1_ = std::make_shared<MemoryWire>();
    MemoryPort port_;
    std::unique_ptr<CorvaDriver> driver_;
};

// The error the driver reports for the module, formatted; "" when there is none.
inline std::string LastErrorText(CorvaDriver& driver, ModuleId id, int32_t* number = nullptr)
{
    DriverErrorRecord record;
    if (!driver.GetLastError(id, &record, sizeof record)) return "";
    if (number != nullptr) *number = record.number;
    return record.text;
}
