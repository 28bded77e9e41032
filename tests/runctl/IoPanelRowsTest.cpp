// The rows of the diagnosis page's input and output lists, from a mapping whose signals
// are bound to logic nets (assigned pins without a module).
#include "runctl/IoPanelRows.h"

#include "io/IoMapping.h"
#include "io/IoPin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Keeps order and duplicates, so comparing the result also checks the sorting and that no signal
// has two rows.
std::vector<int> Numbers(const std::vector<IoPanelRow>& rows)
{
    std::vector<int> numbers;
    for (const IoPanelRow& row : rows) numbers.push_back(row.signal);
    return numbers;
}

bool Lists(const std::vector<IoPanelRow>& rows, int signal)
{
    return std::any_of(rows.begin(), rows.end(), [signal](const IoPanelRow& row) { return row.signal == signal; });
}

class IoPanelRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts on across all the assignments so that no two pins share a net: outputs 7, 60 and
        // 75 get 1 to 3, the second pin of output 7 gets 4, the inputs 5 to 7.
        int net = 1;
        for (int output : {7, 60, 75}) ASSERT_TRUE(mapping.AssignOutput(output, IoPin(IoPin::LogicNet, net++), ""));
        // A second pin on output 7.
        ASSERT_TRUE(mapping.AssignOutput(7, IoPin(IoPin::LogicNet, net++), ""));
        for (int input : {2, 79, 80}) ASSERT_TRUE(mapping.AssignInput(input, IoPin(IoPin::LogicNet, net++), false, ""));
    }

    IoMapping mapping;
};

TEST_F(IoPanelRowsTest, OneRowPerMappedSignalWithItsText)
{
    const std::vector<IoPanelRow> outputs = BuildOutputRows(mapping, {});
    EXPECT_EQ(Numbers(outputs), (std::vector<int>{7, 60, 75})) << "output 7 has two pins and one row";
    // rfind with position 0 tests for a prefix. The prefix is six characters long, so a size above
    // 6 proves that text follows the number.
    EXPECT_EQ(outputs[0].text.rfind("#O7   ", 0), 0u) << outputs[0].text;
    EXPECT_GT(outputs[0].text.size(), 6u) << "the row names the signal";

    const std::vector<IoPanelRow> inputs = BuildInputRows(mapping, {});
    EXPECT_EQ(Numbers(inputs), (std::vector<int>{2, 79, 80})) << "unassigned standard inputs are not listed";
    EXPECT_EQ(inputs[0].text.rfind("#I2   ", 0), 0u) << inputs[0].text;
}

TEST_F(IoPanelRowsTest, HiddenWheelSignalsAndTheThcLimitInput)
{
    // Output 60 and input 79 are hidden as wheel signals, while output 75 and input 80 stay. Input
    // 80 directly follows 79 and so checks the upper end of the hidden inputs.
    IoPanelOptions hide;
    hide.hideWheelSignals = true;
    const std::vector<IoPanelRow> outputs = BuildOutputRows(mapping, hide);
    EXPECT_FALSE(Lists(outputs, 60));
    EXPECT_TRUE(Lists(outputs, 75));
    const std::vector<IoPanelRow> inputs = BuildInputRows(mapping, hide);
    EXPECT_FALSE(Lists(inputs, 79));
    EXPECT_TRUE(Lists(inputs, 80));

    // Input 57 without a pin: listed on a plasma machine using the limits only.
    ASSERT_NE(mapping.GetInput(ThcLimitInput), nullptr);
    // The input is known to the mapping but has no pin, so with default options it is left out
    // like other unassigned inputs; the plasma option alone brings it in.
    EXPECT_FALSE(Lists(BuildInputRows(mapping, {}), ThcLimitInput));
    IoPanelOptions plasma;
    plasma.plasmaWithThcLimits = true;
    EXPECT_TRUE(Lists(BuildInputRows(mapping, plasma), ThcLimitInput));
}

} // namespace
