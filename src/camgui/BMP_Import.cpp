/*
 * Runs the dialog that prepares a bitmap and converts it to a machine program. Image operations go
 * through Operate, which adds the result to an undo history, refits the preview and, where the
 * size may change, recomputes the derived sizes. The fields and the settings mirror each other:
 * SetValues writes the fields, GetValues reads them back, and the updatingControls flag keeps such
 * writes from setting off the text handlers. Convert works from the settings and does not read the
 * fields itself, so Validate, which does, has to come first.
 */
#include "camgui/BMP_Import.h"

#include "camgui/BitmapWindows.h"
#include "camgui/ImageParser.h"
#include "cam/BitmapEngraver.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "core/WxString.h"
#include "coregui/FloatValidator.h"
#include "coregui/myTextCtrl.h"
#include "import/ImportFilterOutput.h"
#include "machine/PathGeometry.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

wxString Number(double value, int decimals) { return ToWxString(DoubleToString(value, decimals, true)); }

double FieldValue(const wxTextCtrl* field) { return StringToDouble(field->GetValue().utf8_string()); }

} // namespace

bool RoomForImage(long long width, long long height, bool alpha)
{
    // Dividing the limit first avoids an overflow in the test itself and keeps width * height * 4
    // within an int. For a height of 20000 the widest image accepted is 26843 pixels.
    if (width <= 0 || height <= 0 || width > INT_MAX / 4 / height) return false;
    wxImage probe;
    // The probe allocates the memory for real and gives it back on return. It is a trial and
    // reserves nothing, so the caller should make its image right afterwards.
    if (!probe.Create(static_cast<int>(width), static_cast<int>(height), false)) return false;
    if (alpha) probe.SetAlpha();
    return !alpha || probe.HasAlpha();
}

wxImage InvertedCopy(const wxImage& image)
{
    // Assigning a wxImage shares its pixels. Without a real copy, the loop below would also invert
    // the picture kept in the undo history. The alpha values lie in a separate buffer and stay as
    // they are.
    wxImage out = image.Copy();
    const size_t n = static_cast<size_t>(out.GetWidth()) * out.GetHeight() * 3;
    unsigned char* data = out.GetData();
    for (size_t k = 0; k < n; ++k) data[k] = static_cast<unsigned char>(255 - data[k]);
    return out;
}

BMP_Import::BMP_Import(wxWindow* parent, ImageParser* source, wxWindowID, const wxPoint&, const wxSize&)
    : DialogBase(parent, wxString::FromUTF8("Corvanto II Bitmap Import"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      parser(source)
{
    // The order of these calls matters. History entry 0 must exist before FitPreview shows it, and
    // the handlers are bound after the controls have got their start values. FitPreview must run
    // before SetValues, because it sets imageWidth and imageHeight, which UpdateSizes needs for
    // the proportions.
    InitWorkState();
    BuildControls();
    BindHandlers();
    SetTitle(wxString::Format(Tr("%s Bitmap Import Filter"), wxString::FromUTF8(ProgramName)));
    LoadConfig(GuiSettingsFile);
    FitPreview();
    SetValues();
}

BMP_Import::~BMP_Import()
{
    for (int k = HistorySize - 1; k >= 0; --k) history[k] = wxImage();
}

void BMP_Import::InitWorkState()
{
    previewZoom = 1.0;
    historyIndex = 0;
    updatingControls = false;
    turningLoop = 0.0;
    effectiveResolution = 0.3;
    // The history gets its own pixels, so the parser's image remains the original that Undo can
    // load again.
    history[0] = parser->GetImage().Copy();
}

void BMP_Import::BuildControls()
{
    auto* main = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(0);

    notebook_ = new wxNotebook(main, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");
    auto* imagePage = new wxPanel(notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* strategyPage =
        new wxPanel(notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL6");

    const auto field = [](wxWindow* parent, const char* name, long style = 0, int width = -1) {
        return new myTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(width, -1), wxTE_RIGHT | style,
                              wxDefaultValidator, name);
    };
    const auto label = [](wxWindow* parent, const char* text, const char* name) {
        return new wxStaticText(parent, wxID_ANY, Tr(text), wxDefaultPosition, wxDefaultSize, 0, name);
    };
    const auto button = [](wxWindow* parent, const char* text, const char* name) {
        return new wxButton(parent, wxID_ANY, Tr(text), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    };

    // Page "Image".
    auto* imageSizer = new wxBoxSizer(wxVERTICAL);
    auto* operations = new wxStaticBoxSizer(wxVERTICAL, imagePage, Tr("Operations"));
    wxWindow* ops = operations->GetStaticBox();
    auto* opGrid = new wxGridBagSizer(2, 2);
    // Makes an operation button, places it in the grid and binds it to a member function without
    // arguments. The pointer is returned for the callers that need the button later, such as the
    // one for Undo.
    const auto op = [&](int row, int col, const char* text, const char* name, void (BMP_Import::*handler)()) {
        wxButton* b = button(ops, text, name);
        b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
        // OnCharHook looks in this list to see whether the focus is on an operation; a button left
        // out of it would react to Enter itself.
        operationButtons_.push_back(b);
        opGrid->Add(b, wxGBPosition(row, col), wxDefaultSpan, wxALL | wxEXPAND, 2);
        return b;
    };
    op(0, 0, "Rot 90° CCW", "ID_BUTTON8", &BMP_Import::OnRotate90CCW)->SetToolTip(Tr("Rot 90° CCW"));
    op(0, 1, "Rot 90° CW", "ID_BUTTON9", &BMP_Import::OnRotate90CW);
    op(0, 2, "Rot 180°", "ID_BUTTON10", &BMP_Import::OnRotate180);
    op(1, 0, "Rotate", "ID_BUTTON5", &BMP_Import::OnRotate);
    angle_ = field(ops, "ID_TEXTCTRL21", 0, 58);
    angle_->ChangeValue("90");
    opGrid->Add(angle_, wxGBPosition(1, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    op(2, 0, "Mirror horziontal", "ID_BUTTON6", &BMP_Import::OnMirrorHorizontal);
    op(2, 1, "Mirror vertical", "ID_BUTTON7", &BMP_Import::OnMirrorVertical);
    op(3, 0, "Convert to Grey", "ID_BUTTON14", &BMP_Import::OnConvertToGrey);
    op(3, 1, "Convert to Mono", "ID_BUTTON13", &BMP_Import::OnConvertToMono);
    op(4, 0, "Invert Image", "ID_BUTTON16", &BMP_Import::OnInvertImage);
    op(4, 1, "Crop Image", "ID_BUTTON15", &BMP_Import::OnCropImage);
    opGrid->Add(label(ops, "Gamma correction", "ID_STATICTEXT12"), wxGBPosition(5, 0), wxDefaultSpan,
                wxALL | wxALIGN_CENTER_VERTICAL, 2);
    // Unlike the buttons around it, this field does not change the picture or the preview.
    // GetValues puts it into the settings, and it takes effect through the conversion.
    gamma_ = field(ops, "ID_TEXTCTRL4", 0, 58);
    opGrid->Add(gamma_, wxGBPosition(5, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    undo_ = op(6, 2, "Undo", "ID_BUTTON11", &BMP_Import::OnUndo);
    operations->Add(opGrid, 0, wxALL | wxEXPAND, 4);
    imageSizer->Add(operations, 0, wxALL | wxEXPAND, 4);

    auto* sizes = new wxStaticBoxSizer(wxVERTICAL, imagePage, Tr("Image/Workpiece sizes"));
    wxWindow* sz = sizes->GetStaticBox();
    auto* sizeGrid = new wxFlexGridSizer(2, 2, 2);
    sizeGrid->AddGrowableCol(1);
    const auto sizeRow = [&](const char* text, const char* labelName, const char* fieldName, long style) {
        sizeGrid->Add(label(sz, text, labelName), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        wxTextCtrl* f = field(sz, fieldName, style);
        sizeGrid->Add(f, 1, wxALL | wxEXPAND, 2);
        return f;
    };
    imageWidthField_ = sizeRow("Image width (pixel)", "ID_STATICTEXT25", "ID_TEXTCTRL28", 0);
    imageHeightField_ = sizeRow("Image heigth (pixel)", "ID_STATICTEXT30", "ID_TEXTCTRL30", 0);
    // A text field reports Enter as wxEVT_TEXT_ENTER only with wxTE_PROCESS_ENTER, so the fields
    // that get an Enter handler in BindHandlers need this style.
    workpieceWidth_ = sizeRow("Workpiece width (mm)", "ID_STATICTEXT31", "ID_TEXTCTRL31", wxTE_PROCESS_ENTER);
    workpieceHeight_ = sizeRow("Workpiece heigth (mm)", "ID_STATICTEXT33", "ID_TEXTCTRL33", wxTE_PROCESS_ENTER);
    keepAspect_ = new wxCheckBox(sz, wxID_ANY, Tr("Keep aspect ratio"), wxDefaultPosition, wxDefaultSize,
                                 wxALIGN_RIGHT, wxDefaultValidator, "ID_CHECKBOX8");
    originalSize_ = new wxCheckBox(sz, wxID_ANY, Tr("Original size"), wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_RIGHT, wxDefaultValidator, "ID_CHECKBOX1");
    keepAspect_->SetValue(true);
    sizeGrid->Add(keepAspect_, 0, wxALL, 2);
    sizeGrid->Add(originalSize_, 0, wxALL, 2);
    sizes->Add(sizeGrid, 1, wxALL | wxEXPAND, 4);
    imageSizer->Add(sizes, 0, wxALL | wxEXPAND, 4);
    imagePage->SetSizer(imageSizer);

    // Page "Strategy".
    auto* strategySizer = new wxBoxSizer(wxVERTICAL);
    auto* laser = new wxStaticBoxSizer(wxVERTICAL, strategyPage, Tr("Laser settings"));
    wxWindow* ls = laser->GetStaticBox();
    auto* laserGrid = new wxFlexGridSizer(3, 2, 2);
    laserGrid->AddGrowableCol(1);
    const auto laserRow = [&](const char* text, const char* labelName, const char* fieldName, const char* unit,
                              const char* unitName, long style) {
        laserGrid->Add(label(ls, text, labelName), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        wxTextCtrl* f = field(ls, fieldName, style);
        laserGrid->Add(f, 1, wxALL | wxEXPAND, 2);
        laserGrid->Add(label(ls, unit, unitName), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        return f;
    };
    pwrWhite_ = laserRow("Power on white", "ID_STATICTEXT34", "ID_TEXTCTRL34", "%", "ID_STATICTEXT9", 0);
    pwrBlack_ = laserRow("Power on black", "ID_STATICTEXT35", "ID_TEXTCTRL35", "%", "ID_STATICTEXT10", 0);
    pwrSkip_ = laserRow("Skip if power <", "ID_STATICTEXT8", "ID_TEXTCTRL3", "%", "ID_STATICTEXT11", 0);
    noise_ = laserRow("Noise reduction", "ID_STATICTEXT13", "ID_TEXTCTRL5", "%", "ID_STATICTEXT14", 0);
    lineDist_ = laserRow("Line distance", "ID_STATICTEXT36", "ID_TEXTCTRL24", "(Beam width / mm)", "ID_STATICTEXT26", 0);
    workFeed_ = laserRow("Work feedrate", "ID_STATICTEXT32", "ID_TEXTCTRL32", "mm/min", "ID_STATICTEXT42",
                         wxTE_PROCESS_ENTER);
    delay_ = laserRow("Delay calibration", "ID_STATICTEXT5", "ID_TEXTCTRL2", "mm", "ID_STATICTEXT6", wxTE_PROCESS_ENTER);
    resolution_ = laserRow("Effective resolution", "ID_STATICTEXT43", "ID_TEXTCTRL39", "mm", "ID_STATICTEXT44", 0);
    laser->Add(laserGrid, 1, wxALL | wxEXPAND, 4);
    strategySizer->Add(laser, 0, wxALL | wxEXPAND, 4);

    auto* strategy = new wxStaticBoxSizer(wxVERTICAL, strategyPage, Tr("Strategy"));
    wxWindow* st = strategy->GetStaticBox();
    auto* strategyGrid = new wxFlexGridSizer(3, 2, 2);
    strategyGrid->AddGrowableCol(2);
    strategyGrid->Add(label(st, "Origin", "ID_STATICTEXT2"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    origin_ = new wxChoice(st, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                           "ID_CHOICE2");
    // The position in the list is the value stored in settings.origin, and the scan direction
    // below works the same way. Reordering the entries would change the meaning of saved
    // configurations.
    origin_->Append(Tr("bottom left"));
    origin_->Append(Tr("center"));
    origin_->SetSelection(0);
    strategyGrid->Add(origin_, 0, wxALL | wxEXPAND, 2);
    strategyGrid->AddStretchSpacer();
    strategyGrid->Add(label(st, "Scan lines", "ID_STATICTEXT1"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    scanDir_ = new wxChoice(st, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                            "ID_CHOICE1");
    scanDir_->Append(Tr("horizontally"));
    scanDir_->Append(Tr("vertically"));
    scanDir_->Append(Tr("diagonally"));
    scanDir_->SetSelection(0);
    strategyGrid->Add(scanDir_, 0, wxALL | wxEXPAND, 2);
    bidirectional_ = new wxCheckBox(st, wxID_ANY, Tr("bidirectional"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "ID_CHECKBOX9");
    bidirectional_->SetValue(true);
    strategyGrid->Add(bidirectional_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    strategyGrid->Add(label(st, "Turning loop", "ID_STATICTEXT3"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    turningLoopField_ = field(st, "ID_TEXTCTRL1");
    strategyGrid->Add(turningLoopField_, 0, wxALL | wxEXPAND, 2);
    strategyGrid->Add(label(st, "mm", "ID_STATICTEXT4"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    strategy->Add(strategyGrid, 1, wxALL | wxEXPAND, 4);
    strategySizer->Add(strategy, 0, wxALL | wxEXPAND, 4);
    strategyPage->SetSizer(strategySizer);

    notebook_->AddPage(imagePage, Tr("Image"), true);
    notebook_->AddPage(strategyPage, Tr("Strategy"), false);
    grid->Add(notebook_, 1, wxALL | wxEXPAND, 4);

    auto* previewBox = new wxStaticBoxSizer(wxVERTICAL, main, Tr("Preview"));
    preview = new BitmapWindows(previewBox->GetStaticBox());
    preview->SetMinSize(main->ConvertDialogToPixels(wxSize(250, 250)));
    previewBox->Add(preview, 1, wxALL | wxEXPAND, 2);
    grid->Add(previewBox, 1, wxALL | wxEXPAND, 4);

    auto* reset = new wxBoxSizer(wxHORIZONTAL);
    reset->Add(label(main, "Reset to", "ID_STATICTEXT7"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    wxButton* defaults = button(main, "Default values", "ID_BUTTON2");
    wxButton* lastSaved = button(main, "last saved", "ID_BUTTON1");
    defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaultValues(); });
    lastSaved->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLastSaved(); });
    reset->Add(defaults, 0, wxALL, 4);
    reset->Add(lastSaved, 0, wxALL, 4);
    grid->Add(reset, 0, wxALL, 0);
    main->SetSizer(grid);

    // These four show results that UpdateSizes writes. GetValues does not read them, so typing
    // into them would have no effect.
    for (wxTextCtrl* f : {imageWidthField_, imageHeightField_, resolution_, turningLoopField_}) f->Disable();

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Start Conversion")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString()));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(main, 1, wxEXPAND);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 6);
    FinishLayout(top, Placement::OnParent);

    SetFloatValidator(angle_, -360, 360);
    // The angle stands beside the button that turns the picture by it.
    SetFieldCaption(angle_, Tr("Rotate"));
    SetFloatValidator(workpieceWidth_, 1, 999999.9);
    SetFloatValidator(workpieceHeight_, 1, 999999.9);
    SetFloatValidator(pwrWhite_, 0, 100);
    SetFloatValidator(pwrBlack_, 0, 100);
    SetFloatValidator(pwrSkip_, 0, 20);
    SetFloatValidator(noise_, 0, 30);
    SetFloatValidator(lineDist_, 0.01, 100);
    // The axis velocity is multiplied by 60 to give a limit per minute: 50 becomes 3000. The lower
    // bound of 1 keeps the range valid when the configured velocity is zero.
    SetFloatValidator(workFeed_, 1, std::max(1.0, TheMachineConfig.MaxAxisVelocity.Get() * 60));
    SetFloatValidator(delay_, -100, 100);
    SetFloatValidator(gamma_, 0.2, 5);
}

void BMP_Import::BindHandlers()
{
    // Binds one handler to a field's text changes and, on request, to Enter as well, so that Enter
    // in a workpiece field repeats the calculation instead of reaching the dialog.
    const auto text = [this](wxTextCtrl* f, void (BMP_Import::*handler)(), bool enter) {
        f->Bind(wxEVT_TEXT, [this, handler](wxCommandEvent&) { (this->*handler)(); });
        if (enter) f->Bind(wxEVT_TEXT_ENTER, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    };
    text(workpieceWidth_, &BMP_Import::OnWorkpieceWidthText, true);
    text(workpieceHeight_, &BMP_Import::OnWorkpieceHeightText, true);
    text(workFeed_, &BMP_Import::OnWorkFeedText, false);
    text(delay_, &BMP_Import::OnDelayText, false);
    // Enter in the feed and delay fields stays in the field.
    workFeed_->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
    delay_->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
    // The dialog gets this event before the control with the focus sees the key, which is what
    // lets OnCharHook take Enter away from a button.
    Bind(wxEVT_CHAR_HOOK, &BMP_Import::OnCharHook, this);
    keepAspect_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnKeepAspect(); });
    originalSize_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnOriginalSize(); });
    preview->SetReleaseHandler([this] { OnPreviewReleased(); });
}

// --- Settings ----------------------------------------------------------------------

void BMP_Import::SaveConfig(ParaFile& file)
{
    // Reading the fields first makes sure that what is written matches the screen. The copy in
    // savedSettings is what "last saved" returns to, so it is taken after the fields have been
    // read.
    GetValues();
    settings.SaveConfig(file);
    savedSettings = settings;
}

void BMP_Import::LoadConfig(ParaFile& file)
{
    settings.LoadConfig(file);
    savedSettings = settings;
}

void BMP_Import::WriteField(wxTextCtrl* field, double value, int decimals)
{
    // SetValue sends a text event, so the field's handler runs during this call. Callers that
    // don't want that set updatingControls around it.
    field->SetValue(Number(value, decimals));
}

void BMP_Import::SetValues()
{
    // Without the flag the first writes would already run the handlers. The one for the feed calls
    // UpdateSizes, whose GetValues would read fields not yet filled and overwrite the settings
    // being shown.
    updatingControls = true;
    WriteField(workpieceWidth_, settings.workpieceX, 2);
    WriteField(workpieceHeight_, settings.workpieceY, 2);
    WriteField(pwrWhite_, settings.pwrWhite, 9);
    WriteField(pwrBlack_, settings.pwrBlack, 9);
    WriteField(pwrSkip_, settings.pwrSkip, 9);
    WriteField(noise_, settings.noiseReduction, 9);
    WriteField(lineDist_, settings.lineDist, 9);
    WriteField(workFeed_, settings.workFeed, 9);
    WriteField(delay_, DelayFieldValue(settings), 9);
    WriteField(gamma_, settings.gamma, 9);
    keepAspect_->SetValue(settings.keepAspect);
    originalSize_->SetValue(settings.useOriginalSize);
    bidirectional_->SetValue(settings.bidirectional);
    // A configuration may hold a number outside the list; it is brought to the nearest entry, so
    // that an entry is selected in any case.
    origin_->SetSelection(std::clamp(settings.origin, 0, BitmapImportSettings::OriginCount - 1));
    scanDir_->SetSelection(std::clamp(settings.scanDir, 0, BitmapImportSettings::ScanDirCount - 1));
    // The flag is cleared before UpdateSizes, which reads the fields back and computes the sizes
    // once from the complete set of values.
    updatingControls = false;
    UpdateSizes();
}

void BMP_Import::GetValues()
{
    settings.workpieceX = FieldValue(workpieceWidth_);
    settings.workpieceY = FieldValue(workpieceHeight_);
    settings.keepAspect = keepAspect_->GetValue();
    settings.useOriginalSize = originalSize_->GetValue();
    settings.pwrWhite = FieldValue(pwrWhite_);
    settings.pwrBlack = FieldValue(pwrBlack_);
    settings.pwrSkip = FieldValue(pwrSkip_);
    settings.noiseReduction = FieldValue(noise_);
    settings.lineDist = FieldValue(lineDist_);
    settings.workFeed = FieldValue(workFeed_);
    TakeDelayFieldValue(settings, FieldValue(delay_));
    settings.gamma = FieldValue(gamma_);
    // A choice without a selection reports -1, which becomes 0, the first entry.
    settings.origin = std::max(0, origin_->GetSelection());
    settings.scanDir = std::max(0, scanDir_->GetSelection());
    settings.bidirectional = bidirectional_->GetValue();
}

void BMP_Import::UpdateSizes()
{
    // The calculation uses the settings, so the fields are read first. Anything a caller changed
    // in the settings without writing it to its field is overwritten here.
    GetValues();
    const BitmapDerivedSizes sizes = ComputeBitmapSizes(settings, GetMinXYZWorkAccel());
    turningLoop = sizes.turningLoop;
    effectiveResolution = sizes.effectiveResolution;
    turningLoopField_->SetValue(ToWxString(DoubleToString(sizes.turningLoopShown, 2, false)));
    resolution_->SetValue(ToWxString(DoubleToString(effectiveResolution, 3, false)));
    imageWidthField_->SetValue(wxString::Format("%d", static_cast<int>(imageWidth)));
    imageHeightField_->SetValue(wxString::Format("%d", static_cast<int>(imageHeight)));

    if (settings.useOriginalSize) {
        const wxImage& current = GetCurrentImage();
        const int unit = current.HasOption(wxIMAGE_OPTION_RESOLUTIONUNIT)
                             ? current.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT) : 0;
        double x = 0, y = 0;
        // When no original size can be found, the block is skipped: the workpiece fields keep
        // their contents and their enabled state, although the box stays ticked.
        if (OriginalWorkpieceSize(imageWidth, imageHeight, current.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX),
                                  current.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY), unit, x, y)) {
            settings.workpieceX = x;
            settings.workpieceY = y;
            workpieceWidth_->Disable();
            workpieceHeight_->Disable();
            WriteField(workpieceWidth_, settings.workpieceX, 2);
            WriteField(workpieceHeight_, settings.workpieceY, 2);
            // The original size fixes both sides, so the proportions are kept by definition. The
            // box is ticked and locked until the original size is switched off, when the lines
            // further down enable it again.
            keepAspect_->SetValue(true);
            keepAspect_->Disable();
            settings.keepAspect = true;
        }
        return;
    }
    workpieceWidth_->Enable();
    workpieceHeight_->Enable();
    keepAspect_->Enable();
    // The height is derived from the width and the image's proportions. Before an image has been
    // measured imageWidth may be zero, and then the height is left as entered.
    if (settings.keepAspect && imageWidth > 0) {
        settings.workpieceY = AspectHeight(settings.workpieceX, imageWidth, imageHeight);
        WriteField(workpieceHeight_, settings.workpieceY, 2);
    }
}

// --- Image operations ----------------------------------------------------------------

void BMP_Import::FitPreview()
{
    const wxImage& current = GetCurrentImage();
    if (!current.IsOk()) return;
    // The size of the current picture is taken over here, and UpdateSizes and the workpiece
    // handlers depend on it. After a change of picture, FitPreview therefore has to run before
    // them.
    imageWidth = current.GetWidth();
    imageHeight = current.GetHeight();
    const wxSize client = preview->GetClientSize();
    const double zy = client.y / imageHeight;
    const double zx = client.x / imageWidth;
    // The smaller ratio makes both sides fit, and a picture that already fits is not enlarged. In
    // a 250 x 250 area a 1000 x 500 picture has ratios 0.25 and 0.5; with 0.25 it is shown as 250
    // x 125.
    previewZoom = (zy < 1 || zx < 1) ? std::min(zx, zy) : 1.0;
    const int w = std::max(1, static_cast<int>(imageWidth * previewZoom));
    // A very flat picture could shrink to nothing: 5000 x 2 at a zoom of 0.05 gives a height of
    // 0.1, cut to 0. Scale needs at least one pixel on each side.
    const int h = std::max(1, static_cast<int>(imageHeight * previewZoom));
    preview->SetImage(current.Scale(w, h, wxIMAGE_QUALITY_HIGH));
    preview->Refresh(true);
}

void BMP_Import::PushImage(const wxImage& image)
{
    if (historyIndex == HistorySize - 1) {
        // With the history full, the oldest entry is turned round to the end and replaced there by
        // the new picture. The index stays on the last entry.
        std::rotate(history.begin(), history.begin() + 1, history.end());
        history[HistorySize - 1] = image;
    } else {
        // After an Undo this overwrites the step that was taken back, so there is no way to redo
        // it. The assignment shares the pixels and costs little memory.
        history[++historyIndex] = image;
    }
    undo_->Enable();
}

void BMP_Import::NewImage(const wxImage& image, bool refreshSizes)
{
    PushImage(image);
    FitPreview();
    // The sizes need recomputing only when width or height may have changed. Turns by 180 degrees,
    // mirroring and colour changes pass false.
    if (refreshSizes) UpdateSizes();
}

// Runs one image operation with a check for memory. The result size is given beforehand so that
// room can be tested before wxWidgets starts the work. A failed test leaves the image empty and
// takes the same refusal path as a failed operation, with history and preview untouched.
void BMP_Import::Operate(wxSize result, const std::function<wxImage()>& operation, bool refreshSizes)
{
    wxImage image;
    // The operation finishes before the history moves, so the handlers can capture the current
    // picture by reference.
    if (RoomForImage(result.x, result.y, GetCurrentImage().HasAlpha())) image = operation();
    if (!image.IsOk()) {
        LogMessage(0x8006, "Bitmap import: no memory for an image of %d x %d", result.x, result.y);
        TellRefusal(Translate("There is not enough free memory for this image operation; the image stays as it was."));
        return;
    }
    NewImage(image, refreshSizes);
}

void BMP_Import::Undo()
{
    // Going back a step only moves the index; the newer picture stays in its place until the next
    // operation overwrites it.
    if (historyIndex > 0) {
        --historyIndex;
    } else {
        wxMessageDialog box(this, Tr("No more Undo available. Do you want to load the original Image?"), Tr("Undo"),
                            wxOK | wxCANCEL);
        if (box.ShowModal() == wxID_OK) {
            // Once PushImage has dropped old entries, entry 0 is no longer the picture as loaded.
            // The original is therefore copied again from the parser, and if memory is short entry
            // 0 stays as it was.
            const wxImage& original = parser->GetImage();
            if (RoomForImage(original.GetWidth(), original.GetHeight(), original.HasAlpha()))
                history[0] = original.Copy();
            else
                TellRefusal(Translate("There is not enough free memory for this image operation; the image stays as "
                                      "it was."));
        }
        // The button goes off whatever the answer was, since nothing older is left. PushImage
        // switches it on again with the next operation.
        undo_->Disable();
    }
    // The earlier picture can have another size, for example after a crop or a quarter turn, so
    // both the preview and the derived sizes are brought up to date.
    FitPreview();
    UpdateSizes();
}

void BMP_Import::ShowBox(const char* text, const char* caption)
{
    wxMessageDialog box(this, Tr(text), Tr(caption), wxOK | wxCENTRE);
    box.ShowModal();
}

void BMP_Import::OnRotate90CCW()
{
    const wxImage& current = GetCurrentImage();
    // A quarter turn exchanges the sides, so 640 x 480 needs room for 480 x 640. The workpiece
    // proportions change with it, hence the refresh of the sizes.
    Operate(wxSize(current.GetHeight(), current.GetWidth()), [&] { return current.Rotate90(false); }, true);
}

void BMP_Import::OnRotate90CW()
{
    const wxImage& current = GetCurrentImage();
    Operate(wxSize(current.GetHeight(), current.GetWidth()), [&] { return current.Rotate90(true); }, true);
}

void BMP_Import::OnRotate180()
{
    const wxImage& current = GetCurrentImage();
    Operate(current.GetSize(), [&] { return current.Rotate180(); }, false);
}

void BMP_Import::OnMirrorHorizontal()
{
    const wxImage& current = GetCurrentImage();
    Operate(current.GetSize(), [&] { return current.Mirror(true); }, false);
}

void BMP_Import::OnMirrorVertical()
{
    const wxImage& current = GetCurrentImage();
    Operate(current.GetSize(), [&] { return current.Mirror(false); }, false);
}

void BMP_Import::OnConvertToGrey()
{
    const wxImage& current = GetCurrentImage();
    // Convert uses the same three weights, so turning a picture grey here shows the brightness the
    // conversion will work from.
    Operate(current.GetSize(), [&] { return current.ConvertToGreyscale(0.299, 0.587, 0.114); }, false);
}

void BMP_Import::OnInvertImage()
{
    const wxImage& current = GetCurrentImage();
    Operate(current.GetSize(), [&] { return InvertedCopy(current); }, false);
}

void BMP_Import::OnUndo() { Undo(); }

void BMP_Import::OnRotate()
{
    double angle = FieldValue(angle_);
    if (!(angle > 0)) return;
    while (angle > 360) angle -= 360;
    const double radians = angle / 180 * static_cast<double>(3.1415925f);
    const wxImage& current = GetCurrentImage();
    const wxPoint centre(current.GetWidth() / 2, current.GetHeight() / 2);
    // The turned picture's bounding box, and a pixel of rounding each way.
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    // The result serves only the memory test. A 100 x 50 picture turned by 90 degrees asks for 52
    // x 102, slightly more than needed, so that rounding can't make the estimate too small.
    const wxSize turned(static_cast<int>(current.GetWidth() * c + current.GetHeight() * s) + 2,
                        static_cast<int>(current.GetWidth() * s + current.GetHeight() * c) + 2);
    // Also refreshes the sizes, so a height that follows the proportions is not left stale.
    Operate(turned, [&] { return current.Rotate(radians, centre, true, nullptr); }, true);
}

void BMP_Import::OnConvertToMono()
{
    preview->released = false;
    ShowBox("Point with the mouse on the color what should be converted to white.\nAll other colors are black.",
            "Convert to Monochrome");
    preview->cropMode = false;
    // The wait starts after the modal box has closed. There is one waiting state, so asking for a
    // colour replaces a crop still pending, and the other way round.
    waiting_ = Waiting::Mono;
}

void BMP_Import::OnCropImage()
{
    preview->released = false;
    ShowBox("Draw a rectancle with the mouse to crop.", "Crop Image");
    // In crop mode the preview lets the user draw a rectangle; OnConvertToMono switches it off
    // because a single point is enough there.
    preview->cropMode = true;
    waiting_ = Waiting::Crop;
}

// Finishes the operation that OnConvertToMono or OnCropImage began, once the mouse button is
// released in the preview. With nothing pending a release has no effect.
void BMP_Import::OnPreviewReleased()
{
    if (waiting_ == Waiting::Mono) {
        unsigned char r = 0, g = 0, b = 0;
        // A point beside the shown image picks nothing: the wait goes on.
        if (!preview->GetPickedColour(r, g, b)) return;
        // The wait ends before Operate runs, as that may open a message box, and a later release
        // must not start the operation a second time.
        waiting_ = Waiting::None;
        const wxImage& current = GetCurrentImage();
        // ConvertToMono turns pixels of exactly this colour white and the rest black, so a close
        // shade does not count as a match.
        Operate(current.GetSize(), [&] { return current.ConvertToMono(r, g, b); }, false);
    } else if (waiting_ == Waiting::Crop) {
        waiting_ = Waiting::None;
        const wxImage& current = GetCurrentImage();
        wxPoint a, z;
        preview->GetCropRect(a, z, previewZoom);
        const auto limit = [&](wxPoint& p) {
            // A drag may end outside the picture. Limiting both corners to existing pixels keeps
            // the rectangle inside it, which GetSubImage requires.
            p.x = std::clamp(p.x, 0, current.GetWidth() - 1);
            p.y = std::clamp(p.y, 0, current.GetHeight() - 1);
        };
        limit(a);
        limit(z);
        // A wxRect made from two points includes both corners: (10, 10) to (19, 29) gives 10 x 20.
        // Even a click without a drag yields one pixel, not an empty area.
        const wxRect rect(a, z);
        Operate(rect.GetSize(), [&] { return current.GetSubImage(rect); }, true);
    }
}

// --- Field handlers ------------------------------------------------------------------

void BMP_Import::OnWorkpieceWidthText()
{
    if (updatingControls) return;
    double value = 0;
    // Text that is no number yet, as can happen halfway through typing, leaves the settings and
    // the other field at their last good values.
    if (!ParseDouble(workpieceWidth_->GetValue().utf8_string(), value)) return;
    settings.workpieceX = value;
    if (!settings.keepAspect || imageWidth <= 0) return;
    settings.workpieceY = AspectHeight(value, imageWidth, imageHeight);
    // Without the flag, writing the height would run its handler, which would compute the width
    // from the rounded height and rewrite the field the user is typing in.
    updatingControls = true;
    WriteField(workpieceHeight_, settings.workpieceY, 2);
    updatingControls = false;
}

void BMP_Import::OnWorkpieceHeightText()
{
    if (updatingControls) return;
    double value = 0;
    if (!ParseDouble(workpieceHeight_->GetValue().utf8_string(), value)) return;
    settings.workpieceY = value;
    if (!settings.keepAspect || imageHeight <= 0) return;
    // This is the counterpart of the width handler: here the typed height leads and the width
    // follows, again with the flag set so that the change does not come back.
    settings.workpieceX = AspectWidth(value, imageWidth, imageHeight);
    updatingControls = true;
    WriteField(workpieceWidth_, settings.workpieceX, 2);
    updatingControls = false;
}

void BMP_Import::OnKeepAspect()
{
    settings.keepAspect = keepAspect_->GetValue();
    // Ticking the box adapts the height to the width at once. Clearing it leaves both values alone
    // and merely separates them from then on.
    if (!settings.keepAspect || imageWidth <= 0) return;
    settings.workpieceY = AspectHeight(settings.workpieceX, imageWidth, imageHeight);
    updatingControls = true;
    WriteField(workpieceHeight_, settings.workpieceY, 2);
    updatingControls = false;
}

// Ticking the box fills and locks the workpiece fields where the image tells its size; clearing it
// unlocks them again, all within UpdateSizes.
void BMP_Import::OnOriginalSize() { UpdateSizes(); }

void BMP_Import::OnWorkFeedText()
{
    if (updatingControls) return;
    settings.workFeed = FieldValue(workFeed_);
    if (settings.workFeed != 0) {
        updatingControls = true;
        // The delay field shows a value computed from the settings, so it is rewritten once the
        // new feed is stored. This must come before UpdateSizes, which reads the field back and
        // would otherwise combine the old text with the new feed.
        WriteField(delay_, DelayFieldValue(settings), 9);
        updatingControls = false;
    }
    UpdateSizes();
}

void BMP_Import::OnDelayText()
{
    if (updatingControls) return;
    UpdateSizes();
}

void BMP_Import::OnDefaultValues()
{
    SetDefaults();
    SetValues();
}

void BMP_Import::OnLastSaved()
{
    // savedSettings holds what LoadConfig or SaveConfig last dealt with, so this drops the changes
    // to the settings since then. The picture and its undo history are not affected.
    settings = savedSettings;
    SetValues();
}

void BMP_Import::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    wxWindow* focus = FindFocus();
    if (!enter || event.HasAnyModifiers() ||
        std::find(operationButtons_.begin(), operationButtons_.end(), focus) == operationButtons_.end()) {
        // Other keys, Enter with a modifier and Enter outside the operation buttons are passed on
        // and keep their usual effect.
        event.Skip();
        return;
    }
    // The focus sits on an operation after the dialog opens or after a click: Enter is the
    // conversion's, as in every field, never another turn of the picture.
    auto* ok = wxDynamicCast(FindWindow(GetAffirmativeId()), wxButton);
    if (!ok) return;
    // A button event is sent as if the user had clicked the button, so the conversion starts on
    // the usual path. As the key event is not skipped, the focused operation button does not
    // receive Enter.
    wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
    click.SetEventObject(ok);
    ok->ProcessWindowEvent(click);
}

// --- Conversion ----------------------------------------------------------------------

BitmapWriterInput BMP_Import::WriterInput() const
{
    // Gathers a copy of everything the engraver works from. Validate and Convert both build their
    // input here, so the limit is checked against the same kind of data that is converted later.
    BitmapWriterInput in;
    in.settings = settings;
    in.maxS = TheGeneralConfig.MaxS.Get();
    in.turningLoop = turningLoop;
    in.effectiveResolution = effectiveResolution;
    in.imageWidth = static_cast<int>(imageWidth);
    in.imageHeight = static_cast<int>(imageHeight);
    in.appName = ProgramName;
    in.imagePath = parser->GetImageFile();
    return in;
}

void BMP_Import::TellRefusal(const std::string& error)
{
    wxMessageDialog box(this, ToWxString(error), Tr("Import Filter"), wxOK | wxCENTRE);
    box.ShowModal();
}

bool BMP_Import::Validate()
{
    // The validators of the fields run first, so GetValues reads numbers that have passed their
    // range checks. The pixel limit comes after that, because it depends on several settings
    // together.
    if (!DialogBase::Validate()) return false;
    GetValues();
    std::string error;
    if (BitmapEngraver(WriterInput()).CheckPixelBound(error)) return true;
    TellRefusal(error);
    return false;
}

bool BMP_Import::Convert()
{
    const std::string output = parser->GetOutputFile();
    const std::string image = parser->GetImageFile();
    // Comparing the names catches the plain case; IsSameFile also covers two different paths that
    // lead to the same file.
    if (output == image || IsSameFile(output, image)) {
        ShowBox("The program would replace the image itself. Please rename the image.", "Import Filter");
        return false;
    }
    const size_t slash = output.rfind('/');
    // The folder is the part before the last slash: "out/a.nc" gives "out". A name without a slash
    // means the current folder, and for "/a.nc" the minimum length of 1 keeps the root "/" instead
    // of an empty string.
    if (!IsFolderWritable(slash == std::string::npos ? "." : output.substr(0, std::max<size_t>(slash, 1)))) {
        LogMessage(LogAlwaysDebug, "Bitmap import: %s cannot be created", output.c_str());
        return false;
    }

    BitmapEngraver engraver(WriterInput());
    std::string error;
    if (!engraver.Check(error)) {
        TellRefusal(error);
        return false;
    }

    wxProgressDialog progress(Tr("Import Filter"), Tr("Converting Image..."), 100, this,
                              wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    // Each image step is run only where there is room for its result, and its result is
    // checked: one that cannot be made ends the conversion.
    const auto checked = [](long long w, long long h, bool alpha, const std::function<wxImage()>& step) {
        if (!RoomForImage(w, h, alpha)) throw std::bad_alloc();
        wxImage result = step();
        if (!result.IsOk() || !result.GetData()) throw std::bad_alloc();
        return result;
    };
    // The whole program is built in memory and written after the try block. Running out of memory
    // during the conversion therefore leaves an existing output file as it was.
    std::string text;
    try {
        // Grey with the same weights as "Convert to Grey", row 0 at the bottom.
        const wxImage& current = GetCurrentImage();
        const int width = current.GetWidth(), height = current.GetHeight();
        const bool alpha = current.HasAlpha();
        wxImage grey;
        {
            // The inner block releases the upright picture as soon as the mirrored one exists,
            // which leaves more memory for the scaling.
            const wxImage upright =
                checked(width, height, alpha, [&] { return current.ConvertToGreyscale(0.299, 0.587, 0.114); });
            grey = checked(width, height, alpha, [&] { return upright.Mirror(false); });
        }
        const GreyScaler scaler = [&](int w, int h) {
            // At the original size the grey picture is used directly, sharing its pixels instead
            // of making another copy.
            const wxImage scaled = (w == width && h == height)
                                       ? grey
                                       : checked(w, h, alpha, [&] { return grey.Scale(w, h, wxIMAGE_QUALITY_HIGH); });
            GreyImage out;
            out.width = w;
            out.height = h;
            out.pixels.resize(static_cast<size_t>(w) * h);
            const unsigned char* rgb = scaled.GetData();
            // In a grey picture the three channels are equal, so one byte out of three is enough;
            // here it is the middle one.
            for (size_t k = 0; k < out.pixels.size(); ++k) out.pixels[k] = rgb[3 * k + 1];
            return out;
        };
        // Starting at -1 makes the first report count as a change even when it is 0. After that
        // the dialog is updated only when the whole percentage differs, as redrawing it for each
        // report would slow the conversion.
        int shown = -1;
        text = engraver.Write(scaler, [&](int percent) {
            // With wxPD_AUTO_HIDE the progress dialog closes on reaching 100. Holding the reports
            // at 99 keeps it open until the final updates below.
            percent = std::clamp(percent, 0, 99);
            if (percent != shown) progress.Update(shown = percent);
        });
    } catch (const std::bad_alloc&) {
        LogMessage(0x8006, "Bitmap import: no memory to convert %s", image.c_str());
        // Closes the progress dialog first, so that the message does not appear together with it.
        progress.Update(100);
        TellRefusal(Translate("There is not enough free memory to convert the image; nothing was written."));
        return false;
    }
    progress.Update(100);
    if (!WriteBitmapProgram(output, text, error)) {
        LogMessage(LogAlwaysDebug, "Bitmap import: %s", error.c_str());
        return false;
    }
    return true;
}
