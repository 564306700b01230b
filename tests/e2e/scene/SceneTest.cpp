// The scene against the tests' own switch: every step shown and pictured
// on both consoles, and a step that does not show what it should named in
// the output and the exit code.
#include "console_switch.h"
#include "switch_process.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using halvern::test::SwitchConfig;
using halvern::test::SwitchProcess;

struct SceneRun {
    int code = -1;
    std::string output;
};

// The steps' names in the pictures, in order.
const std::vector<std::string> kSteps{"login", "call", "answer", "hold", "retrieve", "phone-calls-in", "hang-up"};

class SceneTest : public ::testing::Test {
protected:
    // Plays the scene against `server` with the consoles' `password`; the
    // pictures go to Shots().
    SceneRun Play(const SwitchProcess& server, const std::string& password)
    {
        const std::filesystem::path passwordFile = server.folder() / "console.pw";
        std::ofstream(passwordFile) << password << '\n';
        std::filesystem::permissions(passwordFile,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        m_shots = server.folder() / "shots";
        QProcess scene;
        scene.setProcessChannelMode(QProcess::MergedChannels);
        scene.start(SCENE_PATH, {"--port", QString::number(server.port()), "--user", halvern::test::kConsoleUser,
                                 "--password-file", QString::fromStdString(passwordFile.string()),
                                 "--admin-password-file", QString::fromStdString(server.adminPasswordFile().string()),
                                 "--shots", QString::fromStdString(m_shots.string()), "--wait-timeout", "5"});
        // The scene bounds each of its waits; the test's own timeout bounds the rest.
        scene.waitForFinished(-1);
        const int code = scene.exitStatus() == QProcess::NormalExit ? scene.exitCode() : -1;
        return {code, scene.readAll().toStdString()};
    }

    std::filesystem::path Picture(int step, const std::string& console) const
    {
        std::string name = (step < 9 ? "0" : "") + std::to_string(step + 1);
        name.append("-").append(kSteps.at(static_cast<std::size_t>(step))).append("-").append(console).append(".png");
        return m_shots / name;
    }

    // The PNG picture at `path`; a null image when there is none.
    static QImage Png(const std::filesystem::path& path)
    {
        QImage image;
        image.load(QString::fromStdString(path.string()), "PNG");
        return image;
    }

    std::filesystem::path m_shots;
};

TEST_F(SceneTest, EveryStepIsShownOnBothConsolesAndPictured)
{
    const SwitchProcess server(halvern::test::consoleSwitchConfig(), halvern::test::kAdminPassword);
    ASSERT_TRUE(server.running()) << server.error();

    const SceneRun run = Play(server, halvern::test::kConsolePassword);

    ASSERT_EQ(run.code, 0) << run.output;
    std::size_t from = 0;
    for (std::size_t step = 0; step < kSteps.size(); ++step) {
        const std::string line = "scene: 0" + std::to_string(step + 1) + " ";
        from = run.output.find(line, from);
        ASSERT_NE(from, std::string::npos) << line << " missing or out of order in:\n" << run.output;
        EXPECT_NE(run.output.find(" ... ok\n", from), std::string::npos) << run.output;
        for (const char* console : {"pellinor", "wexmoor"}) {
            const QImage picture = Png(Picture(static_cast<int>(step), console));
            EXPECT_FALSE(picture.isNull()) << Picture(static_cast<int>(step), console) << " is not a PNG picture";
            EXPECT_GT(picture.width() * picture.height(), 0);
        }
    }
    // Each picture is taken after its step: where a console's state
    // changed, so did its picture; where it came back, so did the picture.
    EXPECT_NE(Png(Picture(2, "pellinor")), Png(Picture(3, "pellinor"))) << "answered and held look alike";
    EXPECT_EQ(Png(Picture(2, "pellinor")), Png(Picture(4, "pellinor"))) << "retrieved differs from answered";
    EXPECT_NE(Png(Picture(0, "wexmoor")), Png(Picture(1, "wexmoor"))) << "idle and calling look alike";
    EXPECT_EQ(Png(Picture(0, "wexmoor")), Png(Picture(6, "wexmoor"))) << "idle again differs from idle";
}

struct FailingScene {
    const char* name;
    SwitchConfig config;
    const char* password;
    const char* failedStep;  // as the scene names it
    int picturedSteps;       // the steps before it, pictured
};

void PrintTo(const FailingScene& scene, std::ostream* out) { *out << scene.name; }

class SceneFailureTest : public SceneTest, public ::testing::WithParamInterface<FailingScene> {};

TEST_P(SceneFailureTest, TheStepThatDidNotShowIsNamedAndTheSceneEndsWithOne)
{
    const FailingScene& scene = GetParam();
    const SwitchProcess server(scene.config, halvern::test::kAdminPassword);
    ASSERT_TRUE(server.running()) << server.error();

    const SceneRun run = Play(server, scene.password);

    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("scene: ") + scene.failedStep + " did not show what it should"),
              std::string::npos)
        << run.output;
    for (int step = 0; step < static_cast<int>(kSteps.size()); ++step) {
        EXPECT_EQ(std::filesystem::exists(Picture(step, "pellinor")), step < scene.picturedSteps)
            << Picture(step, "pellinor");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneFailureTest,
    ::testing::Values(FailingScene{"WrongPassword", halvern::test::consoleSwitchConfig(), "not-the-password",
                                   "step 1 (Pellinor (201) and Wexmoor (202) log in through their server dialogs)", 0},
                      // A busy phone at Pellinor's device: Wexmoor's call never rings there.
                      FailingScene{"PellinorsDeviceBusy",
                                   halvern::test::consoleSwitchConfig().phone({.device = "201", .busy = true}),
                                   halvern::test::kConsolePassword, "step 2 (Wexmoor calls 201)", 1}),
    [](const ::testing::TestParamInfo<FailingScene>& param) { return std::string(param.param.name); });

}  // namespace
