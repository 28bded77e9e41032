#pragma once

// The operator's part of a DXF conversion, between reading the drawing and writing the
// program: the setup dialog ("Start conversation" or "Setup Importfilter") and, when asked
// or to load the stored settings, the DXF import dialog. The dialogs live in a GUI library,
// which installs them at start; the DXF filter runs them through this hook, and headless
// tests install a scripted one.
//
// GUI thread.

#include <functional>
#include <string>

class PostProcessor;
class wxWindow;

// Runs the dialogs for the drawing at `drawingPath`, read into `pp`. Answers true when the
// conversion goes on: `pp` then holds the layer values and output settings to write with
// (and they were stored when the operator asked for it). False: the operator cancelled;
// nothing is to be written.
using DxfImportDialogs = std::function<bool(wxWindow* parent, PostProcessor& pp, const std::string& drawingPath)>;

// Installs the dialogs; an empty function removes them. Returns the previous one.
DxfImportDialogs SetDxfImportDialogs(DxfImportDialogs dialogs);

// Runs the installed dialogs; false (cancelled) when none is installed.
bool RunDxfImportDialogs(wxWindow* parent, PostProcessor& pp, const std::string& drawingPath);
