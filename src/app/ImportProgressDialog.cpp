/*
 * Gives each import progress request a ProgressDialog of its own, held as a member so that it ends
 * with the progress object, and passes the result of the dialog's Update straight back to the
 * caller.
 */
#include "app/ImportProgressDialog.h"

#include "core/WxString.h"
#include "dialogsgui/ProgressDialog.h"
#include "import/ImportFilter.h"

#include <wx/app.h>

namespace {

class ImportProgressOnDialog final : public ImportProgress {
public:
    // The parent is null while no application object exists. Title, text and range are set before
    // Show.
    ImportProgressOnDialog(const std::string& title, const std::string& message, int total)
        : dialog_(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
    {
        dialog_.SetTitle(ToWxString(title));
        dialog_.SetText(ToWxString(message));
        dialog_.SetRange(total);
        dialog_.Show();
    }
    bool Update(int done) override { return dialog_.Update(done); }

private:
    ProgressDialog dialog_;
};

} // namespace

void InstallImportProgressDialog()
{
    SetImportProgressFactory([](const std::string& title, const std::string& message, int total) {
        return std::make_unique<ImportProgressOnDialog>(title, message, total);
    });
}
