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

// Whether a thread of this process other than the calling one holds the capability in its
// permitted set (whence it could make it effective): the sets are each thread's own.
bool HeldByAnotherThread(int capability)
{
    const std::string self = std::to_string(syscall(SYS_gettid));
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("CapPrm:", 0) != 0) continue;
            const unsigned long long permitted = std::strtoull(line.c_str() + 7, nullptr, 16);
            if ((permitted >> capability) & 1) return true;
        }
    }
    return false;
}

} // namespace

bool DropCapability(int capability, std::string& problem)
{
    if (capability < 0 || capability > CAP_LAST_CAP) {
        problem = "no capability number " + std::to_string(capability);
        return false;
    }
    const unsigned word = static_cast<unsigned>(capability) / 32;
    const __u32 bit = __u32(1) << (static_cast<unsigned>(capability) % 32);
    // Lowering an ambient capability and dropping one from the bounding set fail on kernels
    // without them and, for the bounding set, without CAP_SETPCAP: what is left is checked
    // below.
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, capability, 0, 0);
    prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    CapabilitySets sets;
    if (!ReadCapabilities(sets)) {
        problem = SystemError("capget");
        return false;
    }
    sets.data[word].effective &= ~bit;
    sets.data[word].permitted &= ~bit;
    sets.data[word].inheritable &= ~bit;
    if (syscall(SYS_capset, &sets.header, sets.data) != 0) {
        problem = SystemError("capset");
        return false;
    }
    CapabilitySets after;
    if (!ReadCapabilities(after)) {
        problem = SystemError("capget");
        return false;
    }
    const bool held = (after.data[word].effective | after.data[word].permitted | after.data[word].inheritable) & bit;
    const bool ambient = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) > 0;
    if (held || ambient) {
        problem = "capability " + std::to_string(capability) + " is still held";
        return false;
    }
    if (HeldByAnotherThread(capability)) {
        problem = "capability " + std::to_string(capability) + " is still held by a thread started before";
        return false;
    }
    return true;
}
