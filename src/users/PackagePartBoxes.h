#pragma once

// The rules of the parameter export and import dialog, apart from its widgets: the
// thirteen part boxes (each enabled or not, ticked or not) with the "select all" box that
// sums them up, and the check of the file field, which decides whether the dialog's OK
// may be pressed and, for an import, which parts the package offers. The dialog mirrors
// the boxes' state into its check boxes after each step and the operator's clicks back
// into it. GUI thread (it reads package files through the parameter-file service).

#include "users/ParameterPackage.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

class PackagePartBoxes {
public:
    struct Box {
        int parts;             // the part bits the box stands for
        const char* caption;   // untranslated
        bool tickedWhenBuilt;
    };
    static constexpr size_t Count = 13;
    // In the order of the form (which is that of the part bits): "Machine parameters" ...
    // "Import Filter"; "Macros" stands for the macros and the icons together.
    static const std::array<Box, Count>& Boxes();

    enum class SelectAll { Cleared, Ticked, Undetermined };

    // Every box enabled, ticked as the form is built; "select all" ticked.
    PackagePartBoxes();

    // Every box whose parts meet the mask is enabled and ticked, every other disabled and
    // cleared; then "select all" follows.
    void SetAvailableParts(int mask);
    // The parts of the ticked boxes.
    int GetSelectedParts() const;
    int CountSelectedParts() const;
    // "select all" cleared when no box is ticked, ticked when every box is (a disabled
    // box counts as not ticked), undetermined otherwise.
    void UpdateSelectAll();
    // A click on "select all": with no box ticked every enabled box is ticked (and "select
    // all"), otherwise every enabled box is cleared (and "select all"). Disabled boxes keep
    // their state.
    void OnSelectAll();
    // A click on a box (its new state), after which "select all" follows.
    void SetTicked(size_t box, bool ticked);

    bool IsEnabled(size_t box) const { return state_[box].enabled; }
    bool IsTicked(size_t box) const { return state_[box].ticked; }
    SelectAll GetSelectAll() const { return selectAll_; }

private:
    struct State {
        bool enabled = true;
        bool ticked = true;
    };
    std::array<State, Count> state_{};
    SelectAll selectAll_ = SelectAll::Ticked;
};

// Whether the text names a file: not empty, not a folder ("dir/", ".", ".."), no NUL.
bool IsPackageFileName(const std::string& path);
// The file check of an export: a file name whose folder exists (a bare name lies in the
// working folder).
bool CanExportPackageTo(const std::string& path);
// The file check of an import: the parts the package offers (the bits of its sections'
// names, and ModuleAddresses when an ioMapping section configures modules, "moduleNum" above
// 0); nothing when the text names no file, its folder does not exist or the file cannot
// be read as a package.
std::optional<int> OfferedPackageParts(const std::string& path);
