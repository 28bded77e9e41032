#pragma once

// "Rotation": prepares a rotation of the workpiece coordinates in the XY plane (G68) and
// target angles of the rotary axes A, B and C, each in steps of 90 and 15 degrees, shown
// on two dial gauges and, for the workpiece, as a turned picture. "Execute" confirms. The
// dialog sends nothing to the machine: the main window's rotate command reads the answer
// (IsAngleChanged, GetAngle; IsAxisChanged, GetValue per axis id) and builds the commands.
// The rules are the engine's RotationChoice; the workpiece angle and the selected axis
// are kept from one opening to the next.
//
// GUI thread only.

#include "core/Coordinates.h"
#include "coregui/DialogBase.h"
#include "dialogs/RotationChoice.h"

#include <wx/image.h>

#include <memory>

class DialGauge;
class wxButton;
class wxChoice;
class wxStaticBitmap;

class RotateDialog : public DialogBase {
public:
    // Which step a button makes.
    enum Step { Plus90, Plus15, Minus90, Minus15, NumSteps };

    // The axis choice holds the rotary axes the machine has, their angles taken from the
    // active machine view's position (program coordinates). The position and size are
    // not used.
    explicit RotateDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);
    ~RotateDialog() override;

    // The workpiece angle in degrees, kept between openings; setting it marks nothing.
    void SetAngle(double degrees);
    static double GetAngle() { return RotationChoice::GetAngle(); }
    bool IsAngleChanged() const { return choice_->IsAngleChanged(); }
    // By axis id: 4 A, 5 B, 6 C.
    bool IsAxisChanged(int axisId) const { return choice_->IsAxisChanged(axisId); }
    double GetValue(int axisId) const { return choice_->GetValue(axisId); }
    // Where the active machine stands, in the program coordinates of the active view (the
    // view's last program position when no machine answers).
    static AxisVector CurrentProgramPosition();
    // The small picture beside the turned one (32 x 32).
    void SetIcon(const wxBitmap& icon);

    // The controls, for the tests.
    DialGauge* GetWorkpieceGauge() const { return workpieceGauge_; }
    DialGauge* GetAxisGauge() const { return axisGauge_; }
    wxChoice* GetAxisChoice() const { return axisChoice_; }
    wxButton* GetWorkpieceButton(Step step) const { return workpieceButtons_[step]; }
    wxButton* GetAxisButton(Step step) const { return axisButtons_[step]; }
    wxButton* GetResetButton() const { return reset_; }
    wxStaticBitmap* GetTurnedPicture() const { return turned_; }

private:
    void OnWorkpieceStep(Step step);
    void OnReset();
    void OnAxisStep(Step step);
    void OnAxisChoice();
    void ShowWorkpiece();
    void ShowAxisAngle();

    std::unique_ptr<RotationChoice> choice_;
    wxImage unturned_;
    DialGauge* workpieceGauge_ = nullptr;
    DialGauge* axisGauge_ = nullptr;
    wxStaticBitmap* turned_ = nullptr;
    wxStaticBitmap* icon_ = nullptr;
    wxChoice* axisChoice_ = nullptr;
    wxButton* workpieceButtons_[NumSteps] = {};
    wxButton* axisButtons_[NumSteps] = {};
    wxButton* reset_ = nullptr;
};
