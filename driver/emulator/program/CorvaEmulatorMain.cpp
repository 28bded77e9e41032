// corva-emulator: an emulated hardware module on a network interface. It answers the
// controller over raw Ethernet (EtherType 0x15B3) on the interface it is given, as a
// module of the chosen kind would, until it is stopped with SIGINT or SIGTERM. Used by the
// end-to-end tests on a veth pair between network namespaces, and by hand.

#include "driver/emulator/EmulatorStateFile.h"
#include "driver/emulator/EmulatorStation.h"
#include "driver/src/RawSocketPort.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns the command line into an EmulatorConfig, builds the module and its station on a raw
// socket, then waits in the main thread for a stop signal. The small parsers report success as a
// bool, and main turns a failure into a message through Fail. With a state or control file given,
// the wait becomes a polling loop that first feeds new control lines to the emulator and then
// writes its snapshot. The stop signals have to be blocked before the station starts, and the
// station has to stop before the last snapshot is written.
const char* const Usage =
    "usage: corva-emulator --interface NAME [options]\n"
    "  --interface NAME       network interface to answer on (raw Ethernet, needs CAP_NET_RAW)\n"
    "  --kind KIND            module kind (%s; default tarvik)\n"
    "  --mac XX:XX:XX:XX:XX:XX  module address (default: the interface's)\n"
    "  --name TEXT, --hardware TEXT, --software TEXT   identification texts\n"
    "  --axes N               step counters reported (0..6)\n"
    "  --time-scale X         run the module X times faster than real time (default 1)\n"
    "  --switch AXIS:STEPS:above|below:BIT   a switch on an axis flipping input BIT\n"
    "  --resting-inputs HEX   input levels with no switch active (24 bits)\n"
    "  --estop-input BIT      e-stop input (-1: none); --estop-low: active at level 0\n"
    "  --modbus-tcp HOST:PORT forward Modbus requests to this Modbus TCP slave\n"
    "  --drop R, --duplicate R, --reorder R   fault rates 0..1 per frame\n"
    "  --delay-us N, --jitter-us N, --seed N  frame delay and its random part\n"
    "  --state-file PATH      keep the module's state in the file (rewritten every 100 ms\n"
    "                         and at the stop): the configuration registers received\n"
    "                         (last value of each), outputs, step counters, the display\n"
    "                         text, the firmware image's verdict and CRC-32 and the\n"
    "                         NOP records taken\n"
    "  --control-file PATH    take changes of the machine around the module from the\n"
    "                         file while running (read every 100 ms, lines appended):\n"
    "                         \"input BIT 0|1\" sets an input's level, \"wheel COUNTS\"\n"
    "                         turns the handwheel\n"
    "  --reject-firmware      refuse every firmware image\n";

// Succeeds on six groups of one or two hex digits, so each value fits a byte. On failure mac keeps
// its old value, which main relies on when it passes the configured address directly.
bool ParseMac(const std::string& text, MacAddress& mac)
{
    unsigned b[6];
    char tail;
    // The seventh conversion catches trailing text: "02:00:00:00:00:01" converts 6 items and
    // passes, while the same text with an "x" behind it converts 7 and is refused.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) mac.bytes[i] = static_cast<uint8_t>(b[i]);
    return true;
}

// Accepts the text only if strtod used all of it: "1.5" passes, "1.5x" and an empty text do not.
// value is overwritten even on failure, so callers use it only after a true result.
bool ParseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

// Same whole-text rule as ParseNumber, and value is likewise written on failure. With base 16 an
// optional "0x" prefix is accepted too.
bool ParseInt(const std::string& text, long& value, int base = 10)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, base);
    return end != text.c_str() && *end == '\0';
}

// Example: "2:1500:above:7" gives axis 2, position 1500, activeAbove true and input bit 7. s is
// filled only once every check has passed.
bool ParseSwitch(const std::string& text, AxisSwitch& s)
{
    char side[16] = {};
    long axis = 0;
    long steps = 0;
    long bit = 0;
    // The width 15 leaves room in side for the terminating zero; keep the two in step.
    if (std::sscanf(text.c_str(), "%ld:%ld:%15[a-z]:%ld", &axis, &steps, side, &bit) != 4) return false;
    // The ranges mirror MotionUnit's MaxAxes (6) and InputBits (24), counted from 0.
    if (axis < 0 || axis > 5 || bit < 0 || bit > 23) return false;
    if (std::strcmp(side, "above") != 0 && std::strcmp(side, "below") != 0) return false;
    s.axis = static_cast<int>(axis);
    s.positionSteps = static_cast<int32_t>(steps);
    s.activeAbove = std::strcmp(side, "above") == 0;
    s.inputBit = static_cast<int>(bit);
    return true;
}

// Used alone as the nanosecond part of a timespec, so it must stay below 1,000,000,000.
constexpr long StatePeriodNs = 100'000'000;

// The changes of the machine around the module that a test appends to a file while the
// module runs: each new complete line is applied once, in order.
class ControlFile {
public:
    explicit ControlFile(std::string path) : path_(std::move(path)) {}
    // Reopens the file on each call and reads from the first byte not yet consumed. A file that
    // doesn't exist yet is no error: the next call tries again. Since progress is a byte offset,
    // the file may only grow; text rewritten before that offset is not seen.
    void Apply(ModuleEmulator& emulator)
    {
        if (path_.empty()) return;
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(done_));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t start = 0;
        // Only text ended by a newline is taken. With "input 3 1\nwhe" the loop handles the first
        // line and leaves start at 10, so "whe" is read again once its line is complete.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            long bit = 0;
            long level = 0;
            long counts = 0;
            // An input line with a bit outside 0..23 fails here, doesn't match "wheel" either, and
            // so ends in the message below.
            if (std::sscanf(line.c_str(), "input %ld %ld", &bit, &level) == 2 && bit >= 0 && bit <= 23)
                emulator.SetInput(static_cast<int>(bit), level != 0);
            else if (std::sscanf(line.c_str(), "wheel %ld", &counts) == 1)
                emulator.TurnHandwheel(static_cast<int>(counts));
            else
                std::fprintf(stderr, "corva-emulator: control line not understood: %s\n", line.c_str());
        }
        // Lines that were not understood count as consumed too, so each is reported once and
        // doesn't block those behind it.
        done_ += start;
    }

private:
    std::string path_;
    size_t done_ = 0;
};

// Returns the exit status for a failed start, 2, so that callers can write "return Fail(...)"; a
// receive failure while running gives 1.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "corva-emulator: %s\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    EmulatorConfig config;
    std::string interfaceName;
    std::string macText;
    std::string stateFile;
    std::string controlFile;
    double scale = 1.0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Usage is the format string here, with one %s for the kinds; a literal percent sign
            // added to it must be doubled.
            std::printf(Usage, KindKeys().c_str());
            return 0;
        }
        if (a == "--reject-firmware") {
            config.rejectFirmware = true;
            continue;
        }
        if (a == "--estop-low") {
            config.estopActiveHigh = false;
            continue;
        }
        // Options without a value must be handled above this check, or they would swallow the next
        // argument.
        if (i + 1 >= args.size()) return Fail("option " + a + " needs a value (see --help)");
        const std::string& v = args[++i];
        double number = 0;
        long integer = 0;
        if (a == "--interface") interfaceName = v;
        else if (a == "--kind") {
            if (!FindKind(v, config.kind)) return Fail("unknown kind \"" + v + "\" (kinds: " + KindKeys() + ")");
        } else if (a == "--mac") macText = v;
        else if (a == "--state-file") stateFile = v;
        else if (a == "--control-file") controlFile = v;
        else if (a == "--name") config.name = v;
        else if (a == "--hardware") config.hardware = v;
        else if (a == "--software") config.software = v;
        else if (a == "--axes" && ParseInt(v, integer) && integer >= 0 && integer <= 6) config.axes = static_cast<int>(integer);
        else if (a == "--time-scale" && ParseNumber(v, number) && number > 0) scale = number;
        else if (a == "--switch") {
            AxisSwitch s;
            if (!ParseSwitch(v, s)) return Fail("bad switch \"" + v + "\" (AXIS:STEPS:above|below:BIT)");
            config.switches.push_back(s);
        } else if (a == "--resting-inputs" && ParseInt(v, integer, 16)) config.restingInputs = static_cast<uint32_t>(integer);
        else if (a == "--estop-input" && ParseInt(v, integer) && integer >= -1 && integer <= 23)
            config.estopInput = static_cast<int>(integer);
        else if (a == "--modbus-tcp") {
            // Splitting at the last colon keeps any earlier colons in the host part.
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || !ParseInt(v.substr(colon + 1), integer) || integer <= 0 || integer > 65535)
                return Fail("bad Modbus TCP slave \"" + v + "\" (HOST:PORT)");
            config.modbusTcp = ModbusTcpTarget{v.substr(0, colon), static_cast<int>(integer), 500};
        } else if (a == "--drop" && ParseNumber(v, number)) config.faults.dropRate = number;
        else if (a == "--duplicate" && ParseNumber(v, number)) config.faults.duplicateRate = number;
        else if (a == "--reorder" && ParseNumber(v, number)) config.faults.reorderRate = number;
        else if (a == "--delay-us" && ParseInt(v, integer) && integer >= 0) config.faults.delayUs = integer;
        else if (a == "--jitter-us" && ParseInt(v, integer) && integer >= 0) config.faults.jitterUs = integer;
        else if (a == "--seed" && ParseInt(v, integer)) config.faults.seed = static_cast<uint32_t>(integer);
        else return Fail("bad option or value: " + a + " " + v + " (see --help)");
    }
    if (interfaceName.empty()) return Fail("no --interface given (see --help)");

    std::string error;
    if (!RawSocketPort::CheckAccess(error)) return Fail(error);
    RawSocketPort port;
    std::unique_ptr<PacketAdapter> adapter = port.OpenAdapter(interfaceName, error);
    if (!adapter) return Fail("cannot open interface " + interfaceName + ": " + error);
    adapter->SetReadTimeout(DefaultReadTimeoutMs);
    // The interface's address is known only once the adapter is open, so --mac is applied here,
    // over that default, and not in the option loop.
    config.mac = adapter->Mac();
    if (!macText.empty() && !ParseMac(macText, config.mac)) return Fail("bad address \"" + macText + "\"");

    // SIGINT and SIGTERM are taken by sigwait below, in this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait needs the signals blocked, and threads created later inherit this mask. Without it,
    // a signal could end the process by default action, before the final state is written.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ScaledClock clock(scale);
    ModuleEmulator emulator(config, clock);
    EmulatorStateFile state(stateFile);
    // Registered before the station starts, so the first record is noted too. The lambda holds
    // state by reference; station is declared later and therefore destroyed before it.
    if (!stateFile.empty()) emulator.SetRecordObserver([&](const DecodedCommand& record) { state.Note(record); });
    EmulatorStation station(emulator, *adapter, clock);
    if (!station.Start(error)) return Fail(error);
    std::printf("corva-emulator: %s \"%s\" on %s, address %s, time scale %g\n", IdentityOf(config.kind).key,
                config.EffectiveName().c_str(), interfaceName.c_str(), FormatMac(config.mac).c_str(), scale);
    // Output to a pipe or file is buffered, so without the flush a script waiting for this line
    // might not see it until exit.
    std::fflush(stdout);

    // A failed write is reported but doesn't stop the module; the next period tries again.
    const auto writeState = [&] {
        if (stateFile.empty()) return;
        if (!state.Write(emulator.GetSnapshot()))
            std::fprintf(stderr, "corva-emulator: cannot write %s\n", stateFile.c_str());
    };
    ControlFile control(controlFile);
    if (stateFile.empty() && controlFile.empty()) {
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } else {
        const timespec period{0, StatePeriodNs};
        // The call returns a negative value when the period passes without a signal, which runs
        // the body, and the signal's number otherwise, which ends the loop. The period is real
        // time, not scaled by --time-scale.
        while (sigtimedwait(&stopSignals, nullptr, &period) < 0) {
            control.Apply(emulator);
            writeState();
        }
    }
    // Stopping first lets the last snapshot and the counters below cover what the station handled
    // up to its end.
    station.Stop();
    writeState();
    const ModuleEmulator::Counters c = emulator.GetCounters();
    // "dropped" sums three causes: 2 short frames, 0 forged and 3 bad records print as 5. The
    // casts make the arguments match %llu.
    std::printf("corva-emulator: stopped; frames in %llu, out %llu, identifications %llu, records %llu, dropped %llu\n",
                static_cast<unsigned long long>(c.framesReceived), static_cast<unsigned long long>(c.framesSent),
                static_cast<unsigned long long>(c.rescoms), static_cast<unsigned long long>(c.recordsRun),
                static_cast<unsigned long long>(c.shortFrames + c.forgedFrames + c.badRecords));
    return station.ReceiveFailed() ? 1 : 0;
}
