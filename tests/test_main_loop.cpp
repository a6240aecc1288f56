// The main loop against a scripted keyboard, window and song position: when
// it ends, counted in passes (one 10 ms sleep each).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "app/main_loop.h"

namespace {
int console_window;
int other_window;

// What the fakes answer on each pass; a pass is numbered 1 + the sleeps before it.
struct Script {
    std::map<int, std::int32_t> order_on_pass;  // heard position; 0 on passes not listed
    int escape_from_pass = 0;                   // Escape reads as pressed from this pass on; 0 never
    SHORT escape_state = 0x0001;
    HWND front = &console_window;
    int front_becomes_console_on_pass = 0;      // 0: front never changes
    // Counts of what the loop did.
    int sleeps = 0;
    DWORD slept_ms = 0;
    int order_queries = 0;
} script;

int current_pass() { return script.sleeps + 1; }

SHORT WINAPI fake_key_state(int virtual_key) {
    if (virtual_key != VK_ESCAPE) return 0;
    return script.escape_from_pass && current_pass() >= script.escape_from_pass ? script.escape_state : 0;
}
HWND WINAPI fake_foreground_window() {
    if (script.front_becomes_console_on_pass && current_pass() >= script.front_becomes_console_on_pass)
        return &console_window;
    return script.front;
}
std::int32_t fake_get_order(const Player*) {
    ++script.order_queries;
    auto found = script.order_on_pass.find(current_pass());
    return found == script.order_on_pass.end() ? 0 : found->second;
}
void WINAPI fake_sleep(DWORD milliseconds) {
    ++script.sleeps;
    script.slept_ms += milliseconds;
}

// Passes seen by the per-pass call, and the sleeps before each of them.
std::vector<int> each_pass_after_sleeps;
void fake_each_pass(Player*) { each_pass_after_sleeps.push_back(script.sleeps); }

// The embedded song's last order position, 107, unless a test says otherwise.
void run(HWND console = &console_window, std::int32_t end_order = 107) {
    each_pass_after_sleeps.clear();
    main_loop(nullptr, console, end_order,
              {fake_key_state, fake_foreground_window, fake_get_order, fake_sleep, fake_each_pass});
    EXPECT_EQ(script.slept_ms, static_cast<DWORD>(script.sleeps) * 10) << "every pass sleeps 10 ms";
}

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override { script = Script{}; }
};
}  // namespace

TEST_F(MainLoop, EscapeWithTheConsoleInFrontEndsThatPass) {
    script.escape_from_pass = 5;
    run();
    EXPECT_EQ(script.sleeps, 4);
    EXPECT_EQ(script.order_queries, 4);
}

TEST_F(MainLoop, EitherBitOfTheKeyStateCounts) {
    for (SHORT state : {SHORT{0x0001}, static_cast<SHORT>(0x8000), static_cast<SHORT>(0x8001)}) {
        script = Script{};
        script.escape_from_pass = 1;
        script.escape_state = state;
        run();
        EXPECT_EQ(script.sleeps, 0) << "state " << state;
    }
}

// 400 passes from the pass that first hears 107, that pass included.
TEST_F(MainLoop, HearingPosition107EndsFourHundredPassesLater) {
    script.order_on_pass[10] = 107;
    for (int pass = 11; pass < 1000; ++pass) script.order_on_pass[pass] = 107;
    run();
    EXPECT_EQ(script.sleeps, 10 + 399);
    EXPECT_EQ(script.slept_ms, 4090u);
    EXPECT_EQ(script.order_queries, 10) << "the position is not asked for once the end was heard";
}

TEST_F(MainLoop, ASingle107StartsTheCountdownEvenIfThePositionMovesOn) {
    script.order_on_pass[10] = 107;
    script.order_on_pass[11] = 3;
    run();
    EXPECT_EQ(script.sleeps, 409);
}

TEST_F(MainLoop, OtherPositionsNeverEndIt) {
    // Every position but 107, again and again; Escape only after 5000 passes.
    for (int pass = 1; pass <= 5000; ++pass) {
        std::int32_t order = pass % 256;
        script.order_on_pass[pass] = order == 107 ? 106 : order;
    }
    script.escape_from_pass = 5001;
    run();
    EXPECT_EQ(script.sleeps, 5000);
    EXPECT_EQ(script.order_queries, 5000);
}

TEST_F(MainLoop, EscapeWithAnotherWindowInFrontDoesNothing) {
    script.escape_from_pass = 1;
    script.front = &other_window;
    script.front_becomes_console_on_pass = 50;
    run();
    EXPECT_EQ(script.sleeps, 49);
}

TEST_F(MainLoop, WithoutAConsoleWindowOnlyTheSongEndsIt) {
    // No terminal: no console window, and the front window is something else.
    script.escape_from_pass = 1;
    script.front = &other_window;
    script.order_on_pass[3] = 107;
    run(nullptr);
    EXPECT_EQ(script.sleeps, 3 + 399);
}

TEST_F(MainLoop, EscapeDuringTheCountdownEndsAtOnce) {
    script.order_on_pass[10] = 107;
    script.escape_from_pass = 100;
    run();
    EXPECT_EQ(script.sleeps, 99);
}

TEST_F(MainLoop, TheEndIsTheLastOrderPositionOfTheSongPlayed) {
    EXPECT_EQ(main_loop_end_order(108, true), 107);
    EXPECT_EQ(main_loop_end_order(1, true), 0);
    EXPECT_EQ(main_loop_end_order(256, true), 255);
    EXPECT_EQ(main_loop_end_order(108, false), no_end_order);

    // A 12-position song ends 400 passes after it is heard at position 11;
    // 107 means nothing to it.
    script.order_on_pass[5] = 107;
    script.order_on_pass[20] = 11;
    run(&console_window, main_loop_end_order(12, true));
    EXPECT_EQ(script.sleeps, 20 + 399);
}

TEST_F(MainLoop, WithoutASongNoPositionEndsIt) {
    for (int pass = 1; pass <= 3000; ++pass) script.order_on_pass[pass] = pass % 256;
    script.escape_from_pass = 3001;
    run(&console_window, no_end_order);
    EXPECT_EQ(script.sleeps, 3000);
}

TEST_F(MainLoop, ThePerPassCallRunsOnceEveryPassBeforeItsSleep) {
    script.escape_from_pass = 6;
    run();
    // Five whole passes; the pass that sees Escape ends before it.
    EXPECT_EQ(each_pass_after_sleeps, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Escape read from the console's own input needs no foreground check (the
// console window of Windows Terminal is never in front), and a control event
// ends the loop as well: both on the pass that sees them, countdown or not.
namespace {
int typed_from_pass = 0;
int end_from_pass = 0;
bool fake_escape_typed() { return typed_from_pass && current_pass() >= typed_from_pass; }
bool fake_end_requested() { return end_from_pass && current_pass() >= end_from_pass; }
}  // namespace

TEST_F(MainLoop, EscapeTypedIntoTheConsoleAndControlEventsEndThatPass) {
    struct Case {
        const char* what;
        int typed_from, end_from;
        int expected_sleeps;
    };
    const Case cases[] = {
        {"Escape typed, another window in front", 7, 0, 6},
        {"a control event", 0, 3, 2},
        {"a control event during the countdown", 0, 50, 49},
        {"neither: the song's end", 0, 0, 400},
    };
    for (const Case& c : cases) {
        script = Script{};
        script.front = &other_window;
        script.order_on_pass = {{1, 107}};
        typed_from_pass = c.typed_from;
        end_from_pass = c.end_from;
        each_pass_after_sleeps.clear();
        MainLoopCalls calls{fake_key_state, fake_foreground_window, fake_get_order, fake_sleep, nullptr,
                            fake_escape_typed, fake_end_requested};
        main_loop(nullptr, &console_window, 107, calls);
        EXPECT_EQ(script.sleeps, c.expected_sleeps) << c.what;
    }
}
