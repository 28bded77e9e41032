#pragma once

#include <memory>

#include "remotesupport/RelayClient.h"

// The file exchange of a session, on the GUI thread: the viewer asks for a file (the
// operator chooses one, which goes out compressed) or sends one (the operator chooses where
// to save it). A link that is gone by the time the operator has chosen sends nothing.

void SendFileToViewer(const std::weak_ptr<RelayClient>& link);
void SaveFileFromViewer(const FileRecord& file);
