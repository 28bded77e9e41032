/*
 * Translates the 8-byte reports of a remote control with potentiometers, buttons and direction pad
 * into events, and drives its LEDs and three text lines. On the reader thread ReportReceived posts
 * the changed settings and then lets DecodeKeys post presses and releases, whose codes depend on
 * the current page. On the GUI thread UpdateDisplay sends the LED word and the composed lines,
 * each held back while unchanged. The page also selects which two axes are shown; it and the
 * displayed values cross between the threads as atomics.
 */
#include "pendant/USB_RemoteControl.h"

#include "pendant/PendantCoding.h"
#include "core/AxisAssignment.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include <algorithm>

namespace {

const PendantIdentity RemoteControlIdentity{0x015C, 0x0100, "RemoteControl Init", "RemoteControl Init failed",
                                            "RemoteControl Init OK", nullptr};

constexpr std::uint8_t Unset = 0xAA;
// Bit of each key in the key word.
constexpr std::array<int, 12> KeyBit = {22, 10, 23, 11, 0, 14, 1, 15, 6, 4, 7, 5};
// Key indices, not bits. The page key must stay last, because the loop in DecodeKeys ends before
// it.
constexpr int KeyPageLow = 8;
constexpr int KeyPageHigh = 9;
constexpr int KeyPage = 11;
constexpr int PageCount = 3;
constexpr int CallsPerKeepAlive = 150;

// Gives 9 and 10 on page 0, 19 and 20 on page 1, 29 and 30 on page 2.
int PageCode(int key, int page) { return 10 * page + (key == KeyPageLow ? 9 : 10); }
// Gives 100..103 on page 0 and 300..303 on page 2, clear of the button codes.
int DirectionCode(int direction, int page) { return 100 * page + 100 + direction; }

// The direction pad alone: exactly the two bits of one direction.
int DirectionsOf(std::uint32_t word)
{
    // The whole word is compared, so another key held down with a direction turns the result to 0,
    // and DecodeKeys then releases the direction.
    switch (word) {
    case (1u << 2) | (1u << 3): return 1 << 0;
    case (1u << 16) | (1u << 17): return 1 << 1;
    case (1u << 8) | (1u << 9): return 1 << 2;
    case (1u << 12) | (1u << 13): return 1 << 3;
    default: return 0;
    }
}

std::uint16_t LedWord(std::uint32_t flags)
{
    auto on = [flags](int bit) { return (flags & (1u << bit)) != 0; };
    std::uint16_t word = 0;
    if (on(SpindleCwFlag)) word |= 0x0200;
    if (on(SpindleCcwFlag) || on(CoolantM8Flag)) word |= 0x4000;
    if (on(CoolantM7Flag)) word |= 0x1000;
    if (on(ToolLengthOffsetFlag)) word |= 0x0800;
    return word;
}

} // namespace

USB_RemoteControl::USB_RemoteControl(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader)
    : PendantBase(mainWindow, PendantQueries::RemoteControl, RemoteControlIdentity)
{
    LogMessage(LogUserInfo, "*RemoteControl Constructor");
    last_.fill(Unset);
    // The cache holds padded text of full length, as SetDisplayLine compares it. A line that is
    // blank from the start is therefore not sent.
    lines_.fill(std::string(LineLength, ' '));
    // Starting the reader comes after the fills, as its thread may deliver a report immediately.
    StartReader(makeReader, ReaderModeChanged);
}

USB_RemoteControl::~USB_RemoteControl()
{
    LogMessage(LogUserInfo, "RemoteControl Destructor");
    // Has to happen in this destructor, while the members the reader callbacks use still exist.
    DestroyMe();
}

void USB_RemoteControl::ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t)
{
    if (length != ReportLength) return;
    // Read before the bytes below are stored. The step selector serves as the mark, so a
    // potentiometer that happens to stand at 0xAA is still reported the first time.
    const bool first = last_[4] == Unset;
    RCEvent event;
    int mask = 0;
    if (first || report[1] != last_[1]) {
        last_[1] = report[1];
        feedOverride_.store(OverridePercent(report[1]));
        event.SetFeedOverride(feedOverride_.load());
        mask |= RCFeedOverride;
    }
    if (first || report[2] != last_[2]) {
        last_[2] = report[2];
        spindleOverride_.store(OverridePercent(report[2]));
        event.SetSpindleOverride(spindleOverride_.load());
        mask |= RCSpindleOverride;
    }
    if (first || report[3] != last_[3]) {
        last_[3] = report[3];
        // Two thirds of the highest axis velocity is the top of the jog range: 90 gives 60.
        const double rapid = TheMachineConfig.MaxAxisVelocity.Get() * 2.0 / 3.0;
        double velocity = JogCurve(report[3], rapid);
        // 0 stands for rapid where the configuration jogs at rapid.
        if (velocity >= rapid) velocity = TheMachineConfig.JogRapid.Get() ? 0.0 : rapid;
        jogVelocity_.store(velocity);
        event.SetJogVelocity(velocity);
        mask |= RCJogVelocity;
    }
    if (first || report[4] != last_[4]) {
        last_[4] = report[4];
        static constexpr double Steps[] = {0.001, 0.01, 0.1, 1.0, 10.0};
        // Selector positions beyond the table give step size 0.
        event.SetStepSize(report[4] < 5 ? Steps[report[4]] : 0.0);
        mask |= RCStepSize;
    }
    event.SetChangeMask(mask);
    // Goes out even with an empty mask, and ahead of the keys, so that a press in the same report
    // follows the settings it came with.
    Post(event);
    DecodeKeys(report);
}

void USB_RemoteControl::PostKey(int mask, int code, bool pressed)
{
    RCEvent event;
    event.SetChangeMask(mask).SetKeyCode(code).SetKeyPressed(pressed);
    Post(event);
}

void USB_RemoteControl::DecodeKeys(const std::uint8_t* report)
{
    const std::uint32_t word = report[5] | (report[6] << 8) | (report[7] << 16);
    // The page before any switch in this report; buttons decoded by the loop still use it.
    const int page = page_.load();
    for (int i = 0; i < KeyPage; ++i) {
        const bool down = (word & (1u << KeyBit[static_cast<std::size_t>(i)])) != 0;
        bool& state = pressed_[static_cast<std::size_t>(i)];
        if (state == down) continue;
        state = down;
        PostKey(RCKey, i == KeyPageLow || i == KeyPageHigh ? PageCode(i, page) : i + 1, down);
    }

    const bool pageDown = (word & (1u << KeyBit[KeyPage])) != 0;
    if (pressed_[KeyPage] != pageDown) {
        pressed_[KeyPage] = pageDown;
        // Only the press switches; the page key itself posts no code.
        if (pageDown) {
            const int newPage = (page + 1) % PageCount;
            page_.store(newPage);
            // Releases name the old page, since the presses were posted under it: direction 1 held
            // on page 0 is released as 101, not 201.
            for (int j = 0; j < 4; ++j)
                if (heldDirections_ & (1 << j)) PostKey(RCDerivedKey, DirectionCode(j, page), false);
            // A paged button held through the switch is moved over: key 8 going from page 0 to 1
            // posts release 9, then press 19. Its later release then uses the new page and
            // matches.
            for (int key : {KeyPageLow, KeyPageHigh})
                if (pressed_[static_cast<std::size_t>(key)]) {
                    PostKey(RCKey, PageCode(key, page), false);
                    PostKey(RCKey, PageCode(key, newPage), true);
                }
        }
    }

    const int directions = DirectionsOf(word);
    if (directions != heldDirections_) {
        const int current = page_.load();
        // Releases go first, so moving from direction 0 to 1 on page 0 posts release 100 before
        // press 101.
        for (int j = 0; j < 4; ++j) {
            const int bit = 1 << j;
            if ((heldDirections_ & bit) && !(directions & bit)) PostKey(RCDerivedKey, DirectionCode(j, current), false);
        }
        for (int j = 0; j < 4; ++j) {
            const int bit = 1 << j;
            if (!(heldDirections_ & bit) && (directions & bit)) PostKey(RCDerivedKey, DirectionCode(j, current), true);
        }
        heldDirections_ = directions;
    }
}

bool USB_RemoteControl::SendReport(std::array<std::uint8_t, OutputLength>& report)
{
    report[0] = 0;
    return SendFeature(report.data(), report.size());
}

void USB_RemoteControl::SetDisplayLine(const std::string& text, int line)
{
    if (line < 1 || line > 3 || text.size() > LineLength) return;
    std::string shown = text;
    shown.resize(LineLength, ' ');
    std::string& cached = lines_[static_cast<std::size_t>(line - 1)];
    if (shown == cached) return;
    // Cached as shown even when the report fails: sent again when the text changes.
    cached = shown;
    std::array<std::uint8_t, OutputLength> report{};
    // Byte 1 is either a line number, 1 to 3, or a command, so new commands must keep off these
    // values. The 16 characters fill bytes 2..17.
    report[1] = static_cast<std::uint8_t>(line);
    std::copy(shown.begin(), shown.end(), report.begin() + 2);
    SendReport(report);
}

void USB_RemoteControl::SendLeds(std::uint32_t flags)
{
    const std::uint16_t word = LedWord(flags);
    std::uint8_t command = CommandLeds;
    // ledWord_ starts as a 32-bit value that no 16-bit word can equal, so the first call sends the
    // LEDs even when all are off.
    if (word == ledWord_) {
        // The 150th unchanged call passes and repeats the word under the keep-alive command. A
        // changed word does not restart the count.
        if (++ledCalls_ < CallsPerKeepAlive) return;
        ledCalls_ = 0;
        command = CommandKeepAlive;
    }
    ledWord_ = word;
    std::array<std::uint8_t, OutputLength> report{};
    report[1] = command;
    report[2] = static_cast<std::uint8_t>(word >> 8);
    report[3] = static_cast<std::uint8_t>(word & 0xFF);
    SendReport(report);
}

std::array<std::string, 3> USB_RemoteControl::ComposeLines() const
{
    BackEnd* machine = ActiveBackEnd.load();
    const MachineState* state = ActiveMachineState.load();
    AxisVector position = machine ? machine->GetCurrentPosition() : AxisVector();
    if (state) position = state->GetCurrentTransformation().ToProgram(position);

    // Configured axes are packed without gaps and shown two per page. With X, Z and A, page 0
    // shows X and Z, page 1 shows A above an empty place, and page 2 has no axis. Three pages use
    // indices 0..5, exactly this array.
    std::array<std::string, 6> axisTexts;
    std::size_t next = 0;
    static constexpr char Letters[] = {'X', 'Y', 'Z', 'A', 'B', 'C'};
    for (int id = 1; id <= 6; ++id) {
        if (!TheAxisAssignment.HasAxisId(id)) continue;
        axisTexts[next++] = AxisText(Letters[id - 1], position[TheAxisAssignment.GetAxisOfId(id)]);
    }
    char jog[32];
    // Rounded to a whole number at least five wide: a velocity of 50 gives "Jog: 3000". The stored
    // 0 that stands for rapid shows as 0.
    const int jogLength = std::snprintf(jog, sizeof jog, "Jog:%5.f", jogVelocity_.load() * 60.0);
    const std::string jogText(jog, static_cast<std::size_t>(std::max(jogLength, 0)));
    const std::string tool = "T" + std::to_string(state ? state->GetCurrTool() : 0);
    const std::string offset = WorkOffsetText(state ? state->GetCurrTransNum() : 0);

    const auto page = static_cast<std::size_t>(page_.load());
    std::array<std::string, 3> lines;
    std::array<std::uint8_t, LineLength> line{};
    auto compose = [&](std::initializer_list<std::pair<std::size_t, std::pair<std::string, std::size_t>>> parts) {
        // The buffer is shared by all three lines, so it is blanked first; later parts overwrite
        // earlier ones where they overlap.
        line.fill(' ');
        for (const auto& [column, text] : parts) CopyText(line.data(), column, LineLength, text.first, text.second);
        return std::string(line.begin(), line.end());
    };
    constexpr std::size_t All = std::string::npos;
    lines[0] = compose({{0, {axisTexts[2 * page], All}}, {11, {OverrideText('F', feedOverride_.load()), 5}}});
    lines[1] = compose({{0, {axisTexts[2 * page + 1], All}}, {11, {OverrideText('S', spindleOverride_.load()), 5}}});
    lines[2] = compose({{0, {jogText, All}}, {10, {tool, All}}, {13, {offset, 3}}});
    return lines;
}

bool USB_RemoteControl::UpdateDisplay()
{
    const MachineState* state = ActiveMachineState.load();
    SendLeds(state ? state->GetFlags() : 0);
    const auto lines = ComposeLines();
    for (int i = 0; i < 3; ++i) SetDisplayLine(lines[static_cast<std::size_t>(i)], i + 1);
    return true;
}
