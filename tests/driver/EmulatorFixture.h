#pragma once

// A module emulator on a manual clock, driven frame by frame from a small computer end
// built of the link codec: it numbers its frames, keeps the acknowledgement state and the
// module's last report exactly as the driver's receive path does, and keeps every frame
// the module sent. Tests script the exchange and advance the module's time themselves.

#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/ModuleFrames.h"
#include "driver/src/ModuleLinkState.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <vector>

inline const MacAddress TestPcMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline const MacAddress TestModuleMac{{0x02, 0xC2, 0x4D, 0x0A, 0x00, 0x07}};

class EmulatorFixture : public ::testing::Test {
protected:
    using Frame = std::vector<uint8_t>;

    // Builds the emulator (call again after changing config_).
    void Make()
    {
        emulator_.reset();
        config_.mac = TestModuleMac;
        emulator_ = std::make_unique<ModuleEmulator>(config_, clock_);
        emulator_->SetFrameSink([this](const uint8_t* frame, size_t size) {
            std::lock_guard<std::mutex> lock(sentMutex_);
            sent_.emplace_back(frame, frame + size);
        });
    }

    void SetUp() override { Make(); }

    // Frames the module sent since the last call.
    std::vector<Frame> TakeSent()
    {
        std::lock_guard<std::mutex> lock(sentMutex_);
        std::vector<Frame> frames;
        frames.swap(sent_);
        return frames;
    }

    // Hands the module's frames to the computer end; returns the outcomes.
    std::vector<ReceiveOutcome> Absorb()
    {
        std::vector<ReceiveOutcome> outcomes;
        for (const Frame& f : TakeSent()) outcomes.push_back(ReceiveModuleFrame(f.data(), f.size(), ack_, report_, counters_));
        return outcomes;
    }

    // RESCOM from the computer; the computer end starts afresh, as after an identification.
    Frame Rescom(const MacAddress& dest = BroadcastMac)
    {
        Frame frame(LinkHeaderBytes);
        BuildControlFrame(frame.data(), dest, TestPcMac, LinkLenRescom);
        emulator_->HandleFrame(frame.data(), frame.size());
        ack_.Reset();
        report_.ResetLinkFields();
        std::vector<Frame> sent = TakeSent();
        return sent.empty() ? Frame{} : sent.front();
    }

    // A data frame with the given sequence number and records (not yet sent).
    Frame DataFrame(uint16_t sn, std::initializer_list<CommandRecord> records)
    {
        Frame frame(LinkHeaderBytes);
        for (const CommandRecord& r : records) frame.insert(frame.end(), r.bytes, r.bytes + r.Size());
        LinkHeader header;
        header.dest = TestModuleMac;
        header.source = TestPcMac;
        header.len = static_cast<uint16_t>(frame.size() - LinkHeaderBytes);
        header.sn = sn;
        header.an = ack_.AnToSend();
        header.ab = ack_.AbToSend();
        WriteLinkHeader(frame.data(), header);
        return frame;
    }

    // Numbers a frame of these records as the next one, sends it and takes the answers in.
    std::vector<ReceiveOutcome> Send(std::initializer_list<CommandRecord> records)
    {
        const Frame frame = DataFrame(ack_.NextSequence(), records);
        Deliver(frame);
        return Absorb();
    }

    void Deliver(const Frame& frame) { emulator_->HandleFrame(frame.data(), frame.size()); }

    // Lets `cycles` interpolation cycles pass.
    void RunCycles(int cycles)
    {
        for (int i = 0; i < cycles; ++i) {
            clock_.Advance(ModuleEmulator::CycleUs);
            emulator_->Service();
        }
    }

    // A NOP for a fresh status report.
    void Poll() { Send({Nop()}); }

    // ---- Records ----------------------------------------------------------------------------
    static CommandRecord Nop()
    {
        CommandRecord r;
        EncodeNop(r);
        return r;
    }
    static CommandRecord Positions(uint16_t ref, std::initializer_list<int32_t> values)
    {
        CommandRecord r;
        EncodePositions(r, ref, values.begin(), static_cast<int>(values.size()));
        return r;
    }
    static CommandRecord Velocity(uint16_t word)
    {
        CommandRecord r;
        EncodeVelocity(r, word);
        return r;
    }
    static CommandRecord Acceleration(uint16_t ramp, uint16_t filter, uint16_t stop, uint16_t estopRamp)
    {
        CommandRecord r;
        EncodeAcceleration(r, ramp, filter, stop, estopRamp);
        return r;
    }
    static CommandRecord FeedOverride(uint16_t word)
    {
        CommandRecord r;
        EncodeFeedOverride(r, word);
        return r;
    }
    static CommandRecord StopMasks(uint32_t select, uint32_t state, uint32_t estopSelect)
    {
        CommandRecord r;
        EncodeStopMasks(r, select, state, estopSelect, true);
        return r;
    }
    static CommandRecord ClearBuffer()
    {
        CommandRecord r;
        EncodeClearBuffer(r);
        return r;
    }

    EmulatorConfig config_;
    ManualClock clock_;
    std::unique_ptr<ModuleEmulator> emulator_;
    std::mutex sentMutex_;
    std::vector<Frame> sent_;
    LinkAckState ack_;
    ModuleReport report_;
    LinkReceiveCounters counters_;
};
