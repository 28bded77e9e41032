#pragma once

// The operator side of a running program's prompts (AskPresenter): the GUI half of
// AskPrompt. A confirmation (ASKBOOL, the M0/M1 breakpoint) is the toolkit's message box
// with the prompt's buttons; a number question (ASKINT, ASKFLT, ASKMULTI) is an
// AskMsgDialog that BuildFields fills from the prompt and ReadFields reads back. The
// engine's AskPrompt turns the texts into the values and the program's variables.
//
// The application installs one presenter at start-up (InstallAskDialogs). The main
// window's poll calls it on the GUI thread while the run stands paused.

#include "interpreter/AskPrompt.h"

#include <string>
#include <vector>

class AskMsgDialog;

class AskDialogPresenter : public AskPresenter {
public:
    // Shows the prompt modally and returns the button and, after OK or Yes, the field
    // texts in field order.
    AskReply Present(const AskPrompt& prompt) override;

    // Title, message, picture and heading of the prompt's kind, and one row per field:
    // its label and a number field with id GetAskFieldId(n), its initial text, its range
    // in a validator and its Enter key (the last field confirms). The dialog then fits
    // itself to the rows.
    static void BuildFields(AskMsgDialog& dialog, const AskPrompt& prompt);
    // The text of each field of the prompt, in field order.
    static std::vector<std::string> ReadFields(const AskMsgDialog& dialog, const AskPrompt& prompt);
};

// Installs the program's presenter (for the lifetime of the process). GUI thread.
void InstallAskDialogs();
