#pragma once

// "Bitmap Import Filter": the dialog in which the operator turns a raster image into a
// laser engraving program. The import filter (ImageParser) opens it on its loaded
// picture. Here the operator edits a working copy (quarter, half and free turns, mirrors,
// grey and two-colour conversion by pointing at a colour in the preview, cropping with
// the mouse, inversion, and an undo history of five steps), sets the engraving's size
// (typed, following the image's proportions, or from the image's own resolution), the
// power for white and black, gamma, line distance, feed and laser delay, and the scan
// lines (horizontal, vertical or diagonal, one way or both ways). "Start Conversion" ends
// it with OK; the filter then stores the settings (SaveConfig) and has the program written
// (Convert) beside the image.
//
// The settings and the size rules are the engine's BitmapImportSettings, the program
// writer is its BitmapEngraver; the toolkit's image steps stay here and hand the writer
// its grey buffer.
//
// "Convert to Mono" and "Crop Image" wait for the operator's next left-button release
// over the preview: a state of the dialog that the release completes, while the dialog
// goes on handling events. A pick outside the shown image is ignored and the wait goes on.
//
// GUI thread only.

#include "cam/BitmapEngraver.h"
#include "cam/BitmapImportSettings.h"
#include "coregui/DialogBase.h"

#include <wx/image.h>

#include <array>
#include <functional>
#include <vector>

class BitmapWindows;
class ImageParser;
class ParaFile;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxKeyEvent;
class wxNotebook;
class wxTextCtrl;

// A copy of the image with every red, green and blue value v replaced by 255 - v.
wxImage InvertedCopy(const wxImage& image);

// Whether an image of the size (with an alpha channel when asked) can be made now. Not all
// of the toolkit's image operations check that they got the memory of their result (a
// copy, a grey conversion or a rescale without it writes through a null pointer), so each
// operation here asks for its result's room first, and checks its result too.
bool RoomForImage(long long width, long long height, bool alpha);

class BMP_Import : public DialogBase {
public:
    static constexpr int HistorySize = 6;

    // The id, position and size are not used.
    BMP_Import(wxWindow* parent, ImageParser* parser, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~BMP_Import() override;

    // Reads the fields, sets the fifteen keys in the file, remembers them as last saved.
    void SaveConfig(ParaFile& file);
    // The defaults, then the keys found in the file; remembered as last saved.
    void LoadConfig(ParaFile& file);
    void SetDefaults() { settings.SetDefaults(); }
    // Writes the engraving program beside the image; true when it was written.
    bool Convert();

    void SetValues();
    void GetValues();
    void UpdateSizes();
    void FitPreview();
    void PushImage(const wxImage& image);
    void Undo();
    double GetDelayOffset() const { return ::GetDelayOffset(settings); }

    // The state the tests look at.
    const BitmapImportSettings& GetSettings() const { return settings; }
    const wxImage& GetCurrentImage() const { return history[historyIndex]; }
    int GetHistoryIndex() const { return historyIndex; }
    double GetPreviewZoom() const { return previewZoom; }
    double GetTurningLoop() const { return turningLoop; }
    double GetEffectiveResolution() const { return effectiveResolution; }
    BitmapWindows* GetPreview() const { return preview; }
    // True while a two-colour pick or a crop waits for the release over the preview.
    bool IsWaitingForPreview() const { return waiting_ != Waiting::None; }

private:
    enum class Waiting { None, Mono, Crop };

    void InitWorkState();
    void BuildControls();
    void BindHandlers();
    void ReadValues() override { GetValues(); }
    // OK: the validators, then settings whose scan would take more pixels than the writer
    // takes (told in a box) keep the dialog open.
    bool Validate() override;
    // What the writer is handed: the settings, the sizes of the last size update and the
    // picture's size.
    BitmapWriterInput WriterInput() const;
    // The writer's refusal, in a box.
    void TellRefusal(const std::string& error);
    // Enter on an image operation's button presses the default button (the conversion).
    void OnCharHook(wxKeyEvent& event);
    void ShowBox(const char* text, const char* caption);
    void NewImage(const wxImage& image, bool refreshSizes);
    // An image operation whose result is of the size: run when there is room for it, its
    // result made current; told and nothing changed when there is none.
    void Operate(wxSize result, const std::function<wxImage()>& operation, bool refreshSizes);
    void OnPreviewReleased();
    void WriteField(wxTextCtrl* field, double value, int decimals);

    void OnRotate90CCW();
    void OnRotate90CW();
    void OnRotate180();
    void OnRotate();
    void OnMirrorHorizontal();
    void OnMirrorVertical();
    void OnConvertToGrey();
    void OnConvertToMono();
    void OnCropImage();
    void OnInvertImage();
    void OnUndo();
    void OnWorkpieceWidthText();
    void OnWorkpieceHeightText();
    void OnKeepAspect();
    void OnOriginalSize();
    void OnWorkFeedText();
    void OnDelayText();
    void OnDefaultValues();
    void OnLastSaved();

    BitmapWindows* preview = nullptr;
    wxNotebook* notebook_ = nullptr;
    wxTextCtrl* angle_ = nullptr;
    wxTextCtrl* gamma_ = nullptr;
    wxTextCtrl* imageWidthField_ = nullptr;
    wxTextCtrl* imageHeightField_ = nullptr;
    wxTextCtrl* workpieceWidth_ = nullptr;
    wxTextCtrl* workpieceHeight_ = nullptr;
    wxCheckBox* keepAspect_ = nullptr;
    wxCheckBox* originalSize_ = nullptr;
    wxTextCtrl* pwrWhite_ = nullptr;
    wxTextCtrl* pwrBlack_ = nullptr;
    wxTextCtrl* pwrSkip_ = nullptr;
    wxTextCtrl* noise_ = nullptr;
    wxTextCtrl* lineDist_ = nullptr;
    wxTextCtrl* workFeed_ = nullptr;
    wxTextCtrl* delay_ = nullptr;
    wxTextCtrl* resolution_ = nullptr;
    wxChoice* origin_ = nullptr;
    wxChoice* scanDir_ = nullptr;
    wxCheckBox* bidirectional_ = nullptr;
    wxTextCtrl* turningLoopField_ = nullptr;
    wxButton* undo_ = nullptr;
    std::vector<wxButton*> operationButtons_;

    BitmapImportSettings savedSettings;
    BitmapImportSettings settings;
    std::array<wxImage, HistorySize> history;
    int historyIndex = 0;
    double previewZoom = 1.0;
    double imageWidth = 0.0;
    double imageHeight = 0.0;
    double turningLoop = 0.0;
    double effectiveResolution = 0.3;
    bool updatingControls = false;
    ImageParser* parser = nullptr;
    Waiting waiting_ = Waiting::None;
};
