/*
 * Turns user records and security entries into comma-separated text and back, with the scrambler
 * of encryptions as the outer layer. Encoding builds the plain text first and scrambles it;
 * decoding unscrambles, stops if the scrambler reports failure, then splits the text into fields.
 * The functions keep no state, and an unreadable input comes back as nullopt.
 */
#include "users/UserRecords.h"

#include "core/NumberFormat.h"
#include "core/encryptions.h"

#include <charconv>

std::string UserRecordText(const UserRecord& user)
{
    return std::to_string(user.id) + "," + std::to_string(user.level) + "," + user.name + "," + user.password + "," +
           std::to_string(user.failedLogins) + ";" + std::to_string(user.lockUntil);
}

std::string EncodeUserRecord(const UserRecord& user)
{
    return encryptions::EncodeString(UserRecordText(user));
}

// Four commas are the minimum. "7,3,a,b,HASH,2;0" gives id 7, level 3, name "a,b", password
// "HASH", failed count 2 and lock time 0, while "7,3,bob,2" has only three and is refused.
std::optional<UserRecord> SplitUserRecord(std::string_view text)
{
    // id and level up to the first two commas; the failed count after the last comma and
    // the password before it; the name is what lies between.
    const std::size_t first = text.find(',');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find(',', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::size_t last = text.rfind(',');
    if (last <= second) return std::nullopt;
    const std::size_t beforeLast = text.rfind(',', last - 1);
    if (beforeLast <= second) return std::nullopt;
    UserRecord user;
    user.id = StringToInt(text.substr(0, first));
    user.level = StringToInt(text.substr(first + 1, second - first - 1));
    user.name = std::string(text.substr(second + 1, beforeLast - second - 1));
    user.password = std::string(text.substr(beforeLast + 1, last - beforeLast - 1));
    const std::string_view tail = text.substr(last + 1);
    const std::size_t semicolon = tail.find(';');
    // Without a semicolon the count is the whole tail, because substr with npos runs to the end,
    // and lockInRecord stays false.
    user.failedLogins = StringToInt(tail.substr(0, semicolon));
    if (semicolon != std::string_view::npos) {
        const std::string_view lock = tail.substr(semicolon + 1);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(lock.data(), lock.data() + lock.size(), value);
        // Stricter than the other numbers: an empty lock time or trailing characters, as in "2;"
        // or "2;15x", reject the whole record instead of reading as 0.
        if (error != std::errc() || end != lock.data() + lock.size()) return std::nullopt;
        user.lockUntil = value;
        user.lockInRecord = true;
    }
    return user;
}

std::optional<UserRecord> DecodeUserRecord(std::string_view stored)
{
    const DecodedString decoded = encryptions::DecodeString(stored);
    if (!decoded.ok) return std::nullopt;
    return SplitUserRecord(decoded.text);
}

std::string EncodeSecurityEntry(const SecurityEntry& entry)
{
    return encryptions::EncodeString(std::to_string(entry.userId) + "," + std::to_string(entry.rightId));
}

std::optional<SecurityEntry> DecodeSecurityEntry(std::string_view stored)
{
    const DecodedString decoded = encryptions::DecodeString(stored);
    if (!decoded.ok) return std::nullopt;
    // A view into `decoded`, which must outlive the parsing below.
    const std::string_view text = decoded.text;
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    SecurityEntry entry;
    entry.userId = StringToInt(text.substr(0, comma));
    entry.rightId = StringToInt(text.substr(comma + 1));
    return entry;
}

// An empty name passes. So does a semicolon, since the reader looks for one only after the last
// comma.
bool IsStorableUserName(std::string_view name)
{
    return name.find(',') == std::string_view::npos;
}
