// The tool-type pictures: the image list itself, and a list control of the tool types
// in a real window showing them.
#include "machinegui/ToolTypeImages.h"

#include "machine/ToolTypes.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The picture as one character per pixel: '.' white, '#' black, 'o' almost white, '?'
// anything else.
std::string Pixels(const wxImageList& list, int index)
{
    // Pixels are read through a wxImage because a wxBitmap gives no direct access to them. Rows
    // are joined without separators, so a 16 by 16 picture gives 256 characters, and two pictures
    // of one size are equal exactly when their strings are.
    const wxImage image = list.GetBitmap(index).ConvertToImage();
    std::string pixels;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (r == 255 && g == 255 && b == 255) pixels += '.';
            else if (r == 0 && g == 0 && b == 0) pixels += '#';
            else if (r == 254 && g == 254 && b == 254) pixels += 'o';
            else pixels += '?';
        }
    }
    return pixels;
}

} // namespace

TEST(ToolTypeImagesTest, ListHoldsOneBlackOnWhitePicturePerIndex)
{
    // The caller owns the created list, so the unique_ptr frees it here; the list control test
    // hands its list to the control instead.
    const std::unique_ptr<wxImageList> list(CreateToolTypeImageList());
    ASSERT_EQ(list->GetImageCount(), NumToolTypePictures);
    EXPECT_EQ(list->GetSize(), wxSize(ToolTypePictureSize, ToolTypePictureSize));

    std::set<std::string> distinct;
    for (int i = 0; i < NumToolTypePictures; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const wxBitmap bitmap = list->GetBitmap(i);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16));
        const std::string pixels = Pixels(*list, i);
        ASSERT_EQ(pixels.size(), 256u);
        EXPECT_EQ(pixels.find('?'), std::string::npos) << "only black, white and the almost white";
        const auto black = std::count(pixels.begin(), pixels.end(), '#');
        if (i == 0)
            EXPECT_EQ(black, 0) << "the blank picture";
        else
            EXPECT_GT(black, 16) << "a drawing";
        // Exactly one pixel of value 254 is expected in the knife and point pictures and none in
        // the others. A change to pure white would be invisible on screen but fails here.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 'o'),
                  i == ToolTypeKnife || i == ToolTypePoint ? 1 : 0);
        distinct.insert(pixels);
    }
    // The set drops duplicates, so two identical pictures would leave it smaller than the number
    // of pictures.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(NumToolTypePictures)) << "every picture its own";
}

TEST(ToolTypeImagesTest, ListControlShowsEveryTypeWithItsPicture)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tool types", wxDefaultPosition, wxSize(300, 500));
    auto* control = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxLC_REPORT | wxLC_SINGLE_SEL);
    control->AppendColumn("Type", wxLIST_FORMAT_LEFT, 200);
    // AssignImageList gives the list to the control, which deletes it; with SetImageList it would
    // stay with the caller.
    control->AssignImageList(CreateToolTypeImageList(), wxIMAGE_LIST_SMALL);
    // Each item goes in at the index of its type, so row and type are the same number in the
    // checks below.
    for (int type = 0; type < NumToolTypes; ++type)
        control->InsertItem(type, wxString::FromUTF8(GetToolTypeName(type)), ToolTypeImageIndex(type));
    frame->Show();
    PumpPending();

    ASSERT_NE(control->GetImageList(wxIMAGE_LIST_SMALL), nullptr);
    EXPECT_EQ(control->GetImageList(wxIMAGE_LIST_SMALL)->GetImageCount(), NumToolTypePictures);
    ASSERT_EQ(control->GetItemCount(), NumToolTypes);
    std::vector<std::string> shown;
    for (int row = 0; row < NumToolTypes; ++row) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
        ASSERT_TRUE(control->GetItem(item));
        // Type 0 is the exception: it shows picture 20, not the blank picture 0. Every other type
        // shows the picture of its own number.
        EXPECT_EQ(item.GetImage(), row == 0 ? 20 : row) << row;
        shown.push_back(item.GetText().utf8_string());
    }
    EXPECT_EQ(shown.front(), "custom");
    EXPECT_EQ(shown[4], "V-tip");
    EXPECT_EQ(shown.back(), "horiz. grinder");

    // Destroy only schedules a top-level window for deletion, so events are pumped once more
    // afterwards. The control goes with its parent frame.
    frame->Destroy();
    PumpPending();
}
