/*
 * Runs batches of Modbus requests and writes each answer over its request. Submit either runs the
 * batch at once against registers_ or, with a TCP target, queues it in pending_ for the forwarding
 * thread; finished batches wait in replies_ until TakeReply collects them. RunBatch walks the
 * entries in both cases and gives each request to Answer or Forward. mutex_ guards the queues and
 * the registers, but the forwarding thread runs its batch without it and alone uses context_.
 */
#include "driver/emulator/ModbusBus.h"

#include <modbus/modbus.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr uint8_t FunctionReadHolding = 3;
constexpr uint8_t FunctionWriteSingle = 6;
constexpr uint8_t FunctionWriteMultiple = 16;
constexpr uint8_t ExceptionBit = 0x80;
constexpr int MaxReadQuantity = 125;
constexpr int MaxWriteQuantity = 123;

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void AppendBe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Exception(const uint8_t* request, uint8_t code, std::vector<uint8_t>& answer)
{
    answer = {request[0], static_cast<uint8_t>(request[1] | ExceptionBit), code};
}

uint32_t Key(uint8_t slave, uint16_t reg)
{
    // Slave 1, register 5 gives 0x00010005, so the same register of two slaves has two keys.
    return static_cast<uint32_t>(slave) << 16 | reg;
}

} // namespace

ModbusBus::ModbusBus(const std::optional<ModbusTcpTarget>& target) : target_(target)
{
    if (target_) forwarder_ = std::thread([this] { ForwardLoop(); });
}

ModbusBus::~ModbusBus()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that the forwarding thread cannot miss it between its test and its
        // sleep. It is looked at between batches only, so the join waits for the batch in
        // progress.
        stopping_ = true;
    }
    wake_.notify_all();
    if (forwarder_.joinable()) forwarder_.join();
}

void ModbusBus::Submit(const uint8_t* batch, size_t length)
{
    std::vector<uint8_t> bytes(batch, batch + length);
    std::lock_guard<std::mutex> lock(mutex_);
    // The built-in device answers within this call, so the reply is ready when Submit returns.
    if (!target_) {
        RunBatch(bytes);
        replies_.push_back(std::move(bytes));
        return;
    }
    pending_.push_back(std::move(bytes));
    wake_.notify_all();
}

bool ModbusBus::TakeReply(std::vector<uint8_t>& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (replies_.empty()) return false;
    reply = std::move(replies_.front());
    replies_.pop_front();
    return true;
}

uint16_t ModbusBus::Register(uint8_t slave, uint16_t reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = registers_.find(Key(slave, reg));
    return it == registers_.end() ? 0 : it->second;
}

void ModbusBus::SetRegister(uint8_t slave, uint16_t reg, uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[Key(slave, reg)] = value;
}

void ModbusBus::RunBatch(std::vector<uint8_t>& batch)
{
    size_t offset = 0;
    std::vector<uint8_t> answer;
    // Both length bytes must be there; a batch may also end without an end mark.
    while (offset + 2 <= batch.size()) {
        const size_t requestLength = batch[offset];
        const size_t expected = batch[offset + 1];
        if (requestLength == 0) break; // end mark
        const size_t room = batch.size() - offset - 2;
        if (requestLength > room) {
            // The request runs past the batch: nothing after it can be trusted.
            batch[offset] = ModbusStatusBadRequest;
            batch[offset + 1] = 0;
            break;
        }
        const std::vector<uint8_t> request(batch.begin() + static_cast<long>(offset) + 2,
                                           batch.begin() + static_cast<long>(offset + 2 + requestLength));
        // The room for the answer. Reading two registers takes a request of 6 bytes and an answer
        // of 7: with an expected length of 7 the slot holds it, with 6 the entry gets
        // ModbusStatusTooLong. The last slot is cut at the batch's end so that the copy below
        // cannot write past it.
        const size_t slot = std::min(std::max(requestLength, expected), room);
        uint8_t status = ModbusStatusAnswered;
        answer.clear();
        if (requestLength < 2) status = ModbusStatusBadRequest;
        else if (target_) status = Forward(request.data(), request.size(), answer) ? status : ModbusStatusNoAnswer;
        else Answer(request.data(), request.size(), answer);
        if (status == ModbusStatusAnswered && answer.size() > slot) status = ModbusStatusTooLong;
        if (status != ModbusStatusAnswered) answer.clear();
        batch[offset] = status;
        batch[offset + 1] = static_cast<uint8_t>(answer.size());
        std::copy(answer.begin(), answer.end(), batch.begin() + static_cast<long>(offset) + 2);
        // The step is not cut to the room: a slot that ran past the end puts offset beyond the
        // batch, and the loop stops.
        offset += 2 + std::max(requestLength, expected);
    }
}

void ModbusBus::Answer(const uint8_t* r, size_t length, std::vector<uint8_t>& answer)
{
    const uint8_t slave = r[0];
    switch (r[1]) {
    case FunctionReadHolding: {
        // Checked before the fields are read: slave, function, register and count take 6 bytes.
        if (length < 6) return Exception(r, ModbusExceptionIllegalValue, answer);
        const uint16_t reg = Be16(r + 2);
        const int count = Be16(r + 4);
        if (count < 1 || count > MaxReadQuantity) return Exception(r, ModbusExceptionIllegalValue, answer);
        // At most 125 registers, 250 bytes, so the byte count fits its one byte.
        answer = {slave, FunctionReadHolding, static_cast<uint8_t>(2 * count)};
        for (int i = 0; i < count; ++i) {
            // The register number wraps at 16 bits (65535 is followed by 0), and a register never
            // written reads 0.
            const auto it = registers_.find(Key(slave, static_cast<uint16_t>(reg + i)));
            AppendBe16(answer, it == registers_.end() ? 0 : it->second);
        }
        return;
    }
    case FunctionWriteSingle:
        if (length < 6) return Exception(r, ModbusExceptionIllegalValue, answer);
        registers_[Key(slave, Be16(r + 2))] = Be16(r + 4);
        // Both kinds of write are answered with the request's first 6 bytes.
        answer.assign(r, r + 6);
        return;
    case FunctionWriteMultiple: {
        if (length < 7) return Exception(r, ModbusExceptionIllegalValue, answer);
        const uint16_t reg = Be16(r + 2);
        const int count = Be16(r + 4);
        const size_t bytes = r[6];
        // The byte count has to agree with the register count (3 registers, 6 bytes), and the
        // request must really hold that many bytes, or the loop below would read past it.
        if (count < 1 || count > MaxWriteQuantity || bytes != 2u * count || length < 7 + bytes)
            return Exception(r, ModbusExceptionIllegalValue, answer);
        for (int i = 0; i < count; ++i) registers_[Key(slave, static_cast<uint16_t>(reg + i))] = Be16(r + 7 + 2 * i);
        answer.assign(r, r + 6);
        return;
    }
    default:
        return Exception(r, ModbusExceptionIllegalFunction, answer);
    }
}

bool ModbusBus::Forward(const uint8_t* request, size_t length, std::vector<uint8_t>& answer)
{
    auto* ctx = static_cast<modbus_t*>(context_);
    // The first request that needs the connection opens it, and later ones use it again. A failed
    // attempt leaves context_ null, so the next request tries afresh.
    if (ctx == nullptr) {
        ctx = modbus_new_tcp_pi(target_->host.c_str(), std::to_string(target_->port).c_str());
        if (ctx == nullptr) return false;
        const int ms = std::max(1, target_->timeoutMs);
        // Split into seconds and microseconds: 1500 ms become 1 s and 500000 us.
        modbus_set_response_timeout(ctx, static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 1000);
        if (modbus_connect(ctx) == -1) {
            modbus_free(ctx);
            return false;
        }
        context_ = ctx;
    }
    uint8_t response[MODBUS_TCP_MAX_ADU_LENGTH];
    int received = -1;
    if (modbus_send_raw_request(ctx, request, static_cast<int>(length)) != -1)
        received = modbus_receive_confirmation(ctx, response);
    // libmodbus counts the unit id as the last byte of the header, so a usable answer has at least
    // the function code behind it. A failed send or receive leaves -1 and ends here too.
    const int header = modbus_get_header_length(ctx);
    if (received < header + 1) {
        // Lost or garbled: start a fresh connection for the next request.
        modbus_close(ctx);
        modbus_free(ctx);
        context_ = nullptr;
        return false;
    }
    // The answer from the unit id on, without the TCP header in front of it.
    answer.assign(response + header - 1, response + received);
    return true;
}

void ModbusBus::ForwardLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) break;
        std::vector<uint8_t> batch = std::move(pending_.front());
        pending_.pop_front();
        // RunBatch may wait for the network at each request; without the lock, Submit and
        // TakeReply go on meanwhile. One thread takes the batches in turn, so replies keep the
        // order of submission.
        lock.unlock();
        RunBatch(batch);
        lock.lock();
        replies_.push_back(std::move(batch));
    }
    if (auto* ctx = static_cast<modbus_t*>(context_)) {
        modbus_close(ctx);
        modbus_free(ctx);
        context_ = nullptr;
    }
}
