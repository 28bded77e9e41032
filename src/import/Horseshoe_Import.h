#pragma once

// Horseshoe_Import, the last drawing filter: a horseshoe job is three files of one base
// name, the hole list the operator chooses (any extension), the shoe's model ("<base>.stl")
// and its contour program ("<base>.din"). The filter copies the contour program with a few
// edits into "<base>.nc" and appends the holes of the list (studs, spikes, nails, trotters
// and sliders), generated as milling paths through its post-processor. It shows no dialog
// and no message; its 56 parameters are the horse_ keys of "GuiSettings.txt", held in
// memory shared by every filter object.
//
// The filter reaches the 3D view (the model, its bounds and offset, the marked tool)
// through HorseshoeModelView, which the main window installs; without one no job is
// recognised. The model is loaded into the view only by a Detect that recognised the job,
// so a file that is no horseshoe job leaves the view as it was, and Detect writes nothing:
// the output is written by Convert alone, whole, and renamed over an older one.
//
// A hole list line holds a marker ("*** StudHole ***", "*** SpikeHole ***",
// "*** Nailhole ***", "*** TrotterHole ***", "*** SliderHole ***") and then
// "Type: <int>, X: <x>, Y: <y>, Height: <top>[, Angle: <degrees>]"; other lines are ignored.
//
// GUI thread (the drawing import); one object serves one file and one run.

#include "import/ImportFilter.h"
#include "import/PostProcessor.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ParaFile;

// The 3D view as the horseshoe import uses it.
class HorseshoeModelView {
public:
    virtual ~HorseshoeModelView() = default;
    // Loads the model file, replacing the one shown; false when it cannot be read.
    virtual bool LoadModel(const std::string& path) = 0;
    // The bounds of the loaded model.
    virtual void GetModelBounds(double min[3], double max[3]) = 0;
    // Where the model is drawn relative to the work origin.
    virtual void SetModelOffset(double x, double y, double z) = 0;
    // Marks the tool in the view.
    virtual void MarkTool(int tool) = 0;
};

// Installs the view (the main window's; tests install fakes); null removes it. Returns the
// previous one. The view must outlive its installation. GUI thread.
HorseshoeModelView* SetHorseshoeModelView(HorseshoeModelView* view);

class Horseshoe_Import : public ImportFilter {
public:
    // Derives the base and output paths, reads the contour program (when it is a regular
    // file) and the parameters from "GuiSettings.txt". Touches neither the view nor the
    // output.
    explicit Horseshoe_Import(std::string holeList);
    ~Horseshoe_Import() override;

    // 100 when the output's folder can be written, the hole list can be read and one of
    // its lines holds a marker, the contour program was read, the model file can be read
    // and the view loaded it; 0 otherwise, without a message and without a change to the
    // view or to the output.
    int Detect() override;
    // Writes the job's program ("<base>.nc"): the edited contour program, then the
    // post-processor's program of the holes. Writes every horse_ key to "GuiSettings.txt".
    // False without a recognising Detect, on a second call, or when the program could not
    // be written (an older program of that name is then left as it was). `parent` is not
    // used.
    bool Convert(wxWindow* parent) override;
    // "<base>.nc".
    std::string GetOutputFile() const override { return outputPath_; }
    std::string GetFileName() const { return outputPath_; }

    // The 56 parameters from / into the file (absent keys keep their values); WriteSettings
    // saves the file when a key was missing or differed, and answers false when that save
    // failed.
    static void ReadSettings(ParaFile& file);
    [[nodiscard]] static bool WriteSettings(ParaFile& file);
    // Every parameter back to its default, in memory.
    static void ResetSettings();
    // The parameter's value in memory (a horse_ key); 0 for an unknown key.
    static double GetSetting(std::string_view key);
    // The number of parameters and the key of each, in file order.
    static int SettingCount();
    static const char* SettingKey(int index);

    // The hole generators: (type, x, y, top of the hole, rotation in degrees) as the list
    // gives them; a type the kind does not know generates nothing.
    void MillStudHole(int type, double x, double y);
    void MillSpikeHole(int type, double x, double y, double top);
    void MillNailHole(int type, double x, double y, double top, double rotation);
    void MillTrotterHole(int type, double x, double y, double top, double rotation);
    void MillSliderHole(int type, double x, double y, double top, double rotation);
    // A rectangular pocket whose half sizes grow from (wi, vi) at top - depth to (wo, vo)
    // at top, ramped down from above the top.
    void MillTaperedPocket(double wi, double vi, double wo, double vo, double top, double depth);
    // Start and end of the line being built, in hole-local coordinates (turned by the
    // hole's rotation about its centre).
    void MoveTo(double u, double v, double z);
    void LineTo(double u, double v, double z);

    // When the key occurs in the text: the text after its first occurrence, leading blanks
    // removed, and true; otherwise the text unchanged and false.
    static bool StripUpTo(std::string& text, std::string_view key);

    // Generates the holes of the hole list's lines (the model's offset and height as set).
    void GenerateHoles(const std::vector<std::string>& lines);
    // Prepares the post-processor and its five layers for the holes.
    void SetUpPostProcessor();

    PostProcessor& GetPostProcessor() { return pp_; }
    double ShoeOffsetX = 0.0; // added to every hole position
    double ShoeOffsetY = 0.0;
    double ModelHeight = 0.0; // Z size of the model

private:
    // The contour program's lines with their edits, each followed by a line end; adds the
    // offsets of its M05 line to the shoe offset.
    std::string CopyContour();
    // Writes the contour copy, then the post-processor's program, into the output.
    [[nodiscard]] bool WriteOutput(const std::string& contour);
    // A point of the current hole, hole-local coordinates turned and placed.
    void Place(double u, double v, double& x, double& y) const;
    // A trotter or slider of the parameter set that starts at `set`, on its layer.
    void MillRectangleHole(int set, const char* layer, double x, double y, double top, double rotation);
    // Sets the layer, centre and rotation of the hole about to be drawn.
    void BeginHole(const char* layer, double x, double y, double rotation);
    // Counts a generated side of a ramp; false once a hole has had too many.
    bool CountSide();

    std::string basePath_;
    std::string outputPath_;
    std::string modelPath_;
    std::string contourPath_;
    PostProcessor pp_;
    std::vector<std::string> holeLines_;
    std::vector<std::string> contourLines_;
    bool contourOpen_ = false;
    bool modelLoaded_ = false;
    bool detected_ = false;
    bool converted_ = false;
    PPLineData currentLine_{0, 0, 0, 0, 0, 0};
    std::string currentLayer_;
    double holeX_ = 0.0; // centre of the current hole on the machine
    double holeY_ = 0.0;
    double holeRotation_ = 0.0;
    long sides_ = 0;    // sides generated for the current hole
};
