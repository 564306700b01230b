// scene: plays a short scripted scene with both consoles offscreen against
// a running switch, for a machine without a display (scripts/run.sh) and
// for the end-to-end tests.
//
//   scene --port 4744 --user demo --password-file demo.pw
//         --admin-password-file admin.pw --shots build/scene-shots
//
// The passwords come from files (their first line), never from the command
// line. Exit code 0 when every step showed what it should, 1 when one did
// not (the step and what was seen are printed), 2 for a usage error.
#include "scene.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>

#include <fstream>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

// The first line of a password file; nullopt if it cannot be read or is empty.
std::optional<std::string> firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line.empty() ? std::nullopt : std::optional(line);
}

// A host name or address as the server list takes it: letters, digits and
// . - : only, so that it goes into the list as it is.
bool plainHost(const std::string& host)
{
    if (host.empty() || host.size() > 253) {
        return false;
    }
    for (const char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == ':';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// A device number as the consoles dial it.
bool plainDevice(const std::string& device)
{
    return !device.empty() && device.size() <= 63 && device.find_first_not_of("0123456789") == std::string::npos;
}

int run(int argc, char** argv)
{
    CLI::App app{"Plays a scripted scene with Pellinor and Wexmoor offscreen against a running Halvern switch"};
    scene::SceneSetup setup;
    setup.host = "127.0.0.1";
    setup.user = "demo";
    setup.adminUser = "admin";
    setup.pellinorDevice = "201";
    setup.wexmoorDevice = "202";
    setup.phone = "203";
    setup.shots = "scene-shots";
    std::string passwordFile;
    std::string adminPasswordFile;
    std::string shots = setup.shots.string();
    app.add_option("--host", setup.host, "switch address")->capture_default_str();
    app.add_option("--port", setup.port, "switch port")->required()->check(CLI::Range(1, 65535));
    app.add_option("--user", setup.user, "the consoles' login ID")->capture_default_str();
    app.add_option("--password-file", passwordFile, "file whose first line is the consoles' password")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--admin-user", setup.adminUser, "halvernctl's admin user")->capture_default_str();
    app.add_option("--admin-password-file", adminPasswordFile, "file whose first line is the admin's password")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--pellinor-device", setup.pellinorDevice, "Pellinor's device")->capture_default_str();
    app.add_option("--wexmoor-device", setup.wexmoorDevice, "Wexmoor's device")->capture_default_str();
    app.add_option("--phone", setup.phone, "the phone that calls in to Pellinor's device")->capture_default_str();
    app.add_option("--shots", shots, "folder for the pictures of each step")->capture_default_str();
    app.add_option("--wait-timeout", setup.waitSeconds, "how long a console may take to show a step, in seconds")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600));
    CLI11_PARSE(app, argc, argv);

    if (!plainHost(setup.host)) {
        std::cerr << "scene: --host takes a host name or address, not \"" << setup.host << "\"\n";
        return 2;
    }
    for (const std::string* device : {&setup.pellinorDevice, &setup.wexmoorDevice, &setup.phone}) {
        if (!plainDevice(*device)) {
            std::cerr << "scene: a device is a number of up to 63 digits, not \"" << *device << "\"\n";
            return 2;
        }
    }
    if (setup.pellinorDevice == setup.wexmoorDevice || setup.phone == setup.pellinorDevice ||
        setup.phone == setup.wexmoorDevice) {
        std::cerr << "scene: Pellinor's device, Wexmoor's device and the phone must differ\n";
        return 2;
    }
    const std::optional<std::string> password = firstLine(passwordFile);
    if (!password) {
        std::cerr << "scene: no password in " << passwordFile << '\n';
        return 2;
    }
    setup.password = *password;
    setup.adminPasswordFile = adminPasswordFile;
    setup.shots = shots;

    QCoreApplication application(argc, argv);
    setup.programs = QCoreApplication::applicationDirPath().toStdString();
    return scene::playScene(setup, std::cout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        std::cerr << "scene: " << failure.what() << '\n';
        return 1;
    }
}
