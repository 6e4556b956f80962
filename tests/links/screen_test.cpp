/*
 * Tests for the screen port that the link code writes through. A fakes::RecordingScreen installs
 * itself as the port when it is built and removes itself when destroyed. While no port is
 * installed, a quiet default answers: reads come back empty, writes, navigations and clipboard
 * calls are dropped, and event processing does nothing. The last test checks that the exit step
 * clearing currentFileId and currentKey runs only once, however often it is called.
 */
#include "links/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/exchange.h"
#include "tests/support/recording_screen.h"

namespace tovrel {
namespace {

TEST(ScreenWithoutPort, ReadsEmptyAndIgnoresWrites) {
    // A port that was installed and taken away again sees none of the calls.
    fakes::RecordingScreen gone;
    // installScreenPort returns the port it replaces. Building gone installed it, so passing null
    // takes it away and hands it back.
    ASSERT_EQ(installScreenPort(nullptr), &gone);
    setControlText(Control::pageAddressBox, "typed");
    EXPECT_EQ(getControlText(Control::pageAddressBox), "");
    navigateBrowser(Control::browserPane, "http://example.invalid/");
    EXPECT_FALSE(setClipboardText("x"));
    processEvents();
    // Even with no port, keepAliveWhileWaiting answers true.
    EXPECT_TRUE(keepAliveWhileWaiting());
    EXPECT_TRUE(gone.writes.empty());
    EXPECT_TRUE(gone.navigations.empty());
    EXPECT_EQ(gone.processEventsCalls, 0);
    installScreenPort(&gone);  // for its destructor to take away
}

TEST(ScreenPorts, InstalledPortServesAndUninstallRestoresTheQuietOne) {
    {
        // The shell is installed for this block only, and its destructor at the closing brace
        // takes it away.
        fakes::RecordingScreen shell;
        setControlText(Control::captchaBox, "1234");
        EXPECT_EQ(getControlText(Control::captchaBox), "1234");
        EXPECT_TRUE(setClipboardText("copied"));
        EXPECT_EQ(shell.clipboard, "copied");
        navigateBrowser(Control::browserPane, "http://example.invalid/a.png");
        navigateBrowser(Control::browserPane, "http://example.invalid/b.png");
        EXPECT_EQ(shell.navigations, (std::vector<std::string>{"http://example.invalid/a.png",
                                                               "http://example.invalid/b.png"}));
        processEvents();
        EXPECT_EQ(shell.processEventsCalls, 1);
    }
    // Once the shell is destroyed, the quiet port is back: the box reads empty, and these calls
    // must not reach the dead shell.
    EXPECT_EQ(getControlText(Control::captchaBox), "");
    navigateBrowser(Control::browserPane, "http://example.invalid/");
    processEvents();
}

TEST(ExitStep, ReleasesTheSessionValuesOnce) {
    currentFileId = "f";
    currentKey = "k";
    // exitStepRuns counts for the whole process, so only its growth across the two calls is
    // checked.
    const int before = exitStepRuns();
    releaseSessionValues();
    releaseSessionValues();
    EXPECT_EQ(exitStepRuns() - before, 1);
    EXPECT_EQ(currentFileId, "");
    EXPECT_EQ(currentKey, "");
}

}  // namespace
}  // namespace tovrel
