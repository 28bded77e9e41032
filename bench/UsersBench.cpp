// The two costs of the user management that the operator feels:
// - one password check (PBKDF2-HMAC-SHA256 at the stored work factor) beside one SHA-256
//   of the same input: the ratio shows the work a guess costs; target 100 to 300 ms per
//   check, so that a login answers within half a second;
// - the rights check with 1,000 stored entries, granted through a group and refused (the
//   longest walk): hotkeys and the 40 ms poll ask it often; target under 1 µs.
// Prints the medians of --rounds runs (default 7).
//   build/release/bench/UsersBench [--rounds N]

#include "users/PasswordHash.h"
#include "users/UserManagement.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double SecondsPerCall(int calls, Work work)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    const std::string password = "Mill 42, shift B";
    const std::optional<std::string> stored = PasswordHash::Store(password);
    if (!stored) {
        std::fprintf(stderr, "no random salt\n");
        return 1;
    }
    std::vector<double> check;
    std::vector<double> sha;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        check.push_back(SecondsPerCall(1, [&] { ok = ok && PasswordHash::Check(*stored, password); }));
        sha.push_back(SecondsPerCall(100000, [&] {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha256(), nullptr);
        }));
    }
    if (!ok) {
        std::fprintf(stderr, "the password check failed\n");
        return 1;
    }
    const double checkMs = Median(check) * 1e3;
    const double shaUs = Median(sha) * 1e6;
    std::printf("password_check_ms %.1f (target 100 to 300, %d iterations)\n", checkMs, PasswordHash::Iterations);
    std::printf("sha256_us %.3f\n", shaUs);
    std::printf("check_over_sha256 %.0f\n", checkMs * 1e3 / shaUs);

    // 1,000 entries of 100 users; the logged-in user holds one group, at the end of the
    // list, so that both answers walk the whole list.
    UserManagement users;
    users.RemoveRightsOfUser(kUserDefault);
    for (int n = 0; n < 1000; ++n) users.AddEntry(6 + n % 100, SECURITY::MenuFile + (n % 7) * 10000);
    users.AddEntry(kUserDefault, SECURITY::Special);
    std::vector<double> granted;
    std::vector<double> refused;
    int passes = 0;
    for (int r = 0; r < rounds; ++r) {
        granted.push_back(SecondsPerCall(200000, [&] { passes += users.CheckRight(SECURITY::SpecialMoveToPark, true); }));
        refused.push_back(SecondsPerCall(200000, [&] { passes += users.CheckRight(SECURITY::MenuConfigMachine, true); }));
    }
    std::printf("check_right_granted_us %.3f (target under 1)\n", Median(granted) * 1e6);
    std::printf("check_right_refused_us %.3f (target under 1)\n", Median(refused) * 1e6);
    std::printf("entries %zu, passes %d\n", users.Entries().size(), passes);
    return 0;
}
