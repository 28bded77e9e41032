/*
 * Copies the special-equipment settings between the two configuration records and one flat set of
 * values, and works out which of them apply to a machine type. Load fills the values from the
 * records and Store writes the same fields back, so a setting added to one needs its counterpart
 * in the other. GetSpecialControlStates keeps no state and does not touch the values: a group that
 * it reports as off is still stored.
 */
#include "config/ConfigSpecialValues.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"

SpecialControlStates GetSpecialControlStates(int machineType, DrumProjection drum, bool thcUseLimits)
{
    SpecialControlStates s;
    s.drum = machineType == MachineTypeMilling || machineType == MachineTypeLaser || machineType == MachineTypePlasma;
    // The two position flags exclude each other, since the projection has one value: a milling
    // machine with XOntoB gives drumPosX true and drumPosY false, and None gives false for both.
    s.drumPosX = s.drum && drum == DrumProjection::XOntoB;
    s.drumPosY = s.drum && drum == DrumProjection::YOntoA;
    s.laser = machineType == MachineTypeLaser || machineType == MachineTypeVoicecoil;
    s.wire = machineType == MachineTypeFoamCutter;
    s.thc = machineType == MachineTypePlasma;
    s.thcLimits = s.thc && thcUseLimits;
    s.knife = machineType == MachineTypeKnifeCutter;
    return s;
}

void ConfigSpecialValues::Load(const GeneralConfig& general, const MachineConfig& machine)
{
    rotDiameter = general.DefaultRotDia;
    const Point3D position = machine.DrumPos.Get();
    drumPosX = position.x;
    drumPosY = position.y;
    drumPosZ = position.z;
    laserBias = general.LaserBias;
    wireLength = general.FoamWireLen;
    thcDivider = general.ThcDivider;
    thcGain = general.ThcGain;
    thcMinVolt = general.ThcMinVolt;
    thcMaxVolt = general.ThcMaxVolt;
    thcDeadband = general.ThcDeadband;
    thcJogSpeed = general.ThcJogSpeed;
    tanStopAngle = general.TanStopAngle;
    tanSkipAngle = general.TanSkipAngle;
    thcAutoMode.Load(general.ThcAutoMode, static_cast<int>(ThcAutoEntries.size()));
    pierceCustom = general.TangentialMode;
    thcUseLimits = general.ThcUseLimits;
    const int axis = machine.DrumAxis;
    // Values other than 0 and 1 collapse to None here, so a DrumAxis of 5 is written back by Store
    // as -1.
    drum = axis == 0 ? DrumProjection::YOntoA : axis == 1 ? DrumProjection::XOntoB : DrumProjection::None;
    autoDrumPos = machine.AutoDrumPos;
}

void ConfigSpecialValues::Store(GeneralConfig& general, MachineConfig& machine) const
{
    general.DefaultRotDia = rotDiameter;
    general.ThcDivider = thcDivider;
    general.ThcGain = thcGain;
    general.ThcMinVolt = thcMinVolt;
    general.ThcMaxVolt = thcMaxVolt;
    general.ThcDeadband = thcDeadband;
    general.ThcJogSpeed = thcJogSpeed;
    general.TanStopAngle = tanStopAngle;
    general.TanSkipAngle = tanSkipAngle;
    general.FoamWireLen = wireLength;
    general.LaserBias = laserBias;
    machine.DrumPos = Point3D(drumPosX, drumPosY, drumPosZ);
    general.ThcUseLimits = thcUseLimits;
    general.ThcAutoMode = thcAutoMode.Store();
    general.TangentialMode = pierceCustom;
    machine.DrumAxis = static_cast<int>(drum);
    machine.AutoDrumPos = autoDrumPos;
}
