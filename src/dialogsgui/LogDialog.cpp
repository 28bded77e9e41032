/*
 * Builds the log filter dialog and translates between its controls and two plain integers, a
 * category mask and a priority. The check list is filled from the category table, and
 * TicksOfLogMask and LogMaskOfTicks convert by row index, so the list must keep the table's order.
 * The controls hold the only state: setters write to them and getters read them back, whichever
 * button closed the dialog.
 */
#include "dialogsgui/LogDialog.h"

#include "dialogsgui/DialogText.h"
#include "dialogs/LogFilter.h"

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kBorder = 5;
constexpr int DefaultMask = 0x10;
constexpr int DefaultPriority = 2;

} // namespace

LogDialog::LogDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Logfile output filter"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY,
                                 Tr("Select the message categories that are to be output \nto the Logfile. Be "
                                    "careful, some options cause a lot of \nfilesystem traffic and might degrade "
                                    "performance.")),
                0, wxALL, kBorder);
    categories_ = new wxCheckListBox(panel, wxID_ANY);
    for (const LogCategoryRow& row : GetLogCategoryRows()) categories_->Append(Tr(row.label));
    column->Add(categories_, 1, wxALL | wxEXPAND, kBorder);
    column->Add(new wxStaticText(panel, wxID_ANY, Tr("All log messages with equal or higher priority are output.")), 0,
                wxALL, kBorder);
    priority_ = new wxChoice(panel, wxID_ANY);
    // Appending from 0 upwards makes the selection index equal to the priority number, which
    // SetPriority and GetPriority rely on.
    for (int p = 0; p < NumLogPriorities; ++p) priority_->Append(Tr(GetLogPriorityName(p)));
    column->Add(priority_, 0, wxALL | wxEXPAND, kBorder);
    panel->SetSizer(column);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, kBorder);
    // The setters act on the controls directly, so both lists must be filled first.
    SetCategoryMask(DefaultMask);
    SetPriority(DefaultPriority);
    FinishLayout(top);
}

void LogDialog::SetCategoryMask(int mask)
{
    const auto ticks = TicksOfLogMask(mask);
    for (unsigned i = 0; i < ticks.size(); ++i) categories_->Check(i, ticks[i]);
}

int LogDialog::GetCategoryMask() const
{
    std::array<bool, NumLogCategoryRows> ticks{};
    for (unsigned i = 0; i < ticks.size(); ++i) ticks[i] = categories_->IsChecked(i);
    return LogMaskOfTicks(ticks);
}

void LogDialog::SetPriority(int priority)
{
    // A priority outside 0 to NumLogPriorities - 1 clears the selection, and GetPriority then
    // returns wxNOT_FOUND (-1).
    priority_->SetSelection(priority >= 0 && priority < NumLogPriorities ? priority : wxNOT_FOUND);
}

int LogDialog::GetPriority() const
{
    return priority_->GetSelection();
}
