#include "core/Language.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestCatalog.h"
#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using LanguageConcurrencyTest = WxBaseTest;

// Worker threads translate their messages while the operator switches the language on
// the GUI thread: no lookup ever reads a catalog being replaced, and every text comes
// out whole in one language or the other.
TEST_F(LanguageConcurrencyTest, LookupsRunSafelyWhileTheLanguageChanges)
{
    TempDir resources;
    ScopedEnv env("CORVANTO_RESOURCES", resources.Path().string());
    const std::string english = "Backup Folder has no access rights.\n";
    const std::string german = "Sicherungsordner hat keine Zugriffsrechte.\n";
    BuildTestCatalog(resources.Path() / "lang/Deutsch.mo", {{english, german}});

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                const std::string text = Translate(english);
                if (text != english && text != german) ++wrong;
            }
        });
    }
    for (int i = 0; i < 200; ++i) LoadLanguageCatalog(i % 2 ? "" : "Deutsch");
    stop = true;
    for (auto& t : workers) t.join();
    LoadLanguageCatalog("");

    EXPECT_EQ(wrong, 0);
}
