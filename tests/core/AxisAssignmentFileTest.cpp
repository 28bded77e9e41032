/*
 * Axis assignments are read from and written to the Axis#n keys of a parameter file. The fixture's
 * Load puts the given bytes on disk and opens them in its single ParaFile, which then goes to
 * AxisAssignment's own Load or Save. Save only changes the ParaFile; Write brings it to disk.
 */
#include "core/AxisAssignment.h"

#include "core/MachineTypes.h"
#include "core/ParaFile.h"

#include "ParaFileFixture.h"

#include <gtest/gtest.h>

namespace {

class AxisAssignmentFileTest : public ParameterFolderTest {
protected:
    ParaFile& Load(const std::string& bytes)
    {
        WriteParameterFile("ParameterTable.txt", bytes);
        EXPECT_TRUE(file.Open("ParameterTable.txt"));
        return file;
    }
    ParaFile file{ParaFile::KeyFile};
};

} // namespace

TEST_F(AxisAssignmentFileTest, OneKeyIsEnoughToBuild)
{
    AxisAssignment a;
    a.Build({1, 2, 3}, {});
    ASSERT_TRUE(a.Load(Load("Other=1\r\nAxis#0=X\r\n"), {}));
    // Motors without a key lose their axis: ids 2 and 3 from the earlier build are gone.
    EXPECT_EQ(a.GetMotorAxisIds(), (MotorAxisIds{1}));
    EXPECT_EQ(a.GetMotorAxis(0), 0);
    for (int m = 1; m < NumMotors; ++m) EXPECT_FALSE(a.IsMotorUsed(m)) << m;
}

TEST_F(AxisAssignmentFileTest, UnknownNamesGiveNoAxisAndNoKeysChangeNothing)
{
    AxisAssignment a;
    a.Build({1, 1, 2}, {});
    // Names compare exactly: lower case and blanks are no axis names.
    EXPECT_FALSE(a.Load(Load("Axis#0=x\r\nAxis#1=Q\r\nAxis#2= Y\r\nAxis#9=Z\r\n"), {}));
    EXPECT_EQ(a.GetMotorAxisIds(), (MotorAxisIds{1, 1, 2}));
    EXPECT_EQ(a.GetMasterMotor(0), 1);

    // With the machine type handed through to the build: U and V from slot 3 on.
    ASSERT_TRUE(a.Load(Load("Axis#0=X\r\nAxis#1=q\r\nAxis#2=Y\r\nAxis#3=U\r\nAxis#4=V\r\n"), {MachineTypeFoamCutter}));
    // One unknown name does not reject the file: "q" gives motor 1 the id 0 and the rest still
    // count.
    EXPECT_EQ(a.GetMotorAxisIds(), (MotorAxisIds{1, 0, 2, 7, 8}));
    EXPECT_EQ(a.GetAxisOfId(7), 3);
    EXPECT_EQ(a.GetAxisOfId(8), 4);
}

TEST_F(AxisAssignmentFileTest, SaveWritesNineNamesThatLoadBack)
{
    AxisAssignment a;
    a.Build({1, 1, 2, 3, 10, 27}, {});
    Load("Axis#0=Z\r\nOther=5\r\n");
    a.Save(file);
    ASSERT_TRUE(file.Write());
    // An existing key keeps its place and gets the new value, missing keys are appended, and a
    // motor without an axis is written as 0.
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt"),
              "Axis#0=X\r\nOther=5\r\nAxis#1=X\r\nAxis#2=Y\r\nAxis#3=Z\r\nAxis#4=A1\r\nAxis#5=Z3\r\n"
              "Axis#6=0\r\nAxis#7=0\r\nAxis#8=0\r\n");
    AxisAssignment back;
    ASSERT_TRUE(back.Load(file, {}));
    EXPECT_EQ(back.GetMotorAxisIds(), a.GetMotorAxisIds());
}
