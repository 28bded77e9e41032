/*
 * Turns one prompt into a modal window and the way it was closed into an AskReply. Present picks
 * the window by the prompt's kind; for a question it builds the rows, shows the dialog and reads
 * the rows back. BuildFields and ReadFields share no pointers: they meet on the ids of
 * GetAskFieldId, which belong to the AskMsgDialog built last, so no other may be constructed
 * between them.
 */
#include "dialogsgui/AskDialogPresenter.h"

#include "core/WxString.h"
#include "coregui/FloatValidator.h"
#include "coregui/ImageFile.h"
#include "coregui/IntValidator.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/AskMsgDialog.h"
#include "interpreter/Truncate.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

constexpr int kBorder = 5;

// The prompt's style bits are the toolkit's message-box flags.
static_assert(AskPrompt::StyleOk == wxOK && AskPrompt::StyleCentre == wxCENTRE);
static_assert(AskPrompt::StyleOkCancel == (wxOK | wxCANCEL));
static_assert(AskPrompt::StyleYesNoCancel == (wxYES_NO | wxCANCEL));
// Present hands the toolkit's ShowModal result on unchanged, so the engine's result codes must
// equal the window ids.
static_assert(AskResultOk == wxID_OK && AskResultCancel == wxID_CANCEL && AskResultYes == wxID_YES &&
              AskResultNo == wxID_NO);

// Only these button and centring bits of a prompt's style reach the message box; other bits are
// masked out.
constexpr long kMessageBoxStyles = wxOK | wxCANCEL | wxYES_NO | wxCENTRE;

void ShowPicture(AskMsgDialog& dialog, const std::string& path)
{
    const wxBitmap picture = LoadBitmapFile(path);
    // A picture that cannot be loaded is hidden, otherwise the help icon set by the AskMsgDialog
    // constructor would stay in its place.
    if (!picture.IsOk()) {
        dialog.GetPicture()->Hide();
        return;
    }
    dialog.GetPicture()->SetBitmap(picture);
}

} // namespace

AskReply AskDialogPresenter::Present(const AskPrompt& prompt)
{
    AskReply reply;
    if (prompt.GetKind() == AskPrompt::KindConfirm) {
        wxMessageDialog box(nullptr, ToWxString(prompt.GetMessage()), ToWxString(prompt.GetTitle()),
                            prompt.GetStyle() & kMessageBoxStyles);
        reply.result = box.ShowModal();
        return reply;
    }
    // The dialog and its fields end with this function, so the texts are copied into the reply
    // before it returns.
    AskMsgDialog dialog(nullptr);
    BuildFields(dialog, prompt);
    reply.result = dialog.ShowModal();
    if (reply.result == wxID_OK || reply.result == wxID_YES) reply.texts = ReadFields(dialog, prompt);
    return reply;
}

void AskDialogPresenter::BuildFields(AskMsgDialog& dialog, const AskPrompt& prompt)
{
    if (prompt.GetKind() == AskPrompt::KindMulti) {
        if (prompt.GetPicture().empty())
            dialog.GetPicture()->Hide();
        else
            ShowPicture(dialog, prompt.GetPicture());
        if (prompt.GetSideText().empty())
            dialog.GetHeading()->Hide();
        else
            dialog.GetHeading()->SetLabel(ToWxString(prompt.GetSideText()));
    } else {
        // The other question kinds keep the default help icon and lose just the heading.
        dialog.GetHeading()->Hide();
    }
    dialog.GetMessage()->SetLabel(ToWxString(prompt.GetMessage()));
    dialog.SetTitle(ToWxString(prompt.GetTitle()));

    // A prompt with 12 fields gets 10 rows. ReadFields uses the same limit, so its texts match the
    // rows shown.
    const int count = std::min(prompt.GetFieldCount(), static_cast<int>(AskMsgDialog::MaxFields));
    wxPanel* panel = dialog.GetPanel();
    for (int n = 0; n < count; ++n) {
        const AskField& field = prompt.GetFields()[static_cast<size_t>(n)];
        // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER that
        // BindEnterKey listens for.
        auto* text = new myTextCtrl(panel, GetAskFieldId(n), ToWxString(prompt.FieldText(n)), wxDefaultPosition,
                                    wxDefaultSize, wxTE_RIGHT | wxTE_PROCESS_ENTER, wxDefaultValidator,
                                    "ID_TEXTCTRL1");
        auto* label = new wxStaticText(panel, wxID_ANY, ToWxString(field.label), wxDefaultPosition, wxDefaultSize,
                                       0, "ID_STATICTEXT1");
        dialog.GetFieldGrid()->Add(label, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
        dialog.GetFieldGrid()->Add(text, 1, wxALL | wxEXPAND, kBorder);
        if (field.isInteger)
            SetIntValidator(text, TruncateToInt(field.min), TruncateToInt(field.max));
        else
            SetFloatValidator(text, field.min, field.max);
        // With three fields, rows 0 and 1 pass false and row 2 passes true, so Enter moves 0 to 1
        // to 2 and then confirms.
        dialog.BindEnterKey(n, n == count - 1);
    }
    dialog.FitToFields();
}

std::vector<std::string> AskDialogPresenter::ReadFields(const AskMsgDialog& dialog, const AskPrompt& prompt)
{
    std::vector<std::string> texts;
    const int count = std::min(prompt.GetFieldCount(), static_cast<int>(AskMsgDialog::MaxFields));
    for (int n = 0; n < count; ++n) {
        const auto* text = wxDynamicCast(dialog.GetPanel()->FindWindow(GetAskFieldId(n)), wxTextCtrl);
        // A field that is not found still adds an empty text, so that text n always belongs to
        // field n.
        texts.push_back(text ? text->GetValue().utf8_string() : std::string());
    }
    return texts;
}

void InstallAskDialogs()
{
    // Being static, the presenter outlives this call and the pointer stays valid; a second call
    // installs the same object.
    static AskDialogPresenter presenter;
    SetAskPresenter(&presenter);
}
