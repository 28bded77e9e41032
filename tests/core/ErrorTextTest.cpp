/*
 * Pins the wording that GetErrorText gives for error codes: fixed texts, the numbered fallback,
 * and texts that depend on the machine's state or the active translation catalog. The tests reach
 * it mostly through TextOf, which packs a code and its detail bits into an Error_t. Machine state
 * comes from a FakeSignals installed with SetHardwareSignalInfo, translations from a catalog built
 * in memory and installed with wxTranslations::Set. Both are process-wide, so the fixture takes
 * them back after each test. They must be installed before a text is asked for, because the text
 * is built from what is in force at the call.
 */
#include "core/ErrorText.h"

#include "core/HardwareSignalInfo.h"

#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <wx/arrstr.h>
#include <wx/translation.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <utility>
#include <vector>

namespace {

// The machine as the error texts see it: chosen inputs active, chosen signals defined in
// the mapping table, chosen logical axes present (named X Y Z A B C U V W).
class FakeSignals : public HardwareSignalInfo {
public:
    std::set<int> active;
    // Signal number to its name in the mapping table. A signal may be active without an entry
    // here, and the other way round.
    std::map<int, std::string> mapped;
    // Axis indices, normally 0 to 8. One case also puts 9 in, to check that nothing beyond the
    // ninth axis is named.
    std::set<int> axes;

    bool GetInput(int signal) const override { return active.count(signal) > 0; }
    // An unmapped signal gives nullopt rather than an empty name, which keeps the two cases apart.
    std::optional<std::string> GetInputSignalName(int signal) const override
    {
        const auto it = mapped.find(signal);
        if (it == mapped.end()) return std::nullopt;
        return it->second;
    }
    bool HasAxis(int axis) const override { return axes.count(axis) > 0; }
    // Index 0 gives X and 8 gives W. There is no range check: index 9 would pick the literal's
    // terminating zero, and that character would show up as a mismatch in the expected text.
    std::string GetAxisName(int axis) const override { return std::string(1, "XYZABCUVW"[axis]); }
};

class ErrorTextTest : public WxBaseTest {
protected:
    // Runs also after a test that stopped at an ASSERT. An installed signal source is a local of
    // the test body and is gone by then, so the pointer must be cleared before another test asks
    // for a text. Setting null translations deletes the object installed before, because
    // wxTranslations::Set takes ownership.
    void TearDown() override
    {
        SetHardwareSignalInfo(nullptr);
        wxTranslations::Set(nullptr);
    }
};

std::string TextOf(int32_t code, uint32_t detail = 0)
{
    Error_t error(code);
    error.SetDetail(detail);
    return GetErrorText(error);
}

// A compiled message catalog (GNU .mo layout) holding the given translations.
std::string MakeCatalog(std::vector<std::pair<std::string, std::string>> entries)
{
    // The entry with an empty original carries the catalog's header, which tells the reader that
    // the translations are UTF-8. It is added before the count is taken, so it counts as an entry.
    entries.emplace_back("", "Content-Type: text/plain; charset=UTF-8\n");
    // The layout wants the originals in ascending order, which also brings the header entry to the
    // front. Both loops below walk this one order, so entry k of the two tables belongs to the
    // same text.
    std::sort(entries.begin(), entries.end());
    const uint32_t n = static_cast<uint32_t>(entries.size());
    std::string head, strings;
    // Appends v low byte first, whatever the byte order of the machine: 28 becomes 1c 00 00 00.
    auto word = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The strings start behind seven header words (28 bytes) and two tables with 8 bytes per
    // entry. Four translations plus the header entry give n = 5, so the strings begin at 28 + 80 =
    // 108.
    const uint32_t stringsAt = 28 + 16 * n;
    std::string originals, translations;
    for (const auto& [from, to] : entries) {
        word(originals, static_cast<uint32_t>(from.size()));
        // The offset is taken before the string is appended, so it points at its first byte. With
        // n = 5 the empty original lies at 108 and takes one byte for its terminator, which the
        // length does not count; the next original starts at 109.
        word(originals, stringsAt + static_cast<uint32_t>(strings.size()));
        strings += from + '\0';
    }
    // The translations go behind the originals in the same string area, so their offsets simply
    // carry on from its current size.
    for (const auto& [from, to] : entries) {
        word(translations, static_cast<uint32_t>(to.size()));
        word(translations, stringsAt + static_cast<uint32_t>(strings.size()));
        strings += to + '\0';
    }
    // The two table offsets must match the order in which the parts are joined below: for n = 5
    // the originals' table is at 28 and the translations' table at 28 + 40 = 68. The last two
    // words declare an empty hash table.
    for (uint32_t v : {0x950412deu, 0u, n, 28u, 28 + 8 * n, 0u, 0u}) word(head, v);
    return head + originals + translations + strings;
}

// Hands out one in-memory catalog for the language "de".
class MemoryCatalogLoader : public wxTranslationsLoader {
public:
    explicit MemoryCatalogLoader(std::string data) : data_(std::move(data)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override
    {
        if (lang != "de") return nullptr;
        // The buffer refers to data_ without copying it, so data_ has to stay unchanged while the
        // catalog is read. The size is passed along because the bytes contain zeros.
        return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(data_.data(), data_.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override
    {
        wxArrayString langs;
        // Has to be the language that LoadCatalog accepts, or the catalog offered here could not
        // be loaded.
        langs.Add("de");
        return langs;
    }

private:
    std::string data_;
};

// Every code with a fixed text; the live codes -101 to -105 are checked below.
const std::vector<std::pair<int32_t, std::string>> fixedTexts = {
        {0, "ok"},
        {-100, "user break"},
        {-106, "safety door is open"},
        {-107, "arc-good signal lost during cut"},
        {-108, "software lock due to unsafe state"},
        {-110, "main program: "},
        {-200, "Safety circuit not ready"},
        {-201, "Safety circuit relay stuck on"},
        {-202, "Safety circuit start button stuck on"},
        {-203, "Safety circuit input 2 stuck off"},
        {-204, "Safety circuit input 1 stuck on"},
        {-205, "Safety circuit input 2 stuck on"},
        {-206, "Safety circuit cross connection"},
        {-207, "Safety circuit estop stuck on"},
        {-1000, "unknown G-code / not supported"},
        {-1001, "unknown M-code / not supported"},
        {-1002, "axis not supported for machine type"},
        {-1003, "unexpected number"},
        {-1004, "unexpected character"},
        {-1005, "variable or command not supported"},
        {-1006, "number format error"},
        {-1007, "variable set twice per line"},
        {-1008, "number out of range"},
        {-1009, "index out of range"},
        {-1010, "missing bracket ')'"},
        {-1011, "number or formula expected"},
        {-1012, "no decimal point allowed here"},
        {-1013, "text in quotation marks (\") expected"},
        {-1014, "no negative number allowed here"},
        {-1015, "invalid variable for formula"},
        {-1016, "line contains multiple G-commands"},
        {-1017, "line contains multiple M-commands"},
        {-1018, "line contains multiple S-commands"},
        {-1019, "line contains multiple T-commands"},
        {-1020, "line number (N) not allowed here"},
        {-1021, "O-code not allowed here"},
        {-1022, "radius differs at start/endpoint"},
        {-1023, "input condition (like #I4=1) expected"},
        {-1024, "comparison expected (variable<=>expression)"},
        {-1025, "missing THEN after IF"},
        {-1026, "missing label@filename after CALL"},
        {-1027, "missing label after SKIP"},
        {-1028, "L not allowed here, needs extra line"},
        {-1029, "unknown L-code / not supported"},
        {-1030, "jump label not found in file"},
        {-1031, "max. subprogram nesting level exceeded"},
        {-1032, "UNTIL only allowed for G1 or G4"},
        {-1033, "IF, ELSE, ENDIF needs an extra line"},
        {-1034, "CALL cannot be combined with other command"},
        {-1035, "SKIP or REWIND needs an extra line"},
        {-1036, "modal G code is ambigous"},
        {-1037, "G0/G1 must not have IJK parameters"},
        {-1038, "G2/G3 must not move ABC axes"},
        {-1039, "G2/G3 must not move UVW axes"},
        {-1040, "undefined arc, I, J, K or R must be given"},
        {-1041, "feed rate is zero or too small"},
        {-1042, "UNTIL not allowed during G41/G42"},
        {-1043, "tool not found or life exceeded"},
        {-1044, "formula too complex"},
        {-1045, "index expected (like in '#2=100')"},
        {-1046, "illegal assignment to input"},
        {-1047, "switch state =0 or =1 expected"},
        {-1048, "output assignment needs extra line"},
        {-1049, "ELSE without preceding IF THEN"},
        {-1050, "ENDIF without preceding IF THEN"},
        {-1051, "missing ENDIF"},
        {-1052, "arc (partially) out of range"},
        {-1053, "REPEAT/NEXT cannot be combined with other command"},
        {-1054, "REPEAT must not be nested"},
        {-1055, "NEXT without preceding REPEAT"},
        {-1056, "NEXT after REPEAT not found"},
        {-1057, "'%'-sign missing at beginning of program"},
        {-1058, "Subprogram file not found"},
        {-1059, "PRINT cannot be combined with other command"},
        {-1060, "ASK cannot be combined with other command"},
        {-1061, "Return not allowed in main program"},
        {-1062, "Collision with ATC keepout area"},
        {-1063, "Circle with radius R doesn't exist or is ambigous"},
        {-1064, "Could not open Logfile"},
        {-1065, "Logfile is already open"},
        {-1067, "Print redirection expected"},
        {-1068, "Division by zero in formula"},
        {-1069, "Semicolon expected"},
        {-1070, "format error, only %f or %d supported"},
        {-1071, "IJK or P required to define scale"},
        {-1072, "R required to define rotation angle"},
        {-1073, "nonmodal G53 without G0..G3 command"},
        {-1074, "modal G53 not allowed with extra G command"},
        {-1075, "ASKVAL without preceding ASKMULTI"},
        {-1076, "P argument is missing"},
        {-1077, "LOGFILE cannot be combined with other command"},
        {-1078, "line too long"},
        {-1079, "the run was ended as failed by EXIT"},
        {-1100, "radius compensation must be switched off"},
        {-1101, "radius compensation terminated early"},
        {-1102, "radius compensation contour intersection"},
        {-1103, "radius compensation internal error"},
        {-1104, "radius compensation circle not in XY plane"},
        {-1105, "radius compensation U-turn not allowed"},
        {-1106, "range error after radius compensation"},
        {-1107, "resume inside G41/G42 section not possible, please choose line before last G41/G42\n"},
        {-1108, "resume refused: the macro PrgResume.txt that brings the tool to the line is missing"},
        {-1117, "tangential knife circle not in XY plane"},
        {-1130, "Z value unspecified: the first cycle of a series of drilling cycles needs its depth Z"},
        {-1131, "R value unspecified: the first cycle of a series of drilling cycles needs its retract plane R"},
        {-1132, "drilling cycles drill along Z only: select the XY plane (G17) first"},
        {-1133, "drilling cycles take absolute coordinates only: select G90 first"},
        {-1134, "drilling cycles take no repeat count L: give each hole its own line"},
        {-1135, "no drilling cycle in force: a line with words but no G code (M, F or S alone) ended the series; "
                "give the cycle's G code again"},
        {-1136, "G92.1, G92.2 and G92.3 are not supported: select the work offset again (G54..G59) to end a G92 "
                "shift"},
        {-1137, "arc of radius 0: its start, end and centre lie on one point; a full circle ends exactly where it "
                "starts, its centre (I, J, K from the start) away from it"},
        {-1138, "R below Z: the retract plane R of a drilling cycle must lie at or above its depth Z"},
        {-1139, "Q of 0 or less: the peck drilling cycles G73 and G83 need a peck depth Q above 0"},
        {-1140, "G84 taps with the spindle turning clockwise: start it with M3 before the cycle"},
        {-1141, "G86 and G88 need the spindle turning: start it with M3 or M4 before the cycle"},
        {-1142, "G87 back boring needs an oriented spindle, which this controller cannot command: bore from above "
                "with G85, G86 or G89"},
        {-1143, "P on G2/G3 is not supported: an arc makes at most one turn; write a helix of several turns as "
                "one G2/G3 line per turn"},
        {-1144, "G10 with another L than L2 is not supported: G10 L2 sets a work offset; tool data are set in the "
                "tool table"},
        {-1145, "M98 with a repeat count L is not supported: write one M98 line per call"},
        {-1146, "K does not belong to an arc in the XY plane (G17): its centre is given by I and J"},
        {-1147, "J does not belong to an arc in the ZX plane (G18): its centre is given by I and K"},
        {-1148, "I does not belong to an arc in the YZ plane (G19): its centre is given by J and K"},
        {-1201, "network communication error"},
        {-1202, "operation not allowed in maintenance mode"},
        {-1203, "too many modal changes waiting for their motion"},
};

} // namespace

// Checks the catalog from both sides: each table entry must give its text, and each other code in
// the swept range must give the fallback. A text added for a new code in that range therefore
// fails here until the table has it too. The gaps count as well: -109 is not in the table, so it
// must read "unknown system error #-109".
TEST_F(ErrorTextTest, EveryCodeGetsItsTextAndAllOthersTheNumberedFallback)
{
    for (const auto& [code, text] : fixedTexts) EXPECT_EQ(TextOf(code), text) << code;

    // The live codes have texts but no table entry, so the sweep has to leave them out by range.
    auto hasText = [](int32_t code) {
        return (code <= -101 && code >= -105) ||
               std::any_of(fixedTexts.begin(), fixedTexts.end(), [&](const auto& f) { return f.first == code; });
    };
    for (int32_t code = -1300; code <= 10; ++code)
        if (!hasText(code)) {
            EXPECT_EQ(TextOf(code), "unknown system error #" + std::to_string(code));
        }
    // The smallest value has no positive counterpart in 32 bits, so a text that negated the code
    // to print it would go wrong here.
    EXPECT_EQ(TextOf(INT32_MIN), "unknown system error #-2147483648");
    EXPECT_EQ(TextOf(INT32_MAX), "unknown system error #2147483647");
}

// Every error code the interpreter declares (its sources' constants of -100 and below) has
// a text, and no two codes of the catalog share one: a new code without its text, or a text
// copied to a second code, tells the operator nothing of which fault it was.
TEST_F(ErrorTextTest, EveryInterpreterCodeHasATextOfItsOwn)
{
    // Finds declarations such as "constexpr int32_t name = -1001;", with or without std::, also
    // when they are broken over lines. Group 1 is the name, group 2 the value. A code written in
    // another form, such as an enum member or an expression, is not seen by this test.
    const std::regex constant(R"(constexpr\s+(?:std::)?int32_t\s+(\w+)\s*=\s*(-\d+)\s*;)");
    std::map<int32_t, std::string> declared; // code -> a name it is declared under
    for (const auto& entry : std::filesystem::directory_iterator(CORVANTO_INTERPRETER_SOURCES)) {
        std::ifstream in(entry.path());
        // The match iterators point into this string and into the regex, so both must be named
        // objects that outlive the loop.
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it) {
            const int32_t code = std::stoi((*it)[2].str());
            // emplace keeps the first name found for a code, so a code declared in several sources
            // is checked once. Constants above -100 are not treated as error codes.
            if (code <= -100) declared.emplace(code, entry.path().filename().string() + ": " + (*it)[1].str());
        }
    }
    // Without this guard a wrong folder or a changed style of declaration would leave the map
    // empty, and the loop below would pass without checking a code.
    ASSERT_GT(declared.size(), 50u) << "the interpreter's codes were not found";
    for (const auto& [code, name] : declared)
        EXPECT_NE(TextOf(code), "unknown system error #" + std::to_string(code)) << name << " has no text";

    std::map<std::string, int32_t> owner;
    // No signal source is installed here, so the live codes take part with their unnamed texts;
    // -103 and -104, for example, differ by their input number. As emplace does not overwrite, a
    // clash reports the lower code as the owner.
    for (int32_t code = -1300; code <= 0; ++code) {
        const std::string text = TextOf(code);
        if (text == "unknown system error #" + std::to_string(code)) continue;
        const auto [it, added] = owner.emplace(text, code);
        EXPECT_TRUE(added) << code << " and " << it->second << " share \"" << text << "\"";
    }
}

TEST_F(ErrorTextTest, LiveTextsFollowThePresentInputsMappingAndAxes)
{
    struct Case {
        const char* what;
        int32_t code;
        // For -105 a bit mask of the drives that are not ready, bit n for axis n: 0x5 has bits 0
        // and 2 set and names X and Z.
        uint32_t detail;
        std::set<int> active;
        std::map<int, std::string> mapped;
        std::set<int> axes;
        std::string expected;
    };
    const std::set<int> xyz{0, 1, 2};
    // The rows fix the precedence. Input 1, the stop, wins over an active limit, and an active
    // input wins over the code raised, so -101 and -102 can swap texts. Limit inputs are 20 + axis
    // for minus and 40 + axis for plus, and the lowest axis comes first: with 22 and 41 active, Y+
    // (axis 1) beats Z- (axis 2). On one axis minus comes before plus, and axes that are not
    // present are skipped. Alarm 1 takes its name from input 2, alarm 2 from input 3.
    const Case cases[] = {
        {"raised stop, no input", -101, 0, {}, {}, xyz, "emergency stop switch triggered"},
        {"raised limit, no input", -102, 0, {}, {}, xyz, "limit or home switch triggered"},
        {"stop input wins", -102, 0, {1, 21}, {{21, "limit- axis Y"}}, xyz, "emergency stop switch triggered"},
        {"limit input wins", -101, 0, {21}, {{21, "limit- axis Y"}}, xyz, "limit or home switch triggered: limit- axis Y"},
        {"unmapped limit", -101, 0, {41}, {}, xyz, "limit or home switch triggered"},
        {"lowest axis first", -102, 0, {42, 41, 21}, {{21, "Y-"}, {41, "Y+"}, {42, "Z+"}}, xyz,
         "limit or home switch triggered: Y-"},
        {"plus of a lower axis", -102, 0, {22, 41}, {{22, "Z-"}, {41, "Y+"}}, xyz,
         "limit or home switch triggered: Y+"},
        {"absent axis skipped", -102, 0, {20, 42}, {{20, "X-"}, {42, "Z+"}}, {1, 2},
         "limit or home switch triggered: Z+"},
        {"alarm 1 unmapped", -103, 0, {}, {{3, "Coolant"}}, xyz, "alarm input #1 triggered"},
        {"alarm 1 mapped", -103, 0, {}, {{2, "Spindle alarm"}}, xyz, "Alarm triggered: Spindle alarm"},
        {"alarm 2 unmapped", -104, 0, {}, {{2, "Spindle alarm"}}, xyz, "alarm input #2 triggered"},
        {"alarm 2 mapped", -104, 0, {}, {{3, "Coolant"}}, xyz, "Alarm triggered: Coolant"},
        {"name is not a format", -103, 0, {}, {{2, "%s %d %n"}}, xyz, "Alarm triggered: %s %d %n"},
        {"no drive bits", -105, 0, {}, {}, xyz, "one or more servo drives not ready"},
        {"bits of absent axes", -105, 0x18, {}, {}, xyz, "one or more servo drives not ready"},
        {"first and third axis", -105, 0x5, {}, {}, xyz, "servo drive of axis X, Z is not ready"},
        {"bits beyond nine axes", -105, 0x80000202, {}, {}, {1, 9}, "servo drive of axis Y is not ready"},
        {"all nine axes", -105, 0x1ff, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8},
         "servo drive of axis X, Y, Z, A, B, C, U, V, W is not ready"},
    };
    for (const auto& c : cases) {
        FakeSignals signals;
        signals.active = c.active;
        signals.mapped = c.mapped;
        signals.axes = c.axes;
        SetHardwareSignalInfo(&signals);
        EXPECT_EQ(TextOf(c.code, c.detail), c.expected) << c.what;
        // The source lives for one pass of the loop, so it is taken out before it is destroyed.
        SetHardwareSignalInfo(nullptr);
    }
}

// Before the hardware link is installed the texts claim no input, signal or axis.
TEST_F(ErrorTextTest, LiveTextsWithoutHardwareLinkNameNothing)
{
    const std::pair<Error_t, std::string> cases[] = {
        {Error_t(-101), "emergency stop switch triggered"},
        {Error_t(-102), "limit or home switch triggered"},
        {Error_t(-103), "alarm input #1 triggered"},
        {Error_t(-104), "alarm input #2 triggered"},
        {Error_t(-105), "one or more servo drives not ready"},
    };
    for (const auto& [error, text] : cases) {
        Error_t withDetail = error;
        // Bits for all nine axes are set, yet -105 must keep its general text, since no axis
        // counts as present without the link. The other codes must ignore the detail.
        withDetail.SetDetail(0x1ff);
        EXPECT_EQ(GetErrorText(withDetail), text) << error.GetCode();
    }
}

// Texts are looked up in the catalog active at the call; a pattern is translated first
// and filled afterwards, and a broken translation cannot turn the filling into printf.
TEST_F(ErrorTextTest, TextsComeFromTheActiveCatalogWhenBuilt)
{
    auto* translations = new wxTranslations;
    // The translations object takes ownership of the loader, which holds the catalog's bytes.
    translations->SetLoader(new MemoryCatalogLoader(MakeCatalog({
        {"user break", "Abbruch durch Benutzer"},
        {"unknown system error #", "unbekannter Systemfehler #"},
        {"servo drive of axis %s is not ready", "Antrieb der Achse %s ist nicht bereit"},
        {"Alarm triggered: %s", "%d Alarm %n: %s %s"},
    })));
    // The language must be set before AddCatalog, which uses it to choose the catalog to load.
    translations->SetLanguage("de");
    ASSERT_TRUE(translations->AddCatalog("corvanto2"));
    wxTranslations::Set(translations);
    FakeSignals signals;
    signals.axes = {0, 1, 2};
    signals.mapped = {{2, "Spindel"}};
    SetHardwareSignalInfo(&signals);

    EXPECT_EQ(TextOf(-100), "Abbruch durch Benutzer");
    // The original looked up is the part before the number, which is appended after translation.
    // The catalog thus needs one entry for all unknown codes.
    EXPECT_EQ(TextOf(-5), "unbekannter Systemfehler #-5");
    EXPECT_EQ(TextOf(-105, 0x5), "Antrieb der Achse X, Z ist nicht bereit");
    // The one value goes to the first %s. The %d, the %n and the second %s of the translation stay
    // as plain characters.
    EXPECT_EQ(TextOf(-103), "%d Alarm %n: Spindel %s");
    EXPECT_EQ(TextOf(-106), "safety door is open"); // no translation: the English text

    // Deletes the German translations. The next text must be English again, which shows that no
    // translated text is kept between calls.
    wxTranslations::Set(nullptr);
    EXPECT_EQ(TextOf(-100), "user break");
}
