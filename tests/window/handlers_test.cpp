// The handlers' helpers that both windows call: the keyboard's modifiers as
// the key handler takes them, and a button's click by its row in kControls.
#include "window/handlers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/recording_screen.h"

namespace tovrel {
namespace {

TEST(WindowHandlers, ModifierBitsAreCtrlShiftAlt) {
    struct Row {
        bool ctrl;
        bool shift;
        bool alt;
        int bits;
    };
    const Row rows[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
        {true, true, false, 3},   {false, false, true, 4}, {true, false, true, 5},
        {false, true, true, 6},   {true, true, true, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.bits));
        EXPECT_EQ(modifierBits(row.ctrl, row.shift, row.alt), row.bits);
    }
}

// A click on each control of the table: Get runs the window's Get, Clear
// empties the page-address box, Copy puts the download address on the
// clipboard; a click on anything else does nothing.
TEST(WindowHandlers, ButtonClicksRunTheirHandlers) {
    for (const ControlDefinition& row : kControls) {
        SCOPED_TRACE(std::string(row.name));
        fakes::RecordingScreen screen;
        screen.boxes[Control::pageAddressBox] = "http://share.example/f/1";
        screen.boxes[Control::downloadAddressBox] = "http://dl.example/f";
        int gets = 0;
        int enters = 0;
        const WindowActions actions{[&gets] { ++gets; }, [&enters] { ++enters; }};
        onButtonClicked(row.id, actions);
        EXPECT_EQ(gets, row.id == ControlId::getButton ? 1 : 0);
        EXPECT_EQ(enters, 0);
        EXPECT_EQ(screen.boxes[Control::pageAddressBox],
                  row.id == ControlId::clearButton ? "" : "http://share.example/f/1");
        EXPECT_EQ(screen.clipboard, row.id == ControlId::copyButton ? "http://dl.example/f" : "");
        EXPECT_EQ(screen.writes.size(), row.id == ControlId::clearButton ? 1U : 0U);
    }
}

}  // namespace
}  // namespace tovrel
