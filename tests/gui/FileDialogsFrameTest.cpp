// The file dialogs of the main window as the operator meets them, on the real file
// chooser: File/Open by the program page's load button starts in the user's documents,
// offers the NC programs' filter first, and next time starts in the folder the last
// program came from; a program chosen by typing its path is loaded. An ISEL NCP program
// opens as it is, its check file written beside it.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "runctlgui/TextDisplay.h"

#include "DialogOperator.h"

#include <wx/filedlg.h>

#include <filesystem>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

class FileDialogsFrameTest : public MillFrameTest {
protected:
    // What the file dialog showed when it opened.
    struct Opened {
        std::string folder;
        std::string firstFilter;
        int filterIndex = -1;
    };
    // Opens File/Open with the load button and chooses `path` by typing it, as the
    // operator does; returns what the dialog showed first. With a picture name, the
    // dialog's picture is kept before the path is typed.
    Opened OpenWithLoadButton(const std::string& path, const std::string& picture = {})
    {
        Opened opened;
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            auto& dialog = dynamic_cast<wxFileDialog&>(d);
            opened.folder = dialog.GetDirectory().utf8_string();
            opened.filterIndex = dialog.GetFilterIndex();
            opened.firstFilter = dialog.GetWildcard().BeforeFirst('|').utf8_string();
        };
        if (!picture.empty())
            op.steps.push_back(DialogOperator::Do([picture](wxDialog& d) { SaveScreenshot(&d, picture); }));
        // The chooser takes a path typed into it (a "/" opens its location field), and
        // Enter opens the file.
        op.steps.push_back(DialogOperator::Do([path](wxDialog& d) {
            d.Raise();
            wxUIActionSimulator().Text(path.c_str());
        }));
        op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_RETURN));
        EXPECT_TRUE(Click(ID_BITMAPBUTTON8));
        EXPECT_TRUE(PumpUntil([&] { return op.opened > 0 && op.steps.empty(); }, std::chrono::seconds(20)))
            << "the file dialog opened and took the path";
        return opened;
    }
};

} // namespace

TEST_F(FileDialogsFrameTest, FileOpenStartsInTheDocumentsThenWhereTheLastProgramCameFrom)
{
    TheGuiParameters.NcFilePath.clear();
    const fs::path jobs = root_.Path() / "jobs";
    const std::string first = root_.Write("jobs/square.nc", "%\nG54 G0 X10 Y10 Z5\nG1 X40 F600\nM30\n").string();
    const Opened opened = OpenWithLoadButton(first);
    EXPECT_NE(opened.folder, GetResourcesDir()) << "not the program's own folder";
    EXPECT_EQ(fs::path(opened.folder), fs::path(Corvanto2Frame::FileDialogFolder("").utf8_string()).lexically_normal())
        << "the user's documents";
    EXPECT_EQ(opened.filterIndex, 0);
    EXPECT_EQ(opened.firstFilter, "DIN/ISO files (*.din;*.iso;*.nc;*.ngc;*.gcode;*.tap)");
    ASSERT_EQ(frame->GetParser().GetFileName(), first) << "the typed program is loaded";
    EXPECT_EQ(fs::path(TheGuiParameters.NcFilePath), jobs);

    // The next File/Open starts where that program came from.
    const std::string second = root_.Write("elsewhere/pocket.nc", "%\nG54 G0 X20 Y20 Z5\nM30\n").string();
    const Opened again = OpenWithLoadButton(second, "second-open");
    EXPECT_EQ(fs::path(again.folder), jobs);
    EXPECT_EQ(frame->GetParser().GetFileName(), second);
}

TEST_F(FileDialogsFrameTest, AnNcpProgramOpensAsItIsWithItsCheckFileBeside)
{
    const std::string text = "IMF_PBL_V1.0\nMOVEABS X1000 Y2000\nFASTVEL 20000\n";
    const std::string path = root_.Write("jobs/part.ncp", text).string();
    OpenWithLoadButton(path);
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3; }, std::chrono::seconds(20)))
        << "the program's three lines listed";
    EXPECT_EQ(frame->GetParser().GetFileName(), path) << "the NCP program itself is loaded";
    EXPECT_EQ(list->GetItemText(0).utf8_string(), "IMF_PBL_V1.0");
    EXPECT_EQ(list->GetItemText(1).utf8_string(), "MOVEABS X1000 Y2000");
    EXPECT_EQ(list->GetItemText(2).utf8_string(), "FASTVEL 20000");
    EXPECT_NE(frame->GetTitle().utf8_string().find("part.ncp"), std::string::npos) << frame->GetTitle();
    EXPECT_EQ(root_.Read("jobs/part.converted"), "%\nError") << "the check file beside it";
    SaveScreenshot(frame, "ncp-loaded");
}
