#pragma once

// The hardware modules of the module list, as the signal mapping sees them. Every
// configured module is an IoModule; once the module has been opened and identified, the
// module registry replaces that placeholder by the pin model of its kind (an
// IoModuleBase: TarvikModule, SelmarinModule, LonvekModule, Lonvek2Module, PexloModule
// or ZemtModule, made by CreatePinModel). A pin model knows the module's pins: their
// names, which can be inputs and which outputs, which bit of the module's input and
// output words each drives, and which are taken by signals.
//
// Pins are addressed here by their local index on the module (0 .. pin count - 1); the
// callers convert global pin numbers (global = first pin + local index).
//
// The models know nothing of the link: a module is named by its ModuleId, and closing an
// open module goes through the ModuleCloser that the link installs.
//
// Threads: the module list belongs to the I/O mapping tables (IoMapping) and is changed
// under their lock on the GUI thread; other threads use the modules under that lock. The
// input and output words are written by the machine's worker thread and read by others,
// so they are atomic, as is the module id.

#include "driver/src/MacAddress.h"

struct ModuleInfoRecord;

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The link's handle of an opened module: bytes 2..5 of its MAC as a little-endian word;
// 0 for none.
using ModuleId = std::uint32_t;

// The kinds of module that identification tells apart.
enum ModuleKind : int {
    KindUnrecognised = 0,
    KindFirmwareTooOld = 1,
    KindTarvik = 2,
    KindLonvek = 3,
    KindHamdrel = 4,
    KindZemt3 = 5, // handwheel module
    KindZemt4 = 6, // handset module
    KindLonvek2 = 7,
    KindSelmarin = 8,
    KindPexlo = 9,
};

// The six jog keys of the handset, in the order of their pins and signals.
inline constexpr std::array<const char*, 6> JogKeyNames = {"X+", "X-", "Y+", "Y-", "Z+", "Z-"};

// Closes an open module on the link. Installed by the link; without one, closing only
// forgets the module id.
class ModuleCloser {
public:
    virtual void CloseModule(ModuleId id) = 0;

protected:
    ~ModuleCloser() = default;
};

// Installs the closer (nullptr for none) and returns the previous one. It must outlive
// every module object that may still be destroyed or closed.
ModuleCloser* SetModuleCloser(ModuleCloser* closer);
// Closes the module through the installed closer, if any.
void CloseModuleOnLink(ModuleId id);

class IoModule {
public:
    IoModule() = default;
    virtual ~IoModule() = default;
    IoModule(const IoModule&) = delete;
    IoModule& operator=(const IoModule&) = delete;

    ModuleId GetModuleId() const { return moduleId_.load(std::memory_order_acquire); }
    void SetModuleId(ModuleId id) { moduleId_.store(id, std::memory_order_release); }
    // "<identification name> #<MAC bytes 2..5 in hex>", set when the module is opened.
    const std::string& GetLabel() const { return label_; }
    void SetLabel(std::string label) { label_ = std::move(label); }
    // The name the operator sees (type word and alias, or the label).
    const std::string& GetDisplayName() const { return displayName_; }
    void SetDisplayName(std::string name) { displayName_ = std::move(name); }
    // "#<1-based position in the module list>".
    const std::string& GetPositionText() const { return positionText_; }
    void SetPositionText(std::string text) { positionText_ = std::move(text); }
    const MacAddress& GetMac() const { return mac_; }
    void SetMac(const MacAddress& mac) { mac_ = mac; }

    // The driver's information record of this module (TheDriver); a module that is not
    // open is first looked up by its address. False when there is no driver, no module of
    // that address or no record.
    bool GetModuleInfo(ModuleInfoRecord& info) const;
    // The kind its record names (ModuleKind), 0 without a record.
    int GetKind() const;
    bool IsAxisController() const;
    bool IsExtensionModule() const;

private:
    std::atomic<ModuleId> moduleId_{0};
    std::string label_;
    std::string displayName_;
    std::string positionText_;
    MacAddress mac_;
};

class IoModuleBase : public IoModule {
public:
    // Closes the module on the link when it is open.
    ~IoModuleBase() override;

    // The lowest pin above `after` that is still free in that direction, -1 when none is
    // left; a walk starts with -1.
    virtual int NextFreeOutput(int after) const = 0;
    virtual int NextFreeInput(int after) const = 0;
    virtual std::string GetPinName(int pin) const = 0;
    virtual int GetPinCount() const = 0;
    // Claim a pin for one signal; false when the pin cannot be had.
    virtual bool AllocateOutput(int pin) = 0;
    virtual bool AllocateInput(int pin) = 0;
    // Give a claim back; a pin that holds no claim stays as it is.
    virtual void ReleaseOutput(int pin) = 0;
    virtual void ReleaseInput(int pin) = 0;
    // Whether machine signal `signal` may use the pin at all (whether or not it is free).
    virtual bool CanAssignInput(int signal, int pin) const = 0;
    virtual bool CanAssignOutput(int signal, int pin) const = 0;
    // The pin's bit in the input word / output word and in the module's commands; -1 for
    // a pin without one.
    virtual int GetInputBit(int pin) const { return -1; }
    virtual int GetOutputBit(int pin) const { return -1; }
    // Whether the module offers torch-height control.
    virtual bool HasThc() const { return false; }

    // Global number of local pin 0, handed out in module-list order.
    int GetFirstPin() const { return firstPin_; }
    void SetFirstPin(int firstPin) { firstPin_ = firstPin; }
    // The input word as last read (bit n = input bit n).
    std::uint32_t GetInputBits() const { return inputBits_.load(std::memory_order_acquire); }
    void SetInputBits(std::uint32_t bits) { inputBits_.store(bits, std::memory_order_release); }
    // The image of the module's digital outputs (bit n = output bit n).
    std::uint32_t GetOutputBits() const { return outputBits_.load(std::memory_order_acquire); }
    void SetOutputBits(std::uint32_t bits) { outputBits_.store(bits, std::memory_order_release); }

private:
    int firstPin_ = 0;
    std::atomic<std::uint32_t> inputBits_{0};
    std::atomic<std::uint32_t> outputBits_{0};
};

// A new, unopened pin model for a module kind (2 to 9), all its pins free; null for the
// kinds that get none (0 unrecognised, 1 firmware too old) and for unknown kinds.
std::unique_ptr<IoModuleBase> CreatePinModel(int kind);
