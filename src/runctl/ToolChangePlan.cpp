#include "runctl/ToolChangePlan.h"

ToolChangePlan PlanToolChange(ToolChangeMode mode, bool measureLength, bool changerKnown)
{
    ToolChangePlan plan;
    switch (mode) {
    case ToolChangeMode::Manual: plan.commands.push_back("M66"); break;
    case ToolChangeMode::Automatic:
        if (!changerKnown) {
            plan.refused = true;
            return plan;
        }
        plan.commands.push_back("M6");
        break;
    case ToolChangeMode::NumberOnly: plan.numberOnly = true; break;
    }
    // The measurement is queued behind a running M66 or M6.
    if (measureLength) plan.commands.push_back("G79");
    return plan;
}
