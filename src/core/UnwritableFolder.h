#pragma once

// A data folder the program may not write: the start tells the operator once, then sets
// this. From then on TellFailedWrite (core/ParaFile.h) makes a failed save a line of the
// message list and the log instead of a box of its own; the close still names in one
// message what it could not save. Any thread.
void SetUnwritableFolderTold(bool told);
