// libFuzzer target over the reader of "Users.txt" records: the input is taken as a stored
// value (scrambled, as a User_NN or Secure_NN key holds it), as the text inside the
// scrambled envelope, and as a stored password. These must hold:
// - a record that reads is written back and read again into the same fields (the split
//   finds the fields from both ends, so a name with commas survives too);
// - a security entry likewise;
// - a stored password that parses as a hash has a count within the bounds and a salt and
//   hash of their sizes; the password forms are told apart without a crash;
// - no crash, no sanitizer report.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/users/usersfile_fuzz -max_total_time=600 CORPUS_DIR tests/data/users/usersfile-fuzz-seeds

#include "core/encryptions.h"
#include "users/PasswordHash.h"
#include "users/UserRecords.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "usersfile_fuzz: %s\n", what);
    std::abort();
}

bool SameUser(const UserRecord& a, const UserRecord& b)
{
    return a.id == b.id && a.level == b.level && a.name == b.name && a.password == b.password &&
           a.failedLogins == b.failedLogins;
}

// Written back and read again, a record keeps its fields.
void CheckRoundTrip(const UserRecord& user)
{
    const std::optional<UserRecord> split = SplitUserRecord(UserRecordText(user));
    Check(split && SameUser(*split, user), "a record does not split back into its fields");
    const std::optional<UserRecord> stored = DecodeUserRecord(EncodeUserRecord(user));
    Check(stored && SameUser(*stored, user), "a stored record does not read back into its fields");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // A stored value.
    if (const std::optional<UserRecord> user = DecodeUserRecord(input)) CheckRoundTrip(*user);
    if (const std::optional<SecurityEntry> entry = DecodeSecurityEntry(input)) {
        const std::optional<SecurityEntry> again = DecodeSecurityEntry(EncodeSecurityEntry(*entry));
        Check(again && again->userId == entry->userId && again->rightId == entry->rightId,
              "a security entry does not read back");
    }

    // The text inside the envelope, as far as the envelope carries it unchanged (UTF-8
    // without a zero byte, which is what the reader ever sees).
    const DecodedString carried = encryptions::DecodeString(encryptions::EncodeString(input));
    if (carried.ok && carried.text == input)
        if (const std::optional<UserRecord> user = SplitUserRecord(input)) CheckRoundTrip(*user);

    // A stored password. Checking one against a hash would run the slow hash: only the
    // forms and the parts are taken here.
    const PasswordHash::Form form = PasswordHash::Classify(input);
    if (const std::optional<PasswordHash::HashParts> parts = PasswordHash::ParseHash(input)) {
        Check(form == PasswordHash::Form::Hash, "a parsed hash is not classified as one");
        Check(parts->iterations >= PasswordHash::MinIterations && parts->iterations <= PasswordHash::MaxIterations,
              "a hash's count is outside the bounds");
        Check(parts->salt.size() == PasswordHash::SaltBytes && parts->hash.size() == PasswordHash::HashBytes,
              "a hash's salt or hash has the wrong size");
    }
    if (form != PasswordHash::Form::Hash) PasswordHash::Check(input, "x");
    return 0;
}
