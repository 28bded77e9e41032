#pragma once

// The register list of the Modbus configuration: a report list that keeps its rows' texts
// and keys itself and hands the list control only the rows shown (a virtual list), so that
// refilling it with thousands of registers costs little more than building their texts.
// Each row carries its register's key. GUI thread only.

#include <wx/listctrl.h>

#include <array>
#include <cstdint>
#include <vector>

class ModbusRegister;

class ModbusRegisterList : public wxListCtrl {
public:
    ModbusRegisterList(wxWindow* parent, const wxSize& size, const wxString& name);

    // Empties the list; Append then adds rows, Show shows them all.
    void Clear();
    void Append(const ModbusRegister& reg);
    void ShowRows();
    // Removes one row.
    void RemoveRow(long row);
    // The key of a row's register (0 for a row that does not exist).
    uint32_t KeyOf(long row) const;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    struct Row {
        uint32_t key = 0;
        std::array<wxString, 6> cells;
    };
    std::vector<Row> rows_;
};
