#pragma once

#include <cstdint>

// The compiled wait condition of an UNTIL (input, output, logic-net and variable tests
// combined by AND, OR and NOT in postfix order). The interpreter builds and owns it; a
// machine stage that receives one with a move or a dwell evaluates it against its view
// while the motion runs (bool Condition::Evaluate(MachineState&)). It must stay unchanged
// until the machine has finished with it: the interpreter waits for the machine after
// such a move or dwell. The machine model only passes the pointer along.
class Condition;

// One modal command of a program line (a G, M, S, T, variable, output or other address
// word) on its way through the FrontEnd chain. A plain record: copied as a whole, e.g.
// into the head of a queued StateChange.
struct CommandWord {
    char code = 0;          // the word letter: 'G', 'M', 'S', 'T', 'F', 'O', 'L', 'P', '#', ...
    std::uint8_t subCode = 0; // a modifier, as a rule an on/off switch (G43, L49, G69, M50...)
    std::int32_t number = 0;  // G or M number, variable or output number; -1 where none
    double argument = 0.0;  // the word's value
    double extra1 = 0.0;    // two further values of commands that carry more (M46)
    double extra2 = 0.0;
    Condition* condition = nullptr; // a dwell's wait condition, or null (not owned)

    CommandWord() = default;
    // Letter and number; everything else cleared.
    CommandWord(char code_, std::int32_t number_) : code(code_), number(number_) {}

    // Empties the record as a new one is.
    void Clear() { *this = CommandWord(); }
};
