#include "core/Language.h"

#include "core/Folders.h"
#include "core/Logging.h"

#include <wx/arrstr.h>
#include <wx/translation.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace fs = std::filesystem;

namespace {

// The toolkit picks a catalog by language code; ours are picked by their file name
// instead. Every catalog is registered under this one private code, which is neither
// English (the toolkit would then skip loading) nor anything the system could report.
const wxString CatalogLanguage = "zz";

// Guards replacing the active catalog against lookups on other threads.
std::shared_mutex catalogMutex;

std::atomic<bool> SearchPathAdded{false};

// Loads "<name>.mo" straight from the language folder (the toolkit's own loader only
// knows the <code>/LC_MESSAGES/<domain>.mo layout).
class LanguageFolderLoader : public wxTranslationsLoader {
public:
    explicit LanguageFolderLoader(fs::path file) : file_(std::move(file)) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override
    {
        // A missing file is an answer, not an error worth a toolkit log line.
        if (!Exists()) return nullptr;
        return wxMsgCatalog::CreateFromFile(wxString::FromUTF8(file_.string()), domain);
    }

    wxArrayString GetAvailableTranslations(const wxString&) const override
    {
        wxArrayString languages;
        if (Exists()) languages.Add(CatalogLanguage);
        return languages;
    }

private:
    bool Exists() const
    {
        std::error_code ec;
        return fs::is_regular_file(file_, ec);
    }

    fs::path file_;
};

// The name comes from the configuration file: it must name a file in the language
// folder, never a path leading elsewhere.
bool IsPlainName(const std::string& name)
{
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void Install(wxTranslations* translations)
{
    std::unique_lock lock(catalogMutex);
    wxTranslations::Set(translations);
}

} // namespace

std::string Translate(const std::string& english)
{
    std::shared_lock lock(catalogMutex);
    const wxTranslations* translations = wxTranslations::Get();
    if (!translations) return english;
    const wxString* translated = translations->GetTranslatedString(wxString::FromUTF8(english));
    if (!translated) return english;
    // Convert a private copy: converting the catalog's own string would fill its shared
    // conversion cache from several threads at once.
    const wxString copy(translated->wc_str());
    return copy.utf8_string();
}

std::string TranslateUnit(const std::string& unit)
{
    std::string text = Translate(unit);
    for (size_t at = text.find("^0"); at != std::string::npos; at = text.find("^0", at))
        text.replace(at, 2, "\u00B0");
    return text;
}

void AddLanguageSearchPath()
{
    if (SearchPathAdded.exchange(true)) return;
    const std::string folder = GetLangDir();
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));
    LogMessage(LogUserInfo, "locale catalog search path: %s", folder.c_str());
}

std::vector<std::string> FindLanguageCatalogs()
{
    AddLanguageSearchPath();
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(GetLangDir(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        std::error_code typeError;
        if (file.extension() != ".mo" || file.stem().empty() || !it->is_regular_file(typeError))
            continue;
        LogMessage(LogUserInfo, "language found: %s", file.filename().c_str());
        names.push_back(file.stem().string());
    }
    // The folder's listing order is arbitrary here; the operator gets the names sorted.
    std::sort(names.begin(), names.end());
    return names;
}

bool LoadLanguageCatalog(const std::string& name)
{
    Install(nullptr);
    if (name.empty()) return true;
    if (!IsPlainName(name)) return false;

    AddLanguageSearchPath();
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLoader(new LanguageFolderLoader(fs::path(GetLangDir()) / (name + ".mo")));
    translations->SetLanguage(CatalogLanguage);
    const wxString domain = wxString::FromUTF8(name);
    if (!translations->AddCatalog(domain) || !translations->IsLoaded(domain)) return false;

    Install(translations.release());
    LogMessage(LogUserMessage, "language catalog loaded: %s.mo", name.c_str());
    return true;
}
