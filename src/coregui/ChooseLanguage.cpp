#include "coregui/ChooseLanguage.h"

#include "core/Language.h"

#include <wx/choicdlg.h>

#include <algorithm>

bool ChooseLanguage(wxWindow* parent, const wxString& caption, std::string& language)
{
    std::vector<std::string> names = FindLanguageCatalogs();
    const bool fallback = names.empty();
    if (fallback) names.push_back("English");

    wxArrayString choices;
    for (const auto& name : names) choices.Add(wxString::FromUTF8(name));
    wxSingleChoiceDialog dialog(parent, wxString::FromUTF8(Translate("Please choose a language:")),
                                caption, choices);
    const auto current = std::find(names.begin(), names.end(), language);
    if (current != names.end()) dialog.SetSelection(static_cast<int>(current - names.begin()));
    dialog.Centre();

    if (dialog.ShowModal() != wxID_OK) return false;
    const int chosen = dialog.GetSelection();
    if (!fallback && chosen >= 0 && chosen < static_cast<int>(names.size()))
        language = names[static_cast<size_t>(chosen)];
    return LoadLanguageCatalog(language);
}
