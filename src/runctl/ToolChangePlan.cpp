/*
 * Turns the operator's choice into command lines without touching the machine state, and
 * separately saves and restores the current tool around a change that may fail.
 */
#include "runctl/ToolChangePlan.h"

#include "machine/MachineState.h"

ToolChangePlan PlanToolChange(ToolChangeMode mode, bool measureLength, bool changerKnown)
{
    ToolChangePlan plan;
    switch (mode) {
    case ToolChangeMode::Manual: plan.commands.push_back("M66"); break;
    case ToolChangeMode::Automatic:
        if (!changerKnown) {
            // Returning at once skips the measurement below, so a refused plan carries no command
            // lines.
            plan.refused = true;
            return plan;
        }
        plan.commands.push_back("M6");
        break;
    // With measureLength set, the plan holds numberOnly together with a lone G79.
    case ToolChangeMode::NumberOnly: plan.numberOnly = true; break;
    }
    // The measurement is queued behind a running M66 or M6.
    if (measureLength) plan.commands.push_back("G79");
    return plan;
}

HeldTool TakeHeldTool(MachineState& state)
{
    return {state.GetCurrTool(), state.GetCurrToolPlace(), state.GetCurrToolLength(), state.GetLetterVar('T'),
            state.GetLetterVar('P')};
}

void PutBackHeldTool(MachineState& state, const HeldTool& tool)
{
    state.SetCurrTool(tool.number, tool.place, tool.length);
    state.SetLetterVar('T', tool.letterT);
    state.SetLetterVar('P', tool.letterP);
    state.StoreStateVars();
}
