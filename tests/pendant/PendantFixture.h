#pragma once

// What the pendant tests play against: a reader whose callbacks the test calls as the
// reader thread would and which records the feature reports, a handler that keeps the
// events queued to it, and a back end that records the wheel positions handed to it and
// answers the wheel-jog query from a script.

#include "pendant/PendantReader.h"
#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "input/RCEvent.h"
#include "machine/BackEnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct FakeReaderState {
    PendantReader::ReportCallback report;
    PendantReader::ReportCallback second;
    PendantReader::ConnectCallback connect;
    int mode = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool enumerates = true;
    bool connected = true;
    bool reading = false;
    bool cleared = false;
    bool destroyed = false;
    // Feature reports taken; the one at this index (0-based) and all later ones fail.
    int failFrom = -1;
    std::vector<Bytes> features;

    void Send(const Bytes& bytes, std::uint32_t timeStamp = 0) const
    {
        if (report) report(bytes.data(), bytes.size(), timeStamp);
    }
    void SendSecond(const Bytes& bytes, std::uint32_t timeStamp = 0) const
    {
        if (second) second(bytes.data(), bytes.size(), timeStamp);
    }
};

class FakeReader : public PendantReader {
public:
    explicit FakeReader(FakeReaderState& state) : state_(state) {}
    ~FakeReader() override { state_.destroyed = true; }
    void SetDeviceIds(std::uint16_t vendorId, std::uint16_t productId) override
    {
        state_.vendorId = vendorId;
        state_.productId = productId;
    }
    bool WaitUntilEnumerated() override { return state_.enumerates; }
    bool IsConnected() const override { return state_.connected; }
    void EnableReading() override { state_.reading = true; }
    void ClearCallbacks() override
    {
        state_.cleared = true;
        state_.report = nullptr;
        state_.connect = nullptr;
        state_.second = nullptr;
    }
    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override
    {
        if (state_.failFrom >= 0 && static_cast<int>(state_.features.size()) >= state_.failFrom) return false;
        state_.features.emplace_back(data, data + length);
        return true;
    }

private:
    FakeReaderState& state_;
};

inline PendantReaderFactory FakeFactory(FakeReaderState& state)
{
    return [&state](PendantReader::ReportCallback report, PendantReader::ConnectCallback connect, int mode,
                    PendantReader::ReportCallback second) {
        state.report = std::move(report);
        state.connect = std::move(connect);
        state.second = std::move(second);
        state.mode = mode;
        return std::make_unique<FakeReader>(state);
    };
}

// Keeps every event queued to it (wxQueueEvent hands over the clone).
class RecordingHandler : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override { events.emplace_back(static_cast<RCEvent*>(event)); }
    std::vector<std::unique_ptr<RCEvent>> events;

    std::vector<int> Masks() const
    {
        std::vector<int> masks;
        for (const auto& e : events) masks.push_back(e->GetChangeMask());
        return masks;
    }
    // Key events as (code, pressed) pairs, pressed as 1 / 0.
    std::vector<std::pair<int, int>> Keys() const
    {
        std::vector<std::pair<int, int>> keys;
        for (const auto& e : events)
            if (e->HasKey()) keys.emplace_back(e->GetKeyCode(), e->IsKeyPressed() ? 1 : 0);
        return keys;
    }
};

class FakeBackEnd : public BackEnd {
public:
    struct WheelPos {
        std::uint32_t position;
        std::uint32_t timeStamp;
        std::uint32_t endTime;
    };
    void SetHandWheelPos(std::uint32_t position, std::uint32_t timeStamp, std::uint32_t endTime) override
    {
        wheel.push_back({position, timeStamp, endTime});
    }
    // True for the next `jogActiveFor` queries, then false.
    bool IsHandWheelJogActive() override
    {
        ++jogQueries;
        if (jogActiveFor > 0) {
            --jogActiveFor;
            return true;
        }
        return false;
    }
    AxisVector GetCurrentPosition() override { return position; }
    double GetFeed() override { return feed; }
    double GetSpindleSpeed() override { return spindle; }

    std::vector<WheelPos> wheel;
    int jogActiveFor = 0;
    int jogQueries = 0;
    AxisVector position;
    double feed = 0.0;
    double spindle = 0.0;
};

// The pendant tests' world: the fake back end active, nine axes X..W at a maximum
// velocity of 60 per second, inches off. Everything is put back afterwards.
class PendantTest : public testing::Test {
protected:
    void SetUp() override
    {
        ActiveBackEnd.store(&machine_);
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9}, AxisLayoutSettings{});
        for (auto& axis : TheMachineConfig.Axes) axis.MaxVelocity = 60.0;
        TheMachineConfig.MaxAxisVelocity = 60.0;
    }
    void TearDown() override
    {
        ActiveBackEnd.store(nullptr);
        TheAxisAssignment = AxisAssignment();
        TheMachineConfig = MachineConfig();
    }

    FakeBackEnd machine_;
    FakeReaderState reader_;
    RecordingHandler window_;
};
