#pragma once

// The support bundle "supportfile.zip": the operator's request text, the whole parameter
// set as a package, the log and, if wished, the loaded NC program, written into a folder
// of the operator's choice. The request text and the package are made in a private
// temporary folder, so files of the chosen folder stay as they are; only
// "supportfile.zip" there is replaced.

#include <cstdint>
#include <string>
#include <vector>

struct CustomerData;
class ParaFile;

inline constexpr const char* SupportArchiveName = "supportfile.zip";
// A source larger than this contributes its first this many bytes, unchanged.
inline constexpr std::uintmax_t SupportEntryLimit = 1000000;

// Appends the file at `path` as an entry named by its bare file name to an open archive
// writer; a file that cannot be read gives an entry of that name with no data. False when
// a write to the archive failed.
class wxZipOutputStream;
bool AddFileToZip(wxZipOutputStream& zip, const std::string& path);

struct SupportArchiveRequest {
    std::string folder;      // where supportfile.zip goes
    std::string requestText; // becomes message.txt, byte for byte
    std::string logPath;     // the program's log
    std::string ncPath;      // the loaded NC program, or empty to leave it out
};

// Writes the bundle. A part of the configuration that cannot be exported is left out of
// config.ini (and logged). False with a reason in `problem` when a file could not be
// written; a partly written archive is then removed.
[[nodiscard]] bool WriteSupportArchive(const SupportArchiveRequest& request, std::string* problem);

// Where support bundles are mailed: "Support_mail" of the dealer file (an escaped line
// break becomes a real one), else the built-in address.
inline constexpr const char* DefaultSupportAddress = "support@corvanto2.example";
std::string ReadSupportAddress(ParaFile& dealerFile);

// The request text of "Send Request": the header with the owner's data and the operator's
// description, its labels through the language catalog.
std::string ComposeSupportRequest(const CustomerData& owner, const std::string& description);
