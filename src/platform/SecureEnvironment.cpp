#include "platform/SecureEnvironment.h"

#include <cstdlib>
#include <string_view>

#include <sys/auxv.h>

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
