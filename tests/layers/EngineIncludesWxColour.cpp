// Engine code that takes a colour type from the toolkit's GUI library.
#include <wx/colour.h>
