/*
 * Puts the HID reader behind the interface that the pendant drivers use. MakeHidReader builds an
 * adapter that owns the reader and forwards each call to it, while reports come back through
 * wrapped callbacks that turn the signed length into an unsigned one.
 */
#include "pendant/PendantReader.h"

#include "pendant/HID_API.h"

namespace {

// How long a pendant's Init waits for the reader's first enumeration.
constexpr std::chrono::milliseconds HidEnumerationLimit{5000};

class HidPendantReader : public PendantReader {
public:
    HidPendantReader(ReportCallback report, ConnectCallback connect, int mode, ReportCallback second)
        : reader_(Adapt(std::move(report)), std::move(connect), mode, Adapt(std::move(second)))
    {
    }

    void SetDeviceIds(std::uint16_t vendorId, std::uint16_t productId) override
    {
        reader_.SetDeviceIds(vendorId, productId);
    }
    // A driver's Init on the GUI thread can be held here for up to 5 seconds.
    bool WaitUntilEnumerated() override { return reader_.WaitUntilEnumerated(HidEnumerationLimit); }
    bool IsConnected() const override { return reader_.IsConnected(); }
    void EnableReading() override { reader_.EnableReading(); }
    void ClearCallbacks() override { reader_.ClearCallbacks(); }
    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override
    {
        return reader_.SendFeatureReport(data, length);
    }

private:
    static HID_API::ReportCallback Adapt(ReportCallback callback)
    {
        // An empty callback must stay empty: wrapped, it would look set and throw when called. The
        // second one is empty unless the driver reads two interfaces.
        if (!callback) return nullptr;
        return [callback = std::move(callback)](const std::uint8_t* report, int length, std::uint32_t timeStamp) {
            // Lengths of 0 and below are dropped before the cast, which would turn -1 into an
            // enormous size.
            if (length > 0) callback(report, static_cast<std::size_t>(length), timeStamp);
        };
    }

    HID_API reader_;
};

} // namespace

std::unique_ptr<PendantReader> MakeHidReader(PendantReader::ReportCallback report,
                                             PendantReader::ConnectCallback connect, int mode,
                                             PendantReader::ReportCallback second)
{
    return std::make_unique<HidPendantReader>(std::move(report), std::move(connect), mode, std::move(second));
}
