/*
 * Exercises the sending and saving of files through wxWidgets file choosers, with a relay server
 * inside the test process at the far end of the link. The fixture connects a RelayClient to that
 * server, whose handler collects the payload of each file frame in a list guarded by a mutex. A
 * test queues the operator's steps and box answers in a DialogOperator before calling the function
 * that opens the chooser, since that call returns after the dialog has closed. It then compares
 * the boxes seen with the files received.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/filedlg.h>
#include <wx/uiaction.h>

#include "DialogOperator.h"
#include "RelayStub.h"
#include "TempDir.h"
#include "ToolkitPump.h"
#include "remotesupportgui/RemoteFileTransfer.h"

namespace
{
using namespace std::chrono_literals;

// The operator types `path` into the file chooser and takes it with Enter.
void ChooseFile(DialogOperator& op, const std::string& path)
{
    // The simulator types into whichever window has the keyboard focus, so the dialog is raised
    // before the text is played.
    op.steps.push_back(DialogOperator::Do([path](wxDialog& d) {
        d.Raise();
        wxUIActionSimulator().Text(path.c_str());
    }));
    op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_RETURN));
}

std::string MakeSizedFile(const TempDir& dir, const std::string& name, uintmax_t size)
{
    const auto path = dir.Path() / name;
    std::ofstream(path, std::ios::binary).put('x');
    // One byte creates the file and resize_file stretches it with zeros, so even a 50 MiB file
    // needs no large write.
    std::filesystem::resize_file(path, size);
    return path.string();
}

class RemoteFileTransferTest : public testing::Test
{
protected:
    RemoteFileTransferTest()
        : pki_(tlsstub::MakePki(dir_.Path(), "files")),
          relay_(pki_, [this](tlsstub::RelayPeer& peer) {
              tlsstub::Frame f;
              while (peer.Read(f))
                  if (f.Header.Type == MsgFileToViewer)
                  {
                      std::lock_guard lock(mutex_);
                      files_.push_back(std::move(f.Payload));
                  }
          })
    {
        std::string error;
        link_ = std::make_shared<RelayClient>(pki_.CaFile);
        // ASSERT macros cannot be used in a constructor, so a failed connect is recorded here and
        // the test body still runs.
        EXPECT_TRUE(link_->Connect("localhost", relay_.Port(), "T", "", error)) << error;
    }
    size_t FilesReceived()
    {
        std::lock_guard lock(mutex_);
        return files_.size();
    }

    // The order of these members matters: the directory and keys are needed by what follows, and
    // the mutex and list must exist before relay_ can run its handler and outlive it.
    TempDir dir_;
    tlsstub::Pki pki_;
    std::mutex mutex_;
    std::vector<ByteBuffer> files_;
    tlsstub::RelayServer relay_;
    std::shared_ptr<RelayClient> link_;
};

TEST_F(RemoteFileTransferTest, FilesUpTo50MiBGoOutAndALargerOneIsRefused)
{
    // 50 * 1024 * 1024 = 52428800, the largest size that passes; the second file has one byte more
    // and is refused.
    const std::string largest = MakeSizedFile(dir_, "largest.bin", 52428800);
    {
        DialogOperator op;
        ChooseFile(op, largest);
        SendFileToViewer(link_);
        EXPECT_GE(op.opened, 1);
        EXPECT_TRUE(op.boxes.empty());
    }
    ASSERT_TRUE(tlsstub::WaitFor([&] { return FilesReceived() == 1; }));
    FileRecord record;
    {
        std::lock_guard lock(mutex_);
        ASSERT_TRUE(DecodeFileRecord(files_[0].data(), files_[0].size(), record));
    }
    EXPECT_EQ(record.Name, "largest.bin");
    EXPECT_EQ(record.Data.size(), 52428800u);

    const std::string larger = MakeSizedFile(dir_, "larger.bin", 52428801);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    ChooseFile(op, larger);
    SendFileToViewer(link_);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "Datei zu groß (max 50 MB)!");
    EXPECT_EQ(FilesReceived(), 1u);
}

TEST_F(RemoteFileTransferTest, LinkGoneWhileChoosingSendsNothing)
{
    const std::string file = MakeSizedFile(dir_, "small.nc", 10);
    // A weak pointer does not keep the client alive, so resetting link_ while the chooser is open
    // leaves the send without a link once a file is picked.
    std::weak_ptr<RelayClient> weak = link_;
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([&](wxDialog&) { link_.reset(); }));  // the session ends meanwhile
    ChooseFile(op, file);
    SendFileToViewer(weak);
    EXPECT_GE(op.opened, 1);
    EXPECT_TRUE(op.boxes.empty());
    EXPECT_EQ(FilesReceived(), 0u);
}

TEST_F(RemoteFileTransferTest, ReceivedFileIsOfferedByItsBaseNameWithTheOverwritePrompt)
{
    ByteBuffer payload;
    std::string error;
    ASSERT_TRUE(EncodeFileRecord("../../x", ByteBuffer{'G', '1'}, payload, error));
    FileRecord record;
    ASSERT_TRUE(DecodeFileRecord(payload.data(), payload.size(), record));
    const std::string target = (dir_.Path() / "saved.nc").string();
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        auto& chooser = dynamic_cast<wxFileDialog&>(d);
        EXPECT_EQ(chooser.GetFilename(), "x");
        EXPECT_EQ(chooser.GetMessage(), "Datei speichern unter");
        EXPECT_TRUE(chooser.HasFlag(wxFD_OVERWRITE_PROMPT));
    };
    // The name field holds the offered name: the operator replaces it by a full path.
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        d.Raise();
        wxUIActionSimulator sim;
        // Ctrl+A selects the offered "x", so the path typed next takes its place instead of being
        // added to it.
        sim.Char('a', wxMOD_CONTROL);
    }));
    ChooseFile(op, target);
    op.boxAnswers = {wxID_OK};
    SaveFileFromViewer(record);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "Datei gespeichert:\n" + target);
    EXPECT_EQ(dir_.Read("saved.nc"), "G1");
}
} // namespace
