#pragma once

// The operator's answer to a notice with a "don't show again" box (DontAnoyMsgBox), as a
// DialogOperator step: ticks the box when asked, then clicks OK until the notice closes.
// Each click goes again only as DialogOperator's rule allows: a second click on the box
// while the first is still on its way would take the tick off again.
//
// GUI thread only.

#include "DialogOperator.h"

#include "coregui/DontAnoyMsgBox.h"

#include <wx/checkbox.h>

#include <functional>
#include <memory>

// `atFirst` runs once when the notice stands (to take its picture).
inline DialogOperator::Step AnswerNotice(bool tick, std::function<void(DontAnoyMsgBox&)> atFirst = {})
{
    struct State {
        DialogOperator::Clock::time_point boxClick, okClick;
        bool seen = false;
    };
    auto state = std::make_shared<State>();
    return {[=](wxDialog& d) {
                auto* box = dynamic_cast<DontAnoyMsgBox*>(&d);
                if (!box) return false;
                if (!state->seen) {
                    state->seen = true;
                    if (atFirst) atFirst(*box);
                }
                if (tick && !box->IsDontShowAgainChecked())
                    DialogOperator::ClickWhenDue(state->boxClick, box->GetDontShowAgainBox());
                else
                    DialogOperator::ClickWhenDue(state->okClick, d.FindWindow(wxID_OK));
                return false;
            },
            true};
}
