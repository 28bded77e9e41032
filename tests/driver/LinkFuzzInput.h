#pragma once

// One arbitrary byte string thrown at both ends of the module link: as a frame received
// by the computer (ReceiveModuleFrame, with frames of its own outstanding), as a command
// payload walked and decoded record by record, and as a frame received by a linked module
// emulator, raw and behind a well-formed header (so that the bytes reach the records).
// Anything but a clean return (a crash, a read past the input, undefined behaviour) is a
// fault. Shared by the libFuzzer target and the seeded random test.

#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/ModuleFrames.h"
#include "driver/src/ModuleLinkState.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class LinkFuzzTarget {
public:
    LinkFuzzTarget()
    {
        config_.kind = EmulatedKind::Lonvek2;
        config_.mac = ModuleMac();
        config_.switches = {{0, 1000, true, 3}, {1, -1000, false, 4}};
        emulator_ = std::make_unique<ModuleEmulator>(config_, clock_);
        emulator_->SetFrameSink([this](const uint8_t*, size_t) { ++framesOut_; });
        Rescom();
    }

    void Run(const uint8_t* data, size_t size)
    {
        // The computer's end, with three frames of its own unacknowledged.
        LinkAckState ack;
        for (int i = 0; i < 3; ++i) ack.NextSequence();
        ModuleReport report;
        ReceiveModuleFrame(data, size, ack, report, counters_);
        ++pcFrames_;
        // Again with the sequence number the computer expects next, so that the bytes
        // reach the acknowledgement and the data and not only the window check.
        if (size >= LinkHeaderBytes) {
            std::vector<uint8_t> next(data, data + size);
            PutLe16(next.data() + LinkOffSn, static_cast<uint16_t>(ack.LastAccepted() + 1));
            ReceiveModuleFrame(next.data(), next.size(), ack, report, counters_);
            ++pcFrames_;
        }
        ModuleFrameView view;
        if (ParseModuleFrame(data, size, view) && view.dataInFrame) {
            ParseIdentification(view.data, view.hlpLen);
            ModuleStatusData status;
            ParseStatusData(view.data, view.hlpLen, status);
        }

        // A payload of records.
        CommandReader reader(data, size);
        CommandView record;
        while (reader.Next(record)) {
            DecodedCommand command;
            DecodeCommand(record, command);
        }

        // The module: the bytes as they came, then as the payload of a numbered data frame.
        emulator_->HandleFrame(data, size);
        std::vector<uint8_t> frame(LinkHeaderBytes + size);
        LinkHeader header;
        header.dest = ModuleMac();
        header.source = PcMac();
        header.len = static_cast<uint16_t>(size > 0 ? (data[0] & 1 ? size : size + data[0]) : 0);
        header.sn = nextSn_++;
        header.ab = 0xFF;
        WriteLinkHeader(frame.data(), header);
        if (size > 0) std::memcpy(frame.data() + LinkHeaderBytes, data, size);
        emulator_->HandleFrame(frame.data(), frame.size());
        clock_.Advance(ModuleEmulator::CycleUs * (1 + (size & 3)));
        emulator_->Service();
        if (nextSn_ % 512 == 0) Rescom(); // now and then a fresh conversation
    }

    // Every frame the computer's end took was counted under exactly one outcome.
    bool CountsAddUp() const
    {
        const LinkReceiveCounters& c = counters_;
        return c.accepted + c.shortFrames + c.forgedFrames + c.farAhead + c.ignoredOffset + c.sizeErrors +
                   c.staleFrames ==
               pcFrames_;
    }

    // The module still answers a RESCOM with its identification.
    bool StillAnswers()
    {
        const uint64_t before = framesOut_;
        Rescom();
        return framesOut_ == before + 1;
    }

private:
    static MacAddress ModuleMac() { return MacAddress{{0x02, 0xC2, 0x4D, 0x0A, 0x00, 0x07}}; }
    static MacAddress PcMac() { return MacAddress{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}}; }

    void Rescom()
    {
        uint8_t frame[LinkHeaderBytes];
        BuildControlFrame(frame, BroadcastMac, PcMac(), LinkLenRescom);
        emulator_->HandleFrame(frame, sizeof frame);
        nextSn_ = 1;
    }

    EmulatorConfig config_;
    ManualClock clock_;
    std::unique_ptr<ModuleEmulator> emulator_;
    uint16_t nextSn_ = 1;
    LinkReceiveCounters counters_;
    uint64_t pcFrames_ = 0;
    uint64_t framesOut_ = 0;
};
