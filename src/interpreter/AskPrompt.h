#pragma once

// Operator prompts: a question a running program asks the operator (a confirmation, one
// number, or up to ten numbers with a picture and a side text), and the one slot through
// which it passes from the interpreter's thread to the GUI thread.
//
// The interpreter builds an AskPrompt, puts it into PendingPrompt, posts it with its
// private view and pauses the machine (command word M0). The GUI's poll sees the paused
// back end, takes the question out of the slot and shows it through the installed
// AskPresenter (the real dialogs live in the GUI), stores the answers into the views the
// slot names and resumes or breaks the run. The slot is locked; answers are stored under
// its lock only while the posting is still current, so an interpreter that was stopped
// meanwhile and withdrew its question never sees a late write.

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MachineState;

// One input field of a prompt.
struct AskField {
    std::string label;
    double value = 0.0; // the initial value, and the entered value after OK
    double min = -DBL_MAX;
    double max = DBL_MAX;
    bool isInteger = false;
};

class AskPrompt;

// Dialog results, as the operator side reports them.
constexpr int AskResultOk = 5100;
constexpr int AskResultCancel = 5101;
constexpr int AskResultYes = 5103;
constexpr int AskResultNo = 5104;

// What the operator answered: the dialog result and, for kinds 1 to 3, the text of each
// field in field order (only read after OK or Yes).
struct AskReply {
    int result = AskResultCancel;
    std::vector<std::string> texts;
};

// The operator side of the prompts: shows a question modally on the GUI thread and
// returns the answer. Kind 0 is a message box with the prompt's style bits; the other
// kinds are the question dialog with one row per field (AskPrompt::FieldText gives the
// initial texts, the field's range is the validator's), kind 3 with the picture (hidden
// when the path is empty) and the side text (hidden when empty).
class AskPresenter {
public:
    virtual ~AskPresenter() = default;
    virtual AskReply Present(const AskPrompt& prompt) = 0;
};

// Installs the operator side (null removes it). Without one every question counts as
// cancelled. Called on the GUI thread.
void SetAskPresenter(AskPresenter* presenter);
AskPresenter* GetAskPresenter();

class AskPrompt {
public:
    static constexpr int KindConfirm = 0;
    static constexpr int KindInteger = 1;
    static constexpr int KindDecimal = 2;
    static constexpr int KindMulti = 3;
    // Message-box style bits: OK, OK and Cancel, Yes No and Cancel; and centred.
    static constexpr int StyleOk = 4;
    static constexpr int StyleOkCancel = 20;
    static constexpr int StyleYesNoCancel = 26;
    static constexpr int StyleCentre = 1;
    static constexpr int MaxFields = 10;

    // Kind 1 adds one integer field, kind 2 one decimal field, both without label.
    AskPrompt(int kind, std::string title, std::string message);

    // Appends a field (an integer field takes the 32-bit range) and returns its index.
    int AddField(std::string label, bool isInteger);
    // Set a field's range or initial value; an index that names no field is ignored.
    void SetMin(double value, int field);
    void SetMax(double value, int field);
    void SetValue(double value, int field);
    // The style with the centring bit added.
    void SetStyle(int style) { style_ = style | StyleCentre; }
    void SetSideText(std::string text) { sideText_ = std::move(text); }
    // Empty for an empty name or a file that does not exist; a relative name is taken in
    // the icon folder and may not leave it.
    void SetPicture(const std::string& name);

    int GetKind() const { return kind_; }
    int GetStyle() const { return style_; }
    const std::string& GetTitle() const { return title_; }
    const std::string& GetMessage() const { return message_; }
    const std::string& GetSideText() const { return sideText_; }
    const std::string& GetPicture() const { return picture_; }
    const std::vector<AskField>& GetFields() const { return fields_; }
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    int GetAnswer() const { return answer_; }
    // The value of field i; for an index that names no field the confirmation's answer.
    double GetValue(int field) const;
    // The initial text of field i: the value truncated for an integer field, with at
    // most nine decimals and no trailing zeros for a decimal field.
    std::string FieldText(int field) const;

    // Shows the question through the installed presenter; false when the operator
    // cancelled (or no presenter is installed).
    bool Show();
    // Releases the fields and the texts.
    void Clear();

private:
    // Takes the entered texts into the field values (text that is no number gives 0).
    void ReadFields(const std::vector<std::string>& texts);

    int style_ = StyleOkCancel | StyleCentre;
    int kind_ = KindConfirm;
    std::string message_;
    std::string title_;
    std::string sideText_;
    std::string picture_;
    std::vector<AskField> fields_;
    int answer_ = 0;
};

// The one question that may be pending, shared by every interpreter of the process.
class PendingPromptSlot {
public:
    // ---- The interpreter's side ------------------------------------------------------
    // The record becomes the pending question (deleting an older one), not yet posted;
    // `fieldCount` is the number of values an ASKMULTI announced. `owner` names the run
    // that asks (the program text its parsers share).
    void Replace(std::unique_ptr<AskPrompt> prompt, const void* owner, int32_t fieldCount = 0);
    // Runs `edit` on the pending record that is not posted yet, under the lock; false
    // (and `edit` not run) when there is none.
    bool EditUnposted(const std::function<void(AskPrompt&)>& edit);
    // The pending record is posted for the view whose program asked.
    void Post(MachineState* view);
    // Deletes the question of that owner, pending or posted; an answer being shown is no
    // longer stored. A question of another run stays.
    void Withdraw(const void* owner);
    int32_t GetFieldCount() const;

    // ---- The GUI's side --------------------------------------------------------------
    struct Taken {
        std::unique_ptr<AskPrompt> prompt; // null when no question was posted
        MachineState* view = nullptr;
        int32_t fieldCount = 0;
        uint64_t ticket = 0;
    };
    // Takes the posted question out of the slot.
    Taken Take();
    // Runs `store` under the lock when the question taken with `ticket` is still wanted
    // (not cleared since by the interpreter that asked); true when it ran.
    bool StoreAnswers(uint64_t ticket, const std::function<void()>& store);

private:
    mutable std::mutex mutex_;
    std::unique_ptr<AskPrompt> prompt_;   // PendingPrompt
    MachineState* view_ = nullptr;        // PendingPromptView: set once posted
    int32_t fieldCount_ = 0;              // PromptFieldCount
    const void* owner_ = nullptr;
    uint64_t ticket_ = 0;                 // advances with every change of the question
};

extern PendingPromptSlot PendingPrompt;
