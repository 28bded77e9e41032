#pragma once

#include "core/Coordinates.h"
#include "core/SharedValue.h"

#include <string>
#include <vector>

class ParaFile;

// Reads configuration keys into record fields. The records list their keys once, in the
// order of the file, and run that list with this reader to load and with ConfigKeyWriter
// to save. A key that is absent leaves its field as it is; a value that is no number
// reads as 0.
class ConfigKeyReader {
public:
    explicit ConfigKeyReader(ParaFile& file) : file_(file) {}

    // Plain keys ("MachineType"); texts have their line breaks restored.
    void operator()(const char* key, SharedValue<double>& field);
    void operator()(const char* key, SharedValue<int>& field);
    void operator()(const char* key, SharedValue<bool>& field);
    void operator()(const char* key, SharedValue<std::string>& field);
    // Indexed keys ("Resolution_00"); a flag is read as an integer, non-zero is true.
    void operator()(const char* name, int index, SharedValue<double>& field);
    void operator()(const char* name, int index, SharedValue<int>& field);
    void operator()(const char* name, int index, SharedValue<bool>& field);
    // One coordinate of a point under a plain key ("DrumPosX") or an indexed one
    // ("AtcKeepoutMin_02").
    void operator()(const char* key, SharedValue<Point3D>& field, int coordinate);
    void operator()(const char* name, int index, SharedValue<Point3D>& field, int coordinate);
    // A plain number under an indexed key, for callers that read a whole vector first.
    void operator()(const char* name, int index, double& value);
    // A key that is written for other readers and never read back.
    void Constant(const char*, const char*) {}
    // A folder kept outside the record: the stored text, or the current one when the key
    // is absent, is handed to set; an empty text stands for the default. A stored folder
    // outside the parameter folder is not handed over (its key is kept in RefusedFolders).
    void Folder(const char* key, const char* defaultName, std::string (*get)(),
                void (*set)(const std::string&));

    // The folder keys that named a folder outside the parameter folder, with their text.
    struct RefusedFolder {
        std::string key;
        std::string folder;
    };
    const std::vector<RefusedFolder>& RefusedFolders() const { return refusedFolders_; }

private:
    ParaFile& file_;
    std::vector<RefusedFolder> refusedFolders_;
};
