/*
 * Turns a bare file name into a bitmap from the resources.
 */
#include "camgui/WizardPicture.h"

#include "core/Folders.h"
#include "coregui/ImageFile.h"

wxBitmap WizardPicture(const std::string& name) { return LoadBitmapFile(GetResourceSubDir("Wizards") + "/" + name); }
