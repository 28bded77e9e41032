#pragma once

// The edits of the Modbus configuration dialog on the Modbus table, without a window:
// renaming, moving, copying and removing a device, adding, editing and removing a
// register (with the questions they ask on the way: the register dialog, the conflict of
// two registers under one key, whether a device moves with all its registers), the
// register values the register dialog starts from, the line settings and storing the
// table. Every edit changes the table at once; the dialog's Cancel reads the table file
// back. The dialog answers the questions with its dialogs, a test with a script.
//
// The table is edited without the schedule's help: the caller keeps the machine's Modbus
// schedule stopped meanwhile. GUI thread (or a test's thread).

#include "io/Modbus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class ParaFile;

// The seven values of a register as the register dialog shows and hands them back.
struct ModbusRegisterValues {
    int deviceAddress = 1;
    std::string deviceName;
    int number = 0;
    std::string registerName;
    int interval = 200;
    bool write = false;
    bool wide = false;

    uint32_t Key() const { return MakeModbusKey(deviceAddress, number, write ? ModbusWrite : ModbusRead); }
    bool operator==(const ModbusRegisterValues&) const = default;
};

// What an edit asks the operator.
class ModbusEditQuestions {
public:
    enum class RegisterMode {
        Edit,  // "Edit MODBUS Register"
        Add,   // "Add MODBUS Register"
    };

    virtual ~ModbusEditQuestions() = default;
    // The register dialog with `values`: true on OK, with the entered values in `values`
    // (left as shown on Cancel). `again` when it opens once more after a conflict, with
    // the values just entered.
    virtual bool AskRegister(RegisterMode mode, bool again, ModbusRegisterValues& values) = 0;
    // The conflict message: true for OK (back to the register dialog), false for Cancel.
    virtual bool AskConflict() = 0;
    // Whether the register's device moves to the new address with all its registers.
    virtual bool AskMoveDevice() = 0;
};

class ModbusTableEdit {
public:
    static constexpr int MinDeviceAddress = 1;
    static constexpr int MaxDeviceAddress = 255;
    static constexpr int MaxRegisterNumber = 65535;
    static constexpr int MinTimeoutMs = 10;
    static constexpr int MaxTimeoutMs = 2000;
    // The data rates offered, in this order, and the one chosen for any other.
    static constexpr std::array<int, 6> Baudrates = {9600, 19200, 38400, 57600, 115200, 230400};
    static constexpr int FallbackBaudrate = 38400;

    // What an edit leaves the lists to show.
    struct Outcome {
        bool changed = false;        // the table changed
        bool devicesChanged = false; // a device came, went, moved or was renamed
        int selectDevice = -1;       // the device to select afterwards, -1 for none
    };

    explicit ModbusTableEdit(Modbus& modbus) : modbus_(modbus) {}

    // The entry of Baudrates shown for a stored rate (that of FallbackBaudrate for any other).
    static int BaudrateIndex(int baudrate);
    // The time-out as stored: brought into MinTimeoutMs..MaxTimeoutMs.
    static int ClampTimeout(int timeoutMs);

    // ---- Devices (the device of `address`; nothing when it is not in the table) ----------
    // The device takes the entered name, and moves to the entered address when no device
    // has it (its registers filed again). Selects the entered address.
    Outcome EditDevice(int address, int enteredAddress, const std::string& enteredName);
    // A copy with all its registers at the lowest free address, which it selects; nothing
    // with 255 devices.
    Outcome CopyDevice(int address);
    // The device with all its registers.
    Outcome RemoveDevice(int address);

    // ---- Registers ------------------------------------------------------------------------
    // The values of the register filed under `key`; none when there is none.
    std::optional<ModbusRegisterValues> ValuesOf(uint32_t key) const;
    // A new register: the register dialog starts from the selected register's values, or
    // from those the register dialog last closed with (number 0 and no name). A key taken
    // already asks the conflict question. Selects the entered device.
    Outcome AddRegister(ModbusEditQuestions& ask, std::optional<uint32_t> selectedKey);
    // The register filed under `key`, edited; a new device address without a device asks
    // whether the whole device moves; a key taken by another register asks the conflict
    // question.
    Outcome EditRegister(ModbusEditQuestions& ask, uint32_t key);
    Outcome RemoveRegister(uint32_t key);
    // The device address, device name, interval, access and size the register dialog last
    // closed with (device 1, no name, 200 ms, read, 16 bit before the first).
    const ModbusRegisterValues& Remembered() const { return remembered_; }

    // ---- The line and the file --------------------------------------------------------------
    // OK of the dialog: the data rate, the time-out (brought into range) and the display
    // flag into the table, and the whole table written into `file` and to disk; false when
    // the file could not be written (ParaFile logs it).
    [[nodiscard]] bool Apply(int baudrate, int timeoutMs, bool displayHex, ParaFile& file);

private:
    // Opens the register dialog; remembers what it closed with.
    bool OpenRegister(ModbusEditQuestions& ask, ModbusEditQuestions::RegisterMode mode, bool again,
                      ModbusRegisterValues& values);

    Modbus& modbus_;
    ModbusRegisterValues remembered_;
};
