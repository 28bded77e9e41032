// Stored passwords: the forms told apart, the check of each, hashes salted afresh and of
// the configured work, and malformed hashes that match nothing.
#include "users/PasswordHash.h"

#include "core/encryptions.h"

#include <gtest/gtest.h>

namespace {

using namespace PasswordHash;

// One fixed salt makes HashWith repeatable, so a failing row gives the same text on the next run.
const std::vector<unsigned char> Salt(SaltBytes, 0x5A);

} // namespace

// Each row pairs a stored text with the form Classify must report, a password Check must accept
// and one it must refuse. The wrong ones are near misses, such as "mill 42" for "Mill 42", so case
// and length both count.
TEST(PasswordHash, EachStoredFormChecksItsPassword)
{
    // Check has to take the work count from the stored text: this hash uses 1000 iterations, while
    // Store uses at least 600000.
    const std::string hash = HashWith("Mill 42", Salt, 1000);
    const struct {
        const char* name;
        std::string stored;
        Form form;
        const char* right; // nullptr: no text matches
        const char* wrong;
    } cases[] = {
        {"empty", EmptyForm(), Form::Empty, "", "x"},
        {"hash", hash, Form::Hash, "Mill 42", "mill 42"},
        {"older scrambled", encryptions::EncodeString("Mill 42"), Form::Legacy, "Mill 42", "Mill 4"},
        {"older empty marker", encryptions::EncodeString(std::string(EmptyPasswordMarker)), Form::Empty, "", "\u00a7-"},
        {"unset", "*", Form::Unusable, nullptr, ""},
        {"damaged scrambled", encryptions::EncodeString("Mill 42").substr(1), Form::Unusable, nullptr, "Mill 42"},
        {"plain text", "Mill42", Form::Unusable, nullptr, "Mill42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Classify(c.stored), c.form);
        if (c.right) {
            EXPECT_TRUE(Check(c.stored, c.right));
        }
        EXPECT_FALSE(Check(c.stored, c.wrong));
        EXPECT_EQ(c.stored.find(','), std::string::npos) << "fits the comma-separated record";
    }
}

TEST(PasswordHash, AHashMadeByAnotherToolChecks)
{
    // Made by Python's hashlib.pbkdf2_hmac, as an installation makes the fixed passwords'
    // hashes (the operator's guide): the same scheme read by an independent implementation.
    const std::string installed = "pbkdf2-sha256$1000$AQEBAQEBAQEBAQEBAQEBAQ==$hePU1oAi5S32zrw+KP7MNK+Pc3sDXAqEVjBCl0F9zhY=";
    // Comparing the whole text pins the field order and the base64 encoding as well as the digest.
    EXPECT_EQ(HashWith("Install 1", std::vector<unsigned char>(SaltBytes, 1), 1000), installed);
    EXPECT_TRUE(Check(installed, "Install 1"));
    EXPECT_FALSE(Check(installed, "Install 2"));
}

TEST(PasswordHash, StoredHashesAreSaltedAfreshWithTheFullWork)
{
    const std::optional<std::string> a = Store("same");
    const std::optional<std::string> b = Store("same");
    // Stops here if either optional is empty, since the lines below dereference both.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    const std::optional<HashParts> parts = ParseHash(*a);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->iterations, Iterations);
    // This floor and the literal prefix below work together: lowering Iterations fails here, and
    // raising it fails the prefix check until that text is changed too.
    EXPECT_GE(Iterations, 600000);
    EXPECT_NE(parts->salt, ParseHash(*b)->salt);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(a->rfind("pbkdf2-sha256$600000$", 0), 0u);
    EXPECT_TRUE(Check(*a, "same"));
    EXPECT_FALSE(Check(*a, "same "));
    // An empty password is not hashed but stored as the fixed marker, so it has no salt and is the
    // same each time.
    EXPECT_EQ(Store(""), EmptyForm());
}

TEST(PasswordHash, AMalformedHashMatchesNothing)
{
    const std::string good = HashWith("pw", Salt, 1000);
    // The rows below are built from this text, so it must parse first; otherwise they would be
    // refused for the wrong reason.
    ASSERT_TRUE(ParseHash(good));
    // Index of the first salt character. In "pbkdf2-sha256$1000$" the separators are at 13 and 18,
    // so the salt begins at 19.
    const size_t saltAt = good.find('$', good.find('$') + 1) + 1;
    // Each row spoils one part and keeps the rest valid. "cut" drops one whole base64 group of
    // four characters, so what remains still decodes but the digest is too short.
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"other scheme", "pbkdf2-sha1" + good.substr(good.find('$'))},
        {"no count", "pbkdf2-sha256$$" + good.substr(saltAt)},
        {"count zero", "pbkdf2-sha256$0$" + good.substr(saltAt)},
        {"count too large", "pbkdf2-sha256$2000000000$" + good.substr(saltAt)},
        {"count with sign", "pbkdf2-sha256$+1000$" + good.substr(saltAt)},
        {"short salt", "pbkdf2-sha256$1000$AAAA$" + good.substr(good.rfind('$') + 1)},
        {"bad base64", good.substr(0, good.size() - 3) + "!=="},
        {"fifth part", good + "$x"},
        {"cut", good.substr(0, good.size() - 4)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseHash(c.stored)) << c.name;
        EXPECT_NE(Classify(c.stored), Form::Hash) << c.name;
        EXPECT_FALSE(Check(c.stored, "pw")) << c.name;
    }
}

TEST(PasswordHash, ConstantTimeEqualsComparesWholeTexts)
{
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    // A text that is only the beginning of the other must not count as equal.
    EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
    EXPECT_TRUE(ConstantTimeEquals("", ""));
}
