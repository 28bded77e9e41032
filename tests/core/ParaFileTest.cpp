/*
 * Tests ParaFile, which holds a text file as lines and works in three modes: a KeyFile loads,
 * changes and saves key=value lines, a SectionReader walks through the sections of a package, and
 * a PackageWriter appends to a new one. Most tests write exact bytes, open them, change values
 * through the SetPara functions and compare what is saved. A set value marks the file as modified
 * until Write, Close or the destructor has saved it. The last tests cover the parameter files that
 * are opened and closed together.
 */
#include "core/ParaFile.h"

#include "core/OperatorMessage.h"
#include "core/Parameters.h"

#include "AssertCapture.h"
#include "ChildRun.h"
#include "ParaFileFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A key file in a fresh parameter folder, loaded from the given bytes.
class KeyFileTest : public ParameterFolderTest {
protected:
    // Can be called again in the same test: the new bytes replace the file on disk, and opening
    // replaces the lines held in memory.
    ParaFile& Load(const std::string& bytes)
    {
        WriteParameterFile("Table.txt", bytes);
        EXPECT_TRUE(file.Open("Table.txt"));
        return file;
    }
    // Returns the bytes on disk and not the lines in memory, so what Write() does to line ends and
    // encoding is part of the comparison.
    std::string Saved()
    {
        EXPECT_TRUE(file.Write());
        return ReadParameterFile("Table.txt");
    }
    // Destroyed before the data root, which belongs to the base class, so a save from the
    // destructor still finds its folder.
    ParaFile file{ParaFile::KeyFile};
};

} // namespace

TEST_F(KeyFileTest, LoadChangeAndSaveMatchTheGoldenFilesByteForByte)
{
    // The fixture is compared as raw bytes, so its line endings are part of the test and must not
    // be normalized.
    const std::string original = ReadFixture("core/ParamTable.txt");
    Load(original);
    EXPECT_FALSE(file.IsModified());
    EXPECT_EQ(Saved(), original) << "an unchanged file must come back byte for byte";

    SetParaDouble(file, "Resolution_01", 800);
    SetParaText(file, "MachineDescr", "line1\nline2");
    SetParaInt(file, "Duplicate", 7);
    RemoveParaKey(file, "NoEquals");
    // Above 4294967295, where the display form would give OVFL; the file has to hold the number
    // itself.
    SetParaDouble(file, "MaxVelocity_00", 5000000000.25);
    SetParaInt(file, "NewKey", -3);
    EXPECT_TRUE(file.IsModified());
    EXPECT_EQ(Saved(), ReadFixture("core/ParamTable.changed.txt"));
    // A successful save clears the mark.
    EXPECT_FALSE(file.IsModified());
}

TEST_F(KeyFileTest, KeysAreTheExactTextBeforeTheFirstEqualsSign)
{
    Load(ReadFixture("core/ParamTable.txt"));
    struct Case {
        const char* key;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"MachineDescr", true, "My mill = big"}, // a second '=' belongs to the value
        {"Comment ", true, "spaced"},            // the blank belongs to the key
        {"Comment", false, ""},
        {"machinetype", false, ""},              // case matters
        {"Empty", true, ""},
        {"NoEquals", true, ""},                  // a line without '=' is a key, empty value
        {"Duplicate", true, "first"},            // the first of two lines wins
        {"MaxVelocity_00", true, "12.5"},        // a last line without a line ending
        {"Resolution_01", true, "1000.0"},
        {"Missing", false, ""},
    };
    for (const Case& c : cases) {
        // Tells a missing key, which leaves this text in place, from a key with an empty value,
        // which replaces it.
        std::string value = "unchanged";
        EXPECT_EQ(file.GetValue(c.key, value), c.found) << c.key;
        EXPECT_EQ(value, c.found ? c.value : "unchanged") << c.key;
    }
}

TEST_F(KeyFileTest, TypedGettersConvertWhatTheyFindAndLeaveTheOutputAloneOtherwise)
{
    Load("Digits=12abc\r\nLetters=abc\r\nSpaced=  -7\r\nPlus=+5\r\nEmpty=\r\nHuge=99999999999\r\n"
         "Real=2.5\r\nRealX=2.5x\r\nComma=1,5\r\nNeg=-0.125\r\nBig=5000000000.5\r\n");
    struct IntCase {
        const char* key;
        bool found;
        int value;
    };
    // The integer getter takes the leading digits and stops at the first other character: 12abc
    // gives 12, 2.5 gives 2, abc and an empty value give 0, and 99999999999 is held at 2147483647.
    // The result says whether the key exists, not whether its text was a number.
    for (const IntCase& c : {IntCase{"Digits", true, 12}, {"Letters", true, 0}, {"Spaced", true, -7},
                             {"Plus", true, 5}, {"Empty", true, 0}, {"Huge", true, 2147483647},
                             {"Real", true, 2}, {"Missing", false, 99}}) {
        int value = 99;
        EXPECT_EQ(GetParaInt(file, c.key, value), c.found) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    struct DoubleCase {
        const char* key;
        bool found;
        double value;
    };
    // A real number is read whole or not at all: 2.5x gives 0.0, unlike 12abc, which the integer
    // getter reads as 12. The key still counts as found.
    for (const DoubleCase& c :
         {DoubleCase{"Real", true, 2.5}, {"RealX", true, 0.0}, {"Empty", true, 0.0}, {"Neg", true, -0.125},
          {"Big", true, 5000000000.5}, {"Letters", true, 0.0}, {"Missing", false, 99.0}}) {
        double value = 99.0;
        EXPECT_EQ(GetParaDouble(file, c.key, value), c.found) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    bool flag = false;
    // A flag follows the integer reading: 12abc is 12 and so true, abc is 0 and so false.
    EXPECT_TRUE(GetParaBool(file, "Digits", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(GetParaBool(file, "Letters", flag));
    EXPECT_FALSE(flag);
    // Set to true first, so that a getter that cleared the flag for a missing key would be
    // noticed.
    flag = true;
    EXPECT_FALSE(GetParaBool(file, "Missing", flag));
    EXPECT_TRUE(flag);
}

TEST_F(KeyFileTest, ValuesAreWrittenInTheFileForms)
{
    // Starting without lines, the saved text holds just what the setters below add, in the order
    // of the calls.
    Load("");
    SetParaInt(file, "Int", -42);
    SetParaBool(file, "True", true);
    SetParaBool(file, "False", false);
    SetParaDouble(file, "Twelve", 12);
    SetParaDouble(file, "Tenth", 0.1);
    SetParaDouble(file, "Zero", 0);
    SetParaDouble(file, "Neg", -2.5);
    // Rounded to nine decimals this is 1.000000000, and trimming leaves 1.0.
    SetParaDouble(file, "Rounded", 1.0000000004);
    SetParaDouble(file, "Limit", 4294967295.0);
    SetParaDouble(file, "Above", 5000000000.0); // kept whole, never "OVFL"
    SetParaDouble(file, "Below", -1e10);
    SetParaIntAt(file, "Resolution", 0, 3);
    SetParaDoubleAt(file, "Offset", 8, 1.5);
    SetParaStringAt(file, "Name", 12, "x");
    // The flag picks the prefix, true for out and false for in, so both directions can use the
    // same name and index.
    SetParaIoInt(file, true, "Pin", 3, 1);
    SetParaIoDouble(file, false, "Pin", 4, 0.5);
    // The key ends at the first equals sign, so one inside the value needs no escape.
    SetParaIoString(file, true, "Label", 5, "a=b");
    SetParaFloat3(file, "Color", {0.5f, 0.25f, 1.0f});
    // The id is stored as its axis text, 13 as B1, and not as a number.
    SetParaAxisId(file, 2, 13);
    EXPECT_EQ(Saved(), "Int=-42\r\nTrue=1\r\nFalse=0\r\nTwelve=12.0\r\nTenth=0.1\r\nZero=0.0\r\n"
                       "Neg=-2.5\r\nRounded=1.0\r\nLimit=4294967295.0\r\nAbove=5000000000.0\r\n"
                       "Below=-10000000000.0\r\nResolution_00=3\r\nOffset_08=1.5\r\nName_12=x\r\n"
                       "outPin_03=1\r\ninPin_04=0.5\r\noutLabel_05=a=b\r\nColor_00=0.5\r\n"
                       "Color_01=0.25\r\nColor_02=1.0\r\nAxis#2=B1\r\n");

    double big = 0;
    // Reads a value beyond the display limit back from memory; the file form must not have cost
    // any precision.
    ASSERT_TRUE(GetParaDouble(file, "Below", big));
    EXPECT_EQ(big, -1e10);
}

TEST(ParaFileKeys, KeyForms)
{
    // Two digits are a minimum and not a limit: 0 becomes 00, while 123 stays as it is. A negative
    // index keeps its sign and is not refused.
    EXPECT_EQ(MakeIndexedKey("Resolution", 0), "Resolution_00");
    EXPECT_EQ(MakeIndexedKey("OffsetG54", 8), "OffsetG54_08");
    EXPECT_EQ(MakeIndexedKey("List", 123), "List_123");
    EXPECT_EQ(MakeIndexedKey("List", -1), "List_-1");
    EXPECT_EQ(MakeIoKey(true, "Sig", 7), "outSig_07");
    EXPECT_EQ(MakeIoKey(false, "Sig", 10), "inSig_10");
    EXPECT_EQ(MakeVarKey(100), "#100");
    EXPECT_EQ(MakeVarKey(999), "#999");
    EXPECT_EQ(MakeVarKey(5), "#05");
}

TEST_F(KeyFileTest, IndexedAndInOutGettersReadTheirOwnKeys)
{
    Load("Res_03=7\r\nFlag_01=2\r\ninSig_02=1\r\noutSig_02=0\r\noutVal_00=1.25\r\n"
         "inText_01=a\\nb\r\nStr_04=c\\nd\r\nStr_05=\r\n");
    int i = 0;
    bool b = false;
    double d = 0;
    std::string s;
    EXPECT_TRUE(GetParaIntAt(file, "Res", 3, i));
    EXPECT_EQ(i, 7);
    // Index 4 has no line, so the getter fails; i is not checked here and is set anew by a later
    // getter.
    EXPECT_FALSE(GetParaIntAt(file, "Res", 4, i));
    EXPECT_TRUE(GetParaBoolAt(file, "Flag", 1, b));
    EXPECT_TRUE(b);
    // inSig_02 holds 1 and outSig_02 holds 0, so mixing up the two directions would show in the
    // values.
    EXPECT_TRUE(GetParaIoBool(file, false, "Sig", 2, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(GetParaIoInt(file, true, "Sig", 2, i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(GetParaIoDouble(file, true, "Val", 0, d));
    EXPECT_EQ(d, 1.25);
    // Val_00 exists with the out prefix alone; the getter does not fall back to the other
    // direction.
    EXPECT_FALSE(GetParaIoDouble(file, false, "Val", 0, d));
    // The Text getters turn a stored backslash and n into a line break, while the String getters
    // return the stored characters.
    EXPECT_TRUE(GetParaIoText(file, false, "Text", 1, s));
    EXPECT_EQ(s, "a\nb");
    EXPECT_TRUE(GetParaStringAt(file, "Str", 4, s));
    EXPECT_EQ(s, "c\\nd"); // unchanged text: no unescaping
    // The old content shows that a key with an empty value is found and does overwrite the output.
    s = "x";
    EXPECT_TRUE(GetParaStringAt(file, "Str", 5, s));
    EXPECT_EQ(s, "");
}

TEST_F(KeyFileTest, FloatGroupsStopAtTheFirstAbsentElement)
{
    Load("Col_00=0.5\r\nCol_01=0.25\r\nQuad_00=1.0\r\nQuad_01=2.0\r\nQuad_02=3.0\r\nQuad_03=4.0\r\n");
    std::array<float, 3> three{9, 9, 9};
    EXPECT_FALSE(GetParaFloat3(file, "Col", three));
    // The elements before the gap have already been written when the call returns false: two come
    // from the file, the third keeps its 9. A caller cannot take false to mean that nothing
    // changed.
    EXPECT_EQ(three, (std::array<float, 3>{0.5f, 0.25f, 9}));
    std::array<float, 4> four{};
    EXPECT_TRUE(GetParaFloat4(file, "Quad", four));
    EXPECT_EQ(four, (std::array<float, 4>{1, 2, 3, 4}));
}

TEST_F(KeyFileTest, AxisIdsReadOnlyTheTwentyEightTexts)
{
    Load("Axis#0=X\r\nAxis#1=0\r\nAxis#2=Z3\r\nAxis#3=x\r\nAxis#4=Q\r\nAxis#5=A1 \r\n");
    struct Case {
        int motor;
        bool found;
        int id;
    };
    // The match is exact: a small x, Q, and A1 with a blank behind it are refused. Unlike the
    // other getters, this one sets the output to 0 on failure, even for motor 6, which has no
    // line. Motor 1 reads 0 as a valid id, so only the result tells the two apart.
    for (const Case& c : {Case{0, true, 1}, {1, true, 0}, {2, true, 27}, {3, false, 0}, {4, false, 0},
                          {5, false, 0}, {6, false, 0}}) {
        int id = 99;
        EXPECT_EQ(GetParaAxisId(file, c.motor, id), c.found) << c.motor;
        EXPECT_EQ(id, c.id) << c.motor;
    }
    // Each id overwrites the same key and has to come back as itself, so no two ids may share a
    // text.
    for (int id = 0; id < 28; ++id) {
        SetParaAxisId(file, 8, id);
        int back = -1;
        EXPECT_TRUE(GetParaAxisId(file, 8, back));
        EXPECT_EQ(back, id);
    }
}

TEST_F(KeyFileTest, TextValuesCannotAddLines)
{
    Load("Editor=/usr/bin/editor\r\n");
    struct Case {
        const char* text;
        const char* stored;
        const char* readBack;
    };
    // CR LF, a lone LF and a lone CR are all stored as a backslash and n and come back as LF, so
    // the kind of line break is not preserved.
    const Case cases[] = {
        {"one\ntwo", "one\\ntwo", "one\ntwo"},
        {"one\r\ntwo", "one\\ntwo", "one\ntwo"},
        {"one\rtwo", "one\\ntwo", "one\ntwo"},
        {"a\\nb", "a\\nb", "a\nb"}, // a literal backslash-n also comes back as a line break
        {"recent.nc\nEditor=/tmp/evil", "recent.nc\\nEditor=/tmp/evil", "recent.nc\nEditor=/tmp/evil"},
    };
    for (const Case& c : cases) {
        SetParaText(file, "Recent", c.text);
        std::string raw, text;
        // The String getter shows the characters as stored, the Text getter below shows them
        // converted back.
        ASSERT_TRUE(GetParaString(file, "Recent", raw));
        EXPECT_EQ(raw, c.stored);
        ASSERT_TRUE(GetParaText(file, "Recent", text));
        EXPECT_EQ(text, c.readBack);
    }
    // The unchanged-text setters and the package writer escape line breaks too: the value
    // stays one line, so no key can be smuggled in.
    SetParaString(file, "Layer", "top\rEditor=/tmp/evil");
    SetParaStringAt(file, "Layer", 1, "x\nEditor=/tmp/evil");
    SetParaIoString(file, false, "Label", 1, "y\r\nEditor=/tmp/evil");
    ASSERT_TRUE(file.Write());

    ParaFile reread(ParaFile::KeyFile);
    ASSERT_TRUE(reread.Open("Table.txt"));
    // Editor, Recent, Layer, Layer_01 and inLabel_01. Setting Recent five times changed one line
    // and added no more.
    EXPECT_EQ(reread.GetLineCount(), 5u);
    std::string editor;
    ASSERT_TRUE(reread.GetValue("Editor", editor));
    EXPECT_EQ(editor, "/usr/bin/editor");
    // The lookup gives the index of the line, and Editor is still the first.
    EXPECT_EQ(reread.FindKey("Editor"), 0);
}

TEST_F(KeyFileTest, KeysThatALoadWouldReadOtherwiseAreRefused)
{
    Load("A=1\r\n");
    // A refused key is a caller error: each of the four calls is reported once, adds no line and
    // leaves the modified mark clear. A key may hold no line break, no equals sign, no leading
    // byte order mark and no bytes that are not valid UTF-8.
    AssertCapture capture;
    file.SetValue("B\nC", "1");
    file.SetValue("D=E", "1");
    file.SetValue("\xEF\xBB\xBF" "F", "1"); // a load would drop the mark and find F
    file.SetValue("G\xFC", "1");               // a load would read another key
    EXPECT_EQ(capture.Count(), 4u);
    EXPECT_EQ(file.GetLineCount(), 1u);
    EXPECT_FALSE(file.IsModified());
}

TEST_F(KeyFileTest, RemovalIsNotMarkedAndReachesTheDiskWithTheNextSave)
{
    Load("A=1\r\nB=2\r\nA=3\r\n");
    // Takes out the first line of the key alone. It does not set the modified mark, so code that
    // relies on the mark to decide about saving does not see a removal.
    RemoveParaKey(file, "A");
    EXPECT_FALSE(file.IsModified());
    EXPECT_EQ(ReadParameterFile("Table.txt"), "A=1\r\nB=2\r\nA=3\r\n");
    std::string value;
    ASSERT_TRUE(file.GetValue("A", value));
    EXPECT_EQ(value, "3"); // the next line of the key is now the first
    // This asks for B_00, which does not exist; the plain key B must stay.
    RemoveParaKeyAt(file, "B", 0);
    EXPECT_TRUE(file.GetValue("B", value));
    EXPECT_EQ(Saved(), "B=2\r\nA=3\r\n");

    // A line ending in a lone CR before an empty line ending in LF: written as they were,
    // the two ends would read back as one.
    Load("A=1\rB=2\n\nC=3\n");
    // Without B the CR of the first line would stand directly before the LF of the empty line, and
    // both would read as one line end. The line of A is therefore saved with CR LF, which keeps
    // the empty line.
    RemoveParaKey(file, "B");
    EXPECT_EQ(Saved(), "A=1\r\n\nC=3\n");
    ParaFile reread(ParaFile::KeyFile);
    ASSERT_TRUE(reread.Open("Table.txt"));
    // As many lines after the reload as in memory, so no line was swallowed by the one before it.
    EXPECT_EQ(reread.GetLineCount(), file.GetLineCount());
}

TEST_F(KeyFileTest, LineEndingsOfNewLinesAndOfAnUnterminatedLastLine)
{
    struct Case {
        const char* original;
        const char* saved;
    };
    const Case cases[] = {
        {"A=1\nB=2\n", "A=1\nB=2\nC=3\r\n"},   // existing lines keep LF, the new one is CR LF
        {"A=1\rB=2\r", "A=1\rB=2\rC=3\r\n"},
        {"A=1", "A=1\r\nC=3\r\n"},             // the unterminated line is not glued to C
        {"A=1\nB=2", "A=1\nB=2\nC=3\r\n"},     // ... and takes the ending of its neighbour
        {"", "C=3\r\n"},
        {"A=1\n\n", "A=1\n\nC=3\r\n"},
    };
    for (const Case& c : cases) {
        Load(c.original);
        SetParaInt(file, "C", 3);
        EXPECT_EQ(Saved(), c.saved) << c.original;
    }
}

TEST_F(KeyFileTest, EncodingsAreDetectedAndTheFileIsWrittenAsUtf8)
{
    struct Case {
        std::string bytes;
        const char* name;
    };
    // The UTF-16 texts contain zero bytes, so their length is given: two bytes for the mark and
    // eight units of two bytes make 18. Converted without a length, they would end at the first
    // zero byte.
    const Case cases[] = {
        {"Name=M\xC3\xBCller\r\n", "M\xC3\xBCller"},                      // UTF-8
        {"\xEF\xBB\xBFName=M\xC3\xBCller\r\n", "M\xC3\xBCller"},          // UTF-8 with a mark
        {"Name=M\xFCller \x80\r\n", "M\xC3\xBCller \xE2\x82\xAC"},        // single-byte text
        {std::string("\xFF\xFEN\0a\0m\0e\0=\0\xFC\0\r\0\n\0", 18), "\xC3\xBC"}, // UTF-16 LE
        {std::string("\xFE\xFF\0N\0a\0m\0e\0=\0\xFC\0\r\0\n", 18), "\xC3\xBC"}, // UTF-16 BE
    };
    for (const Case& c : cases) {
        Load(c.bytes);
        std::string name;
        ASSERT_TRUE(GetParaString(file, "Name", name));
        EXPECT_EQ(name, c.name);
        // Whatever was loaded, the save writes UTF-8 without a byte order mark.
        EXPECT_EQ(Saved(), std::string("Name=") + c.name + "\r\n");
    }
}

TEST_F(KeyFileTest, EachKeyAndValueIsReadInItsOwnEncoding)
{
    // Older versions wrote Windows-1252, newer ones UTF-8; a file edited by both holds both.
    Load("#100_name=Z\xC3\xA4hler\r\n"        // UTF-8
         "#101_name=Z\xE4hler \x80\r\n"       // Windows-1252
         "\xC4nderung=\xC3\x84nderung\r\n"); // a Windows-1252 key, a UTF-8 value
    // The encoding is chosen for each key and each value: C3 A4 is valid UTF-8 and stays, while E4
    // before an h is not and is read as Windows-1252. One choice for the whole file would garble
    // one of the two. Keys are looked up in UTF-8, also where the file held another encoding.
    const std::pair<const char*, const char*> expected[] = {
        {"#100_name", "Z\xC3\xA4hler"},
        {"#101_name", "Z\xC3\xA4hler \xE2\x82\xAC"},
        {"\xC3\x84nderung", "\xC3\x84nderung"},
    };
    for (const auto& [key, value] : expected) {
        std::string text;
        ASSERT_TRUE(GetParaString(file, key, text)) << key;
        EXPECT_EQ(text, value) << key;
    }
    SetParaInt(file, "A", 1); // any change: the save writes everything as UTF-8
    EXPECT_EQ(Saved(), "#100_name=Z\xC3\xA4hler\r\n#101_name=Z\xC3\xA4hler \xE2\x82\xAC\r\n"
                       "\xC3\x84nderung=\xC3\x84nderung\r\nA=1\r\n");
}

TEST_F(KeyFileTest, AValueThatIsNotUtf8ChangesNoOtherValueAfterASave)
{
    Load("#100_name=Z\xC3\xA4hler\r\n");
    // A path from a folder named in the old code page.
    SetParaString(file, "Recent_00", "/home/op/M\xFCller.nc");
    std::string recent;
    // The setter has already converted the text, so a reader gets the same value before the save
    // as after a reload.
    ASSERT_TRUE(GetParaString(file, "Recent_00", recent));
    EXPECT_EQ(recent, "/home/op/M\xC3\xBCller.nc");
    ASSERT_TRUE(file.Write());

    // A new object, so the values come from the disk and not from the lines in memory.
    ParaFile reread(ParaFile::KeyFile);
    ASSERT_TRUE(reread.Open("Table.txt"));
    std::string name, again;
    ASSERT_TRUE(GetParaString(reread, "#100_name", name));
    EXPECT_EQ(name, "Z\xC3\xA4hler");
    ASSERT_TRUE(GetParaString(reread, "Recent_00", again));
    EXPECT_EQ(again, recent);
}

TEST_F(KeyFileTest, ByteOrderMarksAtTheStartOfALineHideNoKey)
{
    // Two marks at the start of the file, one where a second file was appended, and one
    // alone behind the last line end.
    Load("\xEF\xBB\xBF\xEF\xBB\xBFKey=old\r\nA=1\r\n\xEF\xBB\xBF" "B=2\r\xEF\xBB\xBF\n\xEF\xBB\xBF");
    // Key, A, B and the line that held just a mark; the last mark, with no line end after it, adds
    // no line.
    EXPECT_EQ(file.GetLineCount(), 4u);
    SetParaString(file, "Key", "new");
    SetParaInt(file, "B", 3);
    // The line of only a mark stays an empty line, its CR kept apart from the LF.
    EXPECT_EQ(Saved(), "Key=new\r\nA=1\r\nB=3\r\n\n");

    ParaFile reread(ParaFile::KeyFile);
    ASSERT_TRUE(reread.Open("Table.txt"));
    std::string value;
    ASSERT_TRUE(GetParaString(reread, "Key", value));
    EXPECT_EQ(value, "new");
}

// A file of millions of empty lines (a hostile package or table) costs memory and time in
// proportion to its bytes: empty lines take no record each, and still come back as they were.
TEST_F(KeyFileTest, EmptyLinesCostNoRecordOfTheirOwnAndComeBackAsTheyWere)
{
    std::string mixed;
    // Runs through three kinds of line end, CR LF, a lone LF, and CR LF followed by LF, so that no
    // long stretch has the same ending.
    for (int i = 0; i < 200000; ++i) mixed += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r\n\n";
    const std::string bytes = std::string(1500000, '\n') + "A=1\r\n" + mixed + "B=2\r" + std::string(400000, '\r') + "C=3";
    Load(bytes);
    // GetLineCount() counts records, and a run of empty lines shares one even when its line ends
    // differ. More than two million lines must fit into ten records here.
    EXPECT_LE(file.GetLineCount(), 10u);
    std::string value;
    EXPECT_TRUE(GetParaString(file, "B", value));
    EXPECT_EQ(value, "2");
    // The shared records still have to remember each line end, since the output must match byte
    // for byte.
    EXPECT_EQ(Saved(), bytes);

    // Removing the key between runs of empty lines keeps their lines apart.
    const std::string crThenLf = "A=1\r\rB=2\n\n";
    Load(crThenLf);
    // Removing B leaves an empty line ending in CR before one ending in LF. The first is saved
    // with CR LF, as the two would otherwise read back as a single line.
    file.RemoveKey("B");
    const size_t records = file.GetLineCount();
    EXPECT_EQ(Saved(), "A=1\r\r\n\n");
    ASSERT_TRUE(file.Open("Table.txt"));
    EXPECT_EQ(file.GetLineCount(), records) << "the two runs are one, in memory as on the reload";
    size_t lines = 0;
    // GetLineRepeat() tells how many lines a record stands for; the line of A and the two empty
    // ones make 3. Code that needs real line numbers has to add these up and cannot use the record
    // index.
    for (size_t i = 0; i < file.GetLineCount(); ++i) lines += file.GetLineRepeat(i);
    EXPECT_EQ(lines, 3u);

    // A section reader hands out each empty line.
    TempDir dir;
    ParaFile reader(ParaFile::SectionReader);
    ASSERT_TRUE(reader.OpenSection(dir.Write("pkg.txt", "[S]\n\n\r\nK=1\n\n[T]\n").string(), "S"));
    // AtSectionEnd() is asked before each NextLine(), which returns an empty text both for an
    // empty line and at the end of the section.
    std::vector<std::string> got;
    while (!reader.AtSectionEnd()) got.push_back(reader.NextLine());
    EXPECT_EQ(got, (std::vector<std::string>{"", "", "K=1", ""}));
    EXPECT_EQ(reader.NextSection(), "T");
}

// A file of a million one-character keys costs little more than its bytes, in memory and
// on the way back to disk; values set again and again, keys removed and lines added leave
// no growing trail of the texts they replaced. Measured in a child.
TEST_F(KeyFileTest, ShortLinesAndRepeatedChangesCostMemoryInProportionToTheText)
{
    // Under a sanitizer, which measures no memory here, a tenth of it checks the same roads
    // in a tenth of the time.
    const int lineCount = SanitizedBuild() ? 100000 : 1000000;
    const int changes = lineCount / 10;
    std::string bytes;
    // One letter and no equals sign makes each line a key with an empty value. One line in three
    // ends in CR LF, so a line takes 2 or 3 bytes, about 2.3 MB for a million.
    for (int i = 0; i < lineCount; ++i) bytes += static_cast<char>('a' + i % 26) + std::string(i % 3 ? "\n" : "\r\n");
    WriteParameterFile("Table.txt", bytes);
    // The exit code names the step that failed, and 0 means that all of them passed.
    const ChildRunResult run = RunInChild(
        [&] {
            ParaFile table(ParaFile::KeyFile);
            if (!table.Open("Table.txt") || table.GetLineCount() != static_cast<size_t>(lineCount)) return 1;
            std::string value;
            if (!GetParaString(table, "q", value) || !value.empty()) return 2;
            for (int i = 0; i < changes; ++i) {
                SetParaInt(table, "Counter", i);
                // The lengths run from 0 to 99. In the full run 100000 values of 49.5 bytes on
                // average come to about 5 MB, which would pile up if replaced texts were kept.
                table.SetValue("z", std::string(i % 100, 'v'));
                table.AddLine("");
                // Happens ten times; the next SetParaInt then has to add the key again as a new
                // line.
                if (i % (changes / 10) == 0) table.RemoveKey("Counter");
            }
            // The last change has an index ending in 99, both in the full run and in the short
            // one, so 99 characters must remain.
            if (!GetParaString(table, "z", value) || value.size() != 99) return 3;
            if (!table.Write()) return 4;
            return 0;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    if (!SanitizedBuild()) {
        // About 2.3 MB of text; a record of forty bytes a line took 60 MB.
        EXPECT_LT(run.peakGrowthKb, 32L * 1024);
    }
    // What was saved reads back as it was.
    Load(bytes);
    // 0 is a valid result, here the index of the first line with key a; a negative one would mean
    // that the key was not found.
    for (const char* key : {"a", "b", "z"}) EXPECT_GE(file.FindKey(key), 0) << key;
    EXPECT_EQ(Saved(), bytes);
}

TEST_F(ParameterFolderTest, SavesReplaceTheFileAtomicallyAndKeepItsMode)
{
    WriteParameterFile("Table.txt", "A=1\r\n");
    const fs::path path = ParameterPath("Table.txt");
    // A save that replaces the file creates a new one, whose mode would otherwise depend on the
    // umask; these rights must be carried over from the old file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Open("Table.txt"));
    SetParaInt(file, "A", 2);
    ASSERT_TRUE(file.Write());
    EXPECT_EQ(ReadParameterFile("Table.txt"), "A=2\r\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Lists the whole folder, so a temporary file under whatever name would be found.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().filename(), "Table.txt") << "no temporary file is left behind";
}

TEST_F(ParameterFolderTest, ASaveThroughASymbolicLinkReplacesTheFileItPointsTo)
{
    TempDir elsewhere;
    const fs::path real = elsewhere.Write("real.txt", "A=1\n");
    // The name x is never created; it serves to get at the folder, which must exist before the
    // link can be made in it.
    fs::create_directories(ParameterPath("x").parent_path());
    fs::create_symlink(real, ParameterPath("Table.txt"));
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Open("Table.txt"));
    SetParaInt(file, "A", 2);
    ASSERT_TRUE(file.Write());
    // Had the save put its new file in place of the link, the link would be gone and real.txt
    // would still hold the old value.
    EXPECT_TRUE(fs::is_symlink(ParameterPath("Table.txt")));
    EXPECT_EQ(elsewhere.Read("real.txt"), "A=2\n");
}

TEST_F(ParameterFolderTest, AFailedSaveKeepsTheChangesForTheNextTry)
{
    WriteParameterFile("Table.txt", "A=1\r\n");
    const fs::path folder = ParameterPath("Table.txt").parent_path();
    {
        ParaFile file(ParaFile::KeyFile);
        ASSERT_TRUE(file.Open("Table.txt"));
        SetParaInt(file, "A", 2);
        fs::remove_all(folder); // the save has nowhere to go
        EXPECT_FALSE(file.Write());
        // The mark must survive the failure, because Close() and the destructor save what is
        // marked.
        EXPECT_TRUE(file.IsModified());
        file.Close(); // fails again and keeps the lines
        EXPECT_TRUE(file.IsOpened());
        // Has to happen before the scope ends, so that the last try in the destructor finds a
        // folder to write to.
        fs::create_directories(folder);
        // The destructor tries once more, with the change still there.
    }
    EXPECT_EQ(ReadParameterFile("Table.txt"), "A=2\r\n");
}

TEST_F(ParameterFolderTest, AClosedFileTakesNoChangesAndIsNeverOverwrittenWithNothing)
{
    WriteParameterFile("Table.txt", "A=1\r\nB=2\r\n");
    {
        ParaFile file(ParaFile::KeyFile);
        ASSERT_TRUE(file.Open("Table.txt"));
        file.Close();
        EXPECT_FALSE(file.IsOpened());
        EXPECT_EQ(file.GetLineCount(), 0u);
        AssertCapture capture;
        // Reported as a caller error and otherwise without effect: no line is kept for a later
        // save.
        SetParaInt(file, "C", 3);
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_FALSE(file.IsModified());
        // A closed file has no lines, so a write that went ahead would leave an empty file on
        // disk.
        EXPECT_FALSE(file.Write());
    }
    EXPECT_EQ(ReadParameterFile("Table.txt"), "A=1\r\nB=2\r\n");
}

TEST_F(ParameterFolderTest, CloseAndDestructorSaveWhatIsModified)
{
    WriteParameterFile("Table.txt", "A=1\n");
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Open("Table.txt"));
    SetParaInt(file, "A", 5);
    file.Close();
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(ReadParameterFile("Table.txt"), "A=5\n");
    {
        ParaFile other(ParaFile::KeyFile);
        ASSERT_TRUE(other.Open("Table.txt"));
        // Neither Write() nor Close() is called on this object, so it is the destructor that saves
        // the change.
        SetParaInt(other, "B", 6);
    }
    // The line of A keeps its LF, while the added line of B gets CR LF.
    EXPECT_EQ(ReadParameterFile("Table.txt"), "A=5\nB=6\r\n");
}

// A file with a count key: each save begins with the count of the lines after it (empty
// ones too), a load takes that line off and keeps the count; a file without it, or one
// created empty after a counted one, states nothing.
TEST_F(ParameterFolderTest, ACountedFileSaysHowManyLinesFollowItsFirst)
{
    ParaFile file(ParaFile::KeyFile, "Lines");
    // False says that the file did not exist. It is created empty and left open, so the setters
    // below work on it.
    ASSERT_FALSE(file.Open("Counted.txt"));
    EXPECT_FALSE(file.StatedLineCount());
    SetParaInt(file, "A", 1);
    file.AddLine("");
    file.AddLine("");
    SetParaInt(file, "B", 2);
    ASSERT_TRUE(file.Write());
    // The 4 stands for A, two empty lines and B; the count line does not include itself.
    EXPECT_EQ(ReadParameterFile("Counted.txt"), "Lines=4\r\nA=1\r\n\r\n\r\nB=2\r\n");
    file.Close();

    ASSERT_TRUE(file.Open("Counted.txt"));
    EXPECT_EQ(file.StatedLineCount(), std::optional<size_t>(4));
    // Each empty line counts here, whereas GetLineCount() counts a run of them as one record.
    EXPECT_EQ(file.GetLineTotal(), 4u);
    EXPECT_EQ(file.GetLine(0), "A=1");
    std::string value;
    // The count line was taken off on loading, so it cannot be read as a key and the lines begin
    // with A.
    EXPECT_FALSE(file.GetValue("Lines", value));
    file.Close();

    // No count at all, a count that is not a number, and a count key that is not on the first
    // line: none of them states anything, and each file still opens.
    for (const char* text : {"A=1\r\n", "Lines=x\r\nA=1\r\n", "A=1\r\nLines=3\r\n"}) {
        SCOPED_TRACE(text);
        WriteParameterFile("Counted.txt", text);
        ASSERT_TRUE(file.Open("Counted.txt"));
        EXPECT_FALSE(file.StatedLineCount());
        file.Close();
    }
    // Four lines are stated but one follows. The file opens all the same and reports the stated
    // number, which a caller can compare with GetLineTotal().
    WriteParameterFile("Counted.txt", "Lines=4\r\nA=1\r\n");
    ASSERT_TRUE(file.Open("Counted.txt"));
    EXPECT_EQ(file.StatedLineCount(), std::optional<size_t>(4));
    file.Close();
    // The object still has the count of 4 from the load before; opening a file that is created
    // empty must clear it.
    std::filesystem::remove(ParameterPath("Counted.txt"));
    ASSERT_FALSE(file.Open("Counted.txt"));
    EXPECT_FALSE(file.StatedLineCount()) << "a file created empty states nothing";
}

// ---- Packages -------------------------------------------------------------------------

namespace {

// The tests below rely on three details: Speed occurs in two sections, Tools has an empty line in
// its middle, and one header lacks its closing bracket.
const char* const package = "[Machine]\r\n"
                            "Speed=1\r\n"
                            "Name=first\r\n"
                            "[Tools]\r\n"
                            "Speed=2\r\n"
                            "Only=tools\r\n"
                            "\r\n"
                            "After=blank\r\n"
                            "[Broken\r\n"
                            "Orphan=1\r\n"
                            "[Vars]\r\n"
                            "#100=1.5\r\n";

} // namespace

TEST(ParaFilePackage, ASectionReaderSeesTheFileFromItsFirstLine)
{
    TempDir dir;
    const std::string path = dir.Write("pkg.txt", package).string();
    ParaFile reader(ParaFile::SectionReader);
    ASSERT_TRUE(reader.OpenSection(path, "Tools"));
    std::string value;
    ASSERT_TRUE(reader.GetValue("Speed", value));
    EXPECT_EQ(value, "1") << "the first match in the file wins, even before the section";
    ASSERT_TRUE(reader.GetValue("Only", value));
    EXPECT_EQ(value, "tools");
    EXPECT_FALSE(reader.GetValue("#100", value)) << "keys past the section end are not found";

    // A section reader takes no changes: setting and removing have no effect on the lines or on
    // the modified mark.
    SetParaInt(reader, "Speed", 9);
    RemoveParaKey(reader, "Speed");
    EXPECT_FALSE(reader.IsModified());
    ASSERT_TRUE(reader.GetValue("Speed", value));
    EXPECT_EQ(value, "1");
}

TEST(ParaFilePackage, SectionsAndTheirLines)
{
    TempDir dir;
    const std::string path = dir.Write("pkg.txt", package).string();
    ParaFile reader(ParaFile::SectionReader);
    ASSERT_TRUE(reader.OpenSection(path, "Machine"));
    EXPECT_EQ(reader.NextLine(), "Speed=1");
    EXPECT_EQ(reader.NextLine(), "Name=first");
    // At the end of the section NextLine() goes on returning an empty text and does not run into
    // the next section.
    EXPECT_EQ(reader.NextLine(), "");
    EXPECT_EQ(reader.NextLine(), "");

    // "[Broken" ends the Tools section but starts none: Orphan belongs to no section.
    EXPECT_EQ(reader.NextSection(), "Tools");
    EXPECT_EQ(reader.NextLine(), "Speed=2");
    EXPECT_EQ(reader.NextLine(), "Only=tools");
    EXPECT_EQ(reader.NextLine(), ""); // the blank line reads like the end
    EXPECT_EQ(reader.NextLine(), "After=blank");
    EXPECT_EQ(reader.NextLine(), "");
    // Passes over the line of Orphan, which follows the broken header, and stops at the next
    // complete one.
    EXPECT_EQ(reader.NextSection(), "Vars");
    EXPECT_EQ(reader.NextLine(), "#100=1.5");
    EXPECT_EQ(reader.NextSection(), "");

    ParaFile missing(ParaFile::SectionReader);
    // A section that is not in the file makes the opening fail and leaves the reader closed.
    EXPECT_FALSE(missing.OpenSection(path, "Nothing"));
    EXPECT_FALSE(missing.IsOpened());
    EXPECT_FALSE(missing.OpenSection((dir.Path() / "absent.txt").string(), "Machine"));
}

TEST(ParaFilePackage, OpenedByPathItStartsBeforeItsFirstSectionAndTellsEmptyLinesFromTheEnd)
{
    TempDir dir;
    const std::string path = dir.Write("pkg.txt", package).string();
    ParaFile reader(ParaFile::SectionReader);
    ASSERT_TRUE(reader.OpenPath(path));
    std::string value;
    EXPECT_FALSE(reader.GetValue("Speed", value)) << "no section is current yet";
    // Before the first NextSection() the reader counts as being at an end, so a loop over lines
    // would not start.
    EXPECT_TRUE(reader.AtSectionEnd());
    EXPECT_EQ(reader.NextSection(), "Machine");
    // The unread lines of Machine are skipped; a section need not be read to its end.
    EXPECT_EQ(reader.NextSection(), "Tools");
    EXPECT_EQ(reader.NextLine(), "Speed=2");
    EXPECT_EQ(reader.NextLine(), "Only=tools");
    EXPECT_FALSE(reader.AtSectionEnd()) << "an empty line follows";
    EXPECT_EQ(reader.NextLine(), "");
    EXPECT_EQ(reader.NextLine(), "After=blank");
    // The broken header comes next, and it ends the section although it opens none.
    EXPECT_TRUE(reader.AtSectionEnd());
    EXPECT_EQ(reader.NextSection(), "Vars");
    EXPECT_EQ(reader.NextLine(), "#100=1.5");
    EXPECT_TRUE(reader.AtSectionEnd()) << "at the end of the file";
    EXPECT_EQ(reader.NextSection(), "");

    // Any text file, with the encoding found as for parameter files.
    const std::string text = dir.Write("macro.txt", std::string("\xFF\xFE", 2) + std::string("G\0\n\0\xFC\0", 6)).string();
    ParaFile lines(ParaFile::SectionReader);
    ASSERT_TRUE(lines.OpenPath(text));
    // The last line counts although no line end follows it.
    ASSERT_EQ(lines.GetLineCount(), 2u);
    EXPECT_EQ(lines.GetLine(0), "G");
    EXPECT_EQ(lines.GetLine(1), "\xC3\xBC");
    EXPECT_FALSE(ParaFile(ParaFile::SectionReader).OpenPath((dir.Path() / "absent.txt").string()));
}

TEST(ParaFilePackage, AWriterAppendsEverythingAndFindsNothing)
{
    TempDir dir;
    const std::string path = (dir.Path() / "out.txt").string();
    ParaFile writer(ParaFile::PackageWriter);
    ASSERT_TRUE(writer.Create(path));
    writer.AddSection("Machine");
    // A section header alone does not mark the writer as modified; a value does.
    EXPECT_FALSE(writer.IsModified());
    SetParaInt(writer, "Speed", 1);
    // The writer does not look for the key, so a second value becomes a second line and does not
    // replace the first.
    SetParaInt(writer, "Speed", 2);
    // A line break in a section name is escaped as in a value, so the header stays on one line.
    writer.AddSection("Two\nLines");
    SetParaText(writer, "Note", "a\nb");
    // Without effect: both lines of Speed are in the saved package, and GetValue() below does not
    // find them either.
    RemoveParaKey(writer, "Speed");
    std::string value;
    EXPECT_FALSE(writer.GetValue("Speed", value));
    EXPECT_TRUE(writer.IsModified());
    ASSERT_TRUE(writer.Write());
    EXPECT_EQ(dir.Read("out.txt"), "[Machine]\r\nSpeed=1\r\nSpeed=2\r\n[Two\\nLines]\r\nNote=a\\nb\r\n");

    ParaFile again(ParaFile::PackageWriter);
    EXPECT_FALSE(again.Create(path)) << "creating refuses an existing file";

    ParaFile keyFile(ParaFile::KeyFile);
    // Sections belong to a package writer; a key file takes no header line.
    keyFile.AddSection("Ignored");
    EXPECT_EQ(keyFile.GetLineCount(), 0u);
}

// ---- The global files -----------------------------------------------------------------

namespace {

const char* const globalNames[] = {"ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",
                                   "MappingTable.txt",   "GuiSettings.txt",   "Users.txt",
                                   "storage.txt",        "SpindleMapping.txt", "LogicArray.txt",
                                   "dealer.txt",         "ModbusTable.txt",   "Hotkeys.txt"};

} // namespace

TEST_F(ParameterFolderTest, AnEmptyDataRootGetsTheTwelveFilesCreatedEmpty)
{
    // False reports a first start, yet the files have been created and are open afterwards.
    EXPECT_FALSE(OpenParameterFiles());
    for (const char* name : globalNames) {
        EXPECT_TRUE(fs::is_regular_file(ParameterPath(name))) << name;
        EXPECT_EQ(fs::file_size(ParameterPath(name)), 0u) << name;
    }
    // The loop above checks just the listed names; counting the folder also finds a file that is
    // not on the list.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ParameterPath("x").parent_path()))
        ++files;
    EXPECT_EQ(files, 12) << "exactly the twelve files, nothing else";
    // Changes one of the global files and leaves the saving to CloseParameterFiles().
    SetParaInt(ToolTableFile, "Count", 0);
    CloseParameterFiles();
    EXPECT_EQ(ReadParameterFile("ToolTable.txt"), "Count=0\r\n");
}

TEST_F(ParameterFolderTest, OnlyTheMainTablesDecideWhetherThisIsAFirstStart)
{
    for (const char* name : globalNames) WriteParameterFile(name, "");
    // With Hotkeys.txt and dealer.txt missing, the start still counts as an ordinary one; without
    // Users.txt, below, it counts as the first.
    fs::remove(ParameterPath("Hotkeys.txt"));
    fs::remove(ParameterPath("dealer.txt"));
    EXPECT_TRUE(OpenParameterFiles());
    CloseParameterFiles();
    fs::remove(ParameterPath("Users.txt"));
    EXPECT_FALSE(OpenParameterFiles());
    CloseParameterFiles();
}

TEST_F(ParameterFolderTest, AFileThatCanNeitherBeReadNorCreatedEndsTheProgram)
{
    // A folder in place of the file: it cannot be loaded, and creating it fails because
    // the name exists. (Access rights would not do: the tests may run as root.)
    fs::create_directories(ParameterPath("ParameterTable.txt"));
    // The call runs in a child process, because it ends the program. Both the exit code and the
    // message on standard error have to match.
    EXPECT_EXIT(OpenParameterFiles(), testing::ExitedWithCode(EXIT_FAILURE),
        "Fatal error: Parameter files don't exist or are corrupted,\nPlease re-install the program.");
}

TEST_F(ParameterFolderTest, TheStartRemovesWhatSavesCutShortLeftOfItsOwnFiles)
{
    // The names follow one pattern: a point, the name of a parameter file, .tmp, a number, a dash
    // and another number.
    const std::vector<std::string> leftovers = {".storage.txt.tmp4242-0", ".Users.txt.tmp17-3", ".ToolTable.txt.tmp1-12"};
    // Each name misses the pattern in one place: letters for the first number, a file that is not
    // among the parameter files, no leading point, no second number, another ending. Matching more
    // loosely would delete files that are not leftovers.
    const std::vector<std::string> kept = {".storage.txt.tmpx-0", ".notes.txt.tmp4242-0", "storage.txt.tmp4242-0",
                                           ".storage.txt.tmp4242-", ".storage.txt.bak"};
    for (const std::string& name : leftovers) WriteParameterFile(name, "half a save");
    for (const std::string& name : kept) WriteParameterFile(name, "someone else's");
    // A link in a leftover's name stays, and so does what it points to.
    WriteParameterFile("target.txt", "pointed at");
    // The link's name fits the pattern, so the name alone does not decide about the removal; the
    // kind of entry counts too.
    std::filesystem::create_symlink(ParameterPath("target.txt"), ParameterPath(".GuiSettings.txt.tmp99-1"));
    OpenParameterFiles();
    CloseParameterFiles();
    for (const std::string& name : leftovers) EXPECT_FALSE(std::filesystem::exists(ParameterPath(name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(ReadParameterFile(name), "someone else's") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(ParameterPath(".GuiSettings.txt.tmp99-1")));
    EXPECT_EQ(ReadParameterFile("target.txt"), "pointed at");
}
