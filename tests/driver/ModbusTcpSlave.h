#pragma once

// A Modbus TCP slave (libmodbus's own server) on the loopback interface, served on a
// thread of the test: 100 holding registers. It can leave requests unanswered
// (DropNext), as a device that lost them would.

#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

class ModbusTcpSlave {
public:
    static constexpr int RegisterCount = 100;

    ModbusTcpSlave()
    {
        context_ = modbus_new_tcp("127.0.0.1", 0);
        mapping_ = modbus_mapping_new(0, 0, RegisterCount, 0);
        listener_ = modbus_tcp_listen(context_, 1);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (listener_ >= 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        modbus_set_indication_timeout(context_, 0, 50000);
        thread_ = std::thread([this] { Serve(); });
    }

    ~ModbusTcpSlave()
    {
        stop_ = true;
        thread_.join();
        if (listener_ >= 0) close(listener_);
        modbus_close(context_);
        modbus_mapping_free(mapping_);
        modbus_free(context_);
    }

    ModbusTcpSlave(const ModbusTcpSlave&) = delete;
    ModbusTcpSlave& operator=(const ModbusTcpSlave&) = delete;

    int Port() const { return port_; }
    // The registers; the serving thread reads and writes them between requests, so a test
    // sets them before the traffic starts and reads them after it has seen the answer.
    uint16_t* Registers() { return mapping_->tab_registers; }
    // The next `count` requests get no answer.
    void DropNext(int count) { drop_ += count; }
    int Answered() const { return answered_.load(); }
    int Dropped() const { return dropped_.load(); }

private:
    void Serve()
    {
        // The connection may be closed by the module after a request it gave up on; the
        // slave then accepts the next one.
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            while (!stop_ && poll(&wait, 1, 20) <= 0) {
            }
            if (stop_ || modbus_tcp_accept(context_, &listener_) < 0) return;
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            while (!stop_) {
                const int received = modbus_receive(context_, query);
                if (received > 0) {
                    if (drop_.load() > 0) {
                        --drop_;
                        ++dropped_;
                        continue;
                    }
                    modbus_reply(context_, query, received, mapping_);
                    ++answered_;
                } else if (received < 0 && errno != ETIMEDOUT) {
                    break;
                }
            }
            modbus_close(context_);
        }
    }

    modbus_t* context_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> drop_{0};
    std::atomic<int> answered_{0};
    std::atomic<int> dropped_{0};
    std::thread thread_;
};
