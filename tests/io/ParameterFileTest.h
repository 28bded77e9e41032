#pragma once

#include "core/ParaFile.h"

#include "ParaFileFixture.h"

#include <string>

// One key file of a fresh parameter folder, opened on the bytes the test gives.
class ParameterFileTest : public ParameterFolderTest {
protected:
    // file_, opened on the parameter file `name` after it was written with the bytes.
    ParaFile& OpenFile(const std::string& name, const std::string& bytes)
    {
        WriteParameterFile(name, bytes);
        file_.Close();
        EXPECT_TRUE(file_.Open(name));
        return file_;
    }

    ParaFile file_{ParaFile::KeyFile};
};
