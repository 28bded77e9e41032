// The small services of the real machine's I/O poll: the handwheel words and the display
// of a handset module (or the words a USB pendant stored), the timed pulse of the
// automatic lubrication output, and the directional mist nozzles that follow the
// direction of travel. The poll steps run on the worker thread; SetHandWheelPos runs on
// the pendant reader threads and StartLubrication on any thread, each writing atomics.

#include "motion/RealMachine.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "driver/src/CorvaDriver.h"
#include "io/IoMapping.h"
#include "machine/MachineState.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// I/O polls per second at the GUI's 40 ms poll.
constexpr double PollsPerSecond = 25.0;
constexpr int ShortestPulse = 2;
// The display message: FF 01 00 clears the display, FF 02 00 precedes a text.
constexpr char DisplayLead = '\xFF';
constexpr char DisplayClear = '\x01';
constexpr char DisplayText = '\x02';
constexpr int DisplayHeader = 3;
// Outside Latin-1.
constexpr char Unmappable = '?';
// Mist nozzle sectors and their widening for the nozzle that is on (degrees).
constexpr double Hysteresis = 5.0;

// Characters 0xA0..0xFF as the handset's display shows them.
constexpr std::array<std::uint8_t, 96> HandsetCharacters = {
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, // A
    0xDF, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, // B
    0x41, 0x41, 0x41, 0xEA, 0x8E, 0x8F, 0x92, 0x80, 0x45, 0x90, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49, // C
    0x44, 0x9C, 0x4F, 0x4F, 0x4F, 0xEC, 0x99, 0xF7, 0xEE, 0x55, 0x55, 0x55, 0x9A, 0x59, 0x1C, 0xE7, // D
    0x85, 0xE0, 0x83, 0xEB, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xE1, 0x8C, 0x8B, // E
    0xA1, 0x9B, 0x95, 0xE2, 0x93, 0xED, 0x94, 0xF8, 0xEF, 0x97, 0xE3, 0x96, 0x81, 0x79, 0x1C, 0x98, // F
};
constexpr std::uint8_t FirstMapped = 0xA0;

// The first `limit` characters of a UTF-8 text as 8-bit (Latin-1) characters; characters
// beyond Latin-1 become '?', a byte that is no valid UTF-8 is taken as it stands.
std::string ToEightBit(const std::string& text, std::size_t limit)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < limit;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (lead >= 0xF8 || (lead >= 0x80 && lead < 0xC0)) extra = 0;
        std::uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        bool valid = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            code = lead;
            extra = 0;
        }
        out.push_back(code <= 0xFF ? static_cast<char>(code) : Unmappable);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

// ---- Handwheel words and handset display ---------------------------------------------------

void RealMachine::SetHandWheelPos(std::uint32_t position, std::uint32_t timeStamp, std::uint32_t endTime)
{
    wheelPosIn_ = position;
    wheelTimeStamp_ = timeStamp;
    wheelEndTime_ = endTime;
    LogMessage(LogPositionInfo, "SetHandWheelPos p=%X ts=%X et=%X", position, timeStamp, endTime);
}

void RealMachine::UpdateHandwheel()
{
    const int kind = TheGeneralConfig.HandwheelType;
    if (kind == ModuleHandwheel) {
        IoModule* module = wheelModule_;
        CorvaDriver* driver = TheDriver.load();
        if (!module || !driver) return;
        const ModuleId id = module->GetModuleId();
        std::int32_t words[WheelWords] = {};
        std::int32_t ref = 0;
        if (driver->GetPositions(id, words, WheelWords, &ref))
            for (int k = 0; k < WheelWords; ++k) wheelStatus_[static_cast<std::size_t>(k)] = words[k];
        const bool odd = (wheelPollCount_++ & 1) != 0;
        if (odd && wheelTextChanged_)
            UpdateDisplay();
        else
            driver->SendNop(id);
        return;
    }
    const bool usb = kind == UsbHandwheel;
    wheelStatus_[0] = usb ? static_cast<std::int32_t>(wheelPosIn_.load()) : 0;
    wheelStatus_[1] = usb ? static_cast<std::int32_t>(wheelEndTime_.load()) : 0;
    wheelStatus_[2] = usb ? static_cast<std::int32_t>(wheelTimeStamp_.load()) : 0;
}

void RealMachine::UpdateDisplay()
{
    std::string text;
    if (!TakeHandWheelText(text)) return;
    LogMessage(LogUserDebug, "UpdateDisplay: l=%d %s", static_cast<int>(text.size()), text.c_str());
    char message[DisplayHeader + MaxDisplayChars + 1] = {DisplayLead, DisplayClear, 0};
    int length = DisplayHeader;
    if (!text.empty()) {
        message[1] = DisplayText;
        const std::string eightBit = ToEightBit(text, MaxDisplayText);
        length += ConvertDisplayText(message + DisplayHeader, eightBit.c_str());
    }
    IoModule* module = wheelModule_;
    CorvaDriver* driver = TheDriver.load();
    if (!module || !driver) return;
    driver->SetDisplayText(module->GetModuleId(), static_cast<std::uint16_t>(wheelLeds_ & 0xFFFF), message, length);
}

int RealMachine::ConvertDisplayText(char* dst, const char* src)
{
    int n = 0;
    for (; n < MaxDisplayChars && src[n] != 0; ++n) {
        const auto c = static_cast<std::uint8_t>(src[n]);
        dst[n] = static_cast<char>(c >= FirstMapped ? HandsetCharacters[c - FirstMapped] : c);
    }
    dst[n] = 0;
    return n;
}

// ---- Lubrication ------------------------------------------------------------------------------

void RealMachine::StartLubrication()
{
    const double polls = std::trunc(TheGeneralConfig.LubePulsSecs * PollsPerSecond + 1.0);
    const int length = polls >= ShortestPulse && polls < static_cast<double>(INT32_MAX) ? static_cast<int>(polls) : ShortestPulse;
    lubePulseLen_ = length;
    lubeCounter_ = length;
}

void RealMachine::CountDownLubrication()
{
    int count = lubeCounter_;
    if (count == 0) return;
    if (count == lubePulseLen_) InternalSetOutput(LubricationOut, true, true);
    // A pulse started meanwhile keeps its own count.
    if (!lubeCounter_.compare_exchange_strong(count, count - 1)) return;
    if (count == 1) InternalSetOutput(LubricationOut, false, true);
}

// ---- Directional mist nozzles -------------------------------------------------------------------

void RealMachine::UpdateMistNozzles(const AxisVector& delta)
{
    double angle = 0.0;
    double r = 0.0;
    XYToPolar(delta[AxisX], delta[AxisY], angle, r);
    const MachineState* view = GetMachineState();
    const bool mist = view && view->TestFlag(CoolantM7Flag);
    if (r == 0.0 && mist && mistOutput_ != 0) return;
    if (!mist) {
        if (mistOutput_ != 0) InternalSetOutput(mistOutput_, false, true);
        mistOutput_ = 0;
        return;
    }
    const double w = Planner().State().mistSectorHalf;
    double b0 = w;
    double b1 = 180.0 - w;
    double b2 = 180.0 + w;
    double b3 = 360.0 - w;
    // The nozzle that is on keeps a sector widened at both ends.
    if (mistAngle_ == 0.0) {
        b3 -= Hysteresis;
        b0 += Hysteresis;
    } else if (mistAngle_ == 90.0) {
        b0 -= Hysteresis;
        b1 += Hysteresis;
    } else if (mistAngle_ == 180.0) {
        b1 -= Hysteresis;
        b2 += Hysteresis;
    } else {
        b2 -= Hysteresis;
        b3 += Hysteresis;
    }
    if (r == 0.0) angle = mistAngle_;
    int output = 0;
    if (angle < b0 || angle >= b3) {
        mistAngle_ = 0.0;
        output = MistXPlusOut;
    } else if (angle < b1) {
        mistAngle_ = 90.0;
        output = MistYPlusOut;
    } else if (angle < b2) {
        mistAngle_ = 180.0;
        output = MistXMinusOut;
    } else {
        mistAngle_ = 270.0;
        output = MistYMinusOut;
    }
    if (output == mistOutput_) return;
    if (mistOutput_ != 0) InternalSetOutput(mistOutput_, false, true);
    mistOutput_ = output;
    InternalSetOutput(output, true, true);
}
