#pragma once

// The camera setup dialog: choose a camera, rename it, watch its live picture, tune its
// picture controls, choose its capture size, grey, rotation, mirror and frame rate, set up
// the cross-hair and circle, or switch the camera module off for the next start.
//
// It keeps no settings of its own: every change goes to the camera object at once and
// lasts for the rest of the run whatever the dialog ends with. The opener writes the
// configuration to "GuiSettings.txt" when the dialog ends with OK.
//
// GUI thread only.

#include "coregui/DialogBase.h"

#include <array>
#include <utility>
#include <vector>

class VideoCam;
class myTextCtrl;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxImagePanel;
class wxPanel;
class wxRadioBox;
class wxRadioButton;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

class CamView : public DialogBase {
public:
    CamView(wxWindow* parent, VideoCam& cameras, wxWindowID id = wxID_ANY);
    ~CamView() override;

    void ReleaseDisplay();
    int GetSelectedCamera() const { return selected_; }
    int GetDisplaySlot() const { return displaySlot_; }

private:
    // One row of the "Picture Settings" page.
    struct SettingRow {
        wxBoxSizer* sizer = nullptr;
        wxStaticText* label = nullptr;
        wxSlider* slider = nullptr;
        wxButton* button = nullptr;
        int settingId = 0;
        int defaultValue = 0;
    };

    void BuildControls();
    void SelectCamera(int camera);
    void LoadCameraValues();
    void BuildSettingRows();
    void AddSettingRow(const struct CamSetting& setting);
    void ClearSettingRows();
    void ShowCrossPos(double x, double y);
    void HandFlags();

    void OnOkOrCancel(wxCommandEvent& event);
    void OnSelectCamera(wxCommandEvent& event);
    void OnNameEnter(wxCommandEvent& event);
    void OnChangeName(wxCommandEvent& event);
    void OnDeactivate(wxCommandEvent& event);
    void OnResolution(wxCommandEvent& event);
    void OnGray(wxCommandEvent& event);
    void OnRotation(wxCommandEvent& event);
    void OnAngleEnter(wxCommandEvent& event);
    void OnMirror(wxCommandEvent& event);
    void OnFrameRate(wxScrollEvent& event);
    void OnCross(wxCommandEvent& event);
    void OnCircle(wxCommandEvent& event);
    void OnCircleDiameter(wxScrollEvent& event);
    void OnMoveCross(wxCommandEvent& event);
    void OnSettingSlider(wxScrollEvent& event);
    void OnSettingDefault(wxCommandEvent& event);

    VideoCam& cameras_;
    int selected_ = 0;
    int imageFlags_ = 0;
    double angle_ = 0.0;
    int displaySlot_ = -1;
    std::vector<SettingRow> rows_;
    std::array<std::pair<int, int>, 17> sizes_{};
    int sizeCount_ = 0;

    wxChoice* cameraChoice_ = nullptr;
    myTextCtrl* name_ = nullptr;
    wxStaticText* device_ = nullptr;
    wxButton* deactivate_ = nullptr;
    wxImagePanel* preview_ = nullptr;
    wxPanel* settingsPage_ = nullptr;
    wxBoxSizer* rowsSizer_ = nullptr;
    wxChoice* resolution_ = nullptr;
    wxCheckBox* gray_ = nullptr;
    std::array<wxRadioButton*, 5> rotation_{};
    wxTextCtrl* angleField_ = nullptr;
    wxRadioBox* mirror_ = nullptr;
    wxSlider* frameRate_ = nullptr;
    wxColourPickerCtrl* crossColour_ = nullptr;
    wxCheckBox* crossOn_ = nullptr;
    wxTextCtrl* crossX_ = nullptr;
    wxTextCtrl* crossY_ = nullptr;
    wxColourPickerCtrl* circleColour_ = nullptr;
    wxCheckBox* circleOn_ = nullptr;
    wxSlider* circleDiameter_ = nullptr;
};
