#pragma once

// For tests: a desktop launcher read back as a desktop reads it, through GLib's reader of
// desktop entries (the target needs PkgConfig::GIO): the program and the arguments its
// Exec line starts, and its working folder.

#include <gio/gdesktopappinfo.h>

#include <string>
#include <vector>

struct LauncherCommand {
    bool ok = false;
    std::vector<std::string> argv;
    std::string workingDir;
    std::string name;
};

inline LauncherCommand ReadLauncherBack(const std::string& file)
{
    LauncherCommand command;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    if (!info) return command;
    const char* exec = g_app_info_get_commandline(G_APP_INFO(info));
    // The Exec value after the entry's escapes, before the shell-like quoting: "%%" is a
    // literal '%', as a desktop expands its field codes.
    std::string line = exec ? exec : "";
    for (size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) line.erase(at, 1);
    gchar** argv = nullptr;
    if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** arg = argv; *arg; ++arg) command.argv.emplace_back(*arg);
        g_strfreev(argv);
        command.ok = true;
    }
    if (gchar* path = g_desktop_app_info_get_string(info, "Path")) {
        command.workingDir = path;
        g_free(path);
    }
    if (const char* name = g_app_info_get_name(G_APP_INFO(info))) command.name = name;
    g_object_unref(info);
    return command;
}
