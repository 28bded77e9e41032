/*
 * Runs one phase of the emergency stop test, pressing or releasing, as a modal dialog. Test starts
 * the phase, sets prompt and picture and waits in ShowModal, while a timer passes the driver and
 * the I/O mapping to phases_ until it reports the phase done. An accepted override password ends
 * the dialog with the same OK result. One object can serve several phases in turn, since Test sets
 * up the phase and its texts anew.
 */
#include "hwsetupgui/EstopTestDialog.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/WxString.h"
#include "coregui/ImageFile.h"
#include "driver/src/CorvaDriver.h"
#include "io/IoMapping.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int Border = 5;
// Size of the pictures as drawn; they are shown at twice this, 32 x 30.
constexpr int ImageWidth = 16;
constexpr int ImageHeight = 15;

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

// The phase pictures: an arrow pointing down (press) or up (release), black with a white
// edge on a transparent ground.
wxBitmap PhaseImage(bool press)
{
    wxImage image(ImageWidth, ImageHeight);
    image.InitAlpha();
    for (int y = 0; y < ImageHeight; ++y) {
        // Row 0 is the arrow's tip for the release picture, its base for the press one.
        const int row = press ? ImageHeight - 1 - y : y;
        const int half = row < 8 ? row : 2; // the head widens, then the shaft
        for (int x = 0; x < ImageWidth; ++x) {
            // The width is even, so columns 7 and 8 share distance 0 and the outermost columns, 0
            // and 15, have 7. The tip is thus two pixels wide, row 7 all sixteen, and the shaft
            // with half 2 covers columns 5 to 10.
            const int distance = std::abs(2 * x - (ImageWidth - 1)) / 2;
            const bool inside = distance <= half;
            // White goes to the outermost pixels of each row, the full widest row of the head and
            // the end of the shaft.
            const bool edge = inside && (distance == half || row == 7 || row == ImageHeight - 1);
            const unsigned char level = edge ? 255 : 0;
            image.SetRGB(x, y, level, level, level);
            image.SetAlpha(x, y, inside ? 255 : 0);
        }
    }
    return wxBitmap(image.Scale(ImageWidth * 2, ImageHeight * 2));
}

} // namespace

// The id argument is not used. The timer is owned by the dialog, so its events arrive here.
EstopTestDialog::EstopTestDialog(wxWindow* parent, wxWindowID)
    : DialogBase(parent, Tr("Safety Test"), wxDEFAULT_DIALOG_STYLE, wxID_ANY), timer_(this)
{
    // Index 0 is press and 1 release, as Test selects them.
    phaseImages_[0] = PhaseImage(true);
    phaseImages_[1] = PhaseImage(false);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* pictures = new wxBoxSizer(wxVERTICAL);
    // The blank bitmap has the size of the phase pictures, so the layout already reserves their
    // room.
    phasePicture_ = new wxStaticBitmap(this, wxID_ANY, wxBitmap(ImageWidth * 2, ImageHeight * 2), wxDefaultPosition,
                                       wxSize(ImageWidth * 2, ImageHeight * 2), wxBORDER_SIMPLE);
    pictures->Add(phasePicture_, 0, wxALL, Border);
    const wxBitmap reset = LoadBitmapFile(GetResourceSubDir("images") + "/Reset.png");
    // If the picture cannot be loaded, the dialog simply goes without it.
    if (reset.IsOk())
        pictures->Add(new wxStaticBitmap(this, wxID_ANY, reset, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE), 0,
                      wxALL, Border);
    row->Add(pictures, 0);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(new wxStaticText(this, wxID_ANY,
                                Tr("To verify that the right hardware is selected and the\nsafety switch is working a "
                                   "short test is necessary.")),
               0, wxALL, Border);
    prompt_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");
    texts->Add(prompt_, 0, wxALL | wxEXPAND, Border);
    auto* grid = new wxGridBagSizer(0, 0);
    redundant_ = new wxCheckBox(this, wxID_ANY, Tr("Machine has redundant safety circuit"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX1");
    grid->Add(redundant_, wxGBPosition(0, 0), wxGBSpan(1, 2), wxALL, Border);
    grid->Add(new wxStaticText(this, wxID_ANY, Tr("Password to override test")), wxGBPosition(1, 0), wxDefaultSpan,
              wxALL | wxALIGN_CENTER_VERTICAL, Border);
    override_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxDefaultValidator, "ID_TEXTCTRL1");
    // Stays disabled until the check box is used; see OnRedundantCheck.
    override_->Disable();
    grid->Add(override_, wxGBPosition(1, 1), wxDefaultSpan, wxALL | wxEXPAND, Border);
    texts->Add(grid, 0, wxEXPAND);
    row->Add(texts, 1, wxEXPAND);
    top->Add(row, 1, wxEXPAND);
    top->Add(new wxButton(this, wxID_CANCEL), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);

    redundant_->Bind(wxEVT_CHECKBOX, &EstopTestDialog::OnRedundantCheck, this);
    override_->Bind(wxEVT_TEXT_ENTER, &EstopTestDialog::OnOverrideEnter, this);
    Bind(wxEVT_TIMER, &EstopTestDialog::OnTimer, this, timer_.GetId());
    FinishLayout(top, Placement::OnScreen);
    // Runs from construction on, so ticks can come before ShowModal; OnTimer therefore asks
    // IsModal.
    timer_.Start(TickMs);
}

EstopTestDialog::~EstopTestDialog() { timer_.Stop(); }

// Blocks until the phase is done, overridden or cancelled, and returns true for the first two.
bool EstopTestDialog::Test(bool pressed)
{
    phases_.Begin(pressed);
    wxString prompt = Tr("Please %s the emergency stop button at the machine");
    // The verb is translated separately and put in for %s, so a translated prompt must keep that
    // mark.
    prompt.Replace("%s", Tr(pressed ? "PRESS" : "RELEASE"));
    prompt_->SetLabel(prompt);
    phasePicture_->SetBitmap(phaseImages_[pressed ? 0 : 1]);
    // The check box, and through it the password field, can be used only if the configuration has
    // a nonzero RedundantCircuit.
    redundant_->Enable(TheGeneralConfig.RedundantCircuit.Get() != 0);
    // The prompt's length changes with the phase and language, so the sizers have to run again.
    Layout();
    return ShowModal() == wxID_OK;
}

void EstopTestDialog::OnTimer(wxTimerEvent&)
{
    CorvaDriver* driver = TheDriver.load();
    // Without a driver the phase does not advance, but the dialog stays open and can be cancelled.
    if (!driver) return;
    // Tick stands first so that it runs at each timer event. EndModal may only be called inside
    // the modal loop.
    if (phases_.Tick(*driver, TheIoMapping) && IsModal()) EndModal(wxID_OK);
}

void EstopTestDialog::OnRedundantCheck(wxCommandEvent&) { override_->Enable(); }

void EstopTestDialog::OnOverrideEnter(wxCommandEvent&)
{
    // The password is judged together with the state of the check box, at the moment Enter is
    // pressed.
    if (EstopPhases::AcceptsOverride(override_->GetValue().utf8_string(), redundant_->GetValue())) {
        if (IsModal()) EndModal(wxID_OK);
        return;
    }
    // After a refusal the test dialog stays open, so the password can be tried again or the button
    // operated.
    wxMessageDialog box(nullptr, Tr("Password not accepted or safety circuit\nis not configured correctly"),
                        Tr("Safety Test"), wxOK | wxCENTRE);
    box.ShowModal();
}
