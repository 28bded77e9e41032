#pragma once

// The polls of the three module tests of the hardware dialog, without a window: what one
// poll makes of the module's input word and counters (the output word to send, what the
// lamps, gauges and the module's display show). The test dialogs run them on their
// timers and carry the results to the driver and their controls; the tests run them
// against tables of cases. Plain values, any thread (the dialogs use them on the GUI
// thread).
//
// - Handwheel module: a newly pressed button (pressed now, released at the poll before)
//   lights its LED and becomes the state; of several newly pressed at once only the first
//   in the module's button order counts; the axis button steps through the six axis LEDs
//   while it stays the state. Buttons held when the test begins count only after their
//   release; a failed read counts as all released. The wheel counter turns a dial of 400
//   counts, and the module's display shows the state and the counter.
// - Handset module: each LED lights while a button of its group is held, and three dials
//   follow the knobs' counters.
// - I/O extension module: eight check boxes switch the eight outputs; the lamps show the
//   eight pins as read back and the eight inputs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// ---- Handwheel module ----------------------------------------------------------------------

class HandwheelTestStep {
public:
    // The dial's counts in one turn.
    static constexpr int CountsPerTurn = 400;
    // The input bits of the red lamp and of the input that greys it out.
    static constexpr int EnableButtonBit = 5;
    static constexpr int EnablePanicBit = 6;

    struct Result {
        // The input word the lamps follow; none when the read failed (lamps unchanged).
        std::optional<uint32_t> lamps;
        // Whether the red lamp is enabled (none: unchanged).
        std::optional<bool> redLampEnabled;
        // The output word sent at every poll.
        int32_t outputWord = 0;
        // The dial's value; none when the counter could not be read (unchanged).
        std::optional<int> gauge;
        // The display command's bytes (after its display word), header included.
        std::string display;
    };

    // The display word of a line written, and the one of a clearing.
    static constexpr uint16_t LineDisplayWord = 0x7FFF;
    static constexpr uint16_t ClearDisplayWord = 0;
    // The bytes that clear the module's display.
    static std::string ClearDisplayBytes();
    // The line that shows the state and the counter, with its write header.
    static std::string DisplayLine(int state, int32_t position);

    // A new run: output word and state back to 0 (the previous inputs and the axis step
    // stay as they are).
    void BeginRun();
    // One poll: the input word (none when its read failed) and the wheel counter (none
    // when its read failed). The dialog takes it in two halves, as it reads the counter
    // only after sending the output word: the buttons (lamps, red lamp, output word), then
    // the wheel (dial and display line).
    Result Poll(std::optional<uint32_t> inputs, std::optional<int32_t> position);
    void PollButtons(std::optional<uint32_t> inputs, Result& result);
    void PollWheel(std::optional<int32_t> position, Result& result) const;

    int State() const { return state_; }
    int32_t OutputWord() const { return output_; }
    int StepIndex() const { return step_; }

private:
    int32_t output_ = 0;
    uint32_t previous_ = 0xFFFFFFFFu;
    int state_ = 0;
    int step_ = 0;
};

// ---- Handset module ------------------------------------------------------------------------

class HandsetTestStep {
public:
    // The position counters the poll reads (counter 0 first).
    static constexpr int Counters = 6;

    struct Result {
        std::optional<uint32_t> lamps;
        // Dials A, B and C; none when the counters could not be read (unchanged).
        std::optional<std::array<int, 3>> gauges;
        int32_t outputWord = 0;
    };

    // The dials' values from counters 3 (A), 5 (B) and 4 (C).
    static std::array<int, 3> Gauges(const std::array<int32_t, Counters>& counters);
    // The LED word for the buttons held.
    static int32_t OutputWord(uint32_t inputs);
    static Result Poll(std::optional<uint32_t> inputs, const std::optional<std::array<int32_t, Counters>>& counters);
};

// ---- I/O extension module ------------------------------------------------------------------

class IoExtensionTestStep {
public:
    static constexpr int Pins = 8;

    // Check box `box` (1 to 8) ticked or cleared: the output word to send. A box outside
    // 1 to 8 changes nothing.
    int32_t Toggle(int box, bool ticked);
    int32_t OutputWord() const { return output_; }

    // The input word bit of the lamp under check box k (1 to 8), and of input k's lamp.
    static int ReadBackBit(int k) { return k - 1; }
    static int InputBit(int k) { return k + 7; }
    // The input shown in a cell of the inputs' grid: row 0 or 1, pair 0 to 3.
    static int InputInCell(int row, int pair) { return 2 * pair + 1 + row; }

private:
    int32_t output_ = 0;
};
