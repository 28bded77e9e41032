/*
 * Lets the operator set how an HPGL plot becomes a machining program: global values, modes that
 * choose between global and per-pen values, and the pens themselves. RunHpglImport creates the
 * dialog, hands it the parser, runs it and copies the settings the filter takes. The controls hold
 * the global state, and Settings and ShowSettings move it out and in as a whole; the pens live in
 * the parser, are edited there and are shown again by refilling the list. The extents depend on
 * both, so UpdateExtents has to follow each change of a pen or of the scale check boxes.
 */
#include "importgui/HPGL_Import.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "coregui/FloatValidator.h"
#include "coregui/myTextCtrl.h"
#include "import/HPGL_ImportFilter.h"
#include "importgui/ImportText.h"
#include "importgui/PenListCtrl.h"
#include "importgui/StiftDialog.h"
#include "tooltablegui/SelectToolDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr double LengthLimit = 99999.9;
// Turns the machine's axis velocity, given per second, into the feed limit per minute: 50 mm/s
// allows feeds up to 3000 mm/min.
constexpr double SecondsPerMinute = 60.0;
constexpr int SmallFieldWidth = 40;  // dialog units
constexpr int ExtentFieldWidth = 50; // dialog units

wxString Shown(double value) { return ToWxString(DoubleToString(value, 9, true)); }
std::string Text(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

// With one column the choices stand below each other in the order given, and that position,
// counted from 0, is the selection that Settings reads.
wxRadioBox* HpglRadio(wxWindow* parent, const char* title, std::initializer_list<const char*> choices, const char* name)
{
    wxArrayString texts;
    for (const char* c : choices) texts.Add(ImportTr(c));
    return new wxRadioBox(parent, wxID_ANY, ImportTr(title), wxDefaultPosition, wxDefaultSize, texts, 1,
                          wxRA_SPECIFY_COLS, wxDefaultValidator, name);
}

wxCheckBox* HpglCheck(wxWindow* parent, const char* text, const char* name)
{
    return new wxCheckBox(parent, wxID_ANY, ImportTr(text), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          name);
}

} // namespace

// Position and size are accepted but not used. The controls come first, then ranges and handlers,
// and SetDefaults near the end, because it writes to nearly all of the controls.
HPGL_Import::HPGL_Import(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ImportTr("Corvanto II HPGL-Import"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    // Replaces the title passed to the base class with one that carries the program's name.
    SetTitle(wxString::Format(ImportTr("%s HPGL Import"), ToWxString(ProgramName)));
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    // The parent is a parameter because controls inside a group box are created as children of
    // that box, not of the panel.
    const auto field = [](wxWindow* parent, const char* name, const wxSize& size = wxDefaultSize) {
        return new myTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, size, 0, wxDefaultValidator, name);
    };
    const auto label = [](wxWindow* parent, const char* text) {
        return new wxStaticText(parent, wxID_ANY, ImportTr(text));
    };

    penList = new PenListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 120), wxLC_REPORT, wxDefaultValidator,
                              "ID_LISTCTRL1");
    penList->SetToolTip(ImportTr("right click to edit"));

    // Left column: the modes and the general settings.
    zMode = HpglRadio(panel, "Z-depth",
                      {"Z-depth is penwidth PW", "Z-depth for all pens is the global value",
                       "Z-depth is different for each pen (manual)"},
                      "ID_RADIOBOX2");
    // The order of these choices has a meaning: OnPenRightClick takes 1 as the global feed and 2
    // as a feed typed for each pen. Reordering the texts would change what a selection does. The
    // same holds for the Z-depth choices above.
    feedMode = HpglRadio(panel, "Feed",
                         {"Feed is penvelocity VS", "Feed  for all pens is the global value",
                          "Feed is different for each pen (manual)"},
                         "ID_RADIOBOX3");
    // Selection 0 gives each pen its own tool and spindle speed, selection 1 uses the global ones
    // for all pens.
    toolMode = HpglRadio(panel, "Tools", {"Different pen means different tool", "Only global tool"}, "ID_RADIOBOX4");
    offsetMode = HpglRadio(panel, "Zero offset", {"like in file", "lower left corner", "middle of workpiece"},
                           "ID_RADIOBOX1");
    auto* modes1 = new wxBoxSizer(wxHORIZONTAL);
    modes1->Add(zMode, 1, wxALL | wxEXPAND, Border);
    modes1->Add(feedMode, 1, wxALL | wxEXPAND, Border);
    auto* modes2 = new wxBoxSizer(wxHORIZONTAL);
    modes2->Add(toolMode, 1, wxALL | wxEXPAND, Border);
    modes2->Add(offsetMode, 1, wxALL | wxEXPAND, Border);
    auto* general = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("General settings"));
    wxWindow* gBox = general->GetStaticBox();
    corel = HpglCheck(gBox, "Import from Corel Draw", "ID_CHECKBOX1");
    saveParameters = HpglCheck(gBox, "Save parameters", "ID_CHECKBOX3");
    constVelocity = HpglCheck(gBox, "Const velocity mode", "ID_CHECKBOX2");
    lineNumbers = HpglCheck(gBox, "Generate line numbers", "ID_CHECKBOX4");
    metric = HpglCheck(gBox, "Metric plotter units", "ID_CHECKBOX5");
    metric->SetToolTip(ImportTr("0.025 or 0.0254mm/unit"));
    metric->SetHelpText(ImportTr("Normal plotter units are 0.025mm, but some programs are using imperial values and "
                                 "then one plotter unit is 0.0254mm. Try this by drawing a line of 100mm and check, "
                                 "if in the converted file the length of the line is correct. "));
    for (wxCheckBox* box : {corel, saveParameters, constVelocity, lineNumbers, metric})
        general->Add(box, 0, wxALL, Border);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(modes1, 0, wxEXPAND);
    left->Add(modes2, 0, wxEXPAND);
    left->Add(general, 0, wxALL | wxEXPAND, Border);
    // Stays hidden, and takes no room in the sizer, until UpdateExtents has a text for it.
    corelNotice = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "ID_CorelNotice");
    corelNotice->Hide();
    left->Add(corelNotice, 0, wxALL | wxEXPAND, Border);

    // Right column: the global values, the heights and the extents.
    auto* globals = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("Global Settings"));
    wxWindow* glBox = globals->GetStaticBox();
    // The grid fills row by row with three cells each: three labels, their three fields, then the
    // labels and controls for tool and Z-feed. The order of the Add calls therefore decides what
    // stands under what.
    auto* grid = new wxFlexGridSizer(3);
    zDepth = field(glBox, "ID_TEXTCTRL1");
    spindleSpeed = field(glBox, "ID_TEXTCTRL2");
    xyFeed = field(glBox, "ID_TEXTCTRL3");
    tool = field(glBox, "ID_TEXTCTRL4");
    // The number cannot be typed; it changes through the tool selection or when settings are
    // shown. Settings still reads the text of a disabled field.
    tool->Disable();
    selectTool = new wxButton(glBox, wxID_ANY, ImportTr("Select Tool"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON1");
    zFeed = field(glBox, "ID_TEXTCTRL12");
    for (const char* text : {"Z-depth", "Spindle speed", "XY-feed"}) grid->Add(label(glBox, text), 0, wxALL, Border);
    for (wxWindow* w : {static_cast<wxWindow*>(zDepth), static_cast<wxWindow*>(spindleSpeed),
                        static_cast<wxWindow*>(xyFeed)})
        grid->Add(w, 1, wxALL | wxEXPAND, Border);
    grid->Add(label(glBox, "Tool"), 0, wxALL, Border);
    // Keeps the middle cell above the button empty; without it the Z-feed label would move over
    // the button instead of standing over its field.
    grid->AddStretchSpacer();
    grid->Add(label(glBox, "Z-feed"), 0, wxALL, Border);
    grid->Add(tool, 1, wxALL | wxEXPAND, Border);
    grid->Add(selectTool, 0, wxALL, Border);
    grid->Add(zFeed, 1, wxALL | wxEXPAND, Border);
    globals->Add(grid, 0, wxEXPAND);

    auto* zValues = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("Z-Values"));
    wxWindow* zBox = zValues->GetStaticBox();
    auto* zGrid = new wxFlexGridSizer(2);
    // Dialog units follow the dialog's font, so the field width grows with the text size. The
    // height of -1 means the default and is not converted.
    const wxSize small = ConvertDialogToPixels(wxSize(SmallFieldWidth, -1));
    topMaterial = field(zBox, "ID_TEXTCTRL5", wxSize(small.x, -1));
    safeZ = field(zBox, "ID_TEXTCTRL6", wxSize(small.x, -1));
    zGrid->Add(label(zBox, "Top of material"), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    zGrid->Add(topMaterial, 0, wxALL, Border);
    zGrid->Add(label(zBox, "Z safety height (G0)"), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    zGrid->Add(safeZ, 0, wxALL, Border);
    zValues->Add(zGrid, 0, wxEXPAND);

    auto* extremas = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("Program extremas"));
    wxWindow* eBox = extremas->GetStaticBox();
    const wxSize wide(ConvertDialogToPixels(wxSize(ExtentFieldWidth, -1)).x, -1);
    auto* eGrid = new wxFlexGridSizer(4);
    minX = field(eBox, "ID_TEXTCTRL8", wide);
    maxX = field(eBox, "ID_TEXTCTRL9", wide);
    minY = field(eBox, "ID_TEXTCTRL10", wide);
    maxY = field(eBox, "ID_TEXTCTRL11", wide);
    sizeX = field(eBox, "ID_TEXTCTRL13", wide);
    sizeY = field(eBox, "ID_TEXTCTRL14", wide);
    // A label and a field take two of the four columns, so two calls make one row: X- beside X+,
    // then Y- beside Y+.
    const auto pair = [&](const char* text, wxTextCtrl* f) {
        eGrid->Add(label(eBox, text), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
        eGrid->Add(f, 1, wxALL | wxEXPAND, Border);
    };
    pair(" X-", minX);
    pair("X+", maxX);
    pair("Y-", minY);
    pair("Y+", maxY);
    extremas->Add(eGrid, 0, wxEXPAND);
    extremas->Add(label(eBox, "Size:"), 0, wxALL, Border);
    auto* sGrid = new wxFlexGridSizer(4);
    sGrid->Add(label(eBox, "X  "), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    sGrid->Add(sizeX, 1, wxALL | wxEXPAND, Border);
    sGrid->Add(label(eBox, "Y  "), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    sGrid->Add(sizeY, 1, wxALL | wxEXPAND, Border);
    extremas->Add(sGrid, 0, wxEXPAND);
    // These fields are output only: UpdateExtents computes their values.
    for (wxTextCtrl* f : {minX, maxX, minY, maxY, sizeX, sizeY}) f->Disable();

    auto* zAndExtents = new wxBoxSizer(wxHORIZONTAL);
    zAndExtents->Add(zValues, 0, wxALL | wxEXPAND, Border);
    zAndExtents->Add(extremas, 1, wxALL | wxEXPAND, Border);
    resetButton = new wxButton(panel, wxID_ANY, ImportTr("Reset to default values"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON2");
    auto* note = new wxStaticText(panel, wxID_ANY, ImportTr("All measurements are in metric units (mm)."));
    note->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(globals, 0, wxALL | wxEXPAND, Border);
    right->Add(zAndExtents, 0, wxEXPAND);
    right->Add(resetButton, 0, wxALL, Border);
    right->Add(note, 0, wxALL, Border);

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(left, 0, wxEXPAND);
    columns->Add(right, 1, wxEXPAND);
    auto* inside = new wxBoxSizer(wxVERTICAL);
    inside->Add(penList, 1, wxALL | wxEXPAND, Border);
    inside->Add(columns, 0, wxEXPAND);
    panel->SetSizer(inside);

    startButton = new wxButton(this, wxID_OK, ImportTr("Start Conversion"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON3");
    // Needs no handler of its own here: a button with wxID_CANCEL ends a modal wxDialog with that
    // code, and RunHpglImport then returns false.
    cancelButton = new wxButton(this, wxID_CANCEL, ImportTr("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON4");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(startButton, 0, wxALL, Border);
    buttons->Add(cancelButton, 0, wxALL, Border);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, Border);

    // Range checks, no bound variables.
    const double maxFeed = SecondsPerMinute * TheMachineConfig.MaxAxisVelocity.Get();
    SetFloatValidator(zDepth, -LengthLimit, LengthLimit);
    // The spindle and feed limits are taken from the configuration while the dialog is built; a
    // later change there does not reach an open dialog.
    SetFloatValidator(spindleSpeed, TheGeneralConfig.MinS.Get(), TheGeneralConfig.MaxS.Get());
    SetFloatValidator(xyFeed, 1.0, maxFeed);
    SetFloatValidator(zFeed, 1.0, maxFeed);
    SetFloatValidator(topMaterial, -LengthLimit, LengthLimit);
    SetFloatValidator(safeZ, -LengthLimit, LengthLimit);
    // The rapids' height must be given: emptied, it would read as the work's zero. (The
    // feeds must be given too: their ranges leave out 0.)
    MustBeGivenOnOk(safeZ);

    penList->Bind(wxEVT_LIST_ITEM_SELECTED, &HPGL_Import::OnPenSelected, this);
    penList->Bind(wxEVT_LIST_ITEM_DESELECTED, &HPGL_Import::OnPenDeselected, this);
    penList->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &HPGL_Import::OnPenRightClick, this);
    // Both boxes affect the length of a plotter unit and so the extents, which is why they share
    // one handler.
    corel->Bind(wxEVT_CHECKBOX, &HPGL_Import::OnScaleClick, this);
    metric->Bind(wxEVT_CHECKBOX, &HPGL_Import::OnScaleClick, this);
    selectTool->Bind(wxEVT_BUTTON, &HPGL_Import::OnSelectToolClick, this);
    resetButton->Bind(wxEVT_BUTTON, &HPGL_Import::OnResetClick, this);
    // The button has wxID_OK, but this handler gets the click first and does not skip the event,
    // so closing the dialog is left to OnStartClick.
    startButton->Bind(wxEVT_BUTTON, &HPGL_Import::OnStartClick, this);
    SetDefaults();
    FinishLayout(top, Placement::OnParent);
}

HPGL_Import::~HPGL_Import() = default;

// Takes the number fields as raw text, whatever they contain. The check box for saving is not part
// of the result; Config asks it directly.
HpglImportSettings HPGL_Import::Settings() const
{
    HpglImportSettings s;
    s.zSel = zMode->GetSelection();
    s.feedSel = feedMode->GetSelection();
    s.toolSel = toolMode->GetSelection();
    s.offsetSel = offsetMode->GetSelection();
    s.corel = corel->GetValue();
    s.metric = metric->GetValue();
    s.lineNumbers = lineNumbers->GetValue();
    s.constVel = constVelocity->GetValue();
    s.zDepth = Text(zDepth);
    s.zFeed = Text(zFeed);
    s.spindleSpeed = Text(spindleSpeed);
    s.feed = Text(xyFeed);
    s.tool = Text(tool);
    s.topMat = Text(topMaterial);
    s.safeZ = Text(safeZ);
    return s;
}

// The counterpart of Settings. Neither SetValue on a check box nor ChangeValue sends an event, so
// OnScaleClick does not run and the extents keep their old values; callers that may change the
// scale boxes call UpdateExtents afterwards.
void HPGL_Import::ShowSettings(const HpglImportSettings& s)
{
    zMode->SetSelection(s.zSel);
    feedMode->SetSelection(s.feedSel);
    toolMode->SetSelection(s.toolSel);
    offsetMode->SetSelection(s.offsetSel);
    corel->SetValue(s.corel);
    metric->SetValue(s.metric);
    lineNumbers->SetValue(s.lineNumbers);
    constVelocity->SetValue(s.constVel);
    zDepth->ChangeValue(ToWxString(s.zDepth));
    zFeed->ChangeValue(ToWxString(s.zFeed));
    spindleSpeed->ChangeValue(ToWxString(s.spindleSpeed));
    xyFeed->ChangeValue(ToWxString(s.feed));
    tool->ChangeValue(ToWxString(s.tool));
    topMaterial->ChangeValue(ToWxString(s.topMat));
    safeZ->ChangeValue(ToWxString(s.safeZ));
}

// The order matters: the parser must be known before LoadConfig, which writes the saved pen values
// into it, and the extents come last because they depend on the loaded check boxes and pens. Only
// the pointer is kept, so the parser has to outlive its use by the dialog.
void HPGL_Import::SetParser(HPGL_Parser* parser)
{
    parser_ = parser;
    penList->SetParser(parser);
    SetDefaults();
    LoadConfig(GuiSettingsFile);
    UpdateExtents();
}

// Shows a freshly constructed settings object, so the defaults are defined there and not here. The
// save box is set separately because the settings do not contain it.
void HPGL_Import::SetDefaults()
{
    HpglImportSettings defaults;
    ShowSettings(defaults);
    saveParameters->SetValue(true);
}

// Loads the globals into a copy of what the form shows, then the pen values, which are given those
// globals. The list is refilled last, since the pens may have changed. Without a parser just the
// globals are loaded.
void HPGL_Import::LoadConfig(ParaFile& file)
{
    HpglImportSettings s = Settings();
    s.LoadGlobals(file);
    ShowSettings(s);
    if (parser_) LoadHpglPenValues(file, parser_->pens, s);
    penList->Fill();
}

// Writes the globals from the controls and the pens from the rows of the list, not from the
// parser. The list must therefore be up to date, which OnStartClick ensures by refilling it before
// it closes the dialog.
void HPGL_Import::Config(ParaFile& file)
{
    if (!saveParameters->GetValue()) {
        LogMessage(LogAlwaysDebug, "HPGL_Import::Config not saved");
        return;
    }
    TellIfNotSaved(SaveHpglConfig(file, Settings(), penList->Rows()), file);
}

// Recomputes the extents and the scale notice from the parser and the two scale boxes, then fits
// the dialog to the result. It needs the dialog's sizer, so it cannot run before the constructor
// has finished the layout.
void HPGL_Import::UpdateExtents()
{
    if (!parser_) return;
    // The leading :: calls the free function; without it the name would find this method, which
    // takes no arguments. CheckPens below does the same.
    const HpglExtents e = ::UpdateExtents(*parser_, corel->GetValue(), metric->GetValue());
    // Nothing cut (every pen switched off): no extents to show.
    const auto show = [&e](wxTextCtrl* field, double value) { field->ChangeValue(e.empty ? wxString() : Shown(value)); };
    show(minX, e.minX);
    show(maxX, e.maxX);
    show(minY, e.minY);
    show(maxY, e.maxY);
    show(sizeX, e.sizeX);
    show(sizeY, e.sizeY);
    const std::string notice = CorelScaleText(*parser_, corel->GetValue(), metric->GetValue());
    corelNotice->SetLabel(ToWxString(notice));
    // Wrap breaks the label that is set at that moment, so it has to follow SetLabel. The width is
    // 50 * 4 = 200 dialog units.
    corelNotice->Wrap(ConvertDialogToPixels(wxSize(ExtentFieldWidth * 4, -1)).x);
    corelNotice->Show(!notice.empty());
    // The minimum from the previous fit is dropped first, so that the dialog can shrink again once
    // the notice is gone. The newly fitted size then becomes the minimum, and the operator can
    // only enlarge it.
    SetMinSize(wxDefaultSize);
    GetSizer()->Fit(this);
    SetMinSize(GetSize());
}

// Without a parser there are no pens to check, and that counts as passed with the report left as
// it was.
bool HPGL_Import::CheckPens(std::string& report)
{
    if (!parser_) return true;
    return ::CheckPens(parser_->pens, Settings(), report);
}

void HPGL_Import::OnPenSelected(wxListEvent& event) { penList->selectedRow = static_cast<int>(event.GetIndex()); }

// Together with OnPenSelected this keeps selectedRow in step with the list; -1 stands for no
// selected row.
void HPGL_Import::OnPenDeselected(wxListEvent&) { penList->selectedRow = -1; }

// Edits the selected pen in StiftDialog. Two copies are used: one with the values that the modes
// put in force, for showing, and one with the stored values, which takes the result. The parser's
// pen is replaced only after OK.
void HPGL_Import::OnPenRightClick(wxListEvent&)
{
    int number = 0;
    if (!parser_ || !penList->GetSelectedPen(number)) return;
    // The pen is looked up by its number, so the row in the list need not equal its index in the
    // parser.
    const int index = parser_->FindPen(number);
    if (index < 0) return;
    HPGL_Pen pen = parser_->pens[static_cast<size_t>(index)];
    const HpglImportSettings s = Settings();

    // What the editor shows follows the modes: values the modes fix are shown disabled.
    HPGL_Pen shown = pen;
    // In mode 0 the pen's width serves as its depth: a pen 0.3 wide is shown with depth 0.3. Mode
    // 1 shows the global depth, and mode 2 leaves the pen's own.
    if (s.zSel == 0) shown.depth = pen.width;
    if (s.zSel == 1) shown.depth = s.ZDepthValue();
    // A feed of 0 or less counts as not given and falls back to the global one. With a global feed
    // of 800 and mode 0, a pen with feed 0 shows 800 and a pen with 1200 shows 1200; in mode 1
    // both show 800.
    if (s.feedSel == 1 || pen.feed <= 0.0) shown.feed = s.FeedValue();
    if (s.feedSel == 1 || pen.zFeed <= 0.0) shown.zFeed = s.ZFeedValue();
    // Tool numbers count from 1, so anything below means that the pen has no tool yet and the
    // global one is shown.
    if (s.toolSel == 1 || pen.tool < 1) shown.tool = s.ToolValue();
    if (s.toolSel == 1 || pen.spindleSpeed <= 0.0) shown.spindleSpeed = s.SpindleValue();

    StiftDialog editor(this);
    editor.ShowPen(shown);
    // Depth and feeds can be edited only in their manual mode, which is selection 2. Tool and
    // spindle speed have no such third mode; they are open when different pens mean different
    // tools, selection 0.
    editor.GetDepthField().GetCtrl()->Enable(s.zSel == 2);
    editor.GetFeedField().GetCtrl()->Enable(s.feedSel == 2);
    editor.GetZFeedField().GetCtrl()->Enable(s.feedSel == 2);
    const bool perPenTool = s.toolSel == 0;
    editor.GetToolField()->Enable(perPenTool);
    editor.GetSpindleField().GetCtrl()->Enable(perPenTool);
    editor.GetSelectToolButton()->Enable(perPenTool);
    if (editor.ShowModal() == wxID_OK) {
        // Reads into the copy of the stored values, not into the one where global values were
        // substituted for showing.
        editor.ReadPen(pen);
        parser_->pens[static_cast<size_t>(index)] = pen;
    }
    penList->Fill();
    // A pen switched on or off changes what is cut.
    UpdateExtents();
}

void HPGL_Import::OnScaleClick(wxCommandEvent&) { UpdateExtents(); }

void HPGL_Import::OnSelectToolClick(wxCommandEvent&)
{
    SelectToolDialog select(this);
    int number = 0;
    // GetSelection hands back a place as well, but the field takes the number alone.
    int place = 0;
    // Confirmed without a selection, the field stays as it was.
    if (select.ShowModal() == wxID_OK && select.GetSelection(number, place))
        tool->ChangeValue(ToWxString(IntToString(number)));
}

// Resets the form's own values; depths, feeds and tools already stored in the parser's pens stay
// as they are.
void HPGL_Import::OnResetClick(wxCommandEvent&)
{
    SetDefaults();
    // "Import from Corel Draw" and "Metric plotter units" may have changed.
    UpdateExtents();
}

void HPGL_Import::OnStartClick(wxCommandEvent&)
{
    // A value beyond a field's range is named, and the dialog stays.
    if (!Validate()) return;
    // A failed pen check is reported only if pen values are in use, and it does not hold the
    // dialog open: after the message the import goes on. Only a failed Validate keeps the operator
    // in the form.
    std::string report;
    if (!CheckPens(report) && UsesPenValues())
        wxMessageBox(ToWxString(report), ImportTr("Import Error"), wxOK | wxCENTRE, nullptr);
    // Brings the rows up to the parser's pens before closing, because Config saves the pens from
    // these rows.
    penList->Fill();
    EndModal(wxID_OK);
}

namespace {

// Runs the dialog for the filter and returns false on Cancel, with settings untouched and nothing
// saved. Pen edits are different: each went into the parser when its editor was confirmed, so
// Cancel here does not take them back.
bool RunHpglImport(wxWindow* parent, HPGL_Parser& parser, HPGL_ImportSettings& settings)
{
    HPGL_Import dialog(parent);
    dialog.SetParser(&parser);
    if (dialog.ShowModal() != wxID_OK) return false;
    const HpglImportSettings s = dialog.Settings();
    settings.offsetSelection = s.offsetSel;
    settings.corelMode = s.corel;
    settings.metricUnits = s.metric;
    settings.lineNumbers = s.lineNumbers;
    settings.constVelocity = s.constVel;
    settings.safeZText = s.safeZ;
    // Runs after OK only, while the dialog object still exists, since Config reads the controls
    // and the list.
    dialog.Config(GuiSettingsFile);
    return true;
}

} // namespace

// Hands the filter a function to call, so the filter itself needs to know nothing of the dialog
// class.
void InstallHpglImportDialog() { SetHpglImportDialog(&RunHpglImport); }
