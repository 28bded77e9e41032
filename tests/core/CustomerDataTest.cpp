// The owner data of "dealer.txt": each key read into its text, a missing key an empty text.
#include "core/CustomerData.h"
#include "core/ParaFile.h"

#include "ParaFileFixture.h"

#include <gtest/gtest.h>

using CustomerDataTest = ParameterFolderTest;

TEST_F(CustomerDataTest, KeysOfTheDealerFileAndEmptyTextsForMissingOnes)
{
    // The file holds a backslash and an n inside the address, not a line break. Logo_color is a
    // key that no checked field takes up, and the three keys checked last are left out on purpose.
    WriteParameterFile("dealer.txt", "Logo_color=2\r\n"
                                     "CustomerName=Hanna Berg\r\n"
                                     "CustomerAddress=Mill Lane 4\\n12345 Easttown\r\n"
                                     "CustomerModuleId=77\r\n");
    ParaFile dealer(ParaFile::KeyFile);
    // The table must be open before ReadCustomerData looks up its keys in it.
    ASSERT_TRUE(dealer.Open("dealer.txt"));
    const CustomerData data = ReadCustomerData(dealer);
    EXPECT_EQ(data.name, "Hanna Berg");
    EXPECT_EQ(data.address, "Mill Lane 4\n12345 Easttown") << "an escaped line break becomes a real one";
    EXPECT_EQ(data.moduleId, "77");
    EXPECT_EQ(data.email, "");
    EXPECT_EQ(data.moduleName, "");
    EXPECT_EQ(data.brandNames, "");
}
