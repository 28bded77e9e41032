// What every pendant driver shares: the handler list, event delivery to the enabled
// handlers only, Init with the device's ids, the connect event, the end of a wheel jog,
// and the reader forgotten and ended when the driver goes.
#include "pendant/USB_Analoge_RC.h"
#include "pendant/USB_RemoteControl.h"
#include "pendant/USB_XHC.h"
#include "pendant/USB_XHC04B.h"
#include "pendant/VAZIREVUR.h"

#include "PendantFixture.h"

namespace {

// The numbers follow the order of the rows in the test below, with the default standing for 4. The
// reader state is held by reference in the factory and in the fake reader, so it has to outlive
// the driver.
std::unique_ptr<PendantBase> Make(int which, wxEvtHandler* window, FakeReaderState& reader)
{
    switch (which) {
    case 0: return std::make_unique<USB_RemoteControl>(window, FakeFactory(reader));
    case 1: return std::make_unique<USB_Analoge_RC>(window, FakeFactory(reader));
    case 2: return std::make_unique<VAZIREVUR>(window, FakeFactory(reader));
    case 3: return std::make_unique<USB_XHC>(window, WheelJogParameters(), FakeFactory(reader));
    default: return std::make_unique<USB_XHC04B>(window, FakeFactory(reader));
    }
}

} // namespace

TEST_F(PendantTest, EachDriverOpensItsDeviceInItsModeAndForgetsItsReaderWhenItGoes)
{
    struct Row {
        const char* name;
        std::uint16_t vendor, product;
        int mode;
        int deviceClass;
        bool updates;
        bool clears;
    };
    const Row rows[] = {
        {"remote control", 0x015C, 0x0100, 1, 2, true, false},
        {"analogue remote", 0x04D8, 0xED16, 1, 2, true, false},
        {"WinPC-NC handwheel", 0x04D8, 0x0666, 3, 3, true, true},
        {"XHC HB04", 0x10CE, 0xEB70, 2, 3, true, true},
        {"XHC WHB04B-6", 0x10CE, 0xEB93, 2, 3, true, true},
    };
    for (int i = 0; i < 5; ++i) {
        const Row& row = rows[i];
        // A fresh state for each driver, declared before the pendant: the fake reader's destructor
        // still writes to it, and the flags are read after the pendant is gone.
        FakeReaderState reader;
        auto pendant = Make(i, &window_, reader);
        EXPECT_EQ(reader.mode, row.mode) << row.name;
        // Only the driver in mode 3 asks for a second callback, the one for reports of the second
        // interface.
        EXPECT_EQ(static_cast<bool>(reader.second), row.mode == 3) << row.name;
        EXPECT_FALSE(reader.reading) << row.name << ": nothing is read before Init";
        EXPECT_EQ(pendant->Init(), 1) << row.name;
        EXPECT_EQ(reader.vendorId, row.vendor) << row.name;
        EXPECT_EQ(reader.productId, row.product) << row.name;
        EXPECT_TRUE(reader.reading) << row.name;
        EXPECT_EQ(pendant->GetDeviceClass(), row.deviceClass) << row.name;
        EXPECT_EQ(pendant->UpdateDisplay(), row.updates) << row.name;
        // Forgets what Init and UpdateDisplay may have sent, so that the list shows the reports of
        // ClearDisplay alone.
        reader.features.clear();
        EXPECT_EQ(pendant->ClearDisplay(), row.clears) << row.name;
        // The first three drivers send nothing on ClearDisplay. The handwheel's answer is true all
        // the same, so the result does not tell whether a report went out.
        if (i < 3) {
            EXPECT_TRUE(reader.features.empty()) << row.name << ": no clear sequence";
        }
        pendant.reset();
        EXPECT_TRUE(reader.cleared) << row.name;
        EXPECT_TRUE(reader.destroyed) << row.name;
    }
}

TEST_F(PendantTest, InitFailsWhenTheDeviceIsAbsentOrTheReaderCannotEnumerate)
{
    reader_.connected = false;
    USB_XHC04B absent(&window_, FakeFactory(reader_));
    EXPECT_EQ(absent.Init(), 0);
    EXPECT_FALSE(reader_.reading);
    EXPECT_TRUE(reader_.features.empty()) << "no display clear without a device";

    FakeReaderState broken;
    // The state still says connected, so Init has to fail on the answer of the wait itself.
    broken.enumerates = false;
    USB_XHC04B noLibrary(&window_, FakeFactory(broken));
    EXPECT_EQ(noLibrary.Init(), 0);
    EXPECT_FALSE(broken.reading);
}

TEST_F(PendantTest, HandlerListAddsDisabledAndActsOnFirstEntriesAndOneBasedIndices)
{
    VAZIREVUR pendant(&window_, FakeFactory(reader_));
    RecordingHandler dialog;
    // The window given to the constructor is already entry 1, so the dialog's two entries are 2
    // and 3. The same handler may be in the list twice.
    EXPECT_EQ(pendant.AddEventHandler(&dialog), 2);
    EXPECT_EQ(pendant.AddEventHandler(&dialog), 3);

    // Nothing enabled yet: a connect event reaches nobody.
    reader_.connect(1);
    EXPECT_TRUE(window_.events.empty());
    EXPECT_TRUE(dialog.events.empty());

    pendant.EnableEventHandler(true, &dialog); // the first of its two entries
    reader_.connect(1);
    // One event although the dialog is listed twice: each entry is enabled on its own, and the
    // second is still off.
    ASSERT_EQ(dialog.events.size(), 1u);
    EXPECT_EQ(dialog.events[0]->GetId(), RC_STATUS_EVENT);
    EXPECT_TRUE(dialog.events[0]->IsConnected());
    EXPECT_TRUE(window_.events.empty());

    // Indices run from 1 to 3 here, so 0 and 4 are both outside the list and remove nothing.
    EXPECT_FALSE(pendant.RemoveEventHandlerAt(0));
    EXPECT_FALSE(pendant.RemoveEventHandlerAt(4));
    EXPECT_TRUE(pendant.RemoveEventHandler(&dialog)); // the enabled entry goes
    reader_.connect(0);
    EXPECT_EQ(dialog.events.size(), 1u) << "the remaining entry is disabled";
    // After the removal above the list is the window and the dialog's disabled entry; index 2 is
    // that entry, and the window alone remains.
    EXPECT_TRUE(pendant.RemoveEventHandlerAt(2));
    EXPECT_FALSE(pendant.RemoveEventHandler(&dialog));
    pendant.EnableEventHandler(true, &dialog); // absent: nothing
    pendant.EnableEventHandler(true, &window_);
    reader_.connect(0);
    ASSERT_EQ(window_.events.size(), 1u);
    EXPECT_FALSE(window_.events[0]->IsConnected());
}

TEST_F(PendantTest, AnUnenabledPendantStillFeedsTheBackEndButPostsNothing)
{
    USB_XHC pendant(&window_, WheelJogParameters(), FakeFactory(reader_));
    // Init was not called: the report callback works from construction on. Byte 4 is the wheel,
    // and its 2 arrives as position 2. The report's time stamp, 77, serves as both the time and
    // the end time.
    reader_.Send({0, 0, 0, USB_XHC::SelectorX, 2, 0}, 77);
    ASSERT_EQ(machine_.wheel.size(), 1u);
    EXPECT_EQ(machine_.wheel[0].position, 2u);
    EXPECT_EQ(machine_.wheel[0].timeStamp, 77u);
    EXPECT_EQ(machine_.wheel[0].endTime, 77u);
    EXPECT_TRUE(window_.events.empty());
}
