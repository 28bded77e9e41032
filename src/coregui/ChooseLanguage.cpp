#include "coregui/ChooseLanguage.h"

#include "core/Language.h"
#include "coregui/ChoiceDialogLayout.h"

#include <wx/choicdlg.h>

#include <algorithm>

namespace {

// Room beside a window's title on a common window manager: the window's icon and three
// buttons with their margins.
constexpr int TitleBarDecorationWidth = 140;

} // namespace

bool ChooseLanguage(wxWindow* parent, const wxString& caption, std::string& language)
{
    std::vector<std::string> names = FindLanguageCatalogs();
    const bool fallback = names.empty();
    if (fallback) names.push_back("English");

    wxArrayString choices;
    for (const auto& name : names) choices.Add(wxString::FromUTF8(name));
    wxSingleChoiceDialog dialog(parent, wxString::FromUTF8(Translate("Please choose a language:")),
                                caption, choices);
    // At a first start this is the program's first window, and the toolkit shows it only
    // once the window manager has told the size of its frame.
    KeepChoiceListLayoutSound(dialog);
    const auto current = std::find(names.begin(), names.end(), language);
    if (current != names.end()) dialog.SetSelection(static_cast<int>(current - names.begin()));
    // The dialog is as wide as its title needs: the window manager draws the title in a
    // bold face, beside the window's icon and its buttons, and cuts what does not fit.
    wxFont titleFont = dialog.GetFont();
    titleFont.MakeBold().MakeLarger();
    int titleWidth = 0;
    dialog.GetTextExtent(caption, &titleWidth, nullptr, nullptr, nullptr, &titleFont);
    const int wanted = titleWidth + TitleBarDecorationWidth;
    if (dialog.GetSize().x < wanted) dialog.SetSize(wanted, std::max(dialog.GetSize().y, dialog.GetBestSize().y));
    dialog.Centre();
    if (dialog.ShowModal() != wxID_OK) return false;
    const int chosen = dialog.GetSelection();
    if (!fallback && chosen >= 0 && chosen < static_cast<int>(names.size()))
        language = names[static_cast<size_t>(chosen)];
    return LoadLanguageCatalog(language);
}
