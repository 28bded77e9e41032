/*
 * Collects the customer texts key by key into a new structure, so nothing is carried over from an
 * earlier call; the overload without arguments reads DealerFile.
 */
#include "core/CustomerData.h"

#include "core/ParaFile.h"

CustomerData ReadCustomerData(ParaFile& file)
{
    CustomerData data;
    GetParaText(file, "CustomerModuleId", data.moduleId);
    GetParaText(file, "CustomerModuleName", data.moduleName);
    GetParaText(file, "CustomerName", data.name);
    GetParaText(file, "CustomerAddress", data.address);
    GetParaText(file, "CustomerEmail", data.email);
    GetParaText(file, "BrandNames", data.brandNames);
    return data;
}

CustomerData ReadCustomerData()
{
    return ReadCustomerData(DealerFile);
}
