#include "hwsetupgui/TreeFileDialog.h"

#include "core/Logging.h"
#include "core/WxString.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/wxcrt.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr int Border = 5;
constexpr int TreeMinDialogUnits = 150;
const std::string IniExtension = ".ini";

// A file item's full path; folder items carry nothing.
class FileItem : public wxTreeItemData {
public:
    explicit FileItem(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const std::string& text, const std::string& lower)
{
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return AsciiLower(a) == b; });
}

// "*.ini" in any case, with a name before the extension.
bool IsParameterFile(const std::string& name)
{
    return name.size() > IniExtension.size() &&
           EqualsIgnoringCase(name.substr(name.size() - IniExtension.size()), IniExtension);
}

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

// The run of digits starting at `it`, without its leading zeros; `it` moves past it.
wxString DigitRun(wxString::const_iterator& it, wxString::const_iterator end)
{
    while (it != end && *it == '0') ++it;
    wxString run;
    for (; it != end && IsDigit(*it); ++it) run += *it;
    return run;
}

// Natural order ignoring case: runs of digits compare by their value, of any length
// ("Mill 2" before "Mill 10"), everything else character by character.
int CompareNatural(const wxString& a, const wxString& b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (IsDigit(*i) && IsDigit(*j)) {
            const wxString x = DigitRun(i, a.end());
            const wxString y = DigitRun(j, b.end());
            if (x.length() != y.length()) return x.length() < y.length() ? -1 : 1;
            if (const int c = x.compare(y)) return c;
            continue;
        }
        const wxUniChar x = wxTolower(*i);
        const wxUniChar y = wxTolower(*j);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i != a.end()) return 1;
    if (j != b.end()) return -1;
    return 0;
}

struct Entry {
    wxString label;
    std::string name;
};

// Names that the natural order takes as equal ("Beta", "beta") keep a fixed order.
void SortNaturally(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int natural = CompareNatural(a.label, b.label);
        return natural != 0 ? natural < 0 : a.name < b.name;
    });
}

// The folders and parameter files of `folder`, each sorted. Hidden entries and links to
// folders are left out; a folder that cannot be read, or stops being readable, gives
// what was read so far.
void ListFolder(const std::filesystem::path& folder, std::vector<Entry>& folders, std::vector<Entry>& files)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code typeError;
        const fs::file_status own = it->symlink_status(typeError);
        if (typeError) continue;
        if (fs::is_directory(own)) {
            folders.push_back({ToWxString(name), name});
            continue;
        }
        const bool file = fs::is_symlink(own) ? fs::is_regular_file(it->status(typeError)) && !typeError
                                              : fs::is_regular_file(own);
        if (file && IsParameterFile(name))
            files.push_back({ToWxString(name.substr(0, name.size() - IniExtension.size())), name});
    }
    SortNaturally(folders);
    SortNaturally(files);
}

} // namespace

TreeFileDialog::TreeFileDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    // A caption and a resizable border, no close box: the buttons lead out. It stays on
    // top, since nothing else of the program is on screen yet to hold it.
    : DialogBase(parent, _("Predefined parameters"), wxCAPTION | wxRESIZE_BORDER | wxSTAY_ON_TOP, id)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    const wxString message = _("Please select your machine type to load\na predefined parameter set or select the\n"
                               "default parameter file.");
    auto* text = new wxStaticText(panel, wxID_ANY, message, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL, "ID_STATICTEXT1");
    column->Add(text, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    tree_ = new wxTreeCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE, wxDefaultValidator,
                           "ID_TREECTRL1");
    tree_->SetMinSize(ConvertDialogToPixels(wxSize(TreeMinDialogUnits, TreeMinDialogUnits)));
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &TreeFileDialog::OnSelectionChanged, this);
    column->Add(tree_, 1, wxALL | wxEXPAND, Border);
    panel->SetSizer(column);
    top->Add(panel, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // OK has an id of its own: Enter in the tree must not end the dialog.
    ok_ = new wxButton(this, wxID_ANY, _("OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    ok_->Disable();
    ok_->Bind(wxEVT_BUTTON, &TreeFileDialog::OnOk, this);
    buttons->Add(ok_, 0, wxALL, Border);
    // The cancel id: Esc and a close request press it too.
    continue_ = new wxButton(this, wxID_CANCEL, _("Continue without"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTON2");
    continue_->Bind(wxEVT_BUTTON, &TreeFileDialog::OnContinueWithout, this);
    buttons->Add(continue_, 0, wxALL, Border);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    FinishLayout(top, Placement::OnScreen);
}

void TreeFileDialog::FillTree(const std::string& folderPath, const std::string& folderName, wxTreeItemId parent)
{
    const std::filesystem::path folder = std::filesystem::path(folderPath) / folderName;
    if (!parent.IsOk()) {
        tree_->DeleteAllItems();
        path_.clear();
        ok_->Disable();
        parent = tree_->AddRoot(ToWxString(folderName));
    }
    std::vector<Entry> folders;
    std::vector<Entry> files;
    ListFolder(folder, folders, files);
    for (const Entry& sub : folders) {
        LogMessage(LogUserMessage, "parameter dir found: %s", sub.name.c_str());
        if (EqualsIgnoringCase(sub.name, "addons")) continue;
        const wxTreeItemId item = tree_->AppendItem(parent, sub.label);
        FillTree(folder.string(), sub.name, item);
        // Only folders that lead to a parameter file are offered.
        if (!tree_->ItemHasChildren(item)) tree_->Delete(item);
    }
    for (const Entry& file : files) {
        LogMessage(LogUserMessage, "parameter file found: %s", file.name.c_str());
        tree_->AppendItem(parent, file.label, -1, -1, new FileItem((folder / file.name).string()));
    }
}

void TreeFileDialog::OnSelectionChanged(wxTreeEvent&)
{
    const wxTreeItemId item = tree_->GetSelection();
    if (!item.IsOk()) return;
    const auto* file = dynamic_cast<const FileItem*>(tree_->GetItemData(item));
    // A folder: the path stays that of the last file.
    if (tree_->ItemHasChildren(item) || !file) {
        ok_->Disable();
        return;
    }
    path_ = file->Path();
    ok_->Enable();
}

void TreeFileDialog::OnOk(wxCommandEvent&)
{
    EndDialog(wxID_OK);
}

void TreeFileDialog::OnContinueWithout(wxCommandEvent&)
{
    path_.clear();
    continuesWithout_ = true;
    EndDialog(wxID_CANCEL);
}
