/*
 * Loads configuration keys into shared record fields through overloads chosen by field type and by
 * plain or indexed key. They funnel into two helpers, which copy the current value, let the typed
 * getter overwrite the copy and store it only if the getter reports success. Folder settings live
 * outside the records, so they go through a get and set pair instead, and refused ones are
 * collected for the caller.
 */
#include "core/ConfigKeyReader.h"

#include "core/Folders.h"
#include "core/ParaFile.h"

namespace {

// Reads through a typed getter into a shared field, which changes only when the key is
// there.
template <typename T, typename Getter>
void ReadInto(SharedValue<T>& field, Getter get)
{
    T value = field;
    if (get(value)) field = value;
}

template <typename Getter>
void ReadCoordinate(SharedValue<Point3D>& field, int coordinate, Getter get)
{
    double value = field.Get()[coordinate];
    // Only the one coordinate is assigned inside the update, so the other two are not written back
    // from an earlier read.
    if (get(value)) field.Update([&](Point3D& p) { p[coordinate] = value; });
}

} // namespace

void ConfigKeyReader::operator()(const char* key, SharedValue<double>& field)
{
    ReadInto(field, [&](double& v) { return GetParaDouble(file_, key, v); });
}

void ConfigKeyReader::operator()(const char* key, SharedValue<int>& field)
{
    ReadInto(field, [&](int& v) { return GetParaInt(file_, key, v); });
}

void ConfigKeyReader::operator()(const char* key, SharedValue<bool>& field)
{
    ReadInto(field, [&](bool& v) { return GetParaBool(file_, key, v); });
}

void ConfigKeyReader::operator()(const char* key, SharedValue<std::string>& field)
{
    ReadInto(field, [&](std::string& v) { return GetParaText(file_, key, v); });
}

void ConfigKeyReader::operator()(const char* name, int index, SharedValue<double>& field)
{
    ReadInto(field, [&](double& v) { return GetParaDoubleAt(file_, name, index, v); });
}

void ConfigKeyReader::operator()(const char* name, int index, SharedValue<int>& field)
{
    ReadInto(field, [&](int& v) { return GetParaIntAt(file_, name, index, v); });
}

void ConfigKeyReader::operator()(const char* name, int index, SharedValue<bool>& field)
{
    ReadInto(field, [&](bool& v) { return GetParaBoolAt(file_, name, index, v); });
}

void ConfigKeyReader::operator()(const char* key, SharedValue<Point3D>& field, int coordinate)
{
    ReadCoordinate(field, coordinate, [&](double& v) { return GetParaDouble(file_, key, v); });
}

void ConfigKeyReader::operator()(const char* name, int index, SharedValue<Point3D>& field,
                                 int coordinate)
{
    ReadCoordinate(field, coordinate,
                   [&](double& v) { return GetParaDoubleAt(file_, name, index, v); });
}

void ConfigKeyReader::operator()(const char* name, int index, double& value)
{
    GetParaDoubleAt(file_, name, index, value);
}

// Starts from the current folder, so an absent key passes that same folder to set again, without
// the location check. An empty text also skips the check and becomes defaultName.
void ConfigKeyReader::Folder(const char* key, const char* defaultName, std::string (*get)(),
                             void (*set)(const std::string&))
{
    std::string value = get();
    // The macros run on the machine: only a folder inside the parameter folder is read.
    if (GetParaText(file_, key, value) && !value.empty() && FolderInsideParameterFolder(ResolveConfigPath(value)).empty()) {
        // Returning before set leaves the current folder in force. The text is kept as stored, not
        // in its resolved form.
        refusedFolders_.push_back({key, value});
        return;
    }
    set(value.empty() ? defaultName : value);
}
