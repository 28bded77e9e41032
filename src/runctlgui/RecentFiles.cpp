/*
 * Keeps a menu of recently used files, newest on top, followed by a separator and a clear command.
 * The menu position gives the order, while paths_ finds a file by its menu id. The first count_
 * ids in ids_ are in use and the rest are free, and the first count_ menu items are the files;
 * every change has to keep both true. The list is loaded from TheGuiParameters and written back
 * through StoreList after each change.
 */
#include "runctlgui/RecentFiles.h"

#include "core/Logging.h"
#include "core/ParaFile.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <utility>

namespace {

// One id per file and one for the clear command, reserved as a block so that a single Bind range
// covers them.
constexpr int NumIds = NumRecentFiles + 1;

// A menu label shows "&" as a mnemonic mark; a path shows as it is.
wxString LabelOf(const std::string& path)
{
    wxString label = wxString::FromUTF8(path);
    label.Replace("&", "&&");
    return label;
}

} // namespace

// clearId_ is computed from firstId_, so firstId_ must be declared before it in the class.
RecentFiles::RecentFiles(wxEvtHandler* handler)
    : handler_(handler), firstId_(wxIdManager::ReserveId(NumIds)), clearId_(firstId_ + NumRecentFiles)
{
    for (int i = 0; i < NumRecentFiles; ++i) ids_[static_cast<std::size_t>(i)] = firstId_ + i;
    for (const std::string& path : TheGuiParameters.recentFiles) {
        // Empty slots are passed over and the entries close up: "a", "", "b" become positions 0
        // and 1.
        if (path.empty()) continue;
        const wxWindowID id = ids_[static_cast<std::size_t>(count_++)];
        paths_[id] = path;
        Append(id, LabelOf(path));
    }
    AppendSeparator();
    Append(clearId_, _("Clear history"));
}

// Unbind needs the same arguments as Bind, and a bound handler_ must still exist at this point.
RecentFiles::~RecentFiles()
{
    if (bound_) handler_->Unbind(wxEVT_MENU, &RecentFiles::OnCommand, this, firstId_, clearId_);
    wxIdManager::UnreserveId(firstId_, NumIds);
}

void RecentFiles::SetCallback(OpenMethod open)
{
    open_ = std::move(open);
    // Later calls only exchange the callback; a second binding would outlast the destructor's
    // single Unbind.
    if (!bound_) handler_->Bind(wxEVT_MENU, &RecentFiles::OnCommand, this, firstId_, clearId_);
    bound_ = true;
}

void RecentFiles::InsertEntry(wxWindowID id, const std::string& path)
{
    paths_[id] = path;
    Insert(0, id, LabelOf(path));
}

void RecentFiles::AddFile(const std::string& path)
{
    if (wxMenuItem* item = FindEntry(path)) {
        // Remove detaches the item without deleting it, so it keeps its id and its path: with A,
        // B, C, adding C gives C, A, B.
        Insert(0, Remove(item));
    } else if (count_ < NumRecentFiles) {
        InsertEntry(ids_[static_cast<std::size_t>(count_++)], path);
    } else {
        // The oldest entry makes room; the new one takes its id.
        wxMenuItem* oldest = FindItemByPosition(NumRecentFiles - 1);
        // Read before Destroy deletes the item. count_ stays the same, as one entry replaces
        // another.
        const wxWindowID id = oldest->GetId();
        Destroy(oldest);
        InsertEntry(id, path);
    }
    StoreList();
}

wxMenuItem* RecentFiles::FindEntry(const std::string& path) const
{
    for (int position = 0; position < count_; ++position) {
        wxMenuItem* item = FindItemByPosition(static_cast<std::size_t>(position));
        const auto found = paths_.find(item->GetId());
        if (found != paths_.end() && found->second == path) return item;
    }
    return nullptr;
}

std::string RecentFiles::GetPath(int position) const
{
    if (position < 0 || position >= count_) return std::string();
    const auto found = paths_.find(FindItemByPosition(static_cast<std::size_t>(position))->GetId());
    return found == paths_.end() ? std::string() : found->second;
}

void RecentFiles::StoreList()
{
    // GetPath is empty from count_ on, so slots no longer used are cleared too.
    for (int i = 0; i < NumRecentFiles; ++i) TheGuiParameters.recentFiles[static_cast<std::size_t>(i)] = GetPath(i);
    TellIfNotSaved(TheGuiParameters.Save(GuiSettingsFile), GuiSettingsFile);
}

void RecentFiles::OnCommand(wxCommandEvent& event)
{
    const wxWindowID id = event.GetId();
    if (id == clearId_) {
        while (count_ > 0) {
            // The path goes first because its key is read from the item that the next line
            // deletes. ids_ can stay as it is: with count_ at 0 every id is free.
            paths_.erase(FindItemByPosition(0)->GetId());
            Destroy(FindItemByPosition(0));
            --count_;
        }
        StoreList();
        return;
    }
    const auto found = paths_.find(id);
    wxMenuItem* item = FindItem(id);
    if (found == paths_.end() || !item) return;
    // A copy, because open_ may lead to AddFile, which can give this id another path.
    const std::string path = found->second;
    if (wxFileName::IsFileReadable(wxString::FromUTF8(path))) {
        if (open_) open_(path, std::string());
        return;
    }
    LogMessage(LogUserError, "Recent file not readable: %s", path.c_str());
    wxMessageBox(_("File does not exist or access denied:\n") + wxString::FromUTF8(path), _("Error loading file"),
                 wxOK | wxCENTRE, nullptr);
    // The freed id goes to the end of the shown ones, so the free ids stay at the end.
    const auto at = std::find(ids_.begin(), ids_.begin() + count_, id);
    // With ids 10, 11, 12, 13 and count_ 3, losing 10 gives 12, 11, 10, 13; count_ drops to 2 and
    // the next new file takes ids_[2], which is 10.
    if (at != ids_.begin() + count_) std::iter_swap(at, ids_.begin() + count_ - 1);
    paths_.erase(id);
    Destroy(item);
    --count_;
    StoreList();
}
