// The main window's watched folder: the folder watch's thread hands complete files over
// as batches, which the GUI thread gives to the engine of the modes (FileWatch) with the
// window's question box, program load and running check. While a program loads, the
// batches wait for the load's end.
#include "app/Corvanto2Frame.h"
#include "app/FrameDrawingImportHost.h"

#include "app/LoadInputGuard.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "interpreter/ProgramLogFile.h"
#include "machine/BackEnd.h"
#include "platform/FolderWatch.h"
#include "runctl/FileWatch.h"

#include <wx/app.h>
#include <wx/notifmsg.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// The files the spool set aside, kept for the next start: "SpoolSetAside_NN".
constexpr const char* SpoolSetAsideKey = "SpoolSetAside";

FileWatch::Change ChangeOf(FolderWatch::Change change)
{
    switch (change) {
    case FolderWatch::Change::Created: return FileWatch::Change::Created;
    case FolderWatch::Change::Written: return FileWatch::Change::Saved;
    case FolderWatch::Change::MovedIn: return FileWatch::Change::RenamedIn;
    case FolderWatch::Change::Closed: return FileWatch::Change::Closed;
    }
    return FileWatch::Change::Saved;
}

} // namespace

void Corvanto2Frame::StartFileWatcher()
{
    if (fileWatch_ || IsBeingDeleted()) return;
    FileWatch::Callbacks c;
    c.mode = [] { return TheGeneralConfig.WatchFileMode.Get(); };
    c.running = [this] { return IsMachineRunning(); };
    c.ask = [this](const std::string& caption, const std::string& text) {
        SuspendInputDevices();
        const bool yes = AskOperator({caption, text});
        ResumeInputDevices();
        return yes;
    };
    c.load = [this](const std::string& path) { LoadNcFile(path, std::string()); };
    c.import = [this](const std::string& path) { ImportDrawing(path); };
    c.watch = [this](const std::string& folder) {
        std::string error;
        if (folderWatch_->Watch(folder, &error)) return true;
        LogMessage(LogUserMessage, "FileWatch: %s cannot be watched: %s", folder.c_str(), error.c_str());
        return false;
    };
    c.watchedFolder = &ProgramLogFile::SetWatchedFolder;
    c.beingWritten = [this](const std::string& path) { return folderWatch_ && folderWatch_->IsBeingWritten(path); };
    c.tell = [](const std::string& caption, const std::string& text) { ShowOperatorMessage({caption, text}); };
    // What the spool set aside stands in the message list and in one notice that waits for
    // nothing: an unattended spool goes on.
    c.setAside = [this](const std::string& line, const std::string& notice) {
        Print(line);
        spoolLines_.push_back(line);
        ShowSpoolNotice(notice);
    };
    c.loadSetAside = [] {
        std::vector<std::string> records;
        std::string record;
        for (int n = 0; GetParaStringAt(GuiSettingsFile, SpoolSetAsideKey, n, record); ++n) records.push_back(record);
        return records;
    };
    c.keepSetAside = [](const std::vector<std::string>& records) {
        for (int n = 0; GuiSettingsFile.FindKey(MakeIndexedKey(SpoolSetAsideKey, n)) >= 0; ++n)
            RemoveParaKeyAt(GuiSettingsFile, SpoolSetAsideKey, n);
        for (size_t n = 0; n < records.size(); ++n)
            SetParaStringAt(GuiSettingsFile, SpoolSetAsideKey, static_cast<int>(n), records[n]);
        WriteOrTell(GuiSettingsFile);
    };
    c.busy = [] {
        BackEnd* backEnd = ActiveBackEnd.load();
        return backEnd && backEnd->IsBusy();
    };
    c.lookAgainIn = [this](std::chrono::milliseconds delay) {
        spoolLookTimer_.StartOnce(static_cast<int>(std::min<std::chrono::milliseconds::rep>(delay.count(), INT_MAX)));
    };
    fileWatch_ = std::make_unique<FileWatch>(std::move(c));
    // The watch's thread passes each batch to the GUI thread; the destructor ends the
    // thread before the window goes.
    folderWatch_ = std::make_unique<FolderWatch>([this](std::vector<FolderWatch::Event>&& batch) {
        auto shared = std::make_shared<std::vector<FolderWatch::Event>>(std::move(batch));
        CallAfter([this, shared] {
            for (const FolderWatch::Event& e : *shared)
                watchEvents_.emplace_back(static_cast<int>(ChangeOf(e.change)), e.path);
            OnFolderEvents();
        });
    });
    watchRetryTimer_.SetOwner(this);
    watchRetryTimer_.Bind(wxEVT_TIMER, &Corvanto2Frame::OnWatchRetryTimer, this);
    // Its own events (a timer with an owner would send them to the window instead).
    spoolLookTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (fileWatch_ && closeState_ < Closing) fileWatch_->LookAgain();
    });
    fileWatch_->Start(TheGeneralConfig.WatchFileDir.Get());
}

void Corvanto2Frame::OnFolderEvents()
{
    if (!fileWatch_ || closeState_ >= Closing) return;
    // A program load processes events while it builds its preview: what would load or
    // ask waits for its end.
    if (LoadInputGuard::IsLoading()) {
        if (!watchRetryTimer_.IsRunning()) watchRetryTimer_.StartOnce(PollMilliseconds);
        return;
    }
    std::vector<std::pair<int, std::string>> events;
    events.swap(watchEvents_);
    for (const auto& [change, path] : events) {
        LogMessage(LogUserMessage, "FileWatch: event %d %s", change, path.c_str());
        fileWatch_->OnEvent(static_cast<FileWatch::Change>(change), path);
    }
}

void Corvanto2Frame::OnWatchRetryTimer(wxTimerEvent&) { OnFolderEvents(); }

void Corvanto2Frame::SetWatchDir(const std::string& path)
{
    if (fileWatch_) fileWatch_->SetWatchDir(path, true);
}

void Corvanto2Frame::WatchLoadedFile(const std::string& program, const std::string& drawing)
{
    if (fileWatch_) fileWatch_->WatchLoadedFile(program, drawing);
}

void Corvanto2Frame::WatchLoadEnded(const std::string& program, const std::string& refusal)
{
    // The lines of what the spool set aside have stood in the list of a program that loaded.
    if (refusal.empty()) spoolLines_.clear();
    if (fileWatch_) fileWatch_->LoadEnded(program, refusal);
}

void Corvanto2Frame::SetTeachIn(bool on)
{
    if (fileWatch_) fileWatch_->SetTeachIn(on);
}

bool Corvanto2Frame::IsDropFilePending() const { return fileWatch_ && fileWatch_->IsDropFilePending(); }

void Corvanto2Frame::ProcessDropFile()
{
    if (fileWatch_ && !LoadInputGuard::IsLoading()) fileWatch_->ProcessDropFile();
}

bool Corvanto2Frame::TakeNextDropFile(std::string& next) { return fileWatch_ && fileWatch_->TakeNextDropFile(next); }

bool Corvanto2Frame::IsDropFileChanged() const { return fileWatch_ && fileWatch_->IsSpoolFileChanged(); }

void Corvanto2Frame::ShowSpoolNotice(const std::string& text)
{
    // One notice for all: a later file set aside replaces its text.
    if (!spoolNotice_)
        spoolNotice_ = new wxNotificationMessage(_("Spool mode"), wxString::FromUTF8(text), this, wxICON_INFORMATION);
    else
        spoolNotice_->SetMessage(wxString::FromUTF8(text));
    spoolNoticeText_ = text;
    spoolNotice_->Show(wxNotificationMessage::Timeout_Auto);
}

void Corvanto2Frame::ImportDrawing(const std::string& path)
{
    LogMessage(LogUserMessage, "ImportDrawing %s", path.c_str());
    FrameDrawingImportHost host(*this);
    RunDrawingImport(path, host, ProgramDrawingFilters(), UsersFile);
}
