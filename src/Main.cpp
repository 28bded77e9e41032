/*
 * Generates the program's entry point, which creates and runs Corvanto2App.
 */
#include "app/Corvanto2App.h"

wxIMPLEMENT_APP(Corvanto2App);
