// Every jump of the macros a shipped set carries finds its label: a SKIP further down its
// own file (the interpreter seeks forward only), a CALL in the file it names, of the same
// set. A jump to a label no file holds ends the run with "jump label not found" in place
// of the reason the macro means to give. The macros are the ones a machine gets: each
// package the build makes, imported into a data folder of its own.

#include "core/Folders.h"
#include "interpreter/FileParser.h"
#include "users/ParameterPackage.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// A macro file as the interpreter loads it, read with its own scanner; a macro's jumps
// name no variables.
class MacroFileReader : public FileParser {
public:
    explicit MacroFileReader(const std::filesystem::path& path) { NewMainFile(path.string()); }
    double ReadVariable() override { ThrowError(ParseError::NumberExpected); }
};

// The macro files the package puts in the macro folder of the current data root, name ->
// path, as its import leaves them.
std::map<std::string, std::filesystem::path> ImportedMacros(const std::filesystem::path& package)
{
    ParameterImport import;
    EXPECT_TRUE(import.ImportParameters(package.string(), PartMacros)) << package;
    EXPECT_EQ(import.GetProblems(), std::vector<std::string>{}) << package;
    std::map<std::string, std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GetMacroDir(), ec))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = entry.path();
    EXPECT_FALSE(ec) << GetMacroDir() << ": " << ec.message();
    return files;
}

// The labels a jump of the file finds not: "file line: SKIP label" each.
std::vector<std::string> MissingLabels(const std::string& name, const std::map<std::string, std::filesystem::path>& set)
{
    std::vector<std::string> missing;
    MacroFileReader reader(set.at(name));
    if (reader.GetCurrentLine() == 0) return {name + " was not read"};
    const auto holds = [&](const std::string& file, const std::string& label) {
        const auto found = set.find(file);
        if (found == set.end()) return false;
        MacroFileReader target(found->second);
        return target.SeekLabel(label, true);
    };
    do {
        reader.SkipBlanks();
        const int line = reader.GetCurrentLine();
        if (line == 0) break;
        const std::string where = name + " " + std::to_string(line) + ": ";
        if (reader.MatchKeyword("SKIP")) {
            reader.SkipBlanks();
            std::string label;
            reader.ReadName(label);
            if (!reader.SeekLabel(label, true)) missing.push_back(where + "SKIP " + label);
            reader.SeekLine(line);
        } else if (reader.MatchKeyword("CALL")) {
            reader.SkipBlanks();
            const std::string target = reader.ReadString();
            const auto at = target.find('@');
            const std::string file = at == std::string::npos ? target : target.substr(at + 1);
            // Without a label the file runs from '%' on the machine and from "Simulation" elsewhere.
            const std::vector<std::string> labels = at == std::string::npos ? std::vector<std::string>{"%", "Simulation"}
                                                                             : std::vector<std::string>{target.substr(0, at)};
            for (const std::string& label : labels)
                if (!holds(file, label)) missing.push_back(where + "CALL " + label + "@" + file);
        }
    } while (reader.NextLine());
    return missing;
}

// The macro folder the configuration had, back when the test ends; the default folder of
// the data root while it runs.
class DefaultMacroFolder {
public:
    DefaultMacroFolder() { SetMacroDir(""); }
    ~DefaultMacroFolder() { SetMacroDir(stored_); }
    DefaultMacroFolder(const DefaultMacroFolder&) = delete;
    DefaultMacroFolder& operator=(const DefaultMacroFolder&) = delete;

private:
    std::string stored_ = GetStoredMacroDir();
};

} // namespace

TEST(ShippedMacroLabels, EveryJumpOfEveryShippedSetFindsItsLabel)
{
    const DefaultMacroFolder folder;
    int setsChecked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANTO_SHIPPED_SETS)) {
        if (entry.path().extension() != ".ini") continue;
        ++setsChecked;
        const TempDataRoot root;
        const auto macros = ImportedMacros(entry.path());
        EXPECT_FALSE(macros.empty()) << entry.path();
        std::vector<std::string> missing;
        for (const auto& [name, path] : macros)
            for (const std::string& jump : MissingLabels(name, macros)) missing.push_back(jump);
        EXPECT_EQ(missing, std::vector<std::string>{}) << entry.path().filename();
    }
    EXPECT_GT(setsChecked, 0) << "no package in " << CORVANTO_SHIPPED_SETS;
}
