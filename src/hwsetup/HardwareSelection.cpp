/*
 * Keeps the in-use and detected module lists of the dialog, each as a vector of records beside a
 * vector of line texts that must change together, index by index. LoadInUse and ApplyScan fill
 * them; Connect and Disconnect carry a record from one to the other, matching modules by address,
 * since names may repeat. At most one of the two selection indexes is set, and -1 means none.
 * Operations that change the in-use list end with UpdateButtons and then UpdateValidity, in that
 * order, because both write the demo state and the second has the last word.
 */
#include "hwsetup/HardwareSelection.h"

#include "core/Language.h"
#include "driver/src/NetworkBuffer.h"
#include "io/IoMapping.h"
#include "io/ModuleIdentity.h"

#include <algorithm>
#include <cstring>

namespace {

// Two results of IdentifyModule. Connect refuses both, while LoadInUse leaves out only the
// obsolete one.
constexpr int KindUnknown = 0;
constexpr int KindObsolete = 1;

bool SameMac(const ModuleInfoRecord& a, const ModuleInfoRecord& b) { return std::memcmp(a.mac, b.mac, 6) == 0; }

// The software field is read with a length bound, so a version that fills it without a terminating
// zero is still read correctly.
std::string ObsoleteText(const std::string& minVersion, const ModuleInfoRecord& record)
{
    std::string text = Translate("This module has an obsolete Firmware version\nPlease perform an update, first.\n"
                                 "Required version: %s\nCurrent version: %s");
    // The two %s in order: the minimum and the module's own version.
    for (const std::string& value : {minVersion, std::string(record.software, strnlen(record.software, sizeof record.software))}) {
        // Each pass fills the first placeholder still left, which puts the minimum version before
        // the current one.
        const auto at = text.find("%s");
        // A translation with fewer placeholders simply drops the remaining values.
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
    }
    return text;
}

// The opening bracket written by FormatProblemLine is the only mark of a problem line; the records
// carry no flag for it. Changing that format means changing this test too.
bool IsProblemLine(const std::string& text) { return !text.empty() && text[0] == '('; }

} // namespace

// Both arguments are kept as references and must outlive this object.
HardwareSelection::HardwareSelection(IoMapping& names, HardwareSelectionHost& host) : names_(names), host_(host) {}

std::string HardwareSelection::FormatProblemLine(const ModuleInfoRecord& record)
{
    return "(problem: " + GetModuleLabel(record) + ")";
}

void HardwareSelection::LoadInUse(const std::vector<ModuleInfoRecord>& records)
{
    inUse_.clear();
    inUseText_.clear();
    inUseSel_ = -1;
    valid_ = true;
    for (const ModuleInfoRecord& record : records) {
        std::string minVersion;
        const int kind = IdentifyModule(record, minVersion);
        if (kind == KindObsolete) {
            // Id 0 is not handed to the host for closing; the notice appears in either case.
            if (record.moduleId != 0) host_.CloseModule(record.moduleId);
            host_.Notify(names_.GetModuleDisplayName(record), ObsoleteText(minVersion, record));
            continue;
        }
        const bool problem = record.linkState != NetworkBuffer::StatFree && record.linkState != NetworkBuffer::StatConnected;
        inUse_.push_back(record);
        inUseText_.push_back(problem ? FormatProblemLine(record) : names_.GetModuleDisplayName(record));
        if (problem) valid_ = false;
    }
    UpdateButtons();
    UpdateValidity();
}

// Compares against the in-use list, so LoadInUse has to run first for configured modules to be
// hidden. The in-use selection is left as it is; only the detected one is cleared.
int HardwareSelection::ApplyScan(const std::vector<ModuleInfoRecord>& records)
{
    detected_.clear();
    detectedText_.clear();
    detectedSel_ = -1;
    placeholder_ = false;
    int count = 0;
    for (const ModuleInfoRecord& record : records) {
        // Counted before the filter: with three records of which one is in use, the list gets two
        // lines, but the result is 3 and the status speaks of several modules. The "none found"
        // state therefore depends on the scan, not on the list being empty.
        ++count;
        // A module is hidden by its own address standing in use, not by an equal name; its
        // problem line does not hide it, so that it can be connected again in its place.
        if (const int used = FindInUseByMac(record); used >= 0 && !IsProblemLine(inUseText_[used])) continue;
        detected_.push_back(record);
        detectedText_.push_back(names_.GetModuleDisplayName(record));
    }
    scanCount_ = count;
    if (count == 0) {
        detectedEnabled_ = false;
        placeholder_ = true;
        status_ = "No hardware found,\nProgram will run in DEMO mode.";
    } else {
        detectedEnabled_ = true;
        status_ = count == 1 ? "1 module found" : "%d modules found";
    }
    UpdateButtons();
    return count;
}

std::vector<std::string> HardwareSelection::DetectedLines() const
{
    if (placeholder_ && detected_.empty()) return {NoneFound};
    return detectedText_;
}

void HardwareSelection::SelectDetected(int index)
{
    // An index outside the list, such as the -1 of a list box without a selection, clears the
    // selection, so a stored index can be used without another range check.
    detectedSel_ = index >= 0 && index < static_cast<int>(detected_.size()) ? index : -1;
    inUseSel_ = -1;
    UpdateButtons();
}

void HardwareSelection::SelectInUse(int index)
{
    inUseSel_ = index >= 0 && index < static_cast<int>(inUse_.size()) ? index : -1;
    detectedSel_ = -1;
    UpdateButtons();
}

// The pointer leads into one of the vectors and is valid only until that list next changes; copy
// the record to keep it longer.
const ModuleInfoRecord* HardwareSelection::SelectedRecord() const
{
    if (detectedSel_ >= 0) return &detected_[detectedSel_];
    if (inUseSel_ >= 0) return &inUse_[inUseSel_];
    return nullptr;
}

int HardwareSelection::FindInUseByMac(const ModuleInfoRecord& record) const
{
    for (size_t i = 0; i < inUse_.size(); ++i)
        if (SameMac(inUse_[i], record)) return static_cast<int>(i);
    return -1;
}

// The comparison ends at a terminating zero or at the field's size, so names that fill the whole
// field compare correctly too.
bool HardwareSelection::ContainsName(const ModuleInfoRecord& record) const
{
    return std::any_of(inUse_.begin(), inUse_.end(), [&](const ModuleInfoRecord& other) {
        return std::strncmp(other.name, record.name, sizeof record.name) == 0;
    });
}

bool HardwareSelection::FirstIsAxisController() const { return !inUse_.empty() && IsAxisController(inUse_[0]); }

// With an axis controller first, the second entry must be one as well, since it would move up.
// [axis, axis] gives true, [axis, extension] and [axis] alone give false. Without an axis
// controller in front there is nothing to protect, and the answer is true.
bool HardwareSelection::PrimaryMayMove() const
{
    if (!FirstIsAxisController()) return true;
    return inUse_.size() > 1 && IsAxisController(inUse_[1]);
}

void HardwareSelection::AddDetected(const ModuleInfoRecord& record, const std::string& text)
{
    // The placeholder goes as soon as a module stands in the list.
    placeholder_ = false;
    // Reverses the disabling that ApplyScan does after an empty scan.
    detectedEnabled_ = true;
    detected_.push_back(record);
    detectedText_.push_back(text);
}

void HardwareSelection::Connect()
{
    if (detectedSel_ < 0) return;
    // A copy, because the record is still needed after its place in the detected list may be gone.
    const ModuleInfoRecord record = detected_[detectedSel_];
    // An earlier line of the same module (its problem line) goes first.
    if (const int earlier = FindInUseByMac(record); earlier >= 0) {
        inUse_.erase(inUse_.begin() + earlier);
        inUseText_.erase(inUseText_.begin() + earlier);
        if (inUseSel_ == earlier) inUseSel_ = -1;
        else if (inUseSel_ > earlier) --inUseSel_;
    }
    // Taken after the earlier line was removed: a module reconnected in place of its own sole
    // problem line finds an empty list and counts as the primary module.
    const bool first = inUse_.empty();
    std::string minVersion;
    const int kind = IdentifyModule(record, minVersion);
    const std::string caption = Translate("Connect module");
    if (kind == KindObsolete) {
        host_.Notify(caption, ObsoleteText(minVersion, record));
        return;
    }
    if (kind == KindUnknown) {
        host_.Notify(caption, Translate("This module is of an unknown type and cannot be connected."));
        return;
    }
    const bool axisController = IsAxisController(record);
    if (first && !axisController) {
        host_.Notify(caption, Translate("Please select an axis controller as primary module,\nfirst. You can add "
                                        "extension modules later."));
        return;
    }
    // An axis controller goes to the front when the present first entry is none; otherwise the
    // module is appended and the primary stays.
    if (!first && axisController && !FirstIsAxisController()) {
        inUse_.insert(inUse_.begin(), record);
        inUseText_.insert(inUseText_.begin(), names_.GetModuleDisplayName(record));
        inUseSel_ = 0;
    } else {
        // Asked only when the name is already in use and the module has no alias. Cancelling does
        // not stop the connection; the module then keeps its usual display name.
        if (ContainsName(record) && names_.GetAlias(record).empty()) {
            std::string name;
            if (host_.AskName(Translate("When connecting more than one module it is\nrecommended to assign a unique "
                                        "name to each."),
                              std::string(), name))
                names_.SetAlias(record, name);
        }
        inUse_.push_back(record);
        inUseText_.push_back(names_.GetModuleDisplayName(record));
        inUseSel_ = static_cast<int>(inUse_.size()) - 1;
    }
    detected_.erase(detected_.begin() + detectedSel_);
    detectedText_.erase(detectedText_.begin() + detectedSel_);
    detectedSel_ = -1;
    // Must follow the setting of the in-use selection, which protects the new line from the purge.
    PurgeProblemEntries();
    UpdateButtons();
    UpdateValidity();
}

void HardwareSelection::PurgeProblemEntries()
{
    if (!FirstIsAxisController()) return;
    for (int i = 0; i < static_cast<int>(inUse_.size());) {
        if (i != inUseSel_ && IsProblemLine(inUseText_[i])) {
            inUse_.erase(inUse_.begin() + i);
            inUseText_.erase(inUseText_.begin() + i);
            if (inUseSel_ > i) --inUseSel_;
        } else {
            ++i;
        }
    }
}

void HardwareSelection::Disconnect()
{
    const int s = inUseSel_;
    if (s < 0) return;
    // Only a primary module without an axis controller behind it needs the question; declining
    // leaves both lists untouched.
    if (s == 0 && !PrimaryMayMove() &&
        !host_.Confirm(Translate("Disconnect module"),
                       Translate("After removing the axis controller (primary\nmodule) the machine will no longer "
                                 "work.\nThe program will switch to DEMO mode.")))
        return;
    const ModuleInfoRecord record = inUse_[s];
    const std::string text = names_.GetModuleDisplayName(record);
    int line = -1;
    // A module whose in-use line was a problem line may also be listed as detected. That line is
    // then overwritten, so the module does not appear twice.
    for (size_t i = 0; i < detected_.size(); ++i)
        if (SameMac(detected_[i], record)) line = static_cast<int>(i);
    if (line >= 0) {
        detected_[line] = record;
        detectedText_[line] = text;
    } else {
        AddDetected(record, text);
        line = static_cast<int>(detected_.size()) - 1;
    }
    inUse_.erase(inUse_.begin() + s);
    inUseText_.erase(inUseText_.begin() + s);
    inUseSel_ = -1;
    // The selection follows the module to the line it went back to.
    detectedSel_ = line;
    UpdateButtons();
    UpdateValidity();
}

void HardwareSelection::Rename()
{
    const bool detected = detectedSel_ >= 0;
    if (!detected && inUseSel_ < 0) return;
    const int index = detected ? detectedSel_ : inUseSel_;
    const ModuleInfoRecord& record = detected ? detected_[index] : inUse_[index];
    const std::string old = names_.GetAlias(record);
    std::string name;
    if (!host_.AskName(Translate("Enter name for module"), old, name)) return;
    // Confirming the name unchanged leaves the alias cache untouched.
    if (name != old) names_.SetAlias(record, name);
    (detected ? detectedText_ : inUseText_)[index] = names_.GetModuleDisplayName(record);
    if (!detected) {
        UpdateButtons();
        UpdateValidity();
    }
}

// Callers guarantee that both indexes are in range.
void HardwareSelection::Swap(int a, int b)
{
    std::swap(inUse_[a], inUse_[b]);
    std::swap(inUseText_[a], inUseText_[b]);
}

void HardwareSelection::MoveUp()
{
    const int s = inUseSel_;
    if (s < 1 || !(s > 1 || PrimaryMayMove())) return;
    Swap(s, s - 1);
    inUseSel_ = s - 1;
    UpdateButtons();
    UpdateValidity();
}

void HardwareSelection::MoveDown()
{
    const int s = inUseSel_;
    const int n = static_cast<int>(inUse_.size());
    if (s < 0 || s >= n - 1 || !(s > 0 || PrimaryMayMove())) return;
    Swap(s, s + 1);
    inUseSel_ = s + 1;
    UpdateButtons();
    UpdateValidity();
}

void HardwareSelection::UpdateButtons()
{
    const bool detected = detectedSel_ >= 0;
    buttons_.identify = buttons_.connect = buttons_.update = detected;
    if (detected) {
        const int kind = GetModuleKind(detected_[detectedSel_]);
        buttons_.test = kind == 5 || kind == 6 || kind == 9;
    }
    buttons_.rename = detected || inUseSel_ >= 0;
    const int s = inUseSel_;
    const int n = static_cast<int>(inUse_.size());
    if (s >= 0) {
        buttons_.up = s > 0 && (s > 1 || PrimaryMayMove());
        buttons_.down = s < n - 1 && (s > 0 || PrimaryMayMove());
        buttons_.disconnect = true;
    } else {
        buttons_.up = buttons_.down = buttons_.disconnect = false;
    }
    if (FirstIsAxisController()) {
        demoEnabled_ = true;
    } else {
        demoEnabled_ = false;
        demoTicked_ = true;
    }
}

void HardwareSelection::UpdateValidity()
{
    // An empty list is invalid as well, since it has no axis controller in front.
    valid_ = FirstIsAxisController() &&
             std::none_of(inUseText_.begin(), inUseText_.end(), [](const std::string& t) { return IsProblemLine(t); });
    demoEnabled_ = valid_;
    // Overwrites the operator's own tick: every change that comes through here sets the box to the
    // opposite of validity.
    demoTicked_ = !valid_;
}
