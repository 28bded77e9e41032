#pragma once

// The user's folders as the freedesktop base-directory and user-directory conventions
// name them. Each call reads the environment afresh (tests point it elsewhere). Paths
// come without a trailing '/'.

#include <string>

// $HOME, or the home folder of the user's account when HOME is unset or empty.
std::string UserHomeDir();

// $XDG_DATA_HOME when it holds an absolute path (a relative one is ignored, as the
// convention asks), else ~/.local/share.
std::string UserDataHome();

// The desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs in $XDG_CONFIG_HOME (default
// ~/.config), else ~/Desktop. Need not exist.
std::string UserDesktopDir();
