/*
 * Saves record fields under the same keys that ConfigKeyReader loads. Its overloads mirror the
 * reader's parameter lists, so one key list can run with either. Each call passes the field's
 * current value straight to the matching setter, with no check or default applied here.
 */
#include "core/ConfigKeyWriter.h"

#include "core/ParaFile.h"

void ConfigKeyWriter::operator()(const char* key, const SharedValue<double>& field)
{
    SetParaDouble(file_, key, field);
}

void ConfigKeyWriter::operator()(const char* key, const SharedValue<int>& field)
{
    SetParaInt(file_, key, field);
}

void ConfigKeyWriter::operator()(const char* key, const SharedValue<bool>& field)
{
    SetParaBool(file_, key, field);
}

void ConfigKeyWriter::operator()(const char* key, const SharedValue<std::string>& field)
{
    SetParaText(file_, key, field.Get());
}

void ConfigKeyWriter::operator()(const char* name, int index, const SharedValue<double>& field)
{
    SetParaDoubleAt(file_, name, index, field);
}

void ConfigKeyWriter::operator()(const char* name, int index, const SharedValue<int>& field)
{
    SetParaIntAt(file_, name, index, field);
}

void ConfigKeyWriter::operator()(const char* name, int index, const SharedValue<bool>& field)
{
    // Indexed flags are stored as the integers 1 and 0, the form the reader expects for them;
    // plain flags use the bool setter.
    SetParaIntAt(file_, name, index, field ? 1 : 0);
}

void ConfigKeyWriter::operator()(const char* key, const SharedValue<Point3D>& field, int coordinate)
{
    // A point takes one call per coordinate, each under its own key.
    SetParaDouble(file_, key, field.Get()[coordinate]);
}

void ConfigKeyWriter::operator()(const char* name, int index, const SharedValue<Point3D>& field,
                                 int coordinate)
{
    SetParaDoubleAt(file_, name, index, field.Get()[coordinate]);
}

void ConfigKeyWriter::operator()(const char* name, int index, double value)
{
    SetParaDoubleAt(file_, name, index, value);
}

void ConfigKeyWriter::Constant(const char* key, const char* text)
{
    SetParaText(file_, key, text);
}

// The default name and the setter matter only when loading and are ignored. The text from get is
// written as it is, even when empty.
void ConfigKeyWriter::Folder(const char* key, const char*, std::string (*get)(),
                             void (*)(const std::string&))
{
    SetParaText(file_, key, get());
}
