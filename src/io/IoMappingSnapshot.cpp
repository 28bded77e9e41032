// The I/O mapping's snapshots: what the configuration dialog takes when it opens and puts
// back when the operator discards the changes.

#include "io/IoMapping.h"

namespace {

// Whether the number is one of a signal, and its slot in the tables.
bool HasSlot(int n, size_t& slot)
{
    // A negative number wraps to a huge slot here, so the slot may be used only when the result is
    // true.
    slot = static_cast<size_t>(n);
    return n >= 0 && n < NumSignals;
}

} // namespace

// Copies only the occupied slots; each signal's number, not its place in the list, tells Restore
// which slot it belongs to.
IoMapping::Snapshot IoMapping::TakeSnapshot() const
{
    const std::lock_guard guard(lock_);
    Snapshot snapshot;
    for (const auto& input : inputs_)
        if (input) snapshot.inputs.push_back(*input);
    for (const auto& output : outputs_) {
        if (!output) continue;
        Snapshot::Output& kept = snapshot.outputs.emplace_back();
        // The output's modules are not kept with its pins; Restore gets each pin's module anew
        // from TakePin.
        kept.signal = *output;
        kept.pins = output->pins;
        kept.safetyLevel = output->safetyLevel;
    }
    snapshot.backupInputs = backupInputs_;
    snapshot.backupOutputs = backupOutputs_;
    snapshot.keptInputs = keptInputs_;
    snapshot.keptOutputs = keptOutputs_;
    snapshot.mappingRead = mappingRead_;
    snapshot.changedInputs = changedInputs_;
    snapshot.changedOutputs = changedOutputs_;
    return snapshot;
}

// Gives back all claims, rebuilds the saved signals, then drops those the snapshot lacks. The
// snapshot is only read, so it can be restored again.
void IoMapping::Restore(const Snapshot& snapshot)
{
    const std::lock_guard guard(lock_);
    // Every claim goes first, so that each pin of the snapshot is free to be taken again
    // whatever moved in between.
    for (auto& input : inputs_) {
        if (!input) continue;
        ReleasePin(input->pin, input->module, false);
        input->pin = IoPin();
        input->module = nullptr;
    }
    for (auto& output : outputs_) {
        if (!output) continue;
        for (size_t k = 0; k < output->pins.size(); ++k) {
            ReleasePin(output->pins[k], output->modules[k], true);
            output->pins[k] = IoPin();
            output->modules[k] = nullptr;
        }
    }

    std::array<bool, NumSignals> keptInput{};
    for (const InputSignal& saved : snapshot.inputs) {
        size_t at = 0;
        if (!HasSlot(saved.number, at)) continue;
        auto& slot = inputs_[at];
        if (!slot) slot = std::make_unique<InputSignal>();
        static_cast<Signal&>(*slot) = saved;
        slot->invert = saved.invert;
        IoModuleBase* module = nullptr;
        // When the claim fails, the signal is still restored but stays without a pin and module.
        if (TakePin(saved.pin, false, module)) {
            slot->pin = saved.pin;
            slot->module = module;
        }
        keptInput[at] = true;
    }
    // Signals added since the snapshot go; their claims were given back above, so the reset leaves
    // no pin taken.
    for (size_t at = 0; at < keptInput.size(); ++at)
        if (!keptInput[at]) inputs_[at].reset();

    std::array<bool, NumSignals> keptOutput{};
    for (const Snapshot::Output& saved : snapshot.outputs) {
        size_t at = 0;
        if (!HasSlot(saved.signal.number, at)) continue;
        auto& slot = outputs_[at];
        if (!slot) slot = std::make_unique<OutputSignal>();
        static_cast<Signal&>(*slot) = saved.signal;
        slot->safetyLevel = saved.safetyLevel;
        size_t next = 0;
        for (const IoPin& pin : saved.pins) {
            if (!pin.IsAssigned()) break;
            IoModuleBase* module = nullptr;
            // A refused pin is skipped without advancing next, which keeps the pins packed from
            // the front, as the break at the first unassigned pin requires: with A, B, C saved and
            // B refused, A lands in 0 and C in 1.
            if (!TakePin(pin, true, module)) continue;
            slot->pins[next] = pin;
            slot->modules[next] = module;
            ++next;
        }
        slot->resend = true;
        keptOutput[at] = true;
    }
    for (size_t at = 0; at < keptOutput.size(); ++at)
        if (!keptOutput[at]) outputs_[at].reset();

    // Copied under the same lock, so a thread that holds it never sees restored signals with the
    // old bookkeeping.
    backupInputs_ = snapshot.backupInputs;
    backupOutputs_ = snapshot.backupOutputs;
    keptInputs_ = snapshot.keptInputs;
    keptOutputs_ = snapshot.keptOutputs;
    mappingRead_ = snapshot.mappingRead;
    changedInputs_ = snapshot.changedInputs;
    changedOutputs_ = snapshot.changedOutputs;
}
