#pragma once

// "Predefined parameters": on the first start the operator picks the predefined parameter
// set that fits the machine. The sets are "*.ini" files in a folder tree (the parameter
// folder's "defaults"); the dialog shows that tree and gives back the full path of the
// file chosen, or nothing when the operator continues without a set.
//
// Tree: the root (the folder's own name) is hidden, so its content is the top level. At
// every level the folders come first, then the files, each in natural order ignoring case
// ("Mill 2" before "Mill 10"). Files are shown by their name up to the last '.'. Left out:
// hidden entries, folders named "Addons" (in any case; logged, never entered), symbolic
// links to folders (never followed, so the tree stays inside the folder and finite), and
// folders that hold no parameter file at any depth, so that every folder item has
// children. "*.ini" matches in any case; a link to a parameter file is shown as the file.
//
// Ways out: "OK", enabled only while a file item is selected, ends the dialog with wxID_OK
// and GetPath names that file. "Continue without", Esc and a close request end it with
// wxID_CANCEL, an empty path and ContinuesWithout() true.
//
// The dialog is centred on the screen, resizable and stays above other windows: it comes
// before the main window exists. The start-up creates it without a parent, fills it,
// shows it modally, reads GetPath and ContinuesWithout, and destroys it. GUI thread only.

#include "coregui/DialogBase.h"

#include <wx/treebase.h>

#include <string>

class wxButton;
class wxTreeCtrl;
class wxTreeEvent;

class TreeFileDialog : public DialogBase {
public:
    // Built with an empty tree; the position and size are not used.
    explicit TreeFileDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize);

    // Adds the content of the folder `folderPath`/`folderName` (UTF-8) below `parent`,
    // recursively. Without a valid parent it first makes the hidden root, labelled
    // `folderName` (a tree filled before is emptied). Logs each folder found
    // ("parameter dir found: %s") and each parameter file ("parameter file found: %s"). A
    // folder that is missing or cannot be read adds nothing.
    void FillTree(const std::string& folderPath, const std::string& folderName, wxTreeItemId parent);

    // The full path of the file item selected last (UTF-8): the folder of the first
    // FillTree, '/', the folders below it and the file's own name. Empty when no file was selected, and after
    // the operator continued without.
    std::string GetPath() const { return path_; }
    // The operator left by "Continue without", Esc or a close request.
    bool ContinuesWithout() const { return continuesWithout_; }

    void OnSelectionChanged(wxTreeEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnContinueWithout(wxCommandEvent& event);

    wxTreeCtrl* GetTree() const { return tree_; }
    wxButton* GetOkButton() const { return ok_; }
    wxButton* GetContinueButton() const { return continue_; }

private:
    wxTreeCtrl* tree_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* continue_ = nullptr;
    std::string path_;
    bool continuesWithout_ = false;
};
