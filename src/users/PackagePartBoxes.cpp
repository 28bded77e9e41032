/*
 * Keeps the ticked and enabled state of the dialog's part boxes and judges the file field for
 * export and import. Boxes() fixes which part bits an index stands for; state_ runs parallel to
 * it, so the same index reads both. The steps that change one box or the offered parts recompute
 * "select all" from state_, while a click on "select all" sets it directly. The file checks share
 * the name and folder tests, and the import check also reads the package's sections to find the
 * parts it can offer.
 */
#include "users/PackagePartBoxes.h"

#include "core/ParaFile.h"
#include "io/IoMapping.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

const std::array<PackagePartBoxes::Box, PackagePartBoxes::Count>& PackagePartBoxes::Boxes()
{
    static const std::array<Box, Count> boxes = {{
        {PartMachineParameters, "Machine parameters", true},
        {PartToolList, "Tool list", true},
        {PartOffsets, "Offset positions", true},
        {PartHotkeys, "Hotkeys", true},
        {PartGuiParameters, "GUI parameters", true},
        {PartUserVariables, "Program variables", true},
        {PartIoMapping, "IO pin mapping", true},
        {ModuleAddresses, "Module addresses", true},
        {PartMacros | PartIcons, "Macros", true},
        {PartLogic, "Programmable logic", true},
        {PartModbus, "Modbus registers", true},
        {PartPitchCompensation, "Pitch compensation", false},
        {PartImportfilter, "Import Filter", true},
    }};
    return boxes;
}

PackagePartBoxes::PackagePartBoxes()
{
    for (size_t i = 0; i < Count; ++i) state_[i].ticked = Boxes()[i].tickedWhenBuilt;
}

void PackagePartBoxes::SetAvailableParts(int mask)
{
    for (size_t i = 0; i < Count; ++i) {
        // One shared bit is enough: the "Macros" box stands for two parts and is offered when the
        // package holds only icons.
        const bool offered = (Boxes()[i].parts & mask) != 0;
        state_[i] = {offered, offered};
    }
    UpdateSelectAll();
}

int PackagePartBoxes::GetSelectedParts() const
{
    int parts = 0;
    for (size_t i = 0; i < Count; ++i)
        if (state_[i].ticked) parts |= Boxes()[i].parts;
    return parts;
}

int PackagePartBoxes::CountSelectedParts() const
{
    return static_cast<int>(std::count_if(state_.begin(), state_.end(), [](const State& s) { return s.ticked; }));
}

void PackagePartBoxes::UpdateSelectAll()
{
    const auto counts = [](const State& s) { return s.enabled && s.ticked; };
    const auto ticked = std::count_if(state_.begin(), state_.end(), counts);
    // Counted as the form shows them: a disabled box is no ticked box.
    if (CountSelectedParts() == 0)
        selectAll_ = SelectAll::Cleared;
    else if (ticked == static_cast<std::ptrdiff_t>(Count))
        selectAll_ = SelectAll::Ticked;
    else
        selectAll_ = SelectAll::Undetermined;
}

void PackagePartBoxes::OnSelectAll()
{
    // A partly ticked form is cleared by the first click and filled by the second: with 5 enabled
    // boxes ticked the count is 5, so tick is false.
    const bool tick = CountSelectedParts() == 0;
    for (State& s : state_)
        if (s.enabled) s.ticked = tick;
    selectAll_ = tick ? SelectAll::Ticked : SelectAll::Cleared;
}

void PackagePartBoxes::SetTicked(size_t box, bool ticked)
{
    if (box >= Count) return;
    state_[box].ticked = ticked;
    UpdateSelectAll();
}

bool IsPackageFileName(const std::string& path)
{
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) return false;
    const std::string name = fs::path(path).filename().string();
    return !name.empty() && name != "." && name != "..";
}

namespace {

bool FolderOfFileExists(const std::string& path)
{
    fs::path folder = fs::path(path).parent_path();
    // A bare name has an empty parent path, which would not pass as a folder; "." makes it the
    // working folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

} // namespace

bool CanExportPackageTo(const std::string& path)
{
    return IsPackageFileName(path) && FolderOfFileExists(path);
}

std::optional<int> OfferedPackageParts(const std::string& path)
{
    if (!IsPackageFileName(path) || !FolderOfFileExists(path)) return std::nullopt;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return std::nullopt;
    ParaFile package(ParaFile::SectionReader);
    if (!package.OpenPath(path)) return std::nullopt;
    int parts = 0;
    for (std::string name = package.NextSection(); !name.empty(); name = package.NextSection()) {
        const int bit = GetParameterPartBit(name);
        parts |= bit;
        // Modules are looked for while the reader stands in this section, because the next turn
        // moves it on.
        if (bit == PartIoMapping && HasConfiguredModules(package)) parts |= ModuleAddresses;
    }
    return parts;
}
