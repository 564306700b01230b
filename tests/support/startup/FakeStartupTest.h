// A test against the client library's test double, offering one server
// ("halvern"), with a modal script that steps through the dialogs and
// records the message boxes.
#pragma once

#include "MessageTexts.h"

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace startup::test {

class FakeStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework::testing::EnsureApplication();
        mirva_fake::Fake().Reset();
        mirva_fake::Fake().servers = {"halvern"};
        if (m_script) {
            ExpectPlainBoxes(*m_script);  // a test that starts over keeps the check
        }
        m_script.reset();  // only one script is active: the old one goes first
        m_script = std::make_unique<framework::testing::ModalScript>();
    }

    void TearDown() override
    {
        if (m_script) {
            ExpectPlainBoxes(*m_script);
        }
        m_script.reset();
        mirva_fake::Fake().Reset();
    }

    std::vector<std::string> Messages() const { return MessageTexts(*m_script); }

    std::unique_ptr<framework::testing::ModalScript> m_script;
};

}  // namespace startup::test
