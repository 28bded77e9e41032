#include "app/Corvanto2Frame.h"

#include "core/MessageSink.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"

#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>

namespace {

constexpr int kPollMilliseconds = 40;

// A page of the main window holding one control that fills it.
wxPanel* AddPage(wxSimplebook* book, const wxString& name)
{
    auto* page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    book->AddPage(page, name);
    return page;
}

template <typename List>
List* AddList(wxPanel* page)
{
    auto* list = new List(page);
    page->GetSizer()->Add(list, 1, wxEXPAND);
    return list;
}

} // namespace

Corvanto2Frame::Corvanto2Frame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Corvanto2", wxDefaultPosition, wxSize(1024, 768)), timer1_(this)
{
    // The pages are switched by the view commands, not by tabs.
    auto* pages = new wxSimplebook(this);
    messageList_ = AddList<MessageList>(AddPage(pages, "program"));
    MessageMirror* mirrors[] = {
        AddList<MessageMirror>(AddPage(pages, "jog")),
        AddList<MessageMirror>(AddPage(pages, "diagnostics")),
        AddList<MessageMirror>(AddPage(pages, "custom")),
    };
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(pages, 1, wxEXPAND);
    SetSizer(top);

    TheMessageList = messageList_;
    for (MessageMirror* mirror : mirrors) mirror->Attach(messageList_);

    Bind(wxEVT_TIMER, &Corvanto2Frame::OnTimer1, this, timer1_.GetId());
    timer1_.Start(kPollMilliseconds);
}

Corvanto2Frame::~Corvanto2Frame()
{
    timer1_.Stop();
    MessageSink* list = messageList_;
    TheMessageList.compare_exchange_strong(list, nullptr);
}

void Corvanto2Frame::OnTimer1(wxTimerEvent&)
{
    if (messageList_->IsUpdatePending()) messageList_->UpdateView();
}
