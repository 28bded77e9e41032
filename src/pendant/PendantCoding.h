#pragma once

// The number and text codings the pendant drivers share: potentiometer and jog curves of
// the remote controls, the texts of their displays and their bounded copy into a display
// record, the coordinate and step codes of the two XHC handwheels and the splitting of a
// display block into 8-byte feature reports. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Remote control potentiometer 0..255 to an override: 0 -> 0, 128 -> 100, 255 -> 150.
double OverridePercent(int value);
// Remote control jog speed potentiometer 0..255 to a velocity: exponential from about
// 0.083 up to rapid / 2, then linear up to `rapid` at 255. 0 for value 0 and for a rapid
// that is not above 0.
double JogCurve(int value, double rapid);

// "%c:%8.3f".
std::string AxisText(char letter, double value);
// "F%3.f%%" / "S%3.f%%" with the given letter.
std::string OverrideText(char letter, double percent);
// "G53".."G59" for 0..6, "G5X" for 7, "G92" for 8, "G??" otherwise.
std::string WorkOffsetText(int transformationNumber);
// Copies at most `maxLength` characters of `text` to `record` from `column` on, and never
// past `end` (the end of the record's text area).
void CopyText(std::uint8_t* record, std::size_t column, std::size_t end, const std::string& text,
              std::size_t maxLength = std::string::npos);

// An XHC display coordinate, 4 bytes little-endian: integer part (16 bits), then the
// thousandths times 10 with bit 15 for a negative value; rounded half up to 3 decimals.
void EncodeDisplayCoordinate(double value, std::uint8_t* out);
// The integer part of the value as a 16-bit little-endian word (its low 16 bits; 0 for a
// value that is no number).
void PutDisplayWord(std::uint8_t* out, double value);
// The step code the XHC HB04 shows for a wheel step.
int XhcStepCode(double step);

// One feature report of an XHC display: the report id and 7 bytes of the block.
constexpr std::uint8_t XhcDisplayReportId = 6;
constexpr std::size_t XhcDisplayReportSize = 8;
constexpr std::size_t XhcDisplayChunk = XhcDisplayReportSize - 1;
using FeatureSender = std::function<bool(const std::uint8_t* data, std::size_t length)>;
// Sends the block (a multiple of 7 bytes) as reports of 8 bytes in order; stops at the
// first that fails and returns false, else true.
bool SendXhcBlock(const std::uint8_t* block, std::size_t length, const FeatureSender& send);
// The blank display: a block of 42 bytes, 0xFE 0xFD 0x0F and zeros.
bool SendXhcClear(const FeatureSender& send);
