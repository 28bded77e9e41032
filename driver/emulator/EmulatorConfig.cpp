/*
 * Resolves an emulator's settings against a table with one row per module kind. The command line's
 * key finds a kind, and the Effective methods take the configured value or, where it is left open,
 * the one in that kind's row. Numbers are also brought into the range the module can have.
 */
#include "driver/emulator/EmulatorConfig.h"

#include <algorithm>

namespace {

// Versions chosen so that each kind is accepted by the controller's identification rules:
// a hardware version 1.10 or higher needs software 1.40 or higher, the others 1.35 (1.34
// for the handset, handwheel and extension modules); Lonvek2 from 1.42 carries Modbus.
const KindIdentity Identities[] = {
    {EmulatedKind::Tarvik, "tarvik", "Tarvik Talvesk-Electronics", "Hw V1.00", "Sw V1.35", 6, -1, false},
    {EmulatedKind::TarvikThc, "tarvik-thc", "Tarvik+THC Talvesk-Electronics", "Hw V1.00", "Sw V1.35", 6, -1, false},
    {EmulatedKind::Selmarin, "selmarin", "Selmarin Talvesk-Electronics", "Hw V1.00", "Sw V1.35", 4, -1, false},
    {EmulatedKind::Lonvek, "lonvek", "Lonvek Talvesk-Electronics", "Hw V1.00", "Sw V1.40", 4, 1, false},
    {EmulatedKind::Lonvek2, "lonvek2", "Lonvek2 Talvesk-Electronics", "Hw V1.10", "Sw V1.42", 6, 1, false},
    {EmulatedKind::Hamdrel, "hamdrel", "Hamdrel Talvesk-Electronics", "Hw V1.00", "Sw V1.40", 4, 1, false},
    {EmulatedKind::Pexlo, "pexlo", "NetPexlo1 Talvesk-Electronics", "Hw V1.00", "Sw V1.34", 0, -1, false},
    {EmulatedKind::Zemt3, "zemt3", "NetZemt3 Talvesk-Electronics", "Hw V1.00", "Sw V1.34", 0, -1, true},
    {EmulatedKind::Zemt4, "zemt4", "NetZemt4 Talvesk-Electronics", "Hw V1.00", "Sw V1.34", 0, -1, true},
};

} // namespace

// A kind without a row gets the first one, so the reference is valid for any argument and, as the
// table is static, stays so.
const KindIdentity& IdentityOf(EmulatedKind kind)
{
    for (const KindIdentity& identity : Identities)
        if (identity.kind == kind) return identity;
    return Identities[0];
}

// The match is exact, case included: "Lonvek2" does not find "lonvek2". On failure `kind` keeps
// its old value.
bool FindKind(const std::string& key, EmulatedKind& kind)
{
    for (const KindIdentity& identity : Identities) {
        if (key == identity.key) {
            kind = identity.kind;
            return true;
        }
    }
    return false;
}

std::string KindKeys()
{
    std::string keys;
    for (const KindIdentity& identity : Identities) {
        if (!keys.empty()) keys += ", ";
        keys += identity.key;
    }
    return keys;
}

std::string EmulatorConfig::EffectiveName() const
{
    return name.empty() ? IdentityOf(kind).name : name;
}

std::string EmulatorConfig::EffectiveHardware() const
{
    return hardware.empty() ? IdentityOf(kind).hardware : hardware;
}

std::string EmulatorConfig::EffectiveSoftware() const
{
    return software.empty() ? IdentityOf(kind).software : software;
}

// Any negative count takes the kind's, so a Lonvek left at -1 has 4 axes; the clamp turns a
// configured 8 into 6.
int EmulatorConfig::EffectiveAxes() const
{
    return std::clamp(axes < 0 ? IdentityOf(kind).axes : axes, 0, 6);
}

// Only bits 0 to 23 exist among the inputs, so 24 gives -1, no e-stop, just as a configured -1
// does.
int EmulatorConfig::EffectiveEstopInput() const
{
    const int bit = estopInput == -2 ? IdentityOf(kind).estopInput : estopInput;
    return bit >= 0 && bit < 24 ? bit : -1;
}
