/*
 * Sends a failure to the program log as given and to the operator translated.
 */
#include "view3d/GraficLog.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"

void ReportGraficFailure(const char* logText, const char* operatorText)
{
    LogMessage(LogUserError, "%s", logText);
    Print(Translate(operatorText));
}
