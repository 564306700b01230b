// The texts of the message boxes a modal script has seen, in order, and the
// check that each was the plain box every failure uses.
#pragma once

#include <framework/framework.h>
#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace startup::test {

inline std::vector<std::string> MessageTexts(const framework::testing::ModalScript& script)
{
    std::vector<std::string> texts;
    for (const auto& box : script.MessageBoxes()) {
        texts.push_back(box.text);
    }
    return texts;
}

// Every failure box has an OK button and the warning icon, and the
// program's name (from its executable) as caption.
inline void ExpectPlainBoxes(const framework::testing::ModalScript& script)
{
    const std::string program = AfxGetAppName().str();
    EXPECT_FALSE(program.empty());
    for (const auto& box : script.MessageBoxes()) {
        EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION) << '"' << box.text << '"';
        EXPECT_EQ(box.caption, program) << '"' << box.text << '"';
    }
}

}  // namespace startup::test
