/*
 * Turns passwords into their stored form and tests typed ones against it. Store draws a salt and
 * lets HashWith build the text from scheme, count, salt and derived hash; ParseHash takes such a
 * text apart again. Check first asks Classify which form it has, then compares derived bytes for a
 * hash or scrambled texts for a legacy entry. No state is kept between calls: the count and salt
 * needed to repeat a derivation travel inside the stored text.
 */
#include "users/PasswordHash.h"

#include "core/encryptions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>

namespace PasswordHash {

const std::string_view EmptyPasswordMarker = "\u00a7-";

namespace {

// ParseHash demands this exact text, so changing it turns the hashes already stored into
// Form::Unusable.
constexpr std::string_view Scheme = "pbkdf2-sha256";
constexpr char Separator = '$';

std::string Base64(const std::vector<unsigned char>& bytes)
{
    // Includes room for the closing NUL that EVP_EncodeBlock writes after the text: 16 salt bytes
    // give 4 * 6 + 1 = 25 places, and the resize then cuts back to 24 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Strict Base64 of whole groups of four with "=" padding; nothing for anything else.
std::optional<std::vector<unsigned char>> FromBase64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0 || text.size() > 1024) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    // EVP_DecodeBlock by itself tolerates surrounding white space, so the alphabet is checked here
    // first; an "=" ahead of the counted padding fails too.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok) return std::nullopt;
    }
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes: the 24 characters of a salt decode to 18
    // bytes, and taking off two for "==" leaves 16.
    if (n < 0 || static_cast<std::size_t>(n) < padding) return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

std::vector<unsigned char> Derive(std::string_view password, const std::vector<unsigned char>& salt, int iterations)
{
    std::vector<unsigned char> out(HashBytes);
    // Fails only on a failed allocation; the result then matches nothing.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
        return {};
    return out;
}

// A filter ahead of DecodeString, looser than FromBase64 about length and padding. A "$" fails it,
// so a hash with a damaged field is not taken for a legacy password.
bool IsBase64Text(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=';
        if (!ok) return false;
    }
    return true;
}

} // namespace

std::string EmptyForm()
{
    return encryptions::EncodeString(EmptyPasswordMarker);
}

bool IsEmpty(std::string_view stored)
{
    return stored == EmptyForm();
}

Form Classify(std::string_view stored)
{
    // Tested before the legacy form, because the empty form is itself output of EncodeString.
    if (IsEmpty(stored)) return Form::Empty;
    if (ParseHash(stored)) return Form::Hash;
    if (IsBase64Text(stored) && encryptions::DecodeString(stored).ok) return Form::Legacy;
    return Form::Unusable;
}

std::optional<HashParts> ParseHash(std::string_view stored)
{
    // scheme $ iterations $ salt $ hash
    std::string_view parts[4];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = stored.find(Separator, start);
        // Reached with four parts only when a fourth separator was found, so a fifth field is
        // refused before it could be written past the array.
        if (count == 4) return std::nullopt;
        parts[count++] = stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (count != 4 || parts[0] != Scheme) return std::nullopt;
    HashParts result;
    const std::string_view digits = parts[1];
    // Nine digits at most keep the count within int, and refusing a leading zero leaves one
    // spelling per count.
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result.iterations);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (result.iterations < MinIterations || result.iterations > MaxIterations) return std::nullopt;
    auto salt = FromBase64(parts[2]);
    auto hash = FromBase64(parts[3]);
    if (!salt || !hash || salt->size() != SaltBytes || hash->size() != HashBytes) return std::nullopt;
    result.salt = std::move(*salt);
    result.hash = std::move(*hash);
    return result;
}

std::string HashWith(std::string_view password, const std::vector<unsigned char>& salt, int iterations)
{
    std::string text(Scheme);
    text += Separator;
    text += std::to_string(iterations);
    text += Separator;
    text += Base64(salt);
    text += Separator;
    text += Base64(Derive(password, salt, iterations));
    return text;
}

std::optional<std::string> Store(std::string_view password)
{
    if (password.empty()) return EmptyForm();
    std::vector<unsigned char> salt(SaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::nullopt;
    return HashWith(password, salt, Iterations);
}

bool Check(std::string_view stored, std::string_view typed)
{
    switch (Classify(stored)) {
    case Form::Empty: return typed.empty();
    case Form::Hash: {
        const std::optional<HashParts> parts = ParseHash(stored);
        const std::vector<unsigned char> derived = Derive(typed, parts->salt, parts->iterations);
        // The size test must come first: a failed derivation is empty, and comparing zero bytes
        // would report a match.
        return derived.size() == parts->hash.size() &&
               CRYPTO_memcmp(derived.data(), parts->hash.data(), derived.size()) == 0;
    }
    case Form::Legacy:
        // Older versions stored the scrambled text, and the marker for an empty password.
        return ConstantTimeEquals(encryptions::EncodeString(typed.empty() ? EmptyPasswordMarker : typed), stored);
    case Form::Unusable: break;
    }
    return false;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths must leave
    // before it.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace PasswordHash
