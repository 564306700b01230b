// A dialog template compared whole with what it should be: caption, size,
// font, styles, and every control's kind, ID, text, rectangle and style in
// template (tab) order.
#pragma once

#include <framework/dialog_template.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace startup::test {

// Has no font fields, because ExpectTemplate holds each template to the same font and size.
struct ExpectedTemplate {
    UINT id;
    std::string caption;
    int cx, cy;
    DWORD style;
    DWORD exStyle;
    std::vector<ControlTemplate> controls;
};

// The ASSERT checks leave only this function, so the calling test goes on to its next template.
// The EXPECT checks continue and report each difference in one run.
inline void ExpectTemplate(const ExpectedTemplate& expected)
{
    SCOPED_TRACE("template " + std::to_string(expected.id));
    const DialogTemplate* actual = FindDialogTemplate(expected.id);
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->caption, expected.caption);
    EXPECT_EQ(actual->cx, expected.cx);
    EXPECT_EQ(actual->cy, expected.cy);
    EXPECT_EQ(actual->style, expected.style);
    EXPECT_EQ(actual->exStyle, expected.exStyle);
    EXPECT_EQ(actual->fontName, "MS Sans Serif");
    EXPECT_EQ(actual->pointSize, 8);
    // Must stop on a mismatch: the loop runs to the expected count and indexes the actual controls
    // with it.
    ASSERT_EQ(actual->controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < expected.controls.size(); ++i) {
        const ControlTemplate& want = expected.controls[i];
        const ControlTemplate& have = actual->controls[i];
        // Names the control by position and expected text, since the failure lines below are the
        // same for each control.
        SCOPED_TRACE("control " + std::to_string(i) + " \"" + want.text + "\"");
        EXPECT_EQ(have.kind, want.kind);
        EXPECT_EQ(have.id, want.id);
        EXPECT_EQ(have.text, want.text);
        // Compared as vectors so that a failure prints all four numbers together.
        EXPECT_EQ((std::vector<int>{have.x, have.y, have.cx, have.cy}),
                  (std::vector<int>{want.x, want.y, want.cx, want.cy}));
        EXPECT_EQ(have.style, want.style);
    }
}

}  // namespace startup::test
