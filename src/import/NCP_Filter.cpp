#include "import/NCP_Filter.h"

#include "core/Logging.h"
#include "import/ImportFilterOutput.h"
#include "interpreter/InterpreterErrors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view Signature = "IMF_PBL_V1.0";

// Modal groups of a line.
constexpr uint32_t PlaneGroup = 1u << 3;
constexpr uint32_t DistanceGroup = 1u << 12;

constexpr uint32_t LetterBit(char letter)
{
    return 1u << (letter - 'A');
}

// The NCP keywords: the word letter, the rest of the keyword, and the word it reads as.
struct Keyword {
    char letter;
    std::string_view tail;
    char wordLetter; // 0: the start marker
    double value;
    bool keepsValue; // the word's value stays as it was
};

constexpr Keyword Keywords[] = {
    {'C', "OOLANT", 'M', 0, false},   {'C', "CWHLXABS", 'G', 33, false}, {'C', "WHLXABS", 'G', 22, false},
    {'C', "CWABS", 'G', 3, false},    {'C', "WABS", 'G', 2, false},      {'F', "ASTVEL", 'V', 0, true},
    {'F', "ASTABS", 'G', 0, false},   {'G', "ETTOOL", 'M', 6, false},    {'I', "MF_PBL", 0, 0, false},
    {'M', "OVEABS", 'G', 1, false},   {'P', "LANE", 'G', 17, false},     {'S', "PINDLE", 'M', 3, false},
    {'V', "EL", 'F', 0, false},
};

// The G words of one motion or action per line.
bool IsActionGCode(int g)
{
    static constexpr int Codes[] = {0, 1, 2, 3, 4, 28, 52, 63, 65, 66, 73, 74, 92};
    return (g >= 79 && g <= 89) || std::find(std::begin(Codes), std::end(Codes), g) != std::end(Codes);
}

// Where the signature stands in the bytes, found by its underscore (which G-code seldom
// holds, so the search runs at the speed of memchr); null when it is not there.
const char* FindSignature(const char* begin, const char* end)
{
    constexpr size_t Before = 3; // "IMF" in front of the first underscore
    for (const char* p = begin + Before; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '_', static_cast<size_t>(end - p)));
        if (!p) return nullptr;
        const char* const start = p - Before;
        if (static_cast<size_t>(end - start) >= Signature.size() && std::string_view(start, Signature.size()) == Signature)
            return start;
        ++p;
    }
    return nullptr;
}

// Whether the file holds the signature: a line that holds it is a run of the file's bytes
// that does. Read in blocks, the signature's length less one kept across a block's end.
// A file that cannot be read, or whose read fails, holds none.
bool HoldsSignature(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    static constexpr size_t Block = size_t{1} << 18;
    std::string buffer(Block + Signature.size(), '\0');
    size_t kept = 0;
    bool found = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + kept, Block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const char* const begin = buffer.data();
        const char* const end = begin + kept + static_cast<size_t>(n);
        if (FindSignature(begin, end)) {
            found = true;
            break;
        }
        kept = std::min(Signature.size() - 1, static_cast<size_t>(end - begin));
        std::memmove(buffer.data(), end - kept, kept);
    }
    ::close(fd);
    return found;
}

} // namespace

NCP_Filter::NCP_Filter(std::string inputFile) : ImportFilter(std::move(inputFile)), outputFile_(inputFile_) {}

NCP_Filter::~NCP_Filter() = default;

int NCP_Filter::Detect()
{
    detected_ = HoldsSignature(inputFile_);
    if (!detected_) return 0;
    outputFile_ = ConvertedFilePath(inputFile_);
    LogMessage(LogUserMessage, "Isel NCP file detected, output=%s", outputFile_.c_str());
    return 100;
}

bool NCP_Filter::Convert(wxWindow*)
{
    if (!detected_) {
        outputFile_ = inputFile_;
        return true;
    }
    NewMainFile(inputFile_);
    ConvertedFile check;
    std::string error;
    if (!check.Create(outputFile_, error)) {
        LogMessage(LogUserMessage, "Isel NCP check file not written: %s", error.c_str());
        return false;
    }
    startLine_ = 0;
    startPending_ = false;
    ResetScan();
    // Once a comment ran to the end of the text unclosed, no ")" follows anywhere, and a
    // comment a later line opens fails the same way. Each would scan the rest of the text
    // again (a program of such lines would take a time that grows with the square of its
    // length): its "(" is made a byte that no word takes, which fails the line at once.
    bool noCloseAhead = false;
    for (bool more = GetCurrentLine() != 0; more; more = NextLine()) {
        if (noCloseAhead) BreakOpenComment();
        try {
            CheckLine();
        } catch (const Error_t& error) {
            check.Write("Error");
            if (error.GetCode() == ParseError::MissingBracket) noCloseAhead = true;
        }
        if (startPending_) {
            startLine_ = GetCurrentLine();
            startPending_ = false;
            check.Write("%\n");
        }
    }
    if (!check.Commit(error)) {
        LogMessage(LogUserMessage, "Isel NCP check file not written: %s", error.c_str());
        return false;
    }
    return true;
}

std::string NCP_Filter::GetOutputFile() const
{
    return outputFile_;
}

void NCP_Filter::BreakOpenComment()
{
    // The filter's own copy of the program: its lines may be changed.
    char* const line = const_cast<char*>(GetText()->GetLine(GetCurrentLine()));
    if (!line) return;
    if (char* const open = std::strchr(line, '(')) *open = '\x7f';
}

NCP_Filter::Word NCP_Filter::ReadWord()
{
    Word word;
    SkipBlanks();
    if (IsEndOfLine()) return word;
    word.kind = WordKind::Letter;
    word.letter = GetWordLetter();
    for (const Keyword& keyword : Keywords) {
        if (keyword.letter != word.letter || !MatchKeyword(keyword.tail)) continue;
        if (keyword.wordLetter == 0) {
            word.kind = WordKind::StartMarker;
        } else {
            word.letter = keyword.wordLetter;
            if (!keyword.keepsValue) word.value = keyword.value;
        }
        return word;
    }
    word.value = ReadValue();
    return word;
}

void NCP_Filter::CheckLine()
{
    lettersSeen_ = 0;
    groupsSeen_ = 0;
    bool first = true;
    for (Word word = ReadWord(); word.kind != WordKind::None; word = ReadWord(), first = false) {
        if (word.kind == WordKind::StartMarker) {
            if (startLine_ != 0) ThrowError(ParseError::UnexpectedCharacter);
            startPending_ = true;
            return;
        }
        const char letter = word.letter;
        const auto once = [this](uint32_t& seen, uint32_t bit, int32_t error) {
            if (seen & bit) ThrowError(error);
            seen |= bit;
        };
        switch (letter) {
        case 'A': case 'B': case 'C': case 'F': case 'H': case 'I': case 'J':
        case 'K': case 'U': case 'W': case 'X': case 'Y': case 'Z':
            break;
        case 'G': {
            const double g = word.value;
            const bool whole = std::trunc(g) == g && std::fabs(g) < 1000.0;
            const int code = whole ? static_cast<int>(g) : -1;
            if (code >= 0 && IsActionGCode(code))
                once(lettersSeen_, LetterBit('G'), InterpreterError::MultipleGCodes);
            else if (code >= 17 && code <= 19)
                once(groupsSeen_, PlaneGroup, InterpreterError::MultipleGCodes);
            else if (code == 90 || code == 91)
                once(groupsSeen_, DistanceGroup, InterpreterError::MultipleGCodes);
            else
                ThrowError(InterpreterError::UnknownGCode);
            break;
        }
        case 'M':
            once(lettersSeen_, LetterBit('M'), InterpreterError::MultipleMCodes);
            // The value truncated to an integer lies between 3 and 9.
            if (!(word.value >= 3.0 && word.value < 10.0)) ThrowError(InterpreterError::UnknownMCode);
            break;
        case 'N':
            if (!first) ThrowError(InterpreterError::LineNumberNotFirst);
            break;
        case 'D': case 'P': case 'Q': case 'R':
            lettersSeen_ |= LetterBit(letter);
            break;
        case 'S':
            once(lettersSeen_, LetterBit('S'), InterpreterError::MultipleSCodes);
            break;
        case 'T':
            once(lettersSeen_, LetterBit('T'), InterpreterError::MultipleTCodes);
            break;
        default: // E, L, O, V and '#'
            ThrowError(InterpreterError::NotSupported);
        }
    }
}
