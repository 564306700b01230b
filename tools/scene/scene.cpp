/*
 * Plays a fixed list of steps against two driver processes and stops at the first one that fails.
 * playScene() prepares the pictures folder, a temporary server list and the environment, then runs
 * what sceneSteps() returns in order, starting both drivers inside the first step. The steps share
 * one Cast, and each later one begins with the calls the previous one left, so they can't be
 * reordered or skipped. Checks throw StepFailed, which playScene() turns into printed text and a
 * false result, after reportFailure() has gathered what the consoles still show.
 */
#include "scene.h"

#include "driver_process.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace scene {

namespace {

// Written into the server list and passed as --server, so both places must use the same text.
constexpr const char* kServerName = "Halvern scene";
constexpr auto kControlTimeout = std::chrono::seconds(60);

// Pellinor's call list: the first device column and the two states.
constexpr const char* kCallList = "IDC_CALL_LIST";
constexpr int kDeviceColumn = 0;
constexpr int kLocalStateColumn = 5;
constexpr int kRemoteStateColumn = 6;

// Holds setup by reference, so the SceneSetup has to outlive it. Its DriverProcess members end
// their children when the Cast is destroyed, on early returns too.
struct Cast {
    const SceneSetup& setup;
    DriverProcess pellinor;
    DriverProcess wexmoor;
};

struct Step {
    // Lowercase letters and hyphens only, or removeEarlierPictures() won't match the pictures in a
    // later run.
    std::string slug;   // in the pictures' names
    std::string title;  // as printed
    std::function<void(Cast&)> play;
};

std::string cell(int column, const std::string& text) { return std::to_string(column) + "=" + text; }

// The row of Pellinor's list that shows `device` in `state`, waited for.
std::string pellinorRow(Cast& cast, const std::string& device, const std::string& state)
{
    // The reply is the row itself, which callers put into select and cell commands; a wait that
    // fails throws from ok().
    return cast.pellinor.ok(std::string("wait-row ") + kCallList + " " + cell(kDeviceColumn, device) + " " +
                            cell(kLocalStateColumn, state));
}

void expectPellinorRows(Cast& cast, int rows)
{
    cast.pellinor.ok(std::string("wait-rows ") + kCallList + " " + std::to_string(rows));
}

// Wexmoor's two states, waited for, and whether Hang-Up is on.
void expectWexmoor(Cast& cast, const std::string& local, const std::string& remote, bool inCall)
{
    cast.wexmoor.ok("wait-text IDC_LOCAL_STATUS " + local);
    cast.wexmoor.ok("wait-text IDC_REMOTE_STATUS " + remote);
    // expect() sends its command once and does not retry, so it comes after the two waits.
    cast.wexmoor.expect("enabled IDC_HANG_UP", inCall ? "yes" : "no");
}

// Runs halvernctl as the admin with these commands.
void control(const SceneSetup& setup, const std::string& commands)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QString::fromStdString((setup.programs / "halvernctl").string()),
               {"--host", QString::fromStdString(setup.host), "--port", QString::number(setup.port), "--user",
                QString::fromStdString(setup.adminUser), "--password-file",
                QString::fromStdString(setup.adminPasswordFile.string()), QString::fromStdString(commands)});
    // Also false when the tool could not be started; kill() then has nothing to do and the
    // exception text ends without output.
    const bool finished = tool.waitForFinished(static_cast<int>(std::chrono::milliseconds(kControlTimeout).count()));
    if (!finished) {
        tool.kill();
        tool.waitForFinished(-1);
    }
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        throw StepFailed("halvernctl \"" + commands + "\": " + tool.readAll().trimmed().toStdString());
    }
}

// Builds the steps with the device numbers captured by value. Pellinor's list runs through 0, 1, 2
// and 0 rows over the scene, and a new step has to keep to the rows and states its neighbours
// expect.
std::vector<Step> sceneSteps(const SceneSetup& setup)
{
    // Copies: each step holds the devices it names.
    const std::string pellinor = setup.pellinorDevice;
    const std::string wexmoor = setup.wexmoorDevice;
    const std::string phone = setup.phone;
    return {
        {"login", "Pellinor (" + pellinor + ") and Wexmoor (" + wexmoor + ") log in through their server dialogs",
         [](Cast& cast) {
             cast.pellinor.expect(std::string("rows ") + kCallList, "0");
             expectWexmoor(cast, "Null", "Null", false);
         }},
        {"call", "Wexmoor calls " + pellinor,
         [=](Cast& cast) {
             cast.wexmoor.ok("type IDC_CALLED_NUMBER " + pellinor);
             cast.wexmoor.ok("click IDC_CALL");
             expectPellinorRows(cast, 1);
             pellinorRow(cast, wexmoor, "Alerting");
             expectWexmoor(cast, "Connected", "Alerting", true);
         }},
        {"answer", "Pellinor answers",
         [=](Cast& cast) {
             // pellinorRow() runs before the outer ok() is entered, so the wait is over and its
             // row known when select is sent.
             cast.pellinor.ok("select " + std::string(kCallList) + " " + pellinorRow(cast, wexmoor, "Alerting"));
             cast.pellinor.ok("click IDC_ANSWER");
             const std::string row = pellinorRow(cast, wexmoor, "Connected");
             cast.pellinor.expect(
                 std::string("cell ") + kCallList + " " + row + " " + std::to_string(kRemoteStateColumn), "Connected");
             expectWexmoor(cast, "Connected", "Connected", true);
         }},
        {"hold", "Pellinor holds",
         [=](Cast& cast) {
             cast.pellinor.ok("select " + std::string(kCallList) + " " + pellinorRow(cast, wexmoor, "Connected"));
             cast.pellinor.ok("click IDC_HOLD");
             pellinorRow(cast, wexmoor, "Held");
             // The hold button doubles as the retrieve button, so its caption, ampersand included,
             // shows which of the two it will do next.
             cast.pellinor.ok("wait-text IDC_HOLD Unh&old");
             // Wexmoor follows its own call's states; the far end's hold
             // leaves them as they are.
             expectWexmoor(cast, "Connected", "Connected", true);
         }},
        {"retrieve", "Pellinor retrieves",
         [=](Cast& cast) {
             // No select here: the click relies on the row chosen in the hold step.
             cast.pellinor.ok("click IDC_HOLD");
             pellinorRow(cast, wexmoor, "Connected");
             cast.pellinor.ok("wait-text IDC_HOLD H&old");
             expectWexmoor(cast, "Connected", "Connected", true);
         }},
        {"phone-calls-in", "phone " + phone + " calls " + pellinor + " (halvernctl)",
         [=](Cast& cast) {
             control(cast.setup, "call " + phone + " " + pellinor);
             expectPellinorRows(cast, 2);
             pellinorRow(cast, phone, "Alerting");
             pellinorRow(cast, wexmoor, "Connected");
             expectWexmoor(cast, "Connected", "Connected", true);
         }},
        {"hang-up", "everyone hangs up",
         [=](Cast& cast) {
             // Wexmoor's hang-up ends one of the two calls and the phone's the other, hence the
             // wait for 0 rows only after both.
             cast.wexmoor.ok("click IDC_HANG_UP");
             control(cast.setup, "hangup " + phone);
             expectPellinorRows(cast, 0);
             expectWexmoor(cast, "Null", "Null", false);
         }},
    };
}

// 7 gives "07", matching the two digits removeEarlierPictures() looks for.
std::string twoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// Pictures of both consoles as they are now: NN-step-console.png.
void shoot(Cast& cast, int number, const std::string& slug)
{
    const std::array<std::pair<DriverProcess*, const char*>, 2> consoles{
        {{&cast.pellinor, "pellinor"}, {&cast.wexmoor, "wexmoor"}}};
    for (const auto& [driver, console] : consoles) {
        std::string name = twoDigits(number);
        name.append("-").append(slug).append("-").append(console).append(".png");
        driver->ok("shot " + (cast.setup.shots / name).string());
    }
}

// What the consoles show after a failed step: their pictures and message
// boxes, as far as they can still be asked.
void reportFailure(Cast& cast, int number, const std::string& slug, std::ostream& out)
{
    // playScene() calls this from a catch block, where a StepFailed getting out would leave
    // playScene() itself, so each is caught here.
    try {
        shoot(cast, number, slug + "-failed");
    } catch (const StepFailed&) {
        // A console that cannot be pictured has said why already.
    }
    // The try sits inside the loop so that one dead driver does not keep the other from being
    // asked.
    for (DriverProcess* driver : {&cast.pellinor, &cast.wexmoor}) {
        try {
            const std::string boxes = driver->ok("messages");
            if (!boxes.empty()) {
                out << "scene: " << driver->name() << " showed: " << boxes << '\n';
            }
        } catch (const StepFailed&) {
            // Likewise.
        }
    }
}

// The pictures an earlier scene left in `shots` (and only those), so that
// the folder shows this scene alone.
void removeEarlierPictures(const std::filesystem::path& shots)
{
    // The slug part also accepts hyphens, so 04-hold-failed-wexmoor.png from a failed run is
    // removed as well.
    static const std::regex picture(R"(\d\d-[a-z-]+-(pellinor|wexmoor)\.png)");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shots, error)) {
        if (entry.is_regular_file(error) && std::regex_match(entry.path().filename().string(), picture)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

// The server list the drivers read (MIRVA_SERVERS): the one switch.
bool writeServerList(const std::filesystem::path& file, const SceneSetup& setup)
{
    std::ofstream list(file);
    // The host is written between quotes without escaping; main.cpp's plainHost() rules out
    // quotes, backslashes and line breaks.
    list << "[[server]]\nname = \"" << kServerName << "\"\nhost = \"" << setup.host << "\"\nport = " << setup.port
         << "\n";
    // Flushing brings out write errors while they can still be returned; a file that did not open
    // gives false as well.
    return static_cast<bool>(list.flush());
}

QStringList driverArguments(const SceneSetup& setup, const std::string& device)
{
    return {"--server",       kServerName,
            "--user",         QString::fromStdString(setup.user),
            "--device",       QString::fromStdString(device),
            "--wait-timeout", QString::number(setup.waitSeconds)};
}

}  // namespace

bool playScene(const SceneSetup& setup, std::ostream& out)
{
    std::error_code error;
    std::filesystem::create_directories(setup.shots, error);
    if (error) {
        out << "scene: cannot create " << setup.shots << ": " << error.message() << '\n';
        return false;
    }
    removeEarlierPictures(setup.shots);
    // Declared before cast, so it is destroyed after it: the folder with the server list stays
    // until both drivers have ended.
    const QTemporaryDir folder;
    const std::filesystem::path serverList = std::filesystem::path(folder.path().toStdString()) / "servers.toml";
    if (!folder.isValid() || !writeServerList(serverList, setup)) {
        out << "scene: cannot write the server list\n";
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MIRVA_SERVERS", QString::fromStdString(serverList.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a private runtime folder and says so on every start when
    // there is none (a session without a desktop); the scene's own will do.
    if (!environment.contains("XDG_RUNTIME_DIR")) {
        environment.insert("XDG_RUNTIME_DIR", folder.path());
    }

    // Longer than the --wait-timeout given to the drivers, leaving a driver time to report its own
    // failed wait: 30 seconds there make 90 here.
    const auto replyTimeout = std::chrono::seconds(2 * setup.waitSeconds + 30);
    Cast cast{setup, DriverProcess("Pellinor", replyTimeout), DriverProcess("Wexmoor", replyTimeout)};
    const std::vector<Step> steps = sceneSteps(setup);
    int number = 0;
    for (const Step& step : steps) {
        ++number;
        out << "scene: " << twoDigits(number) << " " << step.title << " ..." << std::flush;
        try {
            // Started within the first step's try, so a failed launch or login is reported like a
            // failed check.
            if (number == 1) {
                cast.pellinor.start(QString::fromStdString((setup.programs / "pellinor_driver").string()),
                                    driverArguments(setup, setup.pellinorDevice), environment, setup.password,
                                    setup.pellinorDevice);
                cast.wexmoor.start(QString::fromStdString((setup.programs / "wexmoor_driver").string()),
                                   driverArguments(setup, setup.wexmoorDevice), environment, setup.password,
                                   setup.wexmoorDevice);
            }
            step.play(cast);
            shoot(cast, number, step.slug);
            out << " ok\n";
        } catch (const StepFailed& failure) {
            out << " FAILED\nscene: " << failure.what() << '\n';
            reportFailure(cast, number, step.slug, out);
            out << "scene: step " << number << " (" << step.title << ") did not show what it should\n";
            return false;
        }
    }
    out << "scene: the consoles close ..." << std::flush;
    try {
        // Asked before quit(), while the drivers still answer; a bare "ok" comes back from ok() as
        // the empty string.
        cast.pellinor.expect("messages", "");
        cast.wexmoor.expect("messages", "");
    } catch (const StepFailed& failure) {
        out << " FAILED\nscene: a console showed a message box: " << failure.what() << '\n';
        return false;
    }
    // quit() gives -1 for a forced or abnormal end. If Pellinor's fails, Wexmoor isn't asked, and
    // its destructor closes it.
    if (cast.pellinor.quit() != 0 || cast.wexmoor.quit() != 0) {
        out << " FAILED\nscene: a console did not close cleanly\n";
        return false;
    }
    out << " ok\nscene: pictures of each step in " << setup.shots.string() << '\n';
    return true;
}

}  // namespace scene
