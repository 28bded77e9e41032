#pragma once

// The two records the driver copies to its callers as they are (CorvaDriver::GetLastError
// and CorvaDriver::GetModuleInfo), the driver's error numbers and their messages. Plain
// values: any thread.

#include <cstddef>
#include <cstdint>
#include <string>

// Error numbers of the driver's error records.
enum DriverError : int32_t {
    DriverErrorNone = 0,
    DriverErrorModuleNotFound = 1, // a ModuleId that is not in the registry (global record)
    DriverErrorModuleState = 2,    // the module's state does not allow the operation
    DriverErrorRange = 3,          // an argument out of range
    DriverErrorNoAdapter = -11,    // no adapter could be opened at start
    DriverErrorSendThread = -12,   // the send thread did not start
};

inline constexpr size_t DriverErrorTextBytes = 256;

struct DriverErrorRecord {
    int32_t number = 0;     // 0 = none
    int32_t module = 0;     // the error paths write 0
    uint8_t mac[6] = {};    // the module's; zero in the global record
    char text[DriverErrorTextBytes] = {}; // empty as stored; the message when fetched whole
    int32_t time = 0;       // seconds since 1970
};

inline constexpr size_t ModuleTextBytes = 16;
inline constexpr size_t ModuleRecordNameBytes = 64;
inline constexpr size_t AdapterNameBytes = 64;

struct ModuleInfoRecord {
    uint32_t moduleId = 0;
    char software[ModuleTextBytes] = {};
    char hardware[ModuleTextBytes] = {};
    char name[ModuleRecordNameBytes] = {}; // zero-terminated only when shorter
    uint8_t mac[6] = {};
    int32_t linkState = 0;                 // NetworkBuffer::LinkState
    int32_t capacity = 0;                  // motion buffer entries
    char adapterName[AdapterNameBytes] = {};
};

// The English message of an error number: "no error", "module not found", ... and
// "unknown error number" for any number without a message of its own (2 included).
const char* DriverErrorMessage(int32_t number);
