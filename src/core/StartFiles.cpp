#include "core/StartFiles.h"

#include "core/FillText.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// A byte no text file of the program holds: a control character other than tab, or a
// NUL (a UTF-16 file without its byte-order mark is full of them).
bool HoldsNonText(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool IsReadableSetting(std::string_view line)
{
    const size_t equals = line.find('=');
    return equals != std::string_view::npos && equals > 0 && !HoldsNonText(line);
}

// The last record when it is a line that ends without its line end.
bool LastLineUnended(const ParaFile& file)
{
    const size_t count = file.GetLineCount();
    return count > 0 && file.GetLineRepeat(count - 1) == 1 && !file.GetLine(count - 1).empty() &&
           file.GetLineEnd(count - 1) == ParaFile::LineEnd::None;
}

struct StartFile {
    ParaFile* file;
    bool mayBeEmpty;
};

} // namespace

std::string ForeignFileReason(const ParaFile& file, bool mayBeEmpty)
{
    bool anyText = false;
    bool anySetting = false;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const std::string_view line = file.GetLine(i);
        if (line.empty()) continue;
        if (HoldsNonText(line)) return Translate("it holds bytes that are not text");
        anyText = true;
        anySetting = anySetting || IsReadableSetting(line);
    }
    if (!anyText) return mayBeEmpty ? std::string() : Translate("it is empty");
    if (!anySetting) return Translate("it holds no readable setting");
    if (LastLineUnended(file))
        return FillText(Translate("its last line \"%s\" has no end: the file is cut short"),
                        {std::string(file.GetLine(file.GetLineCount() - 1))});
    return {};
}

void KeepReadableLines(ParaFile& file)
{
    std::vector<std::string> kept;
    const size_t complete = file.GetLineCount() - (LastLineUnended(file) ? 1 : 0);
    for (size_t i = 0; i < complete; ++i)
        if (IsReadableSetting(file.GetLine(i))) kept.emplace_back(file.GetLine(i));
    file.ClearLines();
    for (const std::string& line : kept) file.AddLine(line);
}

bool ConfirmStartFiles(bool tablesExisted)
{
    const StartFile startFiles[] = {{&ParameterTableFile, !tablesExisted}, {&HotkeysFile, true}};
    for (const StartFile& start : startFiles) {
        ParaFile& file = *start.file;
        const std::string reason = ForeignFileReason(file, start.mayBeEmpty);
        if (reason.empty()) continue;
        const std::string path = file.GetName();
        const std::string kept = path + ".damaged";
        LogMessage(LogUserMessageAlways, "#PARAMETERS %s was not written by the program: %s", path.c_str(),
                   reason.c_str());
        const bool useDefaults = AskOperator(
            {Translate("Damaged start file"),
             FillText(Translate("The start file %s was not written by this program: %s.\n\nYes: start with the "
                                "defaults for the settings that cannot be read (the file is kept as %s).\nNo: end "
                                "the program and leave the file as it is."),
                      {path, reason, kept})});
        if (!useDefaults) {
            LogMessage(LogUserMessageAlways, "#PARAMETERS the start ends: %s left as it is", path.c_str());
            return false;
        }
        std::error_code error;
        std::filesystem::copy_file(path, kept, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            LogMessage(LogUserMessageAlways, "#PARAMETERS %s cannot be kept as %s (%s): the start ends", path.c_str(),
                       kept.c_str(), error.message().c_str());
            ShowOperatorMessage({Translate("Damaged start file"),
                                 FillText(Translate("%s cannot be kept as %s (%s); the program ends and leaves the "
                                                    "file as it is."),
                                          {path, kept, error.message()})});
            return false;
        }
        LogMessage(LogUserMessageAlways, "#PARAMETERS %s kept as %s; the defaults are taken", path.c_str(),
                   kept.c_str());
        KeepReadableLines(file);
        WriteOrTell(file);
    }
    return true;
}
