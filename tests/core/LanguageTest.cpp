#include "core/Language.h"

#include "core/Folders.h"
#include "platform/Process.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestCatalog.h"
#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <wx/log.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

const std::string FolderLine = "Parameter File Folder has no access rights.\n";
const std::string FolderLineDe = "Parameterdateiordner hat keine Zugriffsrechte.\n";
const std::string ManualText = "There is no PDF-Reader installed on this computer.";
const std::string ManualTextDe = "Auf diesem Rechner ist kein PDF-Leser installiert.";

// A resources folder of the test's own; English active before and after.
class LanguageTest : public WxBaseTest {
protected:
    void SetUp() override { LoadLanguageCatalog(""); }
    void TearDown() override { LoadLanguageCatalog(""); }

    fs::path Lang() const { return resources.Path() / "lang"; }
    void BuildGerman() const
    {
        BuildTestCatalog(Lang() / "Deutsch.mo", {{FolderLine, FolderLineDe}, {ManualText, ManualTextDe}});
    }

    TempDir resources;
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
};

// Collects the toolkit's log lines while it lives.
class LogLines : public wxLog {
public:
    LogLines() : previous_(wxLog::SetActiveTarget(this)) {}
    ~LogLines() override { wxLog::SetActiveTarget(previous_); }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const auto& line : lines_) n += line.find(text) != std::string::npos;
        return n;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override
    {
        lines_.push_back(text.utf8_string());
    }

private:
    wxLog* previous_;
    std::vector<std::string> lines_;
};

} // namespace

TEST_F(LanguageTest, OffersTheCatalogsDirectlyInTheLanguageFolder)
{
    EXPECT_TRUE(FindLanguageCatalogs().empty()) << "no language folder at all";

    for (const char* file : {"Francais.mo", "Deutsch.mo", "readme.txt", ".mo", "Deutsch.mo.bak",
                             "de/LC_MESSAGES/Nested.mo"})
        resources.Write(std::string("lang/") + file, "catalog");
    fs::create_directories(Lang() / "Folder.mo");

    EXPECT_EQ(FindLanguageCatalogs(), (std::vector<std::string>{"Deutsch", "Francais"}));
}

TEST_F(LanguageTest, LoadedCatalogTranslatesAndEnglishNeedsNone)
{
    BuildGerman();

    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
    EXPECT_EQ(Translate(FolderLine), FolderLineDe);
    EXPECT_EQ(Translate("A text the catalog lacks"), "A text the catalog lacks");
    // The toolkit's own lookup (_() in GUI code) sees the same catalog.
    EXPECT_EQ(wxGetTranslation(ManualText).utf8_string(), ManualTextDe);
    // Engine messages come out translated.
    std::string messages;
    ScopedEnv data("CORVANTO_DATA", (resources.Path() / "no data root").string());
    CheckFolderAccess(messages);
    EXPECT_EQ(messages.rfind(FolderLineDe, 0), 0u) << messages;

    ASSERT_TRUE(LoadLanguageCatalog(""));
    EXPECT_EQ(Translate(FolderLine), FolderLine);
    EXPECT_EQ(wxTranslations::Get(), nullptr);
}

TEST_F(LanguageTest, CatalogThatDoesNotLoadLeavesEnglish)
{
    BuildGerman();
    resources.Write("lang/Kaputt.mo", "not a catalog at all");
    resources.Write("lang/sub/Deutsch.mo", resources.Read("lang/Deutsch.mo"));
    resources.Write("Outside.mo", resources.Read("lang/Deutsch.mo"));

    for (const char* name : {"Missing", "Kaputt", "../Outside", "sub/Deutsch", "..", "."}) {
        ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
        EXPECT_FALSE(LoadLanguageCatalog(name)) << name;
        EXPECT_EQ(Translate(FolderLine), FolderLine) << name;
        EXPECT_EQ(wxTranslations::Get(), nullptr) << name;
    }
}

TEST_F(LanguageTest, SecondLanguageReplacesTheFirst)
{
    BuildGerman();
    BuildTestCatalog(Lang() / "Francais.mo",
                     {{FolderLine, "Le dossier des paramètres n'a pas de droits d'accès.\n"}});

    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
    ASSERT_TRUE(LoadLanguageCatalog("Francais"));
    EXPECT_EQ(Translate(FolderLine), "Le dossier des paramètres n'a pas de droits d'accès.\n");
    EXPECT_EQ(Translate(ManualText), ManualText) << "the German catalog is still active";
}

TEST_F(LanguageTest, LogsWhatItFindsAndLoads)
{
    BuildGerman();
    LogLines log;

    FindLanguageCatalogs();
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));

    EXPECT_EQ(log.Count("language found: Deutsch.mo"), 1u);
    EXPECT_EQ(log.Count("language catalog loaded: Deutsch.mo"), 2u);
    // The search location is registered once per process, perhaps by an earlier test.
    EXPECT_LE(log.Count("locale catalog search path: "), 1u);
}

// Numbers in files are written with the C library's formatting; a language must never
// switch it to a decimal comma, even where the system would use one.
TEST_F(LanguageTest, LoadingALanguageKeepsTheDecimalPoint)
{
    BuildGerman();
    TempDir locales;
    const ProcessOutput made = RunProcess(
        {"localedef", "-i", "de_DE", "-f", "UTF-8", (locales.Path() / "de_DE.UTF-8").string()},
        // Some seconds of one processor, which a busy computer stretches many times over;
        // within the test's own limit.
        std::chrono::seconds(240));
    ASSERT_EQ(made.exitCode, 0) << "localedef and the locale sources (package locales) are needed";
    ScopedEnv path("LOCPATH", locales.Path().string());
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    ScopedEnv lang("LANG", "de_DE.UTF-8");

    // The German locale is usable here: a program that takes the locale from the
    // environment writes 1.5 as "1,5".
    ASSERT_EQ(RunProcess({"printf", "%.1f", "1.5"}, std::chrono::seconds(10)).output, "1,5");

    char text[16];
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
    EXPECT_EQ(Translate(FolderLine), FolderLineDe);
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

// Unit texts: a "^0" the catalog leaves standing is the degree sign, also inside a
// compound unit; a catalog's own word for the degree wins.
TEST_F(LanguageTest, UnitsShowTheDegreeSign)
{
    const struct {
        const char* unit;
        const char* shown;
    } cases[] = {
        {"^0", "\u00B0"},          {"steps/^0", "steps/\u00B0"}, {"^0/s^2", "\u00B0/s^2"},
        {"mm", "mm"},              {"^0/min", "\u00B0/min"},     {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TranslateUnit(c.unit), c.shown) << c.unit;

    BuildTestCatalog(Lang() / "Deutsch.mo", {{"^0", "Grad"}});
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
    EXPECT_EQ(TranslateUnit("^0"), "Grad");
    EXPECT_EQ(TranslateUnit("steps/^0"), "steps/\u00B0");
}
