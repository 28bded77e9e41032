/*
 * Detection, the operator's choice and the line rewriting meet here in one filter object. Detect
 * sets isConstruCam_ and outputFile_, and Convert relies on both, so it has to run second. Convert
 * turns the dialog's answer into a DinIsoRewrite; WriteConverted then takes the lines out of text_
 * one by one, sends those with a relevant letter through RewriteDinIsoLine and writes them to a
 * ConvertedFile. Whenever no copy results, outputFile_ goes back to the input, so GetOutputFile
 * names a loadable file. The installed dialog is shared by all filter objects.
 */
#include "import/ImportDinIso.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "core/OperatorMessage.h"
#include "import/ImportFilterOutput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

constexpr int ProgressStep = 1000;
constexpr std::string_view ConstruCamMark = "ConstruCAM-3D";
// The longer mark has 30 characters; with the skipped first character it needs 31 of the 32 bytes
// kept per line. A longer mark needs a larger KeptPrefix, or it can never match.
constexpr std::string_view ExportMarks[] = {"Export \"WinPC-NC / PC-NC\"", "Export \"WinPC-NC Spec.Snnnn=Z\""};
// Enough of a line's start for every mark above (behind its first character).
constexpr size_t KeptPrefix = 32;

ConstruCamOptionsDialog& InstalledDialog()
{
    // Built on first use, so an install made during another file's static initialisation already
    // finds a constructed object.
    static ConstruCamOptionsDialog dialog;
    return dialog;
}

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Whether the line begins, from its second character, with `mark`.
bool MarkedFromSecond(std::string_view line, std::string_view mark)
{
    // Strictly greater, because the skipped character counts too: the 13-character program mark
    // needs a line of at least 14.
    return line.size() > mark.size() && line.substr(1, mark.size()) == mark;
}

// The first three lines of a file as a byte stream (lines end at LF), each cut to its
// first bytes, and how many of them there were. A FIFO or a folder is no file: -1.
int ReadFirstLines(const std::string& path, std::string (&lines)[3])
{
    const int fd = OpenRegularFile(path);
    if (fd < 0) return -1;
    int line = 0;
    bool started = false; // a byte of line `line` was read
    char buffer[4096];
    while (line < 3) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file; the lines counted so far stand.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && line < 3; ++i) {
            started = true;
            if (buffer[i] == '\n') {
                ++line;
                started = false;
            } else if (lines[line].size() < KeptPrefix) {
                lines[line] += buffer[i];
            }
        }
    }
    ::close(fd);
    // A last line without LF counts too: "A\nB" gives 2, while "A\n" gives 1 and an empty file 0.
    return line + (line < 3 && started ? 1 : 0);
}

} // namespace

ConstruCamOptionsDialog SetConstruCamOptionsDialog(ConstruCamOptionsDialog dialog)
{
    return std::exchange(InstalledDialog(), std::move(dialog));
}

std::ptrdiff_t FindWordValue(std::string& line, char letter, double& value)
{
    value = 0.0;
    size_t i = 0;
    const size_t size = line.size();
    for (;;) {
        if (i < size && line[i] == '(') {
            const size_t close = line.find(')', i);
            // The index lands on the ")" itself, which is no word letter, so the step below moves
            // past it. An unclosed comment moves it to the end and the search fails.
            i = close == std::string::npos ? size : close;
        }
        if (i >= size) return -1;
        if (line[i] == letter) break;
        ++i;
    }
    const size_t start = i + 1;
    size_t end = start;
    while (end < size && IsNumberChar(line[end])) ++end;
    // The number is read before the erase, since the view points into the line. "G1 F25 X3" gives
    // value 25 and index 4, and leaves "G1 F X3".
    value = StringToDouble(std::string_view(line).substr(start, end - start));
    line.erase(start, end - start);
    return static_cast<std::ptrdiff_t>(start);
}

void InsertNumber(std::string_view source, std::string& destination, size_t index, double value)
{
    // Full precision beyond the display range, so that no value becomes "OVFL".
    const std::string number = DoubleToFullString(value);
    // substr throws for a start beyond the end, hence the clamp. `source` must not view
    // `destination`, which is cleared before the copying.
    index = std::min(index, source.size());
    destination.clear();
    destination.reserve(source.size() + number.size());
    destination.append(source.substr(0, index));
    destination.append(number);
    destination.append(source.substr(index));
}

void RewriteDinIsoLine(std::string& line, const DinIsoRewrite& rewrite, std::string& scratch)
{
    double value = 0.0;
    // The plain find is only a quick test. An F that stands in a comment alone passes it, but
    // FindWordValue then returns -1 and has changed nothing.
    if (rewrite.convertFeed && line.find('F') != std::string::npos) {
        const std::ptrdiff_t at = FindWordValue(line, 'F', value);
        if (at >= 0) {
            // The index still fits because only the digits behind it were cut: "G1 F X3" with 25
            // mm/s becomes "G1 F1500.0 X3".
            InsertNumber(line, scratch, static_cast<size_t>(at), rewrite.fixedFeed ? rewrite.feedValue : value * 60.0);
            // Swapping instead of copying lets both buffers keep their capacity from line to line.
            line.swap(scratch);
        }
    }
    if (rewrite.fixedSpeed && line.find('S') != std::string::npos) {
        const std::ptrdiff_t at = FindWordValue(line, 'S', value);
        if (at >= 0) {
            InsertNumber(line, scratch, static_cast<size_t>(at), rewrite.speedValue);
            line.swap(scratch);
        }
    }
}

// The base is constructed first, so the path is taken from inputFile_; the parameter has been
// moved from by then.
ImportDinIso::ImportDinIso(std::string inputFile) : ImportFilter(std::move(inputFile)), outputFile_(inputFile_) {}

ImportDinIso::~ImportDinIso() = default;

int ImportDinIso::Detect()
{
    const std::string extension = Upper(FileNameExtension(inputFile_));
    // Our own output.
    if (extension == "CONVERTED") return 0;
    int result = (extension == "DIN" || extension == "NC" || extension == "TAP" || extension == "ISO") ? 20 : 0;
    std::string lines[3];
    // Covers the unreadable file (-1) as well as files of no or one line, whatever their
    // extension.
    if (ReadFirstLines(inputFile_, lines) < 2) return 0;
    isConstruCam_ = MarkedFromSecond(lines[0], ConstruCamMark);
    if (isConstruCam_) {
        // In a two-line file lines[2] is empty and matches no mark, so the flag drops back to
        // false and the extension alone decides the result.
        isConstruCam_ = std::any_of(std::begin(ExportMarks), std::end(ExportMarks),
                                    [&](std::string_view mark) { return MarkedFromSecond(lines[2], mark); });
        if (isConstruCam_) result = 100;
    }
    if (isConstruCam_) {
        outputFile_ = ConvertedFilePath(inputFile_);
        LogMessage(LogUserMessage, "ConstruCam PP detected, output=%s", outputFile_.c_str());
    }
    return result;
}

bool ImportDinIso::Convert(wxWindow* parent)
{
    DinIsoRewrite rewrite;
    if (isConstruCam_) {
        ConstruCamChoice choice;
        const ConstruCamOptionsDialog& dialog = InstalledDialog();
        if (!dialog) LogMessage(LogUserMessage, "ConstruCam PP: no options dialog, the program is loaded unchanged");
        if (dialog && dialog(parent, choice)) {
            rewrite.fixedFeed = choice.constantFeed;
            // A constant feed has to switch convertFeed on as well, because RewriteDinIsoLine
            // looks at fixedFeed only inside that branch.
            rewrite.convertFeed = choice.replaceFeed || rewrite.fixedFeed;
            rewrite.feedValue = StringToDouble(choice.feedText);
            if (rewrite.fixedFeed) TheGeneralConfig.DefaultFeed = rewrite.feedValue;
            rewrite.fixedSpeed = choice.constantSpeed;
            rewrite.speedValue = StringToDouble(choice.speedText);
            if (rewrite.fixedSpeed) TheGeneralConfig.DefaultRPM = rewrite.speedValue;
        } else {
            // Cancel and a missing dialog both take the unchanged route below, and IsConstruCam
            // answers false from here on.
            isConstruCam_ = false;
        }
    }
    // A confirmed dialog with nothing to replace needs no copy either.
    if (!isConstruCam_ || (!rewrite.convertFeed && !rewrite.fixedSpeed)) {
        outputFile_ = inputFile_;
        return true;
    }
    std::string error;
    if (WriteConverted(rewrite, error)) return true;
    // Nothing is left of the copy; the program is loaded as it is.
    outputFile_ = inputFile_;
    // WriteConverted clears the text first and leaves it empty only on an abort, so an empty
    // reason identifies that case.
    if (error.empty()) return true; // the operator aborted: as after Cancel
    LogMessage(LogUserMessage, "ConstruCam PP: conversion failed: %s", error.c_str());
    ShowOperatorMessage({Translate("ConstruCam Import Filter"),
                         Translate("The program could not be converted:") + "\n" + error + "\n" +
                             Translate("It is loaded unchanged.")});
    return false;
}

bool ImportDinIso::WriteConverted(const DinIsoRewrite& rewrite, std::string& error)
{
    error.clear();
    ConvertedFile output;
    if (!output.Create(outputFile_, error)) return false;
    text_.Clear();
    const int first = text_.LoadFile(inputFile_);
    int firstLine = 1;
    int lastLine = 0;
    // On this return the destructor of `output` removes the unfinished file.
    if (first == 0 || !text_.GetFileLineRange(first, firstLine, lastLine)) {
        error = "cannot read " + inputFile_;
        return false;
    }
    const std::unique_ptr<ImportProgress> progress = OpenImportProgress(
        Translate("ConstruCam Import Filter"), Translate("converting file..."), lastLine - firstLine + 1);
    bool ok = output.Write("(") && output.Write(ProgramName) && output.Write(" DinIso preprocessor for ConstruCAM)\n");
    std::string line;
    std::string scratch;
    int done = 0;
    for (int n = firstLine; ok && n <= lastLine; ++n) {
        const char* const bytes = text_.GetLine(n);
        const std::string_view source(bytes ? bytes : "");
        // Lines without a letter of interest are written straight from the text control, without a
        // copy into `line`.
        const bool rewriteIt = (rewrite.convertFeed && source.find('F') != std::string_view::npos) ||
                               (rewrite.fixedSpeed && source.find('S') != std::string_view::npos);
        if (rewriteIt) {
            line.assign(source);
            RewriteDinIsoLine(line, rewrite, scratch);
            ok = output.Write(line);
        } else {
            ok = output.Write(source);
        }
        ok = ok && output.Write("\n");
        // The display is asked after every 1000 lines, so an abort takes effect only at such a
        // step, and not at all without a display.
        if (++done % ProgressStep == 0 && progress && !progress->Update(done)) {
            output.Discard();
            return false; // aborted: no error
        }
    }
    text_.Clear();
    // `ok` needs no test after the loop: ConvertedFile keeps the reason of a failed Write, and
    // Commit then refuses and hands it over.
    if (!output.Commit(error)) return false;
    return true;
}

std::string ImportDinIso::GetOutputFile() const
{
    return outputFile_;
}
