#pragma once

// What the hot-wire cutting dialog gathers: for each end face of the workpiece, east and
// west, the type and path of its contour file, and the post-processor whose entity set
// the dialog's preview draws. The contour files are not read here (the dialog's loader
// hooks receive the side's name once a file is chosen), and no program is made.
//
// The cut owns its post-processor: it is made with the cut and goes with it, so a dialog
// that holds the cut leaves none behind. GUI thread only (the dialog's).

#include "import/PostProcessor.h"

#include <memory>
#include <string>
#include <vector>

enum class ContourFileType { None, Dxf, Dat };

// One end face of the workpiece and the contour file chosen for it.
class HotwireSide {
public:
    // An optional side offers "none" first: the east contour serves both sides then.
    HotwireSide(std::string name, bool optional);

    // "East" or "West": the name the contour loaders receive.
    const std::string& Name() const { return name_; }
    // The file types offered, in the order of the dialog's choices.
    const std::vector<ContourFileType>& Types() const { return types_; }
    // The choice at `index` of Types(); an index out of range keeps the choice.
    void SelectType(int index);
    ContourFileType Type() const { return types_[static_cast<std::size_t>(typeIndex_)]; }
    int TypeIndex() const { return typeIndex_; }
    // A file can be chosen: the type is not None.
    bool CanChooseFile() const { return Type() != ContourFileType::None; }
    // The file dialog's filter of the type: "*.dxf" or "*.dat"; empty for None.
    std::string Filter() const;

    // The chosen file; empty before a choice and while one is being made.
    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    void ClearPath() { path_.clear(); }

private:
    std::string name_;
    std::vector<ContourFileType> types_;
    int typeIndex_ = 0;
    std::string path_;
};

class HotwireCut {
public:
    // The east side starts on "dxf", the west side on "none"; the entity set is empty.
    HotwireCut();
    HotwireCut(const HotwireCut&) = delete;
    HotwireCut& operator=(const HotwireCut&) = delete;

    HotwireSide East{"East", false};
    HotwireSide West{"West", true};

    PostProcessor& Entities() { return *entities_; }
    const PostProcessor& Entities() const { return *entities_; }
    // Sees the entity set go when the cut goes.
    std::weak_ptr<const PostProcessor> WatchEntities() const { return entities_; }

    // A file choice for the side begins: its path is emptied, and a west choice clears
    // the entity set (PPClear).
    void BeginChoice(HotwireSide& side);
    // Another west file type: the west path is emptied.
    void SelectWestType(int index);

private:
    // Shared only with the watchers' weak pointers; the cut is the one owner.
    std::shared_ptr<PostProcessor> entities_;
};
