#pragma once

// "GUI-Settings": how the program presents itself. Four pages: "GCode Lexer" (the colour
// and bold/italic style of each kind of G-code text, with a live sample), "Grafic" (the
// 3D view's optimisation, its cut-off time and the line limits of its preview), "ToolTips"
// and "Screen/ Editor" (the power-off button, an external G-code editor, and two resets:
// all remembered window places, all "don't show again" answers).
//
// The lexer page and the two resets change the GUI settings at once (Cancel keeps them;
// they reach "GuiSettings.txt" with the next save). The other pages change nothing until
// "Save", which writes them into the GUI settings and saves the whole record. The form of
// those pages is the engine's GuiSettingsForm.
//
// Made by the main window's "GUI-Settings" command for one run and destroyed after it.
// GUI thread only.

#include "coregui/DialogBase.h"
#include "dialogs/GuiSettingsForm.h"
#include "dialogs/LexerStyleRows.h"

#include <array>
#include <memory>

class RichTextDisplay;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxFileDialog;
class wxNotebook;
class wxSlider;
class wxTextCtrl;

class GUISettings : public DialogBase {
public:
    // The position and size are not used; the dialog centres on its parent.
    explicit GUISettings(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);
    ~GUISettings() override;

    // The controls of pages 2 to 4 into the GUI settings, then the whole record saved.
    // ShowModal does this itself after "Save".
    void Apply();

    struct LexerRowControls {
        wxTextCtrl* label = nullptr;
        wxColourPickerCtrl* colour = nullptr;
        wxCheckBox* bold = nullptr;
        wxCheckBox* italic = nullptr;
    };

    // The controls, for the tests.
    wxNotebook* GetNotebook() const { return notebook_; }
    const LexerRowControls& GetLexerRow(int row) const { return lexerRows_.at(static_cast<size_t>(row)); }
    RichTextDisplay* GetPreview() const { return preview_; }
    wxCheckBox* GetOptFlagBox() const { return optFlag_; }
    wxCheckBox* GetAutoOptBox() const { return autoOpt_; }
    wxSlider* GetResolutionSlider() const { return resolution_; }
    wxSlider* GetRefreshCutSlider() const { return refreshCut_; }
    wxSlider* GetPreviewLinesSlider() const { return previewLines_; }
    wxChoice* GetCutModeChoice() const { return cutMode_; }
    wxSlider* GetToolPathLinesSlider() const { return toolPathLines_; }
    wxCheckBox* GetToolTipsBox() const { return toolTips_; }
    wxTextCtrl* GetDelayField(int index) const { return delays_.at(static_cast<size_t>(index)); }
    wxCheckBox* GetPowerButtonBox() const { return powerButton_; }
    wxCheckBox* GetExternalEditorBox() const { return externalEditor_; }
    wxTextCtrl* GetEditorPathField() const { return editorPath_; }
    wxFileDialog* GetEditorFileDialog() const { return editorDialog_.get(); }

    // The handlers of the buttons, also for the tests.
    void OnSelectEditor();
    void OnTestEditor();
    void OnResetWindowGeometries();
    void OnResetDontAnoyFlags();

private:
    wxWindow* BuildLexerPage(wxWindow* book);
    wxWindow* BuildGraficPage(wxWindow* book);
    wxWindow* BuildToolTipsPage(wxWindow* book);
    wxWindow* BuildEditorPage(wxWindow* book);
    void LoadValues();
    void FillLexerPage();
    void UpdateOptimizationControls();
    void OnLexerColourChanged(int row);
    void OnLexerFontChanged(int row);
    void UpdatePreview();
    GuiSettingsForm ReadForm() const;
    void ApplyChange() override;

    wxNotebook* notebook_ = nullptr;
    std::array<LexerRowControls, NumLexerRows> lexerRows_{};
    RichTextDisplay* preview_ = nullptr;
    wxCheckBox* optFlag_ = nullptr;
    wxCheckBox* autoOpt_ = nullptr;
    wxSlider* resolution_ = nullptr;
    wxSlider* refreshCut_ = nullptr;
    wxSlider* previewLines_ = nullptr;
    wxChoice* cutMode_ = nullptr;
    wxSlider* toolPathLines_ = nullptr;
    wxCheckBox* toolTips_ = nullptr;
    std::array<wxTextCtrl*, 3> delays_{};
    wxCheckBox* powerButton_ = nullptr;
    wxCheckBox* externalEditor_ = nullptr;
    wxTextCtrl* editorPath_ = nullptr;
    std::unique_ptr<wxFileDialog> editorDialog_;
};
