/*
 * Collects what a support request needs into one zip archive. WriteSupportArchive first writes the
 * request text and the parameter package into a private temporary folder, then copies these, the
 * log and the optional NC program into the archive through AddFileToZip. Failures come back as
 * false with a text set by Fail, and the temporary folder goes away on every way out.
 * ComposeSupportRequest and ReadSupportAddress stand apart: they supply the text and the mail
 * address.
 */
#include "SupportFile.h"

#include "core/CustomerData.h"
#include "core/Folders.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "users/ParameterPackage.h"

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

std::string BareName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder only this user can enter, removed with its content when the object goes.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = GetTempDir() + "/corvanto2-support-XXXXXX";
        // mkdtemp replaces the six X in the string's own buffer and creates the folder for the
        // owner alone. On failure path_ stays empty, which WriteSupportArchive tests for.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal, which a destructor
        // must not let out.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The whole parameter set as a package. A support request is most needed when something is
// broken: a part that cannot be exported is left out (and logged), the others still go.
bool ExportConfiguration(const std::string& path)
{
    std::string problem;
    if (ExportParameters(path, AllParameterParts, &problem)) return true;
    LogMessage(LogAlwaysWarning, "CreateSupportFile: the configuration is incomplete: %s", problem.c_str());
    int exported = 0;
    // Tries each part bit alone, then exports those that worked together: with a mask of 7 and
    // part 2 failing, exported would end as 5.
    for (int part = 1; part <= AllParameterParts; part <<= 1)
        if ((AllParameterParts & part) != 0 && ExportParameters(path, part, nullptr)) exported |= part;
    if (exported != 0) return ExportParameters(path, exported, nullptr);
    // When no part can be exported, an empty file still gives config.ini its entry in the archive.
    std::ofstream empty(path, std::ios::binary | std::ios::trunc);
    return empty.good();
}

bool Fail(std::string* problem, std::string text)
{
    if (problem) *problem = std::move(text);
    return false;
}

} // namespace

bool AddFileToZip(wxZipOutputStream& zip, const std::string& path)
{
    if (!zip.PutNextEntry(wxString::FromUTF8(BareName(path)), wxDateTime::Now())) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(64 * 1024);
    // Counts down over the whole file: 1000000 bytes are fifteen full buffers of 65536 and a last
    // read of 16960.
    std::uintmax_t left = SupportEntryLimit;
    while (in && left > 0) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(buffer.size(), left)));
        // A read that hits the end sets the fail state but may still have delivered bytes, so the
        // count decides.
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (!zip.WriteAll(buffer.data(), static_cast<size_t>(got))) return false;
        left -= static_cast<std::uintmax_t>(got);
    }
    return zip.CloseEntry();
}

bool WriteSupportArchive(const SupportArchiveRequest& request, std::string* problem)
{
    PrivateFolder work;
    if (work.Path().empty()) return Fail(problem, "cannot create a temporary folder in " + GetTempDir());
    const std::string message = work.Path() + "/message.txt";
    {
        std::ofstream out(message, std::ios::binary);
        out.write(request.requestText.data(), static_cast<std::streamsize>(request.requestText.size()));
        // Closed by hand so that an error in the final flush shows in the stream state.
        out.close();
        if (!out) return Fail(problem, "cannot write " + message);
    }
    const std::string config = work.Path() + "/config.ini";
    if (!ExportConfiguration(config)) return Fail(problem, "cannot write " + config);

    const std::string archive = (fs::path(request.folder) / SupportArchiveName).string();
    std::error_code ec;
    fs::remove(archive, ec);
    bool ok = true;
    {
        wxFileOutputStream file(wxString::FromUTF8(archive));
        if (!file.IsOk()) return Fail(problem, "cannot create " + archive);
        wxZipOutputStream zip(file, -1, wxConvUTF8);
        std::vector<std::string> sources = {message, config, request.logPath};
        if (!request.ncPath.empty()) sources.push_back(request.ncPath);
        for (const std::string& source : sources) {
            if (!AddFileToZip(zip, source)) {
                ok = false;
                break;
            }
        }
        // Close stands left of && so that it runs even after a failed entry. The zip goes first,
        // since closing it writes the archive's directory into the file.
        ok = zip.Close() && ok;
        ok = file.Close() && ok;
    }
    if (!ok) {
        fs::remove(archive, ec);
        return Fail(problem, "cannot write " + archive);
    }
    return true;
}

std::string ReadSupportAddress(ParaFile& dealerFile)
{
    std::string address;
    if (!GetParaText(dealerFile, "Support_mail", address)) address = DefaultSupportAddress;
    return address;
}

std::string ComposeSupportRequest(const CustomerData& owner, const std::string& description)
{
    std::string text = Translate("\n\nUser needs support: \n");
    text += Translate("\nUsername......: ") + owner.name;
    text += Translate("\nAddress.......: ") + owner.address;
    text += Translate("\nEmail.........: ") + owner.email;
    text += Translate("\nModule address: ") + owner.moduleId;
    text += Translate("\nModule........: ") + owner.moduleName;
    text += "\n\n" + Translate("Internal info:") + Translate("\nBrandnames.....:") + owner.brandNames;
    text += "\n\n" + Translate("The user describes the problem as following:\n\n") + description;
    return text;
}
