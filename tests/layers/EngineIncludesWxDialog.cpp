// Engine code that shows a message box: a GUI header in an engine folder.
#include "core/Logging.h"

#include <wx/msgdlg.h>
