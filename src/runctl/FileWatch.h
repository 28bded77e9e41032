#pragma once

#include "platform/HeldFolder.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// What the main window does with files written into its watched folder, by the general
// setting "WatchFileMode" (read at every use):
//
//   0 never                         nothing
//   1 ask if same file is modified  a save of the loaded program: ask, then reload it; of
//                                   the drawing it was converted from: ask, then import
//                                   the drawing again
//   2 ask for any new file          a new file: ask, then load it
//   3 always without asking         a save of the loaded program: reload it (a changed
//                                   drawing does nothing); a new file: load it
//   4 spool mode                    the watch folder is a spool: its first file is loaded
//                                   (at the application's idle step), and once its run has
//                                   completed it is deleted and the next one is loaded,
//                                   until the folder is empty
//
// Events come complete from the folder watch: a file counts once its writer closed it or
// once it was renamed into the folder, so one save acts once, also a save that renames a
// temporary file onto the program. The spool takes every plain file of its folder whatever
// its type (a CAM may post any), but no temporary one (IsTemporaryName: a hidden name, an
// editor's copy or autosave, a download not yet complete), which is left to be renamed,
// and no log (a name ending in ".log", IsLogFileName): a job's LOGFILE in the spool
// folder takes such a name, and none other (no mode takes a log for a new program). A
// file that turns out to hold no program that can run (it cannot be read, is no program or
// is refused by its preview: `LoadEnded` with the reason) is set aside and the spool goes
// on with the next by itself: it is told once, as a line for the message list and one
// notice naming every file set aside (`setAside`: nothing waits for an answer), and
// remembered across starts (`loadSetAside`, `keepSetAside`), so that a later start
// neither loads nor tells it again. It is taken again once it was written anew, or when
// the watch is next set from the settings after the start. It takes no file that a
// writer still holds open (also of the files there at start and of those after a completed
// run), unless it was renamed into the folder; when it passed over such a file, the
// writer's close makes it look again. Where it cannot tell whether a writer holds the file
// (a file of another user, when the program runs as an ordinary user), it waits for the
// file's close as the watch reports it: a file whose writing the watch saw begin
// (`beingWritten`) is taken only after that close, however long its writer pauses; only a
// file whose writer began before the watch did is taken once its size and times have
// stood still for QuietPeriod (it asks the window to look again then). A spool file that
// changed after it was loaded (written again, replaced, or held open for writing when its
// run completed) is neither counted as a finished part nor deleted: the operator is told,
// and it stays in the spool to be taken again; one that went meanwhile (renamed away) is
// simply gone. Every question, load, import and message goes through the callbacks the
// window installs; `running` asks whether the machine runs (and tells the operator so when
// it does), which refuses the event.
//
// The folder watched is the configured one at start and after the machine configuration
// was confirmed; outside spool mode it then follows the folder of each loaded program (or
// of its drawing). In spool mode a program loaded by hand moves neither the watch nor the
// spool, and only a file the spool loaded itself is deleted, by its name in the spool's
// folder, once its run completed. A spool file that cannot be deleted stops the spool with a message
// naming it; the spool starts again when the watch is next set from the settings.
//
// The watched folder is held by its descriptor from the moment it is set: the spool
// lists, looks at and deletes its files by their names in that folder, never by a path
// looked up again, and before it lists or loads, and after a deletion, it checks that the
// folder's path still leads to that folder. One renamed or replaced (a link put in its
// place) stops the spool with a message naming it.
//
// GUI thread only.
class FileWatch {
public:
    enum Mode { ModeNever = 0, ModeAskSame = 1, ModeAskNew = 2, ModeAlways = 3, ModeSpool = 4 };
    enum class Change {
        Created,   // a new file, written and closed
        Saved,     // a file that was there, written again and closed
        RenamedIn, // a file renamed into the folder (or over one of its files)
        Closed,    // a file its writer let go of without the watch seeing it written
                   // (held open since before the watch began): only the spool heeds it
    };

    struct Callbacks {
        std::function<int()> mode;
        // True when the machine runs; it has told the operator so.
        std::function<bool()> running;
        // A yes/no question (caption, text, both translated); true for Yes.
        std::function<bool(const std::string&, const std::string&)> ask;
        std::function<void(const std::string&)> load;
        std::function<void(const std::string&)> import;
        // Makes the folder the one the system watches; false (previous watch kept) when
        // it cannot be watched.
        std::function<bool(const std::string&)> watch;
        // Deletes the file of that name in the spool's folder; false with the reason when
        // it could not. Not set: the spool removes the name from the folder it holds.
        std::function<bool(const HeldFolder&, const std::string&, std::string&)> remove;
        // A message to the operator (caption, text, both translated).
        std::function<void(const std::string&, const std::string&)> tell;
        // A file was set aside: a line for the message list that names it and why, and
        // the text of the one notice naming every file set aside (both translated).
        std::function<void(const std::string&, const std::string&)> setAside;
        // The files set aside as an earlier start left them (records of
        // FormatSetAside), and the records to keep for the next start.
        std::function<std::vector<std::string>()> loadSetAside;
        std::function<void(const std::vector<std::string>&)> keepSetAside;
        // True while the machine runs; silent (a look of the spool's own waits then).
        std::function<bool()> busy;
        // The spool waits for a file whose writer it cannot see: LookAgain is to be called
        // once after the delay (a later request replaces an earlier one).
        std::function<void(std::chrono::milliseconds)> lookAgainIn;
        // True while the watch has seen the file's writing begin and not yet its close.
        std::function<bool(const std::string&)> beingWritten;
        // The time for the spool's wait; the steady clock when not set.
        std::function<std::chrono::steady_clock::time_point()> now;
        // The folder the watch holds now (not valid when none), told whenever it
        // changes: a job's LOGFILE keeps to the spool's rule there.
        std::function<void(const FileIdentity&)> watchedFolder;
    };

    // How long the size and times of a file whose writer cannot be seen must stand still
    // before the spool takes it without having seen its close.
    static constexpr std::chrono::milliseconds QuietPeriod{5000};

    explicit FileWatch(Callbacks callbacks);
    // Tells that no folder is held any more.
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The folder a watch path stands for: its text before the last separator ('/' or
    // '\'), so "a/b/" and "a\b\" are folder b itself and "a/b" is folder a. Empty when
    // the path holds no separator.
    static std::string FolderOf(const std::string& path);
    // The plain files of a folder that are neither temporary (IsTemporaryName) nor logs
    // (IsLogFileName), sorted by name (the spool order).
    static std::vector<std::string> ListSpoolFiles(const HeldFolder& folder);
    // Whether a file's name is that of a file still to be renamed or of an editor's copy:
    // hidden (".name"), ending in "~" or in ".tmp", ".part" or ".crdownload" (any case; a
    // download not yet complete), or an editor's autosave ("#name#").
    static bool IsTemporaryName(const std::string& name);

    // Begins watching, once: the folder of `configuredPath` ("WatchFileDir"), with what
    // an earlier start set aside there.
    void Start(const std::string& configuredPath);
    bool IsStarted() const { return started_; }
    // Makes the folder of the path the watched one; a path whose folder cannot be
    // watched changes nothing. From the settings (`fromSettings`) the spool starts again
    // and, in spool mode, the folder's first file waits for the idle step.
    void SetWatchDir(const std::string& path, bool fromSettings);
    // A program was loaded; `drawing` is the file it was converted from (or empty).
    void WatchLoadedFile(const std::string& program, const std::string& drawing);
    // The load of `program` has ended: `refusal` says why it cannot run (it could not be
    // read, holds no program, its preview failed), empty when it stands ready. A spool
    // file that cannot run is set aside (the operator told once) and the next one waits
    // for the idle step.
    void LoadEnded(const std::string& program, const std::string& refusal);
    // With true, the next event is dropped (the program's own edit is about to save it).
    void SetTeachIn(bool on) { ignoreNextEvent_ = on; }
    void OnEvent(Change change, const std::string& path);

    // Spool mode: a file waits for the idle step, which loads it.
    bool IsDropFilePending() const { return dropFilePending_; }
    void ProcessDropFile();
    // After a completed run: whether the program that ran is a spool file that changed
    // since it was loaded (what ran is not what the file holds: no finished part).
    bool IsSpoolFileChanged() const;
    // After a completed run: deletes the file the spool ran and gives the next one, which
    // the caller loads; false when there is none (or not in spool mode).
    bool TakeNextDropFile(std::string& next);
    // The spool's wait for a file of an unseen writer is over (lookAgainIn): it looks for
    // the folder's first file again, unless a spool file is loaded and waits for its run
    // or the machine runs (then it asks to look again later).
    void LookAgain();

    const std::string& GetWatchDir() const { return watchDir_; }
    const std::string& GetWatchedFile() const { return watchedFile_; }
    bool IsSpoolStopped() const { return spoolStopped_; }

private:
    int Mode() const { return callbacks_.mode ? callbacks_.mode() : ModeNever; }
    bool Ask(const std::string& caption, const std::string& text);
    void OnWatchedFileSaved();
    void OnNewFile(const std::string& path);
    bool FindFirstDropFile();
    std::string SpoolPath(const std::string& name) const;
    // The spool file's state on disk, taken just before it is loaded.
    struct Stamp {
        unsigned long long device = 0, inode = 0;
        long long size = -1, modified = 0, changed = 0;
        bool regular = false;
        bool operator==(const Stamp&) const = default;
    };
    // One file set aside as a record to keep, and back; false for a record that is none.
    static std::string FormatSetAside(const std::string& path, const Stamp& stamp);
    static bool ParseSetAside(const std::string& record, std::string& path, Stamp& stamp);
    void KeepSetAside();
    // Of a file of the watched folder by its name in the folder held (a link followed),
    // of another by its path. size -1 when there is none.
    Stamp StampOf(const std::string& path) const;
    bool IsRegularFile(const std::string& path) const;
    // Whether the watched folder's path still leads to the folder held since it was set.
    bool IsFolderStillHeld() const;
    // The spool's folder is no longer the one it was set to: stopped, with a message.
    void StopOnSwappedFolder();
    bool RemoveSpoolFile(std::string& reason);
    // Just before the spool file is loaded: what it is then, to know at the end of its
    // run whether it changed since.
    void NoteSpoolLoad();
    std::chrono::steady_clock::time_point Now() const;
    // Whether the spool may take the file now: no writer holds it, or, where that cannot
    // be told, its close was seen since it last changed or it has stood still for
    // QuietPeriod. `wait` is set to how much longer such a file must stand still.
    bool IsDone(const std::string& path, std::chrono::milliseconds& wait);

    Callbacks callbacks_;
    bool started_ = false;
    std::string watchDir_;
    // The watched folder, held since it was set.
    std::unique_ptr<HeldFolder> heldDir_;
    std::string watchedFile_;
    bool watchingDrawing_ = false;
    bool ignoreNextEvent_ = false;
    bool watchDialogOpen_ = false;
    // The program loaded last, and the spool's file (exact path) that is loaded or waits.
    std::string loadedProgram_;
    std::string spoolFile_;
    Stamp spoolStamp_;
    bool dropFilePending_ = false;
    bool spoolStopped_ = false;
    // Set while Start sets the watch: the files an earlier start set aside stay so.
    bool starting_ = false;
    // The spool passed over a file that a writer held open: its close is waited for.
    bool busySkipped_ = false;
    // Files renamed into the folder: complete whoever still holds them open.
    std::set<std::string> renamedIn_;
    // What each file of the folder was when the watch last saw its writer close it.
    std::map<std::string, Stamp> closedAs_;
    // Spool files that hold no program that can run, as each was when set aside.
    std::map<std::string, Stamp> setAside_;
    // Files of unseen writers: what each was when first seen so, and since when.
    struct Still {
        Stamp stamp;
        std::chrono::steady_clock::time_point since;
    };
    std::map<std::string, Still> still_;
};
