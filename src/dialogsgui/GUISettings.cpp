/*
 * Builds a settings dialog of four pages and moves values between its controls and
 * TheGuiParameters. The constructor creates all pages first and then fills them, because
 * LoadValues and FillLexerPage write through the control pointers that the Build methods set.
 * Values then travel back on two paths. The graphics, tool tip and editor pages are gathered by
 * ReadForm and reach TheGuiParameters only in Apply, which also saves the file. Lexer colours and
 * font styles, and the two reset buttons, change TheGuiParameters at once, without waiting for
 * Apply.
 */
#include "dialogsgui/GUISettings.h"

#include "core/GuiParameters.h"
#include "core/ParaFile.h"
#include "coregui/IntValidator.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/DialogText.h"
#include "platform/Process.h"
#include "runctlgui/RichTextDisplay.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

constexpr int kBorder = 5;
constexpr int kSliderWidth = 300;
constexpr int kPreviewWidth = 420;
constexpr int kPathWidth = 300;

wxColour ToColour(const RgbColour& c)
{
    return wxColour(c.red, c.green, c.blue);
}

// Only the three colour channels are kept: an alpha value from the picker is dropped, and ToColour
// gives back an opaque colour.
RgbColour ToRgb(const wxColour& c)
{
    return RgbColour{c.Red(), c.Green(), c.Blue()};
}

// Takes the English catalog text and translates it here, so callers pass the plain literal and not
// the result of Tr.
void InfoBox(const char* english)
{
    wxMessageBox(Tr(english), wxASCII_STR(wxMessageBoxCaptionStr), wxOK | wxICON_INFORMATION, nullptr);
}

// The position is only a starting value, since LoadValues sets the real one before the dialog is
// shown. Note that wxSlider takes the position ahead of the two limits.
wxSlider* AddSlider(wxWindow* parent, SliderRange range, int position)
{
    return new wxSlider(parent, wxID_ANY, position, range.minimum, range.maximum, wxDefaultPosition,
                        wxSize(kSliderWidth, -1), wxSL_HORIZONTAL | wxSL_LABELS | wxSL_AUTOTICKS);
}

} // namespace

GUISettings::GUISettings(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("GUI-Settings"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, id)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The notebook must exist before the pages, as each page is created as its child and AddPage
    // expects that parent.
    notebook_ = new wxNotebook(this, wxID_ANY);
    notebook_->AddPage(BuildLexerPage(notebook_), Tr("GCode Lexer"));
    notebook_->AddPage(BuildGraficPage(notebook_), Tr("Grafic"));
    notebook_->AddPage(BuildToolTipsPage(notebook_), Tr("ToolTips"));
    notebook_->AddPage(BuildEditorPage(notebook_), Tr("Screen/ Editor"));
    top->Add(notebook_, 1, wxALL | wxEXPAND, kBorder);

    auto* buttons = new wxStdDialogButtonSizer();
    // The standard id keeps the toolkit's OK behaviour although the button reads Save.
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Realize puts the buttons into the platform's usual order, so it has to follow the last
    // AddButton.
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, kBorder);

    // Made once and kept as a member, so each press of Select Editor shows this same file dialog
    // again.
    editorDialog_ = std::make_unique<wxFileDialog>(this, Tr("Select editor"), wxString(), wxString(),
                                                   Tr("Programs (*)|*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);

    LoadValues();
    FillLexerPage();
    // The three delays are the only inputs that take free typing: sliders and the choice keep to
    // their own limits, and the path field is disabled. So only these need a range check.
    for (wxTextCtrl* field : delays_) SetIntValidator(field, GuiSettingsForm::DelayMin, GuiSettingsForm::DelayMax);
    FinishLayout(top);
}

// Defaulted here, where wx/filedlg.h is included, because the unique_ptr needs the complete
// wxFileDialog type to delete it.
GUISettings::~GUISettings() = default;

// Makes one row of controls for each lexer entry, with the preview to the right. Names, colours
// and check marks stay at neutral values until FillLexerPage sets them.
wxWindow* GUISettings::BuildLexerPage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* grid = new wxFlexGridSizer(0, 4, 0, 0);
    for (int r = 0; r < NumLexerRows; ++r) {
        // A reference into the member array, so the pointers assigned below remain reachable by
        // row number after the loop.
        LexerRowControls& c = lexerRows_[static_cast<size_t>(r)];
        c.label = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        c.colour = new wxColourPickerCtrl(page, wxID_ANY, *wxBLACK);
        c.bold = new wxCheckBox(page, wxID_ANY, Tr("bold"));
        c.italic = new wxCheckBox(page, wxID_ANY, Tr("italic"));
        // The row number is captured by value: a reference to r would dangle once the loop has
        // ended and the user picks a colour.
        c.colour->Bind(wxEVT_COLOURPICKER_CHANGED, [this, r](wxColourPickerEvent&) { OnLexerColourChanged(r); });
        c.bold->Bind(wxEVT_CHECKBOX, [this, r](wxCommandEvent&) { OnLexerFontChanged(r); });
        // Bold and italic share one handler, which reads both boxes and stores them as a pair.
        c.italic->Bind(wxEVT_CHECKBOX, [this, r](wxCommandEvent&) { OnLexerFontChanged(r); });
        grid->Add(c.label, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL | wxEXPAND, kBorder);
        grid->Add(c.colour, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, kBorder);
        grid->Add(c.bold, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, kBorder);
        grid->Add(c.italic, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, kBorder);
    }
    row->Add(grid, 0, wxALL, kBorder);
    preview_ = new RichTextDisplay(page, wxID_ANY, wxDefaultPosition, wxSize(kPreviewWidth, -1), "ID_CUSTOM1", true);
    row->Add(preview_, 1, wxALL | wxEXPAND, kBorder);
    page->SetSizer(row);
    return page;
}

// Stacks three groups: line resolution, refresh limit and memory limits. The controls in a group
// are children of its static box, not of the page, as wxStaticBoxSizer expects when GetStaticBox
// is used.
wxWindow* GUISettings::BuildGraficPage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* lines = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Line resolution"));
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    optFlag_ = new wxCheckBox(lines->GetStaticBox(), wxID_ANY, Tr("Optimization activated"));
    autoOpt_ = new wxCheckBox(lines->GetStaticBox(), wxID_ANY, Tr("Auto optimization according to filesize"));
    optFlag_->SetValue(true);
    autoOpt_->SetValue(true);
    // Both boxes run the same update, because which controls are enabled depends on the two flags
    // together.
    optFlag_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateOptimizationControls(); });
    autoOpt_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateOptimizationControls(); });
    boxes->Add(optFlag_, 0, wxALL, kBorder);
    boxes->Add(autoOpt_, 0, wxALL, kBorder);
    lines->Add(boxes);
    auto* resolutionGrid = new wxFlexGridSizer(0, 3, 0, 0);
    // The grid fills its cells from left to right. This spacer takes the first of three columns so
    // that the caption stands above the slider, and the spacer after the caption completes the
    // row, so that "high, slow" starts the next one.
    resolutionGrid->AddSpacer(0);
    resolutionGrid->Add(new wxStaticText(lines->GetStaticBox(), wxID_ANY, Tr("Grafic resolution in µm\nvs. speed"),
                                         wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
                        0, wxALL | wxALIGN_CENTER_HORIZONTAL, kBorder);
    resolutionGrid->AddSpacer(0);
    resolutionGrid->Add(new wxStaticText(lines->GetStaticBox(), wxID_ANY, Tr("high\nslow")), 0,
                        wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    resolution_ = AddSlider(lines->GetStaticBox(), GuiSettingsForm::ResolutionUm, 1);
    resolution_->SetTickFreq(10);
    resolutionGrid->Add(resolution_, 0, wxALL | wxEXPAND, kBorder);
    resolutionGrid->Add(new wxStaticText(lines->GetStaticBox(), wxID_ANY, Tr("low\nfast")), 0,
                        wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    lines->Add(resolutionGrid);
    lines->Add(new wxStaticText(lines->GetStaticBox(), wxID_ANY,
                                Tr("Changing this value takes no effect untill the loaded program is re-parsed. ")),
               0, wxALL, kBorder);
    column->Add(lines, 0, wxALL | wxEXPAND, kBorder);

    auto* cpu = new wxStaticBoxSizer(wxHORIZONTAL, page, Tr("CPU load limit"));
    cpu->Add(new wxStaticText(cpu->GetStaticBox(), wxID_ANY,
                              Tr("Grafic cut off time in ms.\n(If the resfresh time is higher, the grafic will\nnot "
                                 "be displayed while machine is running)")),
             0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    refreshCut_ = AddSlider(cpu->GetStaticBox(), GuiSettingsForm::RefreshCutMs, 500);
    refreshCut_->SetTickFreq(50);
    cpu->Add(refreshCut_, 1, wxALL | wxEXPAND, kBorder);
    column->Add(cpu, 0, wxALL | wxEXPAND, kBorder);

    auto* memory = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Memory limit"));
    auto* memoryGrid = new wxFlexGridSizer(0, 2, 0, 0);
    // Fills one row of the two-column grid with a label and a control. The caller has already
    // created the control with the memory group's box as parent; addRow only places it.
    auto addRow = [&](const char* label, wxWindow* control) {
        memoryGrid->Add(new wxStaticText(memory->GetStaticBox(), wxID_ANY, Tr(label)), 0,
                        wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
        memoryGrid->Add(control, 0, wxALL | wxEXPAND, kBorder);
    };
    previewLines_ = AddSlider(memory->GetStaticBox(), GuiSettingsForm::PreviewLinesK, 1000);
    addRow("Toolpath preview max. lines (x1000)", previewLines_);
    cutMode_ = new wxChoice(memory->GetStaticBox(), wxID_ANY);
    // The modes are appended in numeric order, so the selected index is the mode number itself.
    // LoadValues and ReadForm rely on this, and sorting the list would break it.
    for (int mode = 0; mode < GuiSettingsForm::NumCutModes; ++mode) cutMode_->Append(Tr(GetCutModeName(mode)));
    addRow("Toolpath preview cut off mode", cutMode_);
    toolPathLines_ = AddSlider(memory->GetStaticBox(), GuiSettingsForm::ToolPathLinesK, 500);
    addRow("Current toolpath max. lines (x1000)", toolPathLines_);
    memory->Add(memoryGrid);
    column->Add(memory, 0, wxALL | wxEXPAND, kBorder);

    page->SetSizer(column);
    return page;
}

wxWindow* GUISettings::BuildToolTipsPage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Tool Tips"));
    toolTips_ = new wxCheckBox(group->GetStaticBox(), wxID_ANY, Tr("Enable Tool Tips"));
    toolTips_->SetValue(true);
    group->Add(toolTips_, 0, wxALL, kBorder);
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    // Row i describes delays_[i]: 0 is toolDelay, 1 is toolAutoPop and 2 is toolReShow, as
    // LoadValues and ReadForm index them. A change of order has to be made in all three places,
    // and a further delay needs a further row here.
    const char* const labels[3][2] = {{"Delay until show", "(default 1000ms)"},
                                      {"Delay to show", "(default 3000ms)"},
                                      {"Delay for second show", "(default 1000ms)"}};
    for (size_t i = 0; i < delays_.size(); ++i) {
        grid->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, Tr(labels[i][0])), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
        delays_[i] = new myTextCtrl(group->GetStaticBox(), wxID_ANY);
        grid->Add(delays_[i], 0, wxALL, kBorder);
        grid->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, Tr(labels[i][1])), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    }
    group->Add(grid);
    column->Add(group, 0, wxALL | wxEXPAND, kBorder);
    page->SetSizer(column);
    return page;
}

// Groups the screen option, the external editor and two reset buttons. In the editor's two-column
// grid the check box sits beside Select Editor and the path beside Test Editor.
wxWindow* GUISettings::BuildEditorPage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* screen = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Screen settings"));
    powerButton_ = new wxCheckBox(screen->GetStaticBox(), wxID_ANY, Tr("Power Off Button on main screen"));
    powerButton_->SetValue(true);
    screen->Add(powerButton_, 0, wxALL, kBorder);
    column->Add(screen, 0, wxALL | wxEXPAND, kBorder);

    auto* editor = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Select external G-Code Editor"));
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    externalEditor_ = new wxCheckBox(editor->GetStaticBox(), wxID_ANY, Tr("activate external Editor"));
    grid->Add(externalEditor_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    auto* select = new wxButton(editor->GetStaticBox(), wxID_ANY, Tr("Select Editor"));
    select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectEditor(); });
    grid->Add(select, 0, wxALL, kBorder);
    editorPath_ = new myTextCtrl(editor->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition,
                                 wxSize(kPathWidth, -1));
    // The path cannot be typed: it changes through LoadValues or through a file picked in
    // OnSelectEditor.
    editorPath_->Disable();
    grid->Add(editorPath_, 0, wxALL | wxEXPAND, kBorder);
    auto* test = new wxButton(editor->GetStaticBox(), wxID_ANY, Tr("Test Editor"));
    test->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTestEditor(); });
    grid->Add(test, 0, wxALL, kBorder);
    editor->Add(grid);
    column->Add(editor, 0, wxALL | wxEXPAND, kBorder);

    auto* windows = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Window Position and Size"));
    auto* resetWindows = new wxButton(windows->GetStaticBox(), wxID_ANY, Tr("Reset Windows sizes and positions"));
    resetWindows->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetWindowGeometries(); });
    windows->Add(resetWindows, 0, wxALL, kBorder);
    column->Add(windows, 0, wxALL | wxEXPAND, kBorder);

    auto* messages = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Messages and Warnings"));
    auto* resetMessages = new wxButton(messages->GetStaticBox(), wxID_ANY, Tr("Reset \"don't show again\" status"));
    resetMessages->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetDontAnoyFlags(); });
    messages->Add(resetMessages, 0, wxALL, kBorder);
    column->Add(messages, 0, wxALL | wxEXPAND, kBorder);

    page->SetSizer(column);
    return page;
}

// Copies the stored settings into the controls by way of GuiSettingsForm, the reverse of ReadForm.
// A setting added to one of the two needs its counterpart in the other, or Apply would write back
// a value that was never loaded or read.
void GUISettings::LoadValues()
{
    const GuiSettingsForm form = GuiSettingsForm::FromParameters(TheGuiParameters);
    optFlag_->SetValue(form.optFlag);
    autoOpt_->SetValue(form.autoOpt);
    resolution_->SetValue(form.resolutionUm);
    refreshCut_->SetValue(form.refreshCutMs);
    previewLines_->SetValue(form.previewLinesK);
    cutMode_->SetSelection(form.cutMode);
    toolPathLines_->SetValue(form.toolPathLinesK);
    toolTips_->SetValue(form.toolTips);
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    delays_[0]->ChangeValue(wxString::FromUTF8(form.toolDelay));
    delays_[1]->ChangeValue(wxString::FromUTF8(form.toolAutoPop));
    delays_[2]->ChangeValue(wxString::FromUTF8(form.toolReShow));
    powerButton_->SetValue(form.powerButton);
    externalEditor_->SetValue(form.externalEditor);
    editorPath_->ChangeValue(wxString::FromUTF8(form.editorPath));
    // Setting a check box from code sends no wxEVT_CHECKBOX, so the handlers bound in
    // BuildGraficPage do not run and the enabled state must be brought up to date here.
    UpdateOptimizationControls();
}

void GUISettings::FillLexerPage()
{
    for (int r = 0; r < NumLexerRows; ++r) {
        const LexerRow& row = GetLexerRows()[static_cast<size_t>(r)];
        LexerRowControls& c = lexerRows_[static_cast<size_t>(r)];
        c.label->ChangeValue(Tr(row.label));
        // The page row and the parameter index are different numbers: r selects the controls,
        // while row.main selects the entry in Color and Style.
        c.colour->SetColour(ToColour(TheGuiParameters.Color[row.main]));
        const int word = TheGuiParameters.Style[row.main];
        c.bold->SetValue(IsBoldStyle(word));
        c.italic->SetValue(IsItalicStyle(word));
    }
    // The row names are read-only fields: as wide as the longest name and a character, so
    // that none is cut (the field's frame is measured once the dialog is shown).
    int widest = 0;
    // With the longest name 90 pixels wide and a character 8, each field gets room for 98 pixels
    // of text plus the border that GetSizeFromTextSize adds. The names must already be set, as
    // they are what is measured.
    for (const LexerRowControls& c : lexerRows_) widest = std::max(widest, c.label->GetTextExtent(c.label->GetValue()).x);
    for (const LexerRowControls& c : lexerRows_)
        c.label->SetMinSize(wxSize(c.label->GetSizeFromTextSize(widest + c.label->GetCharWidth()).x, -1));
    UpdatePreview();
}

// Collects the controls into a form without touching TheGuiParameters. The lexer page is not
// included, since its handlers store their changes themselves.
GuiSettingsForm GUISettings::ReadForm() const
{
    GuiSettingsForm form;
    form.optFlag = optFlag_->GetValue();
    form.autoOpt = autoOpt_->GetValue();
    form.resolutionUm = resolution_->GetValue();
    form.refreshCutMs = refreshCut_->GetValue();
    form.previewLinesK = previewLines_->GetValue();
    // The toolkit reports an empty selection as wxNOT_FOUND, which is translated into the form's
    // own constant for it.
    form.cutMode = cutMode_->GetSelection() == wxNOT_FOUND ? GuiSettingsForm::NoCutMode : cutMode_->GetSelection();
    form.toolPathLinesK = toolPathLines_->GetValue();
    form.toolTips = toolTips_->GetValue();
    form.toolDelay = delays_[0]->GetValue().utf8_string();
    form.toolAutoPop = delays_[1]->GetValue().utf8_string();
    form.toolReShow = delays_[2]->GetValue().utf8_string();
    form.powerButton = powerButton_->GetValue();
    form.externalEditor = externalEditor_->GetValue();
    form.editorPath = editorPath_->GetValue().utf8_string();
    return form;
}

void GUISettings::UpdateOptimizationControls()
{
    // A scratch form that carries just the two flags, so that the rules for enabling stay in
    // GuiSettingsForm. Disabling a control keeps its value, and ReadForm still reads a greyed
    // slider or check box.
    GuiSettingsForm form;
    form.optFlag = optFlag_->GetValue();
    form.autoOpt = autoOpt_->GetValue();
    autoOpt_->Enable(form.IsAutoOptEnabled());
    resolution_->Enable(form.IsResolutionEnabled());
}

void GUISettings::OnLexerColourChanged(int row)
{
    // The new colour must be stored before the preview is refreshed. The index passed on is the
    // page row, not the row's main entry.
    StoreLexerColour(TheGuiParameters, row, ToRgb(lexerRows_[static_cast<size_t>(row)].colour->GetColour()));
    UpdatePreview();
}

void GUISettings::OnLexerFontChanged(int row)
{
    const LexerRowControls& c = lexerRows_[static_cast<size_t>(row)];
    // Both states are passed even if only one box was clicked, so the box left alone keeps its
    // setting.
    StoreLexerFontStyle(TheGuiParameters, row, c.bold->GetValue(), c.italic->GetValue());
    UpdatePreview();
}

void GUISettings::UpdatePreview()
{
    // The preview is handed only the sample text and no colour or style, which is why the callers
    // store their change in TheGuiParameters before they come here.
    preview_->SetText(wxString::FromUTF8(GetLexerSampleProgram()));
}

void GUISettings::Apply()
{
    // The form has to go into TheGuiParameters first, as Save is called on that object. If saving
    // fails, TellIfNotSaved gets the result, and nothing here takes the new values back out of
    // memory.
    ReadForm().ApplyTo(TheGuiParameters);
    TellIfNotSaved(TheGuiParameters.Save(GuiSettingsFile), GuiSettingsFile);
}

void GUISettings::ApplyChange()
{
    Apply();
}

void GUISettings::OnSelectEditor()
{
    // Cancel keeps the path as it was.
    if (editorDialog_->ShowModal() == wxID_OK) editorPath_->ChangeValue(editorDialog_->GetPath());
}

void GUISettings::OnTestEditor()
{
    // Tests the path now in the field, which may not have been applied yet, and does so whether or
    // not the external editor is activated.
    const std::string path = editorPath_->GetValue().utf8_string();
    if (path.empty()) {
        InfoBox("Please give a name of a available editor.\nThe Editor must be in the path.");
        return;
    }
    pid_t pid = 0;
    // The whole path is one list element, so a blank in it does not split it here. Any result
    // other than 0 counts as a failed start, and the process id is then not used.
    if (StartProcess({path}, pid) != 0) {
        InfoBox("The given editor could not be startet.");
        return;
    }
    // The dialog waits for the editor to end, painting but taking no input.
    const wxWindowDisabler noInput;
    // The wxWindowDisabler above is a named object so that it lasts through this wait; its
    // destructor enables the windows again on return. It is created after the failed-start exit,
    // so that message appears with the windows still enabled.
    WaitProcess(pid);
}

void GUISettings::OnResetWindowGeometries()
{
    // Acts on TheGuiParameters directly, since ReadForm carries no window positions or sizes.
    TheGuiParameters.ResetWindowGeometries();
    InfoBox("All saved positions and sizes of windows have been cleared.");
}

void GUISettings::OnResetDontAnoyFlags()
{
    // Like the geometry reset, this bypasses the form, which ReadForm fills without any of these
    // flags.
    TheGuiParameters.ClearDontAnoyFlags();
    InfoBox("All 'do not show again' settings have been cleared.");
}
