#pragma once

// For the SmartWOP tests: the machine's tool table holds the test's own tools while the
// object lives; the table in force before comes back afterwards.

#include "machine/ToolRecord.h"
#include "machine/ToolTable.h"

#include <initializer_list>
#include <utility>

class ScopedSmartWopTools {
public:
    struct Tool {
        int number;
        double diameter;
    };
    ScopedSmartWopTools(std::initializer_list<Tool> tools) : saved_(GlobalToolTable)
    {
        GlobalToolTable.Clear();
        for (const Tool& t : tools) {
            ToolRecord record;
            record.numT = t.number;
            record.numP = 1;
            record.dia1 = t.diameter;
            record.maxRpm = 18000;
            record.SW_ae = 3;
            record.SW_zp = 4;
            record.SW_zf = 5;
            record.SW_fm = 3000;
            record.SW_fz = 1500;
            record.SW_zw = 10;
            GlobalToolTable.InsertOrReplace(record);
        }
    }
    ~ScopedSmartWopTools() { GlobalToolTable = std::move(saved_); }
    ScopedSmartWopTools(const ScopedSmartWopTools&) = delete;
    ScopedSmartWopTools& operator=(const ScopedSmartWopTools&) = delete;

private:
    ToolTable saved_;
};
