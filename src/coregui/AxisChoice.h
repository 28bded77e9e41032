#pragma once

#include <wx/string.h>

#include <cstdint>

class wxChoice;

// Keeps a choice control listing a set of axis ids (a mask with the bit of each id set)
// in ascending id order: id 0 as a text of the caller's, every other id by its axis name.
// Changing the set keeps the items of the ids that stay, so their selection survives.
class AxisChoice {
public:
    AxisChoice() = default;
    ~AxisChoice();
    AxisChoice(const AxisChoice&) = delete;
    AxisChoice& operator=(const AxisChoice&) = delete;

    // Binds the control, empties it and lists the ids of the mask.
    void Init(uint32_t mask, wxChoice* choice, const wxString& zeroText);
    // Makes the control list exactly the ids of the new mask.
    void Update(uint32_t newMask);
    // The id of the selected item; 0 when nothing is selected or no control is bound.
    int GetSelectedId() const;
    // Selects the item at the place of the id (the number of listed ids below it); an id
    // outside 0..27 clears the selection.
    void SelectId(int id);

    uint32_t GetMask() const { return mask_; }
    wxChoice* GetChoice() const { return choice_; }

private:
    uint32_t mask_ = 0;
    wxChoice* choice_ = nullptr;
    wxString zeroText_;
};

// The text of the item selected in the control of the AxisChoice; empty when none.
wxString GetChoiceText(const AxisChoice& axisChoice);
