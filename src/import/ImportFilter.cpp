/*
 * Holds the defaults of the filter base class, whose output is its own input, and the one
 * process-wide factory from which conversions get their progress display.
 */
#include "import/ImportFilter.h"

#include <utility>

ImportFilter::ImportFilter(std::string inputFile) : inputFile_(std::move(inputFile)) {}

ImportFilter::~ImportFilter() = default;

std::string ImportFilter::GetOutputFile() const
{
    return inputFile_;
}

namespace {

ImportProgressFactory& InstalledProgress()
{
    static ImportProgressFactory factory;
    return factory;
}

} // namespace

ImportProgressFactory SetImportProgressFactory(ImportProgressFactory factory)
{
    return std::exchange(InstalledProgress(), std::move(factory));
}

std::unique_ptr<ImportProgress> OpenImportProgress(const std::string& title, const std::string& message, int total)
{
    const ImportProgressFactory& factory = InstalledProgress();
    // Callers must test the result for null before each Update, as it is null without a factory.
    return factory ? factory(title, message, total) : nullptr;
}
