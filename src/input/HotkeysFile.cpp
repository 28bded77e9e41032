// The hotkey table's assignments in parameter files: Hotkeys.txt (version 3), the older
// layout (Hotkeys.txt or GuiSettings.txt, versions 1 and 2) and a package's section.
#include "input/Hotkeys.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Both old versions are read by ReadOldLayout; ReadFile chooses 1 itself when it falls back to
// GuiSettingsFile.
constexpr int OldestLayout = 1;
constexpr int OldLayout = 2;

// The numbers of the file's entries in rising order: every "HK_Actnum" key in the form
// this program writes, whatever gaps lie between them.
std::vector<int> EntryNumbers(const ParaFile& file)
{
    constexpr std::string_view prefix = "HK_Actnum_";
    // The set sorts by value and drops repeats: entries 10, 2 and 2 come out as 2, 10.
    std::set<int> numbers;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const std::string_view line = file.GetLine(i);
        if (!line.starts_with(prefix)) continue;
        // On a line without an equals sign the computed length is huge, and substr cuts it to the
        // rest of the line.
        const std::string_view digits = line.substr(prefix.size(), line.find('=') - prefix.size());
        // Nine digits give at most 999999999, which fits an int, so stoi below cannot throw for
        // range.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int number = std::stoi(std::string(digits));
        if (MakeIndexedKey("HK_Actnum", number) == line.substr(0, line.find('='))) numbers.insert(number);
    }
    return {numbers.begin(), numbers.end()};
}

} // namespace

void Hotkeys::ReadFile(bool buttonsOnly, ParaFile& file)
{
    ParaFile* source = &file;
    int version = 0;
    const bool missing = !GetParaInt(file, "HK_File_Version", version);
    if (missing) {
        version = OldLayout;
        std::string extra;
        // Only HotkeysFile itself, compared by address, falls back to GuiSettingsFile, and only
        // without an ExtraFile entry. Any other file lacking a version is read as version 2 from
        // its own lines.
        if (&file == &HotkeysFile && !file.GetValue("ExtraFile", extra)) {
            version = OldestLayout;
            source = &GuiSettingsFile;
        }
    }
    // A version this program cannot read changes nothing: the assignments stay, and so
    // does the file that a package import writes from them.
    if (version < OldestLayout || version > FileVersion) {
        // Returning here comes before ClearAll. A version of 4 is only logged, while 0 also shows
        // the message.
        LogMessage(LogUserInfo, "Hotkeys::ReadFile: version %d of %s not read", version, file.GetName().c_str());
        if (version == 0)
            ShowOperatorMessage({Translate("Message"),
                                 Translate("The given import file for Hotkeys has a wrong or too old format.\nNo "
                                           "conversiation is possible.")});
        return;
    }
    int keep = 0;
    const bool keepExisting = GetParaInt(*source, "KeepExisting", keep) && keep != 0;
    // With KeepExisting set, the file's keys are added to the present ones, and AddKey asks about
    // a key that another command holds.
    if (!keepExisting) ClearAll();
    if (version == FileVersion)
        ReadVersion3(buttonsOnly, *source);
    else
        ReadOldLayout(buttonsOnly, *source);
    // Writing back turns an old layout into version 3, so the next read finds a version entry. A
    // buttonsOnly read must not write: it skipped the file's other keys, and clearing the file
    // would lose them.
    if (!buttonsOnly && (missing || keepExisting)) TellIfNotSaved(WriteFile(true, HotkeysFile), HotkeysFile);
}

void Hotkeys::ReadVersion3(bool buttonsOnly, ParaFile& file)
{
    // The entry number only groups the lines of one assignment; the command is the value of
    // HK_Actnum. An entry with a missing field is skipped and the rest are still read.
    for (const int e : EntryNumbers(file)) {
        int command = -1;
        if (!GetParaIntAt(file, "HK_Actnum", e, command)) continue;
        HotkeyKey key;
        if (!GetParaIntAt(file, "HK_Type", e, key.Type)) continue;
        bool complete = true;
        switch (key.Type) {
        case TypeKeyboard:
            complete = GetParaStringAt(file, "HK_Char", e, key.Char) && GetParaIntAt(file, "HK_Code", e, key.Code) &&
                       GetParaIntAt(file, "HK_Mod", e, key.Mod);
            break;
        case TypeSignal: complete = GetParaIntAt(file, "HK_SigNum", e, key.SigNum); break;
        case TypeRemote:
        case TypeButton: complete = GetParaIntAt(file, "HK_Key", e, key.Key); break;
        default: break;
        }
        if (!complete) continue;
        if (buttonsOnly && (key.Type == TypeKeyboard || key.Type == TypeSignal || key.Type == TypeRemote)) continue;
        // AddKey rejects a command number outside the table, so such an entry has no effect.
        AddKey(command, key);
    }
}

void Hotkeys::ReadOldLayout(bool buttonsOnly, ParaFile& file)
{
    // Here the index is the command number itself, so a command has at most one key of each kind.
    for (int i = 0; i < OldLayoutCommands; ++i) {
        int kinds = 0;
        if (!GetParaIntAt(file, "HK_SignalType", i, kinds)) {
            int hard = 0;
            if (!GetParaIntAt(file, "Hotkey_IsHard", i, hard)) continue;
            // Entries without the bit set name a single kind: nonzero means an input signal, zero
            // a keyboard key.
            kinds = hard != 0 ? OldSignal : OldKeyboard;
        }
        if (kinds == 0) continue;
        // The whole command is skipped if it has another kind besides a button: 16 is read, but 20
        // (16 + 4) is not.
        if (buttonsOnly && (kinds & (OldKeyboard | OldSignal | OldRemote))) continue;
        if (kinds & OldKeyboard) {
            HotkeyKey key;
            key.Type = TypeKeyboard;
            const bool hasCode = GetParaIntAt(file, "Hotkey_Code", i, key.Code);
            // A code of 0 ends the command: none of its further kinds is read.
            if (hasCode && key.Code == 0) continue;
            if (hasCode && GetParaIntAt(file, "Hotkey_Mask", i, key.Mod) && GetParaStringAt(file, "Hotkey_Char", i, key.Char))
                AddKey(i, key);
        }
        int value = 0;
        if ((kinds & OldSignal) && GetParaIntAt(file, "HotHkey_Code", i, value)) AddKey(i, HotkeyKey::Signal(value));
        if ((kinds & OldRemote) && GetParaIntAt(file, "HotRkey_Code", i, value)) AddKey(i, HotkeyKey::Remote(value));
        if ((kinds & OldButton) && GetParaIntAt(file, "HotFunctionKey", i, value)) AddKey(i, HotkeyKey::Button(value));
    }
}

bool Hotkeys::WriteFile(bool clear, ParaFile& file)
{
    // Without clearing, a longer earlier list would leave its higher-numbered entries behind, and
    // EntryNumbers would pick them up at the next read.
    if (clear) file.ClearLines();
    SetParaInt(file, "HK_File_Version", FileVersion);
    // Entries are numbered across all commands: two keys on command 2 and one on command 5 give
    // entries 0 and 1 with HK_Actnum 2, and entry 2 with HK_Actnum 5.
    int e = 0;
    for (size_t n = 0; n < Commands.size(); ++n)
        for (const HotkeyKey& key : Commands[n].Keys) {
            SetParaIntAt(file, "HK_Actnum", e, static_cast<int>(n));
            SetParaIntAt(file, "HK_Type", e, key.Type);
            switch (key.Type) {
            case TypeKeyboard:
                SetParaStringAt(file, "HK_Char", e, key.Char);
                SetParaIntAt(file, "HK_Code", e, key.Code);
                SetParaIntAt(file, "HK_Mod", e, key.Mod);
                break;
            case TypeSignal: SetParaIntAt(file, "HK_SigNum", e, key.SigNum); break;
            case TypeRemote:
            case TypeButton: SetParaIntAt(file, "HK_Key", e, key.Key); break;
            default: break;
            }
            ++e;
        }
    // A failed save is logged by the file itself.
    return file.Write();
}

bool SaveHotkeysFile()
{
    // Without a table the file is left untouched.
    return TheHotkeys && TheHotkeys->WriteFile(true, HotkeysFile);
}
