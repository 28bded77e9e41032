#pragma once

// The progress of a long import conversion (the ConstruCAM pre-filter's copy) on the
// program's progress dialog: installs the factory the import filters open it through.
// The dialog stands over the main window, which takes no input meanwhile; its Abort ends
// the conversion as the filter's Cancel does. GUI thread.
void InstallImportProgressDialog();
