/*
 * Passes the configuration rules' questions and notices to the engine's operator messages through
 * one stateless prompter, built on first use and handed out by reference.
 */
#include "config/ConfigPrompter.h"

#include "core/OperatorMessage.h"

namespace {

class EnginePrompter final : public ConfigPrompter {
public:
    bool Ask(const std::string& caption, const std::string& text) override { return AskOperator({caption, text}); }
    void Tell(const std::string& caption, const std::string& text) override
    {
        ShowOperatorMessage({caption, text, false});
    }
};

} // namespace

ConfigPrompter& OperatorPrompter()
{
    static EnginePrompter prompter;
    return prompter;
}
