/*
 * Writes the entries to a temporary PO text next to the target, compiles it with the msgfmt
 * program and deletes the text; a failed start or nonzero exit code becomes a std::runtime_error.
 */
#pragma once

#include "platform/Process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Builds a small GNU gettext catalog (.mo) with msgfmt from English texts and their
// translations, as the language folder holds them.
inline void BuildTestCatalog(const std::filesystem::path& mo,
                             const std::vector<std::pair<std::string, std::string>>& entries)
{
    const auto quote = [](const std::string& text) {
        std::string q = "\"";
        for (const char c : text) {
            // Raw, these would break the PO string: a"b is written as "a\"b".
            if (c == '\n') q += "\\n";
            else if (c == '"' || c == '\\') q += std::string("\\") + c;
            else q += c;
        }
        return q + "\"";
    };
    std::filesystem::create_directories(mo.parent_path());
    const std::filesystem::path po = mo.string() + ".po";
    {
        // The inner scope closes the stream, so the text is flushed before msgfmt reads it.
        std::ofstream out(po, std::ios::binary);
        out << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (const auto& [english, translated] : entries)
            out << "msgid " << quote(english) << "\nmsgstr " << quote(translated) << "\n\n";
    }
    const ProcessOutput run =
        RunProcess({"msgfmt", "-o", mo.string(), po.string()}, std::chrono::seconds(30));
    // Removed before the result is checked, so a failed msgfmt leaves no text behind.
    std::filesystem::remove(po);
    if (run.startError != 0 || run.exitCode != 0)
        throw std::runtime_error("msgfmt (gettext) could not build " + mo.string());
}
