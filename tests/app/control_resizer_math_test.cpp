#include <vector>

#include <gtest/gtest.h>

#include "app/resizer_arithmetic.h"

namespace {

constexpr int kClamped = 0;
constexpr int kFree = 1;

struct DeltaCase {
    int mode, newSize, prevSize, designSize, expected;
};

TEST(ControlResizerDelta, FollowsTheChangeButNeverGoesBelowTheDesignSizeWhenClamped) {
    const DeltaCase cases[] = {
        // clamped: new above design
        {kClamped, 900, 700, 600, 200}, // previous at or above design: N - P
        {kClamped, 900, 600, 600, 300},
        {kClamped, 900, 400, 600, 300}, // previous below design: N - D
        // clamped: new at or below design
        {kClamped, 500, 900, 600, -300}, // previous above design: D - P
        {kClamped, 600, 900, 600, -300},
        {kClamped, 0, 600, 600, 0}, // previous at or below design: 0
        {kClamped, 0, 300, 600, 0},
        // free mode follows every change
        {kFree, 400, 600, 600, -200},
        {kFree, 900, 400, 600, 500},
        {-1, 0, 600, 600, -600}, // any value but 0 is free mode
    };
    for (const DeltaCase& c : cases)
        EXPECT_EQ(ResizeDelta(c.mode, c.newSize, c.prevSize, c.designSize), c.expected)
            << "mode " << c.mode << " new " << c.newSize << " prev " << c.prevSize;
}

struct FlagsCase {
    std::uint32_t flags;
    ui::Rect expected;
};

TEST(ControlResizerFlags, MoveTheEdgesTheyName) {
    const ui::Rect r{10, 20, 110, 70};
    const int dx = 30, dy = 5;
    const FlagsCase cases[] = {
        {0, {10, 20, 110, 70}},
        {RZ_SIZE_X | RZ_SIZE_Y, {10, 20, 140, 75}}, // 12: grows both ways
        {RZ_SIZE_X | RZ_MOVE_Y, {10, 25, 140, 75}}, // 6: keeps left edge and height
        {RZ_MOVE_X | RZ_MOVE_Y, {40, 25, 140, 75}}, // 3: keeps its size
        {RZ_MOVE_Y, {10, 25, 110, 75}},             // 2: moves down only
        {RZ_SIZE_X | RZ_MOVE_X, {40, 20, 170, 70}}, // the effects add up: right by 2 dx
        {RZ_SIZE_Y | RZ_MOVE_Y, {10, 25, 110, 80}},
    };
    for (const FlagsCase& c : cases) {
        EXPECT_EQ(ApplyAnchorFlags(r, c.flags, dx, dy), c.expected) << "flags " << c.flags;
    }
}

// Where a control's left edge ends up after the window passes through a series of client
// widths, with the design width 600 and the left edge at 100 in the design layout.
std::vector<int> Walk(int mode, const std::vector<int>& widths) {
    const int design = 600;
    int prev = design, left = 100;
    std::vector<int> lefts;
    for (int width : widths) {
        left = ApplyAnchorFlags({left, 0, left + 10, 10}, RZ_MOVE_X,
                                ResizeDelta(mode, width, prev, design), 0)
                   .left;
        prev = width;
        lefts.push_back(left);
    }
    return lefts;
}

TEST(ControlResizerDelta, MaximiseRestoreAndMinimiseLeaveNoDrift) {
    // maximise, restore, minimise (0 x 0), restore, maximise, minimise, maximise
    EXPECT_EQ(Walk(kClamped, {900, 600, 0, 600, 900, 0, 900}),
              (std::vector<int>{400, 100, 100, 100, 400, 100, 400}));
    // free mode: shrinking below the design size moves controls past their design position
    EXPECT_EQ(Walk(kFree, {900, 600, 0, 600, 400}), (std::vector<int>{400, 100, -500, 100, -100}));
}

} // namespace
