#pragma once

// For GUI tests: plays the operator at the modal dialogs that the code under test opens.
//
// Message boxes (the toolkit's native ones, which keys from the program cannot reach
// reliably) are recorded and answered from `boxAnswers` without being shown; with
// `boxStandsUntil` set, a box stands (its modal loop runs, as a shown box's does) until
// that condition holds, at most 10 s, and is answered then. Every other
// modal dialog is shown for real; while it is up, the scripted steps run in turn, one try
// every 50 ms, pressing real keys (wxUIActionSimulator). A step returns true when it is
// done; a step that ends the dialog (ClosingKey) is done when the dialog closes. Keys and
// clicks are sent again when they did not reach their window within a while, since the
// first events after a dialog opens may reach the X server before the dialog takes input;
// once one has reached it, the step waits for its effect however long a busy computer
// takes (a second click would undo a toggle, a second Enter could end the next dialog). A
// dialog still open 60 s after it appeared or after its last step was done is ended with
// wxID_ABORT and the test fails. A dialog that a dialog opens takes the steps until it
// closes; the steps then go on in the first.
//
// GUI thread only.

#include "ToolkitPump.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DialogOperator : public wxModalDialogHook, private wxEventFilter {
public:
    // The focus on the window, and the pointer over its dialog: on a server without a window
    // manager the keys go to the window under the pointer, which an earlier test may have
    // left anywhere. True once both stand; until then each call moves one of them.
    static bool FocusForKeys(wxWindow* window)
    {
        if (!window) return false;
        if (wxWindow::FindFocus() == window) {
            const wxRect dialog = wxGetTopLevelParent(window)->GetScreenRect();
            if (!dialog.Contains(wxGetMousePosition())) {
                const wxRect r = window->GetScreenRect();
                wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
                return false;
            }
            return true;
        }
        window->SetFocus();
        return false;
    }

    using Clock = std::chrono::steady_clock;
    using Finder = std::function<wxWindow*(wxDialog&)>;

    struct Step {
        std::function<bool(wxDialog&)> act;
        bool closesDialog = false;
    };
    struct Box {
        std::string message;
        std::string caption;
        long style = 0;
    };

    DialogOperator()
    {
        Register();
        wxEvtHandler::AddFilter(this);
        // A one-shot timer, started again before each tick: a step whose click opens a
        // dialog runs that dialog's loop inside the tick, and the toolkit never runs a timer
        // inside its own callback; the next one-shot is a new timer, which does. Started
        // once more after the tick, so that the next step comes a whole tick after this one
        // (the events of its click or keys have arrived).
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            timer_.StartOnce(kTickMs);
            Tick();
            timer_.StartOnce(kTickMs);
        });
        timer_.StartOnce(kTickMs);
    }
    ~DialogOperator() override
    {
        timer_.Stop();
        wxEvtHandler::RemoveFilter(this);
        Unregister();
    }

    // Types `text` into the field, replacing what it holds (an empty text erases it). The
    // text goes again only when the field has stood still since (keys lost), not while the
    // keys of the last try still arrive on a busy machine.
    static Step Type(Finder field, const wxString& text) { return Type(std::move(field), text, text); }
    // The same for keys the field shows as another text (a key it takes for another
    // character): done once it shows `shown`.
    static Step Type(Finder field, const wxString& text, const wxString& shown)
    {
        auto last = std::make_shared<Clock::time_point>();
        auto seen = std::make_shared<wxString>();
        return {[=](wxDialog& d) {
            auto* ctrl = wxDynamicCast(field(d), wxTextCtrl);
            if (!ctrl) return Fail("no such field");
            if (ctrl->GetValue() == shown) return true;
            if (ctrl->GetValue() != *seen) {
                // Keys of the last try still arrive.
                *seen = ctrl->GetValue();
                return false;
            }
            if (!FocusForKeys(ctrl) || !Due(*last, ctrl)) return false;
            ctrl->SelectAll();
            if (text.empty())
                wxUIActionSimulator().Char(WXK_BACK);
            else
                wxUIActionSimulator().Text(text.utf8_str());
            return false;
        }};
    }
    // Puts `text` into the field as typing leaves it, the change reported as typing
    // reports it, without keys: for tests of what a dialog does with a value, where keys
    // resent on a busy machine would pile up in the field.
    static Step Enter(Finder field, const wxString& text)
    {
        return Do([=](wxDialog& d) {
            auto* ctrl = wxDynamicCast(field(d), wxTextCtrl);
            if (!ctrl) {
                Fail("no such field");
                return;
            }
            ctrl->SetFocus();
            ctrl->SetValue(text);
        });
    }
    // Clicks the window with the mouse until `done` holds.
    static Step Click(Finder target, std::function<bool(wxDialog&)> done)
    {
        auto last = std::make_shared<Clock::time_point>();
        return {[=](wxDialog& d) {
            if (done(d)) return true;
            if (Due(*last, target(d))) ClickOn(target(d));
            return false;
        }};
    }
    // Clicks the window with the mouse until the dialog closes.
    static Step ClosingClick(Finder target)
    {
        auto last = std::make_shared<Clock::time_point>();
        return {[=](wxDialog& d) {
                    if (Due(*last, target(d))) ClickOn(target(d));
                    return false;
                },
                true};
    }
    // Runs `act` once (a change the test makes itself, such as closing by the close box).
    static Step Do(std::function<void(wxDialog&)> act, bool closesDialog = false)
    {
        return {[=](wxDialog& d) {
                    act(d);
                    return true;
                },
                closesDialog};
    }
    // Whether to send to `window` (again): not while a press of a key or the mouse sent
    // before has reached it or a window inside it, nor within kResend of the last send, nor
    // while input is still on its way to the program (a busy computer delivers a press late:
    // sent again, it would come twice, and a second click on a button that opens a dialog
    // opens a second one). For a step that sends its own presses (a click on a list row);
    // `last` is the step's own.
    static bool Due(Clock::time_point& last, wxWindow* window)
    {
        if (last != Clock::time_point() && Reached(window)) return false;
        if (Clock::now() - last < kResend) return false;
        if (last != Clock::time_point() && ToolkitInputPending()) return false;
        last = Clock::now();
        reached_ = nullptr;
        return true;
    }
    // Clicks the window when a click is due (see Due): for a step that clicks several
    // windows in turn, each with its own `last`.
    static void ClickWhenDue(Clock::time_point& last, wxWindow* window)
    {
        if (window && Due(last, window)) ClickOn(window);
    }
    static void ClickOn(wxWindow* window)
    {
        if (!window) return;
        const wxRect r = window->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        sim.MouseClick();
    }
    // Presses `key` in the field until the focus is on `next`.
    static Step KeyMovesFocus(Finder field, int key, Finder next)
    {
        return PressUntil(std::move(field), key, [next](wxDialog& d) { return wxWindow::FindFocus() == next(d); });
    }
    // Presses `key` (with `modifiers`) in the field until `done` holds.
    static Step PressUntil(Finder field, int key, std::function<bool(wxDialog&)> done, int modifiers = wxMOD_NONE)
    {
        auto last = std::make_shared<Clock::time_point>();
        return {[=](wxDialog& d) {
            if (done(d)) return true;
            if (FocusForKeys(field(d)) && Due(*last, field(d))) wxUIActionSimulator().Char(key, modifiers);
            return false;
        }};
    }
    // Presses `key` (in the field, when one is named) until the dialog closes.
    static Step ClosingKey(Finder field, int key)
    {
        auto last = std::make_shared<Clock::time_point>();
        return {[=](wxDialog& d) {
                    if (field && !FocusForKeys(field(d))) return false;
                    if (Due(*last, field ? field(d) : &d)) wxUIActionSimulator().Char(key);
                    return false;
                },
                true};
    }

    std::deque<int> boxAnswers;
    std::vector<Box> boxes;
    std::deque<Step> steps;
    // Runs when a shown dialog opens, before the steps: to note what it shows.
    std::function<void(wxDialog&)> onOpen;
    std::function<bool()> boxStandsUntil;
    int opened = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back({box->GetMessage().utf8_string(), box->GetCaption().utf8_string(),
                             box->GetMessageDialogStyle()});
            if (boxAnswers.empty()) {
                ADD_FAILURE() << "unexpected message box: " << boxes.back().message;
                return wxID_CANCEL;
            }
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            if (boxStandsUntil) Stand(boxStandsUntil);
            return answer;
        }
        ++opened;
        open_.push_back(dialog);
        current_ = dialog;
        openedAt_ = Clock::now();
        if (onOpen) onOpen(*dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        std::erase(open_, dialog);
        if (dialog != current_) return;
        // A dialog opened from another one hands the steps back to it.
        current_ = open_.empty() ? nullptr : open_.back();
        openedAt_ = Clock::now();
        if (!steps.empty() && steps.front().closesDialog) {
            steps.pop_front();
            ++stepsDone_;
        }
    }

private:
    static constexpr int kTickMs = 50;
    static constexpr auto kResend = std::chrono::milliseconds(400);
    static constexpr auto kGiveUp = std::chrono::seconds(60);

    static bool Fail(const char* why)
    {
        ADD_FAILURE() << why;
        return true;
    }
    static bool Reached(wxWindow* window)
    {
        for (wxWindow* w = reached_.get(); w && window; w = w->GetParent())
            if (w == window) return true;
        return false;
    }
    // Notes the window a key or mouse button press reaches.
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK)
            if (auto* window = wxDynamicCast(event.GetEventObject(), wxWindow)) reached_ = window;
        return Event_Skip;
    }

    // Runs the toolkit's loop, as a modal box does, until `done` holds or the time is up.
    static void Stand(const std::function<bool()>& done)
    {
        if (!PumpToolkitUntil(done, kGiveUp)) ADD_FAILURE() << "what the standing box waited for did not come";
    }

    void Tick()
    {
        if (!current_ || !current_->IsModal() || !current_->IsShownOnScreen()) return;
        if (Clock::now() - openedAt_ > kGiveUp) {
            // Which step waited: the count of steps done and left tells a step that never held
            // from a dialog that did not close after its last one.
            ADD_FAILURE() << "the dialog \"" << current_->GetTitle().utf8_string() << "\" did not end ("
                          << stepsDone_ << " steps done, " << steps.size() << " left, the next one waited "
                          << std::chrono::duration_cast<std::chrono::seconds>(kGiveUp).count() << " s)";
            current_->EndModal(wxID_ABORT);
            return;
        }
        // A step that lets the toolkit process events (a picture waits for the window to be
        // drawn) lets the timer tick inside it: that tick must neither run the step again
        // nor, when it ends, take a step off that has not run. A dialog the step opens
        // takes its steps (a tick for another dialog).
        if (steps.empty() || acting_ == current_) return;
        wxDialog* const outer = acting_;
        acting_ = current_;
        const bool done = steps.front().act(*current_);
        acting_ = outer;
        if (done && !steps.front().closesDialog) {
            steps.pop_front();
            ++stepsDone_;
            // A step done is progress: the time limit counts from here.
            openedAt_ = Clock::now();
        }
    }

    // The window the last press reached since the last send (GUI thread only).
    static inline wxWeakRef<wxWindow> reached_;
    wxTimer timer_;
    wxDialog* current_ = nullptr;
    std::vector<wxDialog*> open_;
    // The dialog whose step runs now, if any.
    wxDialog* acting_ = nullptr;
    Clock::time_point openedAt_;
    int stepsDone_ = 0;
};
