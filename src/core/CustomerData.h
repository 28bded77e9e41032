#pragma once

// The owner of this installation and their machine, as the dealer configured it in
// "dealer.txt": the about box, the support request and remote support show these texts.
// A key that is missing gives an empty text. Read afresh at every call (the file is read
// only; its keys do not change while the program runs unless the file is loaded again).

#include <string>

class ParaFile;

struct CustomerData {
    std::string moduleId;   // "CustomerModuleId"
    std::string moduleName; // "CustomerModuleName"
    std::string name;       // "CustomerName"
    std::string address;    // "CustomerAddress" (line breaks escaped in the file)
    std::string email;      // "CustomerEmail"
    std::string brandNames; // "BrandNames"
};

CustomerData ReadCustomerData(ParaFile& file);
// From DealerFile.
CustomerData ReadCustomerData();
