#pragma once

// How the user accounts keep their passwords: never as text that can be turned back into
// the password, but as a salted slow hash (PBKDF2 with HMAC-SHA256), so that a copy of
// "Users.txt" gives nothing away cheaply. A stored password is one of
//
//   - the empty password: the scrambled empty-password marker, which the accounts have
//     always stored for "no password" (recognised without hashing, so that the start-up
//     knows at once whether an ordinary user needs the login dialog);
//   - a hash: "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and hash in Base64
//     (RFC 4648 with "=" padding), a form without commas that fits the comma-separated
//     user record;
//   - a scrambled password of an older version (the scrambler of encryptions), which still
//     logs in: the login then replaces it by a hash;
//   - anything else, which matches no password (an account whose password is not set up,
//     such as a built-in account whose hash the installation does not supply).
//
// Salts come from the system's cryptographic random source (OpenSSL RAND_bytes); hashes
// are compared in constant time. Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PasswordHash {

// The work factor of new hashes: one check takes 100 to 300 ms on the build machine
// (bench/PasswordBench.cpp), so a login answers within half a second and a guess costs
// as much.
inline constexpr int Iterations = 600000;
// Stored hashes are checked with their own count, within these bounds (a damaged count
// must not hold the login for minutes).
inline constexpr int MinIterations = 1;
inline constexpr int MaxIterations = 10000000;
inline constexpr std::size_t SaltBytes = 16;
inline constexpr std::size_t HashBytes = 32;

// The text that stands for "no password" in the scrambled form: two characters, the first
// outside ASCII, so that no one types it by chance.
extern const std::string_view EmptyPasswordMarker;

enum class Form {
    Empty,   // no password
    Hash,    // a salted hash of this version
    Legacy,  // a scrambled password of an older version
    Unusable // matches nothing
};

// The stored form of "no password".
std::string EmptyForm();
// Which kind of stored password this is.
Form Classify(std::string_view stored);
bool IsEmpty(std::string_view stored);

// The stored form of a password typed by the operator: the empty form for an empty text,
// else a new hash with a fresh salt. Nothing when the random source fails (the password is
// then not to be changed).
std::optional<std::string> Store(std::string_view password);
// A hash of the password with the given salt and count; for tests and the benchmark.
std::string HashWith(std::string_view password, const std::vector<unsigned char>& salt, int iterations);

// Whether the typed text is the stored password.
bool Check(std::string_view stored, std::string_view typed);

// The parts of a stored hash; nothing when the text is not a well-formed hash (unknown
// scheme, a count outside the bounds, salt or hash of the wrong size, bad Base64).
struct HashParts {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};
std::optional<HashParts> ParseHash(std::string_view stored);

// Equal texts, compared in a time that depends on their lengths only.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

} // namespace PasswordHash
