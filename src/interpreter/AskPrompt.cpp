/*
 * Holds an operator question, runs it through the installed presenter and hands it between
 * threads. AskPrompt collects fields and texts, and Show turns the presenter's reply into field
 * values or a yes/no answer. PendingPromptSlot moves the prompt through Replace, Post and Take,
 * with its mutex guarding the slot's state. A ticket that advances on Replace, Post and Withdraw,
 * but not on Take, lets StoreAnswers tell whether the question taken is still the current one.
 */
#include "interpreter/AskPrompt.h"

#include "core/Folders.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "core/PathLookup.h"
#include "interpreter/Truncate.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>

namespace {

std::atomic<AskPresenter*> Presenter{nullptr};

} // namespace

PendingPromptSlot PendingPrompt;

void SetAskPresenter(AskPresenter* presenter)
{
    Presenter.store(presenter);
}

AskPresenter* GetAskPresenter()
{
    return Presenter.load();
}

// ---- AskPrompt ----------------------------------------------------------------------------

AskPrompt::AskPrompt(int kind, std::string title, std::string message)
    : kind_(kind), message_(std::move(message)), title_(std::move(title))
{
    if (kind == KindInteger) AddField("", true);
    if (kind == KindDecimal) AddField("", false);
}

int AskPrompt::AddField(std::string label, bool isInteger)
{
    AskField field;
    field.label = std::move(label);
    field.isInteger = isInteger;
    if (isInteger) {
        // Starts at the full int range; SetMin and SetMax can narrow it later.
        field.min = static_cast<double>(INT_MIN);
        field.max = static_cast<double>(INT_MAX);
    }
    fields_.push_back(std::move(field));
    return static_cast<int>(fields_.size()) - 1;
}

void AskPrompt::SetMin(double value, int field)
{
    if (field >= 0 && field < GetFieldCount()) fields_[field].min = value;
}

void AskPrompt::SetMax(double value, int field)
{
    if (field >= 0 && field < GetFieldCount()) fields_[field].max = value;
}

void AskPrompt::SetValue(double value, int field)
{
    if (field >= 0 && field < GetFieldCount()) fields_[field].value = value;
}

void AskPrompt::SetPicture(const std::string& name)
{
    // Cleared first, so a refused or missing file leaves no earlier picture behind.
    picture_.clear();
    if (name.empty()) return;
    if (std::filesystem::path(name).is_absolute()) {
        picture_ = FindFileCaseInsensitive(name);
    } else if (IsConfinedRelativePath(name)) {
        picture_ = FindFileInFolder(GetIconDir(), name);
    } else {
        LogMessage(LogUserMessage, "AskPrompt: picture %s leaves the icon folder, not shown", name.c_str());
        return;
    }
    if (picture_.empty()) LogMessage(LogUserMessage, "AskPrompt: picture %s not found", name.c_str());
}

double AskPrompt::GetValue(int field) const
{
    // Callers read a confirmation's result this way, since it has no fields: any index then
    // returns 1 or 0.
    if (field < 0 || field >= GetFieldCount()) return answer_;
    return fields_[field].value;
}

std::string AskPrompt::FieldText(int field) const
{
    if (field < 0 || field >= GetFieldCount()) return std::string();
    const AskField& f = fields_[field];
    return f.isInteger ? IntToString(TruncateToInt(f.value)) : DoubleToString(f.value, 9, true);
}

bool AskPrompt::Show()
{
    AskPresenter* presenter = GetAskPresenter();
    if (!presenter) {
        LogMessage(LogUserMessage, "AskPrompt: no operator dialog installed, \"%s\" counts as cancelled",
                   message_.c_str());
        answer_ = 0;
        return false;
    }
    const AskReply reply = presenter->Present(*this);
    const bool ok = reply.result == AskResultOk || reply.result == AskResultYes;
    const bool no = reply.result == AskResultNo;
    // Only OK or Yes overwrites the field values; after No or Cancel they keep their initial ones.
    if (ok && kind_ != KindConfirm) ReadFields(reply.texts);
    // No and Cancel both leave 0 here and differ only in the return value: No returns true, Cancel
    // false. Number prompts leave answer_ alone because their result is in the field.
    if (kind_ != KindInteger && kind_ != KindDecimal) answer_ = ok ? 1 : 0;
    return ok || no;
}

void AskPrompt::ReadFields(const std::vector<std::string>& texts)
{
    // Stops at the shorter list: fields without a text keep their value, and surplus texts are
    // ignored.
    for (size_t i = 0; i < fields_.size() && i < texts.size(); ++i) {
        AskField& f = fields_[i];
        f.value = f.isInteger ? static_cast<double>(StringToInt(texts[i])) : StringToDouble(texts[i]);
    }
}

void AskPrompt::Clear()
{
    fields_.clear();
    message_.clear();
    title_.clear();
    sideText_.clear();
    picture_.clear();
}

// ---- PendingPromptSlot ----------------------------------------------------------------------

void PendingPromptSlot::Replace(std::unique_ptr<AskPrompt> prompt, const void* owner, int32_t fieldCount)
{
    // Declared outside the locked block so that the old prompt is cleared and destroyed after the
    // mutex is released.
    std::unique_ptr<AskPrompt> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(prompt_);
        prompt_ = std::move(prompt);
        owner_ = owner;
        // A null view marks the new prompt as unposted, so Take leaves it in place and
        // EditUnposted may still change it.
        view_ = nullptr;
        fieldCount_ = fieldCount;
        ++ticket_;
    }
    if (old) old->Clear();
}

bool PendingPromptSlot::EditUnposted(const std::function<void(AskPrompt&)>& edit)
{
    std::lock_guard lock(mutex_);
    if (!prompt_ || view_) return false;
    // The mutex is held and not recursive, so the callback must not call back into this slot.
    edit(*prompt_);
    return true;
}

void PendingPromptSlot::Post(MachineState* view)
{
    std::lock_guard lock(mutex_);
    view_ = view;
    ++ticket_;
}

void PendingPromptSlot::Withdraw(const void* owner)
{
    std::unique_ptr<AskPrompt> old;
    {
        std::lock_guard lock(mutex_);
        // The owner stays set after Take, so a run can still withdraw a question that is already
        // on screen.
        if (owner != owner_) return;
        owner_ = nullptr;
        old = std::move(prompt_);
        view_ = nullptr;
        fieldCount_ = 0;
        // Outdates a ticket already handed out. From a fresh slot, Replace makes it 1, Post 2 and
        // Take returns 2; this step makes it 3, and StoreAnswers(2) is refused.
        ++ticket_;
    }
    if (old) old->Clear();
}

int32_t PendingPromptSlot::GetFieldCount() const
{
    std::lock_guard lock(mutex_);
    return fieldCount_;
}

PendingPromptSlot::Taken PendingPromptSlot::Take()
{
    std::lock_guard lock(mutex_);
    Taken taken;
    taken.fieldCount = fieldCount_;
    taken.ticket = ticket_;
    // The field count and ticket are filled in even when there is nothing to take; callers must
    // test the prompt for null.
    if (!prompt_ || !view_) return taken;
    taken.prompt = std::move(prompt_);
    taken.view = view_;
    view_ = nullptr;
    return taken;
}

bool PendingPromptSlot::StoreAnswers(uint64_t ticket, const std::function<void()>& store)
{
    std::lock_guard lock(mutex_);
    if (ticket != ticket_) return false;
    // Running under the lock makes Withdraw wait until the store is done, so the two cannot
    // overlap. The callback must not use the slot.
    store();
    return true;
}
