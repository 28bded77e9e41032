// The G-code editor on a program of 100 MB in a real window (on an X server:
// cmake/run-under-xvfb.sh build/release/bench/GCodeEditorBench): loading the file into the
// editor's styled view and jumping to its end until the shown lines are drawn, in turns
// with the styled text control's own C++ lexer doing the same on the same file (the
// peer: the file read and decoded the same way, the text set, the end shown). Prints the
// medians of both, their ratio (target at most 1.5), how many lines the G-code styler
// styled for the jump (target: only the shown lines) and how many one typed character
// restyles (target: at most its line). The environment's CORVANTO_BENCH_ROUNDS (default 5)
// sets the number of turns, CORVANTO_BENCH_MEGABYTES (default 100) the program's size (the
// toolkit takes the command line).
#include "runctl/GCodeStyler.h"
#include "runctlgui/RichTextDisplay.h"

#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::max(1, std::atoi(value)) : fallback;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A milling program of about `megabytes` MB: moves, arcs, comments and a few M codes.
std::string WriteProgram(const TempDir& dir, int megabytes)
{
    const std::string path = (dir.Path() / "big.nc").string();
    std::ofstream out(path, std::ios::binary);
    out << "%\n(big program)\nN10 G21 G90 G54\nT1 M6\nS12000 M3\n";
    const std::size_t target = static_cast<std::size_t>(megabytes) * 1000000u;
    std::size_t written = 0;
    char line[128];
    for (long n = 20; written < target; n += 10) {
        const double x = (n % 2000) * 0.125, y = (n % 1700) * 0.25;
        const int len = (n % 50 == 0)   ? std::snprintf(line, sizeof line, "N%ld G2 X%.3f Y%.3f I5.0 J0 F800\n", n, x, y)
                        : (n % 70 == 0) ? std::snprintf(line, sizeof line, "N%ld (pass %ld) M8\n", n, n / 70)
                                        : std::snprintf(line, sizeof line, "N%ld G1 X%.3f Y%.3f Z-1.5 F1200\n", n, x, y);
        out.write(line, len);
        written += static_cast<std::size_t>(len);
    }
    out << "M30\n";
    return path;
}

// Waits until the control has painted with its last line shown.
void ShowEnd(wxStyledTextCtrl* stc)
{
    stc->DocumentEnd();
    stc->EnsureCaretVisible();
    stc->Refresh(false);
    stc->Update();
    PumpPending();
}

} // namespace

TEST(GCodeEditorBench, OpenAHundredMegabyteProgramAndJumpToItsEnd)
{
    const int rounds = Setting("CORVANTO_BENCH_ROUNDS", 5);
    const int megabytes = Setting("CORVANTO_BENCH_MEGABYTES", 100);
    TempDir dir;
    const std::string path = WriteProgram(dir, megabytes);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "GCodeEditorBench", wxDefaultPosition, wxSize(900, 700));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));

    std::vector<double> editorMs, peerMs;
    long styledLines = 0, typedLines = 0, documentLines = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            auto* view = new RichTextDisplay(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, "ID_CUSTOM1", true);
            sizer->Add(view, 1, wxEXPAND);
            frame->Layout();
            PumpPending();
            wxStyledTextCtrl* stc = view->GetEditor();
            const auto start = Clock::now();
            EXPECT_TRUE(view->LoadFile(path, false));
            ShowEnd(stc);
            editorMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            styledLines = view->GetStyledLineCount();
            documentLines = stc->GetLineCount();
            // One character typed on the last shown line.
            const long before = view->GetStyledLineCount();
            stc->GotoLine(documentLines - 3);
            stc->AddText("7");
            stc->Refresh(false);
            stc->Update();
            PumpPending();
            typedLines = view->GetStyledLineCount() - before;
            sizer->Detach(view);
            view->Destroy();
            PumpPending();
        }
        {
            auto* stc = new wxStyledTextCtrl(frame, wxID_ANY);
            sizer->Add(stc, 1, wxEXPAND);
            frame->Layout();
            PumpPending();
            stc->SetLexer(wxSTC_LEX_CPP);
            stc->SetKeyWords(0, "if else for while return");
            for (int style = 0; style < 24; ++style) stc->StyleSetForeground(style, wxColour(style * 10, 0, 120));
            const auto start = Clock::now();
            wxFFile file;
            ASSERT_TRUE(file.Open(wxString::FromUTF8(path), "rb"));
            wxString text;
            ASSERT_TRUE(file.ReadAll(&text, wxConvAuto(wxFONTENCODING_CP1252)));
            stc->SetText(text);
            ShowEnd(stc);
            peerMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            sizer->Detach(stc);
            stc->Destroy();
            PumpPending();
        }
    }
    frame->Destroy();
    PumpPending();

    const double editor = Median(editorMs), peer = Median(peerMs);
    std::printf("program of %d MB, %ld lines, %d rounds in turns:\n", megabytes, documentLines, rounds);
    std::printf("  G-code editor: load and jump to the end, median %.0f ms\n", editor);
    std::printf("  peer (the control's C++ lexer, same file and decoding): median %.0f ms\n", peer);
    std::printf("  ratio of the medians: %.2f (target <= 1.5: %s)\n", editor / peer,
                editor / peer <= 1.5 ? "met" : "missed");
    std::printf("  lines the G-code styler styled for the jump: %ld (target: the shown lines only: %s)\n",
                styledLines, styledLines <= 200 ? "met" : "missed");
    std::printf("  lines restyled for one typed character: %ld (target <= 1: %s)\n", typedLines,
                typedLines <= 1 ? "met" : "missed");
}
