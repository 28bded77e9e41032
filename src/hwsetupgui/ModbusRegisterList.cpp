/*
 * Keeps the register rows as finished texts and lets the list control fetch them cell by cell
 * through OnGetItemText. A refill is Clear, an Append for each register, then ShowRows, which is
 * what tells the control the new row count. The texts are made in Append, so a changed number form
 * or device name shows only after a refill.
 */
#include "hwsetupgui/ModbusRegisterList.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "core/WxString.h"
#include "io/Modbus.h"

#include <utility>

namespace {

// The columns and their widths in dialog units.
constexpr std::pair<const char*, int> Columns[] = {{"Adr", 20},     {"Number", 36}, {"R/W", 24},
                                                   {"Interval", 32}, {"Device", 100}, {"Description", 200}};

} // namespace

ModbusRegisterList::ModbusRegisterList(wxWindow* parent, const wxSize& size, const wxString& name)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, parent->ConvertDialogToPixels(size),
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL, wxDefaultValidator, name)
{
    int index = 0;
    // The column index given here is the one OnGetItemText receives, so Columns and the cells
    // built in Append must keep the same order and count.
    for (const auto& [title, width] : Columns)
        InsertColumn(index++, ToWxString(Translate(title)), wxLIST_FORMAT_LEFT,
                     parent->ConvertDialogToPixels(wxSize(width, 0)).x);
}

void ModbusRegisterList::Clear() { rows_.clear(); }

void ModbusRegisterList::Append(const ModbusRegister& reg)
{
    Row row;
    row.key = reg.GetKey();
    row.cells = {ToWxString(TheModbus.FormatNumber(reg.GetDeviceAddress(), 2)),
                 ToWxString(TheModbus.FormatNumber(reg.GetNumber(), 4)),
                 reg.IsWrite() ? wxString("W") : wxString("R"),
                 ToWxString(IntToString(reg.GetInterval())),
                 ToWxString(reg.GetDevice() ? reg.GetDevice()->name : std::string()),
                 ToWxString(reg.name)};
    rows_.push_back(std::move(row));
}

void ModbusRegisterList::ShowRows()
{
    // No row stays selected across a refill.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // The control keeps the old count until this call. Refresh follows because the count may be
    // unchanged while the texts differ.
    SetItemCount(static_cast<long>(rows_.size()));
    Refresh();
}

void ModbusRegisterList::RemoveRow(long row)
{
    if (row < 0 || row >= static_cast<long>(rows_.size())) return;
    rows_.erase(rows_.begin() + row);
    // Later rows move up by one: with row 2 removed, the former row 3 answers as row 2. ShowRows
    // drops the selection, so it cannot pass to that neighbour.
    ShowRows();
}

uint32_t ModbusRegisterList::KeyOf(long row) const
{
    return row >= 0 && row < static_cast<long>(rows_.size()) ? rows_[static_cast<size_t>(row)].key : 0;
}

wxString ModbusRegisterList::OnGetItemText(long item, long column) const
{
    // The control may ask for a row already gone from rows_, between Clear and ShowRows for
    // example, and then gets an empty text.
    if (item < 0 || item >= static_cast<long>(rows_.size()) || column < 0 || column >= 6) return {};
    return rows_[static_cast<size_t>(item)].cells[static_cast<size_t>(column)];
}
