#pragma once

// A desktop icon for a parameter package: the package of the chosen parts is written into
// the user data folder and a launcher on the desktop starts the program with it, so that
// every start through the icon resets those parts (the start-up import of a package named
// on the command line). The export dialog's "Create icon" runs this. GUI thread (the
// export reads the live objects).

#include <string>

// The name an icon and its package are saved under, made from what the operator typed:
// blanks become '_', and only letters and digits (ASCII), '_', '-' and '.' stay, without
// leading dots. Empty when nothing is left.
std::string PackageIconName(const std::string& typed);

// The package file of an icon of that (already ruled) name: "<name>.ini" in the user data
// folder.
std::string PackageIconPath(const std::string& name);

enum class PackageIconResult { Created, PackageFailed, LauncherFailed };

// Exports the parts into PackageIconPath(name) and puts a launcher called `name` on the
// desktop that starts `program` in `programDir` with the package as its one argument
// (comment: the program's name and the icon's). A package written before a launcher that
// failed stays. `problem` (when given) says what failed.
PackageIconResult CreatePackageIcon(const std::string& name, int partMask, const std::string& program,
                                    const std::string& programDir, std::string* problem = nullptr);
