#pragma once

#include "core/Coordinates.h"
#include "core/SharedValue.h"

#include <string>

class ParaFile;

// Writes record fields into configuration keys: the counterpart of ConfigKeyReader, run
// over the same list of keys. An existing key is replaced in place, a new one appended,
// so the order of the list decides the order of the lines only in a new file. Texts are
// stored with their line breaks escaped.
class ConfigKeyWriter {
public:
    explicit ConfigKeyWriter(ParaFile& file) : file_(file) {}

    void operator()(const char* key, const SharedValue<double>& field);
    void operator()(const char* key, const SharedValue<int>& field);
    void operator()(const char* key, const SharedValue<bool>& field);
    void operator()(const char* key, const SharedValue<std::string>& field);
    void operator()(const char* name, int index, const SharedValue<double>& field);
    void operator()(const char* name, int index, const SharedValue<int>& field);
    // Flags under indexed keys are written as integers.
    void operator()(const char* name, int index, const SharedValue<bool>& field);
    void operator()(const char* key, const SharedValue<Point3D>& field, int coordinate);
    void operator()(const char* name, int index, const SharedValue<Point3D>& field, int coordinate);
    void operator()(const char* name, int index, double value);
    void Constant(const char* key, const char* text);
    void Folder(const char* key, const char* defaultName, std::string (*get)(),
                void (*set)(const std::string&));

private:
    ParaFile& file_;
};
