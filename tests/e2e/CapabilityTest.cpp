// The raw sockets, which the program needs for its hardware modules, and the right to open
// them reach no code of its caller's choosing. A copy of the program whose link helper is
// given CAP_NET_RAW by setcap is started by an ordinary user whose toolkit settings
// (~/.config/gtk-3.0/settings.ini) name a module of theirs and whose environment points
// OpenGL at a driver of theirs: both run, without any capability, find no raw socket in the
// process, and can take none from the helper; the helper itself serves without any right.
// Started by root, the same code runs without CAP_NET_RAW in any set, the bounding set
// included, and finds no raw socket in the process.
#include "ProgramRun.h"

#include "platform/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

constexpr int RawSocketCapability = 13; // CAP_NET_RAW
// The user the copy runs as.
constexpr const char* Nobody = "65534";
// The sets /proc/self/status lists, as the probe copied them.
const char* const CapabilitySets[] = {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"};

// The capability sets and counts a probe reported ("CapEff" -> mask); empty when it did not
// run. Also the capability sets of a process's status file (its other lines are left out).
std::map<std::string, uint64_t> ProbeReport(const fs::path& file)
{
    std::map<std::string, uint64_t> sets;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        if (name.rfind("Cap", 0) != 0 && name.find("Packet") == std::string::npos && name.rfind("Child", 0) != 0)
            continue;
        sets[name] = std::stoull(line.substr(colon + 1), nullptr, 16);
    }
    return sets;
}

std::string Describe(const std::map<std::string, uint64_t>& sets)
{
    std::ostringstream text;
    for (const auto& [name, mask] : sets) text << name << '=' << std::hex << mask << ' ';
    return text.str();
}

// A caller's home and environment that hand the program the probe twice: as a toolkit
// module named in the settings file and as the OpenGL driver. The probes report into
// Reports(); everyone may write there and read everything.
class CallersChoice {
public:
    CallersChoice()
    {
        fs::permissions(root_.Path(), fs::perms::all);
        for (const char* folder : {"home/.config/gtk-3.0", "dri", "reports"}) {
            fs::create_directories(root_.Path() / folder);
            fs::permissions(root_.Path() / folder, fs::perms::all);
        }
        for (const fs::path folder : {"home", "home/.config"}) fs::permissions(root_.Path() / folder, fs::perms::all);
        fs::copy_file(CORVANTO_CAPABILITY_PROBE, Module());
        fs::copy_file(CORVANTO_CAPABILITY_PROBE, root_.Path() / "dri/swrast_dri.so");
        std::ofstream(root_.Path() / "home/.config/gtk-3.0/settings.ini")
            << "[Settings]\ngtk-modules=" << Module().string() << "\n";
    }

    fs::path Module() const { return root_.Path() / "dri/caller-module.so"; }
    fs::path Reports() const { return root_.Path() / "reports"; }
    fs::path ModuleReport() const { return Reports() / "caller-module.so.caps"; }
    fs::path DriverReport() const { return Reports() / "swrast_dri.so.caps"; }
    // The environment a launcher puts before the program ("env", then these).
    std::vector<std::string> Environment() const
    {
        return {"env",
                "-u",
                "XDG_CONFIG_HOME",
                "HOME=" + (root_.Path() / "home").string(),
                "LIBGL_DRIVERS_DIR=" + (root_.Path() / "dri").string(),
                "CORVANTO_PROBE_DIR=" + Reports().string()};
    }
    const fs::path& Root() const { return root_.Path(); }

private:
    TempDir root_;
};

class CapabilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: a copy of the program is given CAP_NET_RAW with setcap";
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
        fs::permissions(data_.Path(), fs::perms::all);
        MakeEarlierRunsDataFolder(data_.Path());
    }

    // Starts the program, waits until both probes have reported and the start is through,
    // and ends it; the probes' reports. `helper` receives the capability sets of the link
    // helper while the program runs.
    std::pair<std::map<std::string, uint64_t>, std::map<std::string, uint64_t>> Run(
        const std::vector<std::string>& launcher, const std::string& program,
        std::map<std::string, uint64_t>* helper = nullptr)
    {
        ProgramRun run({{}, data_.Path().string(), {}, launcher, program});
        const fs::path log = data_.Path() / "log.txt";
        EXPECT_TRUE(WaitForText(log, "Init() ok", WindowWait)) << run.Situation(log) << run.StandardError();
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(caller_.ModuleReport()); }, WindowWait))
            << "the toolkit module was not loaded\n"
            << run.StandardError();
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(caller_.DriverReport()); }, WindowWait))
            << "the OpenGL driver was not loaded\n"
            << run.StandardError();
        EXPECT_FALSE(ProgramRun::WaitForWindow(MainWindowTitle, WindowWait).empty()) << run.StandardError();
        if (helper) {
            const pid_t pid = run.LinkHelper();
            EXPECT_NE(pid, 0) << "the program's link helper runs";
            if (pid != 0) *helper = ProbeReport("/proc/" + std::to_string(pid) + "/status");
        }
        EXPECT_EQ(run.Terminate(seconds(30)), 0) << run.StandardError();
        return {ProbeReport(caller_.ModuleReport()), ProbeReport(caller_.DriverReport())};
    }

    TempDir data_;
    CallersChoice caller_;
};

} // namespace

TEST_F(CapabilityTest, ACopyWhoseHelperHasTheRawSocketRightRunsTheCallersCodeWithoutRightOrSocket)
{
    // The copy, its link helper beside it, and the resources it reads, where the user may
    // reach them. The helper alone is given the right, as the installation gives it.
    TempDir installed;
    fs::permissions(installed.Path(), fs::perms::all);
    const fs::path program = installed.Path() / "corvanto2";
    const fs::path helper = installed.Path() / "corvanto2-link";
    for (const auto& [from, to] : {std::pair{fs::path(CORVANTO2_EXE), program}, std::pair{fs::path(CORVANTO2_LINK), helper}}) {
        fs::copy_file(from, to);
        fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    const ProcessOutput granted = RunProcess({"setcap", "cap_net_raw+ep", helper.string()}, seconds(10));
    if (granted.exitCode != 0) GTEST_SKIP() << "setcap cannot grant the copy CAP_NET_RAW here: " << granted.output;
    const fs::path resources = fs::path(CORVANTO2_EXE).parent_path().parent_path() / "resources";
    std::vector<std::string> launcher = {"setpriv", "--reuid=" + std::string(Nobody), "--regid=" + std::string(Nobody),
                                         "--clear-groups"};
    std::vector<std::string> probe = launcher;
    probe.insert(probe.end(), {"test", "-r", (resources / "stl").string(), "-a", "-x", (resources / "stl").string()});
    if (RunProcess(probe, seconds(5)).exitCode != 0)
        GTEST_SKIP() << "the user " << Nobody << " cannot read the resources " << resources
                     << " (a folder on its path is closed)";
    ASSERT_EQ(RunProcess({"chown", "-R", std::string(Nobody) + ":" + Nobody, data_.Path().string()}, seconds(10)).exitCode,
              0);
    const std::vector<std::string> environment = caller_.Environment();
    launcher.insert(launcher.end(), environment.begin(), environment.end());
    launcher.push_back("CORVANTO_RESOURCES=" + resources.string());

    std::map<std::string, uint64_t> helperSets;
    const auto [module, driver] = Run(launcher, program.string(), &helperSets);
    // The helper did hold the right at its start: without it the driver's check ends the
    // start before "Init() ok".
    for (const auto& report : {module, driver}) {
        ASSERT_FALSE(report.empty());
        for (const char* set : CapabilitySets) {
            if (std::string(set) == "CapBnd") continue; // limits later starts only; an ordinary user cannot lower it
            EXPECT_EQ(report.at(set), 0u) << set << ": " << Describe(report);
        }
        for (const char* sockets : {"PacketSockets", "PacketSocketsUsed", "ChildDescriptors", "ChildPacketSockets"})
            EXPECT_EQ(report.at(sockets), 0u) << sockets << ": " << Describe(report);
    }
    // The helper serves without any right.
    for (const char* set : CapabilitySets) {
        if (std::string(set) == "CapBnd") continue;
        EXPECT_EQ(helperSets[set], 0u) << "the helper's " << set << ": " << Describe(helperSets);
    }
}

TEST_F(CapabilityTest, StartedByRootTheCallersModuleAndDriverRunWithoutTheRawSocketRight)
{
    const auto [module, driver] = Run(caller_.Environment(), {});
    for (const auto& report : {module, driver}) {
        ASSERT_FALSE(report.empty());
        for (const char* set : CapabilitySets)
            EXPECT_EQ(report.at(set) & (uint64_t(1) << RawSocketCapability), 0u) << set << ": " << Describe(report);
        // Root keeps its other rights: the probe saw a process of root.
        EXPECT_NE(report.at("CapEff"), 0u) << Describe(report);
        // The raw sockets are the helper's. Root's rights can still take them from it, as the
        // README's limits say: so the probe shows that it finds the helper (and that the
        // ordinary user's zero above is the helper's refusal, not a helper not found).
        EXPECT_EQ(report.at("PacketSockets"), 0u) << Describe(report);
        EXPECT_GT(report.at("ChildPacketSockets"), 0u) << Describe(report);
    }
}
