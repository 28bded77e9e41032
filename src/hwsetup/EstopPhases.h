#pragma once

// The emergency-stop test's counting: the operator is asked to press the e-stop button
// and then to release it, and a phase passes when four reads in a row (one per 50 ms
// tick) showed the asked state. The count is not reset between the phases, so a button
// already released passes the release phase on its first read. A machine with a
// redundant safety circuit may pass a phase with the override word instead, only with its
// box ticked; the word is the general setting "EstopOverride" (the word given to
// operators until now while the setting is empty).
//
// GUI thread only. One tick flushes the primary module's link and waits for its
// acknowledgement, so the input read next is fresh.

#include <cstdint>
#include <string>

class CorvaDriver;
class IoMapping;

class EstopPhases {
public:
    static constexpr int PassingReads = 4;
    static constexpr int LonvekTwoKind = 7;
    static constexpr int LonvekTwoEstopPin = 20;
    static constexpr int EstopPin = 11;
    static constexpr const char* DefaultOverrideWord = "Kelpie";

    // Starts a phase asking for the button pressed (true) or released (false).
    void Begin(bool wantPressed) { wantPressed_ = wantPressed; }
    bool WantsPressed() const { return wantPressed_; }
    // One read of the input bit (1: circuit closed, released); true when the phase passed.
    bool Read(bool bitSet);
    int MatchCount() const { return matchCount_; }

    // One timer tick against the primary module of the mapping: flush, read the inputs,
    // count. False when the phase has not passed, also when there is no primary module or
    // its inputs cannot be read (nothing is counted then).
    bool Tick(CorvaDriver& driver, IoMapping& mapping);

    // The override word in force: the setting, or the word of old while it is empty.
    static std::string OverrideWord();
    // Whether the typed word passes the phase: the exact word, with the box ticked.
    static bool AcceptsOverride(const std::string& typed, bool boxTicked);

private:
    bool wantPressed_ = false;
    int matchCount_ = 0;
};
