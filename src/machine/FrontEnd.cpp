/*
 * Gives a stage harmless defaults: hooks it does not override do nothing, and the execution level,
 * mode and position have fixed answers.
 */
#include "machine/FrontEnd.h"

void FrontEnd::StartProgram(const std::string&) {}

void FrontEnd::ResetRunFlags() {}

void FrontEnd::EndProgram() {}

void FrontEnd::SetMotionStart(const Point3D&, int, int) {}

void FrontEnd::SetViewFlag(bool) {}

void FrontEnd::BeginRadiusComp() {}

void FrontEnd::AddProgrammedLine(const AxisVector&) {}

void FrontEnd::AddProgrammedArc(const AxisVector&, const Point3D&, int, bool) {}

void FrontEnd::EndRadiusComp() {}

void FrontEnd::WaitIdle() {}

int FrontEnd::GetExecLevel()
{
    return ExecLevelPreview;
}

void FrontEnd::SetLine(std::int32_t line_)
{
    // Relaxed order is enough for a lone number; a reader must not infer from it that other data
    // is up to date.
    line.store(line_, std::memory_order_relaxed);
}

void FrontEnd::SetMachineState(MachineState* view_)
{
    view = view_;
    // Both pointers must name the same view, so an override has to keep thc in step too.
    thc.SetMachineState(view_);
}

void FrontEnd::SetMaxRpm(double) {}

void FrontEnd::SetExecMode(int) {}

int FrontEnd::GetExecMode()
{
    return ExecModeProgram;
}

AxisVector FrontEnd::GetPosition()
{
    return AxisVector();
}
