// The update's signature check of a 50 MB package beside the openssl program's own check of
// the same files (`openssl cms -verify`, the peer), in turns: the package and its detached
// signature are made once with the test CA of the update's tests; each turn times one
// VerifySignature and one run of the tool (a process, as the tool is used). Target: the
// check at most 1.2 times the tool (ratio of the medians, printed as "ratio").
#include "remotesupport/InstallerSignature.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp takes the child's environment as an argument; handing on this process's own lets
// the child inherit it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t VerifyBenchPackageBytes = 50u * 1024 * 1024;

// Looks the program up through PATH, waits for it and returns its exit status. -1 stands for a
// child that could not be spawned or waited for, or that a signal ended, so callers need only
// compare with 0.
int RunTool(const std::vector<std::string>& arguments)
{
    // The pointers reach into the strings of `arguments`, which outlive the spawn; the list has to
    // end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's "Verification successful" stays off the report.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Needs at least one value. It sorts its own copy, so the caller's order stays; nine values give
// index 4, the middle one, and an even count gives the upper of the two in the middle.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Makes the benchmark's inputs in a fresh directory and removes it on destruction, so the object
// must outlive every run that reads its paths. Once a step has failed, the signing steps after it
// are skipped.
class VerifyBenchFiles {
public:
    VerifyBenchFiles()
    {
        char pattern[] = "/tmp/corvanto-verify-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        made_ = RunTool({"sh", CORVANTO_SIGNING_FIXTURES, dir_.string()}) == 0;
        std::vector<char> bytes(VerifyBenchPackageBytes);
        std::mt19937 random(42);
        for (char& b : bytes) b = static_cast<char>(random());
        // The temporary stream closes at the end of this statement, so the package is written out
        // before openssl reads it for signing.
        std::ofstream(Package(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        made_ = made_ && RunTool({"openssl", "cms", "-sign", "-binary", "-in", Package(), "-signer", Path("signer.pem"),
                                  "-inkey", Path("signer.key"), "-outform", "DER", "-out",
                                  SignaturePathFor(Package())}) == 0;
        // openssl prints a label, "=" and hex pairs parted by colons; sed leaves the bare digits.
        // The shell takes the two paths after the script as $0 and $1. The pipeline returns sed's
        // status, so a failing openssl shows only in the thumbprint's length, which Made tests: 20
        // bytes of SHA-1 are 40 digits.
        made_ = made_ && RunTool({"sh", "-c", "openssl x509 -in \"$0\" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > \"$1\"",
                                  Path("signer.pem"), Path("signer.sha1")}) == 0;
        std::ifstream(Path("signer.sha1")) >> thumbprint_;
    }
    ~VerifyBenchFiles()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool Made() const { return made_ && thumbprint_.size() == 40; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Package() const { return Path("Corvanto2_V3.57_S.deb"); }
    const std::string& Thumbprint() const { return thumbprint_; }

private:
    fs::path dir_;
    bool made_ = false;
    std::string thumbprint_;
};

void VerifyPackage50MB(benchmark::State& state)
{
    const VerifyBenchFiles files;
    if (!files.Made()) {
        state.SkipWithError("the package and its signature could not be made (openssl)");
        return;
    }
    const SignerTrust trust{files.Path("test-ca.pem"), files.Thumbprint(), {}};
    // Without "-purpose any" the tool would also demand a certificate fit for signing e-mail.
    const std::vector<std::string> tool{"openssl", "cms", "-verify", "-binary", "-inform", "DER",
                                        "-in", SignaturePathFor(files.Package()), "-content", files.Package(),
                                        "-CAfile", files.Path("test-ca.pem"), "-purpose", "any", "-out", "/dev/null"};
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        auto start = Clock::now();
        const int result = VerifySignature(files.Package(), trust);
        const double ourMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        const int exit = RunTool(tool);
        const double toolMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (result != SignatureValid || exit != 0) {
            state.SkipWithError("a check refused the package");
            return;
        }
        ours.push_back(ourMs);
        theirs.push_back(toolMs);
        // Only our check counts as the iteration's time, given in seconds; the tool's run shows up
        // in the counters alone.
        state.SetIterationTime(ourMs / 1000.0);
    }
    state.counters["check_ms"] = Median(ours);
    state.counters["openssl_ms"] = Median(theirs);
    state.counters["ratio"] = Median(ours) / Median(theirs);
}

BENCHMARK(VerifyPackage50MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
