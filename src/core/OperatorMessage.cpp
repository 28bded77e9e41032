#include "core/OperatorMessage.h"

#include <atomic>
#include <cstdio>

namespace {

void DefaultSink(const OperatorMessage& message)
{
    std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
}

std::atomic<OperatorMessageSink> currentSink{&DefaultSink};

} // namespace

OperatorMessageSink SetOperatorMessageSink(OperatorMessageSink sink)
{
    return currentSink.exchange(sink ? sink : &DefaultSink);
}

void ShowOperatorMessage(const OperatorMessage& message)
{
    currentSink.load()(message);
}
