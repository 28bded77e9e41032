#include "platform/SecureEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::string_view ModuleVariables[] = {
    // The toolkit: modules, module and input-method paths, its prefixes.
    "GTK_MODULES", "GTK3_MODULES", "GTK_PATH", "GTK_EXE_PREFIX", "GTK_DATA_PREFIX", "GTK_IM_MODULE",
    "GTK_IM_MODULE_FILE",
    // Image loaders, I/O modules, the settings back end.
    "GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR", "GIO_EXTRA_MODULES", "GIO_MODULE_DIR", "GIO_USE_VFS",
    "GSETTINGS_BACKEND",
    // OpenGL, EGL, GBM, Vulkan and video decoding drivers.
    "LIBGL_DRIVERS_PATH", "LIBGL_DRIVER_NAME", "MESA_LOADER_DRIVER_OVERRIDE", "__GLX_VENDOR_LIBRARY_NAME",
    "__EGL_VENDOR_LIBRARY_DIRS", "__EGL_VENDOR_LIBRARY_FILENAMES", "GBM_BACKENDS_PATH", "VK_ICD_FILENAMES",
    "VK_DRIVER_FILES", "VK_ADD_DRIVER_FILES", "VK_LAYER_PATH", "VK_ADD_LAYER_PATH", "VK_INSTANCE_LAYERS",
    "LIBVA_DRIVERS_PATH", "LIBVA_DRIVER_NAME", "VDPAU_DRIVER_PATH", "VDPAU_DRIVER",
    // Media plug-ins (cameras).
    "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0",
    "GST_PLUGIN_SCANNER", "GST_PLUGIN_SCANNER_1_0",
    // Crypto engines and providers.
    "OPENSSL_CONF", "OPENSSL_ENGINES", "OPENSSL_MODULES",
};

} // namespace

bool IsSecureExecution()
{
    return getauxval(AT_SECURE) != 0;
}

std::vector<std::string> ClearModuleVariables(bool secure)
{
    std::vector<std::string> cleared;
    if (!secure) return cleared;
    for (std::string_view name : ModuleVariables) {
        const std::string variable(name);
        if (!std::getenv(variable.c_str())) continue;
        unsetenv(variable.c_str());
        cleared.push_back(variable);
    }
    return cleared;
}

namespace {

struct CapabilitySets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool ReadCapabilities(CapabilitySets& sets)
{
    return syscall(SYS_capget, &sets.header, sets.data) == 0;
}

std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Whether a thread of this process other than the calling one holds one of the capabilities
// of `mask` in its permitted set (whence it could make it effective): the sets are each
// thread's own.
bool HeldByAnotherThread(unsigned long long mask)
{
    const std::string self = std::to_string(syscall(SYS_gettid));
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("CapPrm:", 0) != 0) continue;
            const unsigned long long permitted = std::strtoull(line.c_str() + 7, nullptr, 16);
            if (permitted & mask) return true;
        }
    }
    return false;
}

// Gives up the capabilities of `mask` (bit n: capability n) from the ambient, bounding,
// inheritable, permitted and effective sets; `what` names them in a problem.
bool DropCapabilities(unsigned long long mask, const std::string& what, std::string& problem)
{
    // Lowering an ambient capability and dropping one from the bounding set fail on kernels
    // without them, for numbers beyond the kernel's last capability and, for the bounding
    // set, without CAP_SETPCAP: what is left is checked below.
    for (int capability = 0; capability < 64; ++capability) {
        if (!((mask >> capability) & 1)) continue;
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, capability, 0, 0);
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }
    CapabilitySets sets;
    if (!ReadCapabilities(sets)) {
        problem = SystemError("capget");
        return false;
    }
    for (unsigned word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
        const __u32 kept = ~static_cast<__u32>(mask >> (32 * word));
        sets.data[word].effective &= kept;
        sets.data[word].permitted &= kept;
        sets.data[word].inheritable &= kept;
    }
    if (syscall(SYS_capset, &sets.header, sets.data) != 0) {
        problem = SystemError("capset");
        return false;
    }
    CapabilitySets after;
    if (!ReadCapabilities(after)) {
        problem = SystemError("capget");
        return false;
    }
    bool held = false;
    for (unsigned word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
        const __u32 dropped = static_cast<__u32>(mask >> (32 * word));
        held = held || ((after.data[word].effective | after.data[word].permitted | after.data[word].inheritable) & dropped);
    }
    for (int capability = 0; capability <= CAP_LAST_CAP; ++capability)
        held = held || (((mask >> capability) & 1) && prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) > 0);
    if (held) {
        problem = what + " still held";
        return false;
    }
    if (HeldByAnotherThread(mask)) {
        problem = what + " still held by a thread started before";
        return false;
    }
    return true;
}

} // namespace

bool DropCapability(int capability, std::string& problem)
{
    if (capability < 0 || capability > CAP_LAST_CAP) {
        problem = "no capability number " + std::to_string(capability);
        return false;
    }
    return DropCapabilities(1ull << capability, "capability " + std::to_string(capability) + " is", problem);
}

bool DropAllCapabilities(std::string& problem)
{
    if (!DropCapabilities(~0ull, "capabilities are", problem)) return false;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        problem = SystemError("no_new_privs");
        return false;
    }
    return true;
}
