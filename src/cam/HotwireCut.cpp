/*
 * Applies file choices to the two sides, emptying the paths and entities that a new choice
 * outdates.
 */
#include "cam/HotwireCut.h"

HotwireSide::HotwireSide(std::string name, bool optional) : name_(std::move(name))
{
    // Going in first makes None the starting choice, since typeIndex_ begins at 0.
    if (optional) types_.push_back(ContourFileType::None);
    types_.push_back(ContourFileType::Dxf);
    types_.push_back(ContourFileType::Dat);
}

void HotwireSide::SelectType(int index)
{
    if (index >= 0 && index < static_cast<int>(types_.size())) typeIndex_ = index;
}

std::string HotwireSide::Filter() const
{
    switch (Type()) {
    case ContourFileType::Dxf: return "*.dxf";
    case ContourFileType::Dat: return "*.dat";
    case ContourFileType::None: break;
    }
    return {};
}

HotwireCut::HotwireCut() : entities_(std::make_shared<PostProcessor>()) {}

void HotwireCut::BeginChoice(HotwireSide& side)
{
    // Compared by address, so a copy of West would not clear the set.
    if (&side == &West) entities_->PPClear();
    side.ClearPath();
}

void HotwireCut::SelectWestType(int index)
{
    West.SelectType(index);
    // Runs even when SelectType ignored an out-of-range index and kept the type.
    West.ClearPath();
}
