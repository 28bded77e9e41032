#include "coregui/ChooseLanguage.h"

#include "core/Language.h"

#include <wx/choicdlg.h>
#include <wx/listbox.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// Room beside a window's title on a common window manager: the window's icon and three
// buttons with their margins.
constexpr int TitleBarDecorationWidth = 140;

// The dialog's list of languages.
wxListBox* LanguageList(wxDialog& dialog)
{
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) return list;
    return nullptr;
}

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
    // once the window manager has told the size of its frame. Meanwhile it can lay the
    // window out before the list is realized, when the list's scroll bars still measure at
    // their full, not their overlay size: the vertical one got less than its minimum and
    // GTK complained on standard error. The list joins the window once it is shown (the
    // layout keeps its place all along).
    if (wxListBox* list = LanguageList(dialog)) {
        gtk_widget_hide(list->GetHandle());
        dialog.Bind(wxEVT_SHOW, [list](wxShowEvent& event) {
            event.Skip();
            if (!event.IsShown()) return;
            gtk_widget_show(list->GetHandle());
            // It takes the keyboard focus, as the dialog's first control.
            list->SetFocus();
        });
    }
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
    // When the toolkit learns the frame's size it keeps the window's outer size, so for a
    // moment the inside is lower than the dialog needs, by the title bar, until the window
    // gets its real size. Laid out there, the list was squeezed below its scroll bar's
    // height (the same complaint); the dialog keeps its layout until the inside holds what
    // it needs.
    dialog.Bind(wxEVT_SIZE, [&dialog](wxSizeEvent& event) {
        const wxSize inside = dialog.GetClientSize();
        const wxSize needed = dialog.GetSizer()->GetMinSize();
        if (inside.x >= needed.x && inside.y >= needed.y) event.Skip();
    });

    if (dialog.ShowModal() != wxID_OK) return false;
    const int chosen = dialog.GetSelection();
    if (!fallback && chosen >= 0 && chosen < static_cast<int>(names.size()))
        language = names[static_cast<size_t>(chosen)];
    return LoadLanguageCatalog(language);
}
