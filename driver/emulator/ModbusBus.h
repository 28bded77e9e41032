#pragma once

// The Modbus bus behind an emulated module. The computer hands the module a batch of
// requests (command 28); the module runs them on its bus in order and returns the batch
// with every request replaced by its answer, in place:
//   request entry  [L][A][L request bytes, in a slot of max(L, A) bytes]
//   answer entry   [status][length][answer bytes in the same slot]
//   end mark       two zero bytes
// Requests and answers are protocol data units with the slave address in front and no
// checksum. Status 0 is an answer; the other values are the module's failure codes below.
//
// Without a configured target the bus is a built-in device that answers every slave
// address from one register bank (read holding registers 3, write single register 6,
// write multiple registers 16; any other function gets exception 1). With a Modbus TCP
// slave configured, each request is forwarded to it (libmodbus) on a thread of the bus,
// with the configured time-out, so that the module's cycle never waits for it.
//
// Threads: Submit, TakeReply and the register access are called by the module emulator
// (under its lock) and by tests; the forwarding thread is the bus's own. Every entry
// locks the bus's mutex.

#include "driver/emulator/EmulatorConfig.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

inline constexpr uint8_t ModbusStatusAnswered = 0;
inline constexpr uint8_t ModbusStatusNoAnswer = 1;     // the device did not answer in time
inline constexpr uint8_t ModbusStatusTooLong = 2;      // the answer does not fit the entry's slot
inline constexpr uint8_t ModbusStatusBadRequest = 3;   // a request shorter than slave and function
inline constexpr uint8_t ModbusExceptionIllegalFunction = 1;
inline constexpr uint8_t ModbusExceptionIllegalValue = 3;

class ModbusBus {
public:
    explicit ModbusBus(const std::optional<ModbusTcpTarget>& target);
    ~ModbusBus();
    ModbusBus(const ModbusBus&) = delete;
    ModbusBus& operator=(const ModbusBus&) = delete;

    // Starts a batch (its bytes are copied). Batches run in the order submitted.
    void Submit(const uint8_t* batch, size_t length);
    // The answer of the oldest finished batch, if any.
    bool TakeReply(std::vector<uint8_t>& reply);

    // The built-in device's registers.
    uint16_t Register(uint8_t slave, uint16_t reg) const;
    void SetRegister(uint8_t slave, uint16_t reg, uint16_t value);

private:
    // Runs one batch in place (the built-in device, with the mutex held, or the TCP slave).
    void RunBatch(std::vector<uint8_t>& batch);
    // One request against the built-in device; the answer goes to `answer`.
    void Answer(const uint8_t* request, size_t length, std::vector<uint8_t>& answer);
    // One request against the TCP slave; false when it did not answer.
    bool Forward(const uint8_t* request, size_t length, std::vector<uint8_t>& answer);
    void ForwardLoop();

    const std::optional<ModbusTcpTarget> target_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<uint8_t>> pending_;
    std::deque<std::vector<uint8_t>> replies_;
    std::map<uint32_t, uint16_t> registers_; // slave << 16 | register
    bool stopping_ = false;
    void* context_ = nullptr; // the libmodbus context (forwarding thread only)
    std::thread forwarder_;
};
