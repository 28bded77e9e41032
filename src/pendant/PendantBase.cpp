/*
 * Links a pendant's HID reader to the program: reports go to the derived driver's decoder, and the
 * events it posts are cloned into the queues of the enabled handlers. Wheel positions go straight
 * to the active back end. StartReader has to come before Init, which returns 0 without a reader.
 * One lock guards the handler list, which the GUI thread edits while the reader thread walks it.
 */
#include "pendant/PendantBase.h"

#include "core/Logging.h"
#include "machine/BackEnd.h"

#include <thread>

PendantBase::PendantBase(wxEvtHandler* mainWindow, PendantQueries::Kind kind, const PendantIdentity& identity)
    : queries_(kind), identity_(identity), mainWindow_(mainWindow)
{
    handlers_.push_back({mainWindow, false});
}

// Only a backstop: the derived part is already gone here, so its destructor must have ended the
// reader before. The second call then finds no reader and returns.
PendantBase::~PendantBase() { DestroyMe(); }

void PendantBase::StartReader(const PendantReaderFactory& makeReader, int mode)
{
    // The callbacks hold a bare pointer to this object and call virtual methods, so they must be
    // cleared before the derived part is destroyed.
    auto report = [this](const std::uint8_t* r, std::size_t n, std::uint32_t t) { ReportReceived(r, n, t); };
    auto connect = [this](int state) { ConnectChanged(state); };
    PendantReader::ReportCallback second;
    if (mode == ReaderModeTwoInterfaces)
        second = [this](const std::uint8_t* r, std::size_t n, std::uint32_t t) { WheelReportReceived(r, n, t); };
    reader_ = makeReader(std::move(report), std::move(connect), mode, std::move(second));
}

void PendantBase::DestroyMe()
{
    if (!reader_) return;
    // Cleared before the reader is ended, so that a report arriving in between is not passed on to
    // a driver that is going away.
    reader_->ClearCallbacks();
    reader_.reset();
    if (identity_.readerEndedText) LogMessage(LogUserInfo, "%s", identity_.readerEndedText);
}

int PendantBase::AddEventHandler(wxEvtHandler* handler)
{
    const std::lock_guard guard(handlersLock_);
    handlers_.push_back({handler, false});
    // The new size is the entry's 1-based index. The main window took 1, so the first handler
    // added gets 2. Removing an earlier entry shifts the later ones down.
    return static_cast<int>(handlers_.size());
}

bool PendantBase::RemoveEventHandlerAt(int index)
{
    const std::lock_guard guard(handlersLock_);
    if (index < 1 || index > static_cast<int>(handlers_.size())) return false;
    handlers_.erase(handlers_.begin() + (index - 1));
    return true;
}

bool PendantBase::RemoveEventHandler(wxEvtHandler* handler)
{
    const std::lock_guard guard(handlersLock_);
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
        if (it->handler == handler) {
            // Erasing invalidates the iterator, so the loop must end here. A handler added twice
            // loses only its first entry.
            handlers_.erase(it);
            return true;
        }
    return false;
}

void PendantBase::EnableEventHandler(bool enable, wxEvtHandler* handler)
{
    const std::lock_guard guard(handlersLock_);
    for (HandlerEntry& entry : handlers_)
        if (entry.handler == handler) {
            entry.enabled = enable;
            return;
        }
}

bool PendantBase::IsConnected() const { return reader_ && reader_->IsConnected(); }

int PendantBase::Init()
{
    LogMessage(LogUserInfo, "%s", identity_.initText);
    if (!reader_) return 0;
    reader_->SetDeviceIds(identity_.vendorId, identity_.productId);
    // A wait that runs out counts as a failure just like a missing device. The reader is kept, so
    // Init can be called again.
    if (!reader_->WaitUntilEnumerated() || !reader_->IsConnected()) {
        LogMessage(LogUserMessage, "%s", identity_.failedText);
        return 0;
    }
    reader_->EnableReading();
    initialised_ = true;
    LogMessage(LogUserMessage, "%s", identity_.okText);
    AfterInit();
    return 1;
}

void PendantBase::ConnectChanged(int state)
{
    RCEvent event(RCEventType, RC_STATUS_EVENT);
    event.SetConnected(state != 0);
    Post(event);
}

void PendantBase::Post(const RCEvent& event)
{
    const std::lock_guard guard(handlersLock_);
    // wxQueueEvent takes ownership of the event, so each handler needs its own clone. It only
    // queues, so no handler code runs under the lock.
    for (const HandlerEntry& entry : handlers_)
        if (entry.handler && entry.enabled) wxQueueEvent(entry.handler, event.Clone());
}

void PendantBase::PostToMainWindow(const RCEvent& event)
{
    const std::lock_guard guard(handlersLock_);
    for (const HandlerEntry& entry : handlers_)
        if (entry.handler == mainWindow_) {
            if (entry.handler && entry.enabled) wxQueueEvent(entry.handler, event.Clone());
            // Only the first entry of the main window counts; if it is disabled or was removed,
            // nothing is sent.
            return;
        }
}

void PendantBase::SetAnnounced(bool on)
{
    announced_.store(on);
    queries_.SetJogAnnounced(on);
}

void PendantBase::AnnounceWheelStop()
{
    RCEvent event;
    event.SetChangeMask(RCJogAxis).SetAxis(-1);
    Post(event);
    SetAnnounced(false);
    const auto start = std::chrono::steady_clock::now();
    // This holds up the reader thread, so no report is decoded meanwhile. Without a back end the
    // condition is false at once; otherwise it is checked about every 10 ms until 5000 ms have
    // passed.
    while (IsHandWheelJogActive()) {
        if (std::chrono::steady_clock::now() - start >= WheelStopLimit) {
            LogMessage(LogUserError, "Pendant: the handwheel jog has not ended after %lld ms; reading goes on",
                       static_cast<long long>(WheelStopLimit.count()));
            return;
        }
        std::this_thread::sleep_for(WheelStopPoll);
    }
}

void PendantBase::SetHandWheelPos(std::uint32_t counter, std::uint32_t timeStamp)
{
    // The pointer is loaded once, so that the null test and the call use the same value even if
    // another thread changes it.
    if (BackEnd* machine = ActiveBackEnd.load()) machine->SetHandWheelPos(counter, timeStamp, timeStamp);
}

bool PendantBase::IsHandWheelJogActive()
{
    BackEnd* machine = ActiveBackEnd.load();
    return machine && machine->IsHandWheelJogActive();
}

bool PendantBase::SendFeature(const std::uint8_t* data, std::size_t length)
{
    return reader_ && reader_->IsConnected() && reader_->SendFeatureReport(data, length);
}
