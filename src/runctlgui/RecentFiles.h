#pragma once

// "Recent files": the submenu of the main window's file menu that lists the NC programs
// loaded last, newest first, at most ten, followed by a separator and "Clear history".
// Choosing an entry loads that program again through the open method (the window's
// program load), which puts it on top again; a file that has gone is reported and dropped.
// Every change is stored at once in the GUI settings (recentFiles_00 .. recentFiles_09 of
// GuiSettings.txt), so the list survives a restart.
//
// The window creates it in its constructor with itself as event handler, inserts it into
// the file menu and hands it its program load (SetCallback); every program load calls
// AddFile. The eleven menu ids (ten entries, then "Clear history") are one consecutive
// range; the ids of the shown entries are always the first `count` of the entry ids.
// GUI thread only.

#include "core/GuiParameters.h"

#include <wx/menu.h>

#include <array>
#include <functional>
#include <map>
#include <string>

class RecentFiles : public wxMenu {
public:
    using OpenMethod = std::function<void(const std::string& path, const std::string& drawing)>;

    explicit RecentFiles(wxEvtHandler* handler);
    ~RecentFiles() override;

    // Binds the menu's commands on the event handler; `open` loads a chosen entry.
    void SetCallback(OpenMethod open);
    // Puts a path at the top (an entry of the same path moves there) and stores the list.
    void AddFile(const std::string& path);
    // The entry of the path (compared case-sensitively), or null.
    wxMenuItem* FindEntry(const std::string& path) const;
    // The paths of the shown entries into the GUI settings, which are saved.
    void StoreList();
    void OnCommand(wxCommandEvent& event);

    int GetCount() const { return count_; }
    // The path of the entry at a menu position (0 = newest); empty when none.
    std::string GetPath(int position) const;
    wxWindowID GetFirstId() const { return firstId_; }
    wxWindowID GetClearId() const { return clearId_; }

private:
    // Inserts an entry with the id at the top.
    void InsertEntry(wxWindowID id, const std::string& path);

    wxEvtHandler* handler_;
    wxWindowID firstId_;
    wxWindowID clearId_;
    std::array<wxWindowID, NumRecentFiles> ids_{};
    std::map<wxWindowID, std::string> paths_;
    int count_ = 0;
    OpenMethod open_;
    bool bound_ = false;
};
