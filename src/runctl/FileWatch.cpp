#include "runctl/FileWatch.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/PathLookup.h"
#include "platform/OpenForWriting.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>

#include <sys/stat.h>

namespace {

std::string Replace(std::string text, const std::string& value)
{
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::string NameOf(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

} // namespace

FileWatch::FileWatch(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

FileWatch::~FileWatch()
{
    if (callbacks_.watchedFolder) callbacks_.watchedFolder(FileIdentity());
}

std::string FileWatch::FolderOf(const std::string& path)
{
    const size_t at = path.find_last_of("/\\");
    if (at == std::string::npos) return {};
    // The root folder is "/" itself.
    return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

std::vector<std::string> FileWatch::ListSpoolFiles(const HeldFolder& folder)
{
    std::vector<std::string> names = folder.ListFiles();
    std::erase_if(names, [](const std::string& name) { return IsTemporaryName(name) || IsLogFileName(name); });
    std::sort(names.begin(), names.end());
    return names;
}

bool FileWatch::IsTemporaryName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.starts_with('.') || name.ends_with('~') || lower.ends_with(".tmp") || lower.ends_with(".part") ||
           lower.ends_with(".crdownload") || (name.size() > 1 && name.starts_with('#') && name.ends_with('#'));
}

void FileWatch::Start(const std::string& configuredPath)
{
    if (started_) return;
    started_ = true;
    dropFilePending_ = watchDialogOpen_ = watchingDrawing_ = ignoreNextEvent_ = false;
    watchDir_.clear();
    watchedFile_.clear();
    setAside_.clear();
    if (callbacks_.loadSetAside)
        for (const std::string& record : callbacks_.loadSetAside()) {
            std::string path;
            Stamp stamp;
            if (ParseSetAside(record, path, stamp)) setAside_[path] = stamp;
        }
    starting_ = true;
    SetWatchDir(configuredPath, true);
    starting_ = false;
}

void FileWatch::SetWatchDir(const std::string& path, bool fromSettings)
{
    if (!started_ || path.empty()) return;
    const std::string folder = FolderOf(path);
    if (folder.empty() || !callbacks_.watch || !callbacks_.watch(folder)) {
        LogMessage(LogUserMessage, "FileWatch: %s is not watched, %s stays", path.c_str(), watchDir_.c_str());
        return;
    }
    // Held from here on: what the spool lists, compares and deletes is this folder's.
    heldDir_ = std::make_unique<HeldFolder>(folder);
    watchDir_ = folder;
    if (callbacks_.watchedFolder) callbacks_.watchedFolder(heldDir_->Identity());
    if (!fromSettings) return;
    spoolStopped_ = false;
    // Set from the settings after the start, the spool tries again what it set aside.
    if (!starting_ && !setAside_.empty()) {
        setAside_.clear();
        KeepSetAside();
    }
    // A spool's files present already are taken as if just dropped.
    if (Mode() == ModeSpool) FindFirstDropFile();
}

void FileWatch::WatchLoadedFile(const std::string& program, const std::string& drawing)
{
    if (!started_) return;
    loadedProgram_ = program;
    watchingDrawing_ = !drawing.empty();
    watchedFile_ = watchingDrawing_ ? drawing : program;
    // The spool keeps its folder whatever is loaded.
    if (Mode() != ModeSpool) SetWatchDir(watchedFile_, false);
}

void FileWatch::LoadEnded(const std::string& program, const std::string& refusal)
{
    if (!started_ || refusal.empty() || Mode() != ModeSpool || spoolFile_.empty() || program != spoolFile_) return;
    LogMessage(LogUserMessage, "FileWatch: %s set aside: %s", program.c_str(), refusal.c_str());
    setAside_[program] = StampOf(program);
    KeepSetAside();
    spoolFile_.clear();
    if (callbacks_.setAside) {
        std::string names;
        for (const auto& [path, stamp] : setAside_) names += "\n" + NameOf(path);
        callbacks_.setAside(Replace(Translate("The spool file %s holds no program that can run"), program) + " (" +
                                refusal + "); " + Translate("it was set aside and stays in the spool folder."),
                            Replace(Translate("The spool set aside these files of %s, which hold no program that can "
                                              "run; they stay in the folder:"),
                                    watchDir_) +
                                names);
    }
    // The next one is loaded at the idle step, not inside this load.
    FindFirstDropFile();
}

bool FileWatch::Ask(const std::string& caption, const std::string& text)
{
    if (!callbacks_.ask) return false;
    // Events that come while the question stands are dropped, not queued.
    watchDialogOpen_ = true;
    const bool yes = callbacks_.ask(Translate(caption), Translate(text));
    watchDialogOpen_ = false;
    return yes;
}

void FileWatch::OnEvent(Change change, const std::string& path)
{
    const int mode = Mode();
    if (mode == ModeNever || watchDialogOpen_ || !started_) return;
    // The spool remembers each close its watch saw, for files whose writer it cannot ask.
    if (mode == ModeSpool && change != Change::RenamedIn) closedAs_[path] = StampOf(path);
    // A writer letting go of a file counts only for a spool that passed over a file held
    // open, and is no event of its own (the next one is not dropped for it).
    const bool spoolWaits = mode == ModeSpool && busySkipped_;
    if (change == Change::Closed && !spoolWaits) return;
    if (change != Change::Closed && ignoreNextEvent_) {
        ignoreNextEvent_ = false;
        return;
    }
    if ((mode == ModeAskSame || mode == ModeAlways) && path == watchedFile_) {
        OnWatchedFileSaved();
        return;
    }
    if (mode == ModeSpool && change == Change::RenamedIn) renamedIn_.insert(path);
    // A file rewritten in place is no new file, unless the spool waits for its writer.
    if (change == Change::Saved && !spoolWaits) return;
    // Nor is one that went again before its event came, a temporary one (an editor's or a
    // CAM's, to be renamed) or a log.
    if (IsTemporaryName(NameOf(path)) || IsLogFileName(NameOf(path)) || !IsRegularFile(path)) return;
    OnNewFile(path);
}

void FileWatch::OnWatchedFileSaved()
{
    if (callbacks_.running && callbacks_.running()) return;
    const int mode = Mode();
    // Copied: the load registers the program again.
    const std::string file = watchedFile_;
    if (!watchingDrawing_) {
        if (mode == ModeAlways ||
            Ask("File change notification", "The currently loaded NC-File was changed.\n Do you want to reload it?")) {
            LogMessage(LogUserMessage, "FileWatch: reloading %s", file.c_str());
            if (callbacks_.load) callbacks_.load(file);
        }
        return;
    }
    if (mode == ModeAlways) return;
    if (Ask("File change notification",
            "The original drawing was changed. You want to start the\nimport again discarding the currently loaded "
            "NC-File?")) {
        LogMessage(LogUserMessage, "FileWatch: importing %s again", file.c_str());
        if (callbacks_.import) callbacks_.import(file);
    }
}

void FileWatch::OnNewFile(const std::string& path)
{
    if (callbacks_.running && callbacks_.running()) return;
    const int mode = Mode();
    if (mode == ModeSpool) {
        // A spool file loaded and not yet run is run first; the next one follows it.
        if (!spoolStopped_ && (spoolFile_.empty() || spoolFile_ != loadedProgram_)) FindFirstDropFile();
        return;
    }
    if ((mode != ModeAskNew && mode != ModeAlways) || path == watchedFile_) return;
    if (mode == ModeAskNew && !Ask("New NC-File received", Replace(Translate("A new file was found:\n%s\nDo you want to load it?"), path)))
        return;
    LogMessage(LogUserMessage, "FileWatch: loading the new file %s", path.c_str());
    if (callbacks_.load) callbacks_.load(path);
}

std::string FileWatch::SpoolPath(const std::string& name) const
{
    return watchDir_ == "/" ? watchDir_ + name : watchDir_ + "/" + name;
}

std::chrono::steady_clock::time_point FileWatch::Now() const
{
    return callbacks_.now ? callbacks_.now() : std::chrono::steady_clock::now();
}

bool FileWatch::IsDone(const std::string& path, std::chrono::milliseconds& wait)
{
    if (renamedIn_.contains(path)) return true;
    switch (FindWriter(path)) {
    case WriterState::Free: return true;
    case WriterState::Writing:
        LogMessage(LogUserMessage, "FileWatch: %s is still open for writing, not taken yet", path.c_str());
        return false;
    case WriterState::Unknown: break;
    }
    // Its writer began while the watch looked on: only the close says it is done, however
    // long the writer pauses.
    if (callbacks_.beingWritten && callbacks_.beingWritten(path)) {
        LogMessage(LogUserMessage, "FileWatch: %s is being written, waiting for its close", path.c_str());
        return false;
    }
    // Who holds the file cannot be told: "cannot tell" is not "closed".
    const Stamp now = StampOf(path);
    const auto closed = closedAs_.find(path);
    if (closed != closedAs_.end() && closed->second == now) return true;
    const auto time = Now();
    auto [still, added] = still_.try_emplace(path, Still{now, time});
    if (!added && still->second.stamp != now) still->second = Still{now, time};
    const auto stood = std::chrono::duration_cast<std::chrono::milliseconds>(time - still->second.since);
    if (stood >= QuietPeriod) return true;
    wait = std::min(wait, QuietPeriod - stood);
    LogMessage(LogUserMessage, "FileWatch: whether a writer holds %s cannot be told; waiting for its close", path.c_str());
    return false;
}

bool FileWatch::FindFirstDropFile()
{
    dropFilePending_ = false;
    busySkipped_ = false;
    if (watchDir_.empty() || spoolStopped_) return false;
    if (!IsFolderStillHeld()) {
        StopOnSwappedFolder();
        return false;
    }
    const auto gone = [this](const auto& entry) { return !IsRegularFile(entry.first); };
    std::erase_if(renamedIn_, [this](const std::string& path) { return !IsRegularFile(path); });
    std::erase_if(closedAs_, gone);
    std::erase_if(still_, gone);
    if (std::erase_if(setAside_, [this](const auto& entry) { return StampOf(entry.first) != entry.second; }) > 0)
        KeepSetAside();
    std::chrono::milliseconds wait = std::chrono::milliseconds::max();
    for (const std::string& name : ListSpoolFiles(*heldDir_)) {
        const std::string path = SpoolPath(name);
        // A file set aside as it still is.
        if (setAside_.contains(path)) continue;
        // Still being written: its writer's close brings the spool back to it.
        if (!IsDone(path, wait)) {
            busySkipped_ = true;
            continue;
        }
        spoolFile_ = path;
        dropFilePending_ = true;
        return true;
    }
    // Or the time by which a file of an unseen writer has stood still long enough.
    if (wait != std::chrono::milliseconds::max() && callbacks_.lookAgainIn) callbacks_.lookAgainIn(wait);
    return false;
}

void FileWatch::LookAgain()
{
    if (!started_ || Mode() != ModeSpool || spoolStopped_ || dropFilePending_) return;
    // A spool file loaded and not yet run is run first; its end looks for the next one.
    if (!spoolFile_.empty() && spoolFile_ == loadedProgram_) return;
    if (callbacks_.busy && callbacks_.busy()) {
        if (callbacks_.lookAgainIn) callbacks_.lookAgainIn(QuietPeriod);
        return;
    }
    FindFirstDropFile();
}

FileWatch::Stamp FileWatch::StampOf(const std::string& path) const
{
    Stamp stamp;
    struct stat s {};
    const bool here = heldDir_ && FolderOf(path) == watchDir_;
    if (here ? !heldDir_->StatEntry(NameOf(path), s, true) : ::stat(path.c_str(), &s) != 0) return stamp;
    stamp.device = s.st_dev;
    stamp.inode = s.st_ino;
    stamp.size = s.st_size;
    stamp.modified = static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + s.st_mtim.tv_nsec;
    stamp.changed = static_cast<long long>(s.st_ctim.tv_sec) * 1000000000LL + s.st_ctim.tv_nsec;
    stamp.regular = S_ISREG(s.st_mode);
    return stamp;
}

std::string FileWatch::FormatSetAside(const std::string& path, const Stamp& stamp)
{
    return std::to_string(stamp.device) + ' ' + std::to_string(stamp.inode) + ' ' + std::to_string(stamp.size) + ' ' +
           std::to_string(stamp.modified) + ' ' + std::to_string(stamp.changed) + ' ' + path;
}

bool FileWatch::ParseSetAside(const std::string& record, std::string& path, Stamp& stamp)
{
    const char* at = record.data();
    const char* const end = record.data() + record.size();
    const auto number = [&at, end](auto& value) {
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == end || *next != ' ') return false;
        at = next + 1;
        return true;
    };
    if (!number(stamp.device) || !number(stamp.inode) || !number(stamp.size) || !number(stamp.modified) ||
        !number(stamp.changed) || at == end || *at != '/')
        return false;
    path.assign(at, end);
    // Only regular files are set aside.
    stamp.regular = true;
    return true;
}

void FileWatch::KeepSetAside()
{
    if (!callbacks_.keepSetAside) return;
    std::vector<std::string> records;
    for (const auto& [path, stamp] : setAside_) records.push_back(FormatSetAside(path, stamp));
    callbacks_.keepSetAside(records);
}

bool FileWatch::IsRegularFile(const std::string& path) const
{
    const Stamp stamp = StampOf(path);
    return stamp.size >= 0 && stamp.regular;
}

bool FileWatch::IsFolderStillHeld() const
{
    return heldDir_ && heldDir_->IsOpen() && FileIdentity::OfPath(watchDir_) == heldDir_->Identity();
}

void FileWatch::StopOnSwappedFolder()
{
    if (spoolStopped_) return;
    spoolStopped_ = true;
    dropFilePending_ = false;
    LogMessage(LogUserMessage, "FileWatch: %s is no longer the folder the spool was set to; the spool stops",
               watchDir_.c_str());
    if (callbacks_.tell)
        callbacks_.tell(Translate("Spool mode"),
                        Replace(Translate("The spool folder %s is no longer the folder the spool was set to: it was "
                                          "renamed or something else was put in its place."),
                                watchDir_) +
                            "\n" + Translate("The spool is stopped until the watch folder is set again."));
}

bool FileWatch::RemoveSpoolFile(std::string& reason)
{
    const std::string name = NameOf(spoolFile_);
    if (callbacks_.remove) return callbacks_.remove(*heldDir_, name, reason);
    if (heldDir_->RemoveEntry(name)) return true;
    reason = std::error_code(errno, std::system_category()).message();
    return false;
}

void FileWatch::NoteSpoolLoad() { spoolStamp_ = StampOf(spoolFile_); }

void FileWatch::ProcessDropFile()
{
    if (!dropFilePending_) return;
    dropFilePending_ = false;
    // Loaded from the folder the spool lists, or not at all.
    if (!IsFolderStillHeld()) {
        StopOnSwappedFolder();
        return;
    }
    // A file that went before the idle step is skipped.
    if (!IsRegularFile(spoolFile_)) return;
    LogMessage(LogUserMessage, "FileWatch: spooling %s", spoolFile_.c_str());
    const std::string file = spoolFile_;
    NoteSpoolLoad();
    if (callbacks_.load) callbacks_.load(file);
}

bool FileWatch::IsSpoolFileChanged() const
{
    if (Mode() != ModeSpool || spoolFile_.empty() || spoolFile_ != loadedProgram_) return false;
    const Stamp now = StampOf(spoolFile_);
    // (Renamed away or deleted while it ran: what ran is what it was.)
    return now.size >= 0 && (now != spoolStamp_ || FindWriter(spoolFile_) == WriterState::Writing);
}

bool FileWatch::TakeNextDropFile(std::string& next)
{
    if (Mode() != ModeSpool || watchDir_.empty() || spoolStopped_) return false;
    // Only what the spool loaded itself goes, and only the very file.
    if (!spoolFile_.empty() && spoolFile_ == loadedProgram_) {
        std::string reason;
        if (StampOf(spoolFile_).size < 0) {
            // Renamed away or deleted while it ran: nothing of it is left to keep or delete.
            LogMessage(LogUserMessage, "FileWatch: %s went before its run ended", spoolFile_.c_str());
        } else if (IsSpoolFileChanged()) {
            // (Where the writer cannot be seen, the file was taken only once it was closed
            // or stood still, and the unchanged stamp says it has stayed so since.)
            // What ran is not what the file holds now: the new content is not lost
            // unseen, it is the spool's next file.
            LogMessage(LogUserMessage, "FileWatch: %s changed after it was loaded, kept", spoolFile_.c_str());
            if (callbacks_.tell)
                callbacks_.tell(Translate("Spool mode"),
                                Replace(Translate("The spool file %s was changed after it was loaded. It was not "
                                                  "deleted and stays in the spool."),
                                        spoolFile_));
        } else if (!RemoveSpoolFile(reason)) {
            LogMessage(LogUserMessage, "FileWatch: %s cannot be deleted (%s); the spool stops", spoolFile_.c_str(),
                       reason.c_str());
            spoolStopped_ = true;
            if (callbacks_.tell)
                callbacks_.tell(Translate("Spool mode"),
                                Replace(Translate("The spool file %s could not be deleted"), spoolFile_) + ": " +
                                    reason + "\n" + Translate("The spool is stopped until the watch folder is set again."));
            spoolFile_.clear();
            return false;
        } else {
            renamedIn_.erase(spoolFile_);
        }
        spoolFile_.clear();
    }
    const bool found = FindFirstDropFile();
    // The caller loads it now, not the idle step.
    dropFilePending_ = false;
    if (found) {
        next = spoolFile_;
        NoteSpoolLoad();
        LogMessage(LogUserMessage, "FileWatch: next spool file %s", next.c_str());
    }
    return found;
}
