// The texts of the message boxes a modal script has seen, in order.
#pragma once

#include <framework/testing/ui.h>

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

}  // namespace startup::test
