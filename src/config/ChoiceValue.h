#pragma once

#include "core/FieldUnit.h"

// The number a choice of the machine configuration stores: the index of its selected
// entry. A stored number the choice has no entry for (a file from elsewhere, a newer
// version) shows no entry selected and is stored back as it was, unless the operator
// picks an entry; so no file is ever rewritten with "no selection". A plain value type.
class ChoiceValue {
public:
    ChoiceValue() = default;

    // The stored number of a choice with `count` entries.
    void Load(int stored, int count)
    {
        stored_ = stored;
        selection_ = stored >= 0 && stored < count ? stored : -1;
    }
    // The entry to show, -1 for none.
    int GetSelection() const { return selection_; }
    // The entry the operator left selected; -1 (none) keeps the stored number.
    void Select(int selection) { selection_ = selection; }
    // What a save stores.
    int Store() const { return selection_ >= 0 ? selection_ : stored_; }

private:
    int stored_ = 0;
    int selection_ = -1;
};

// The range a number field of the configuration takes (FloatValidator), in the unit the
// field shows, and what an emptied field stands for.
struct FieldRange {
    double minimum;
    double maximum;
    EmptyField emptyField = EmptyField::ReadsAsZero;
};
