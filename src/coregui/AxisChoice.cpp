/*
 * Translates between item positions in the control and axis ids by counting bits of the mask last
 * listed. Init empties the control and zeroes the mask together, so its Update inserts every id of
 * the new mask, while later Updates touch only the differences. The positions hold only as long as
 * nothing else edits the items.
 */
#include "coregui/AxisChoice.h"

#include "core/AxisIds.h"

#include <wx/choice.h>

AxisChoice::~AxisChoice()
{
    mask_ = 0;
    choice_ = nullptr;
}

void AxisChoice::Init(uint32_t mask, wxChoice* choice, const wxString& zeroText)
{
    choice_ = choice;
    if (choice_) choice_->Clear();
    zeroText_ = zeroText;
    mask_ = 0;
    Update(mask);
}

void AxisChoice::Update(uint32_t newMask)
{
    if (choice_) {
        // The item position of the current id, moved on only past items that remain. From ids {0,
        // 2} to {0, 1}: 0 stays, 1 goes in at position 1, and 2 is deleted at position 2.
        unsigned int pos = 0;
        for (int id = 0; id < NumAxisIds; ++id) {
            const uint32_t bit = 1u << id;
            const bool before = (mask_ & bit) != 0;
            const bool after = (newMask & bit) != 0;
            if (before && !after) {
                choice_->Delete(pos);
            } else if (!before && after) {
                choice_->Insert(id == 0 ? zeroText_ : wxString::FromUTF8(AxisNames[id]), pos);
                ++pos;
            } else if (before) {
                ++pos;
            }
        }
    }
    mask_ = newMask;
}

int AxisChoice::GetSelectedId() const
{
    if (!choice_) return 0;
    const int selection = choice_->GetSelection();
    if (selection == wxNOT_FOUND) return 0;
    const int id = FindNthBit(mask_, selection + 1);
    return id < 0 ? 0 : id;
}

void AxisChoice::SelectId(int id)
{
    if (!choice_) return;
    if (id < 0 || id >= NumAxisIds) {
        choice_->SetSelection(wxNOT_FOUND);
        return;
    }
    choice_->SetSelection(CountSetBits(mask_, id));
}

wxString GetChoiceText(const AxisChoice& axisChoice)
{
    const wxChoice* choice = axisChoice.GetChoice();
    return choice ? choice->GetStringSelection() : wxString();
}
