/*
 * Works out how long a cutting tool may stay on at a standstill, whether the configured machine
 * burns in place, and what to tell the operator, reading the view or the machine type afresh at
 * each call.
 */
#include "motion/ToolAtStandstill.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "machine/MachineState.h"
#include "core/MachineTypes.h"

#include <algorithm>
#include <cmath>

std::int64_t PierceDelayMs(MachineState* view)
{
    // A negative delay counts as 0, and so does NaN, because max keeps its first argument when the
    // comparison fails. 0.35 s gives 350.
    return std::llround((view ? std::max(0.0, view->GetVar(PierceDelayVariable)) : 0.0) * 1000.0);
}

bool ToolBurnsWhereItStands()
{
    const int type = TheGeneralConfig.MachineType.Get();
    return type == MachineTypeLaser || type == MachineTypePlasma || type == MachineTypeWaterjet;
}

std::string ToolOutText(bool hold)
{
    const int type = TheGeneralConfig.MachineType.Get();
    if (type == MachineTypeLaser)
        return hold ? Translate("The beam stood in the feed hold: it is off. Resume the feed to switch it on again "
                                "where the head stands and go on.")
                    : Translate("The beam stood while the program waited: it is off, and it is switched on again "
                                "where the head stands before the program goes on.");
    if (type == MachineTypeWaterjet)
        return hold ? Translate("The jet stood in the feed hold longer than its pierce delay: it is off. Resume the "
                                "feed to pierce again where it stands and go on.")
                    : Translate("The jet stood while the program waited longer than its pierce delay: it is off, "
                                "and it pierces again where it stands before the program goes on.");
    // Reached for plasma and for any other type that is neither laser nor water-jet, so the
    // torch's text is the fallback.
    return hold ? Translate("The torch stood in the feed hold longer than its pierce delay: it is off. Resume the feed "
                            "to pierce again where it stands and go on.")
                : Translate("The torch stood while the program waited longer than its pierce delay: it is off, and "
                            "it pierces again where it stands before the program goes on.");
}
